// Finding the module's private record on an icon.
#pragma once

#include "library/module_base.h"

/// The icon's private pointer as the icon library keeps it (null when none).
ModulePrivate* GetModulePrivate(ModuleBase* base, DiskObject* icon);
void SetModulePrivate(ModuleBase* base, DiskObject* icon, ModulePrivate* record);

/// A record is ours exactly when its owner is our base.
inline bool IsOwnRecord(const ModuleBase* base, const ModulePrivate* record) {
    return record != nullptr && record->owner == base;
}
