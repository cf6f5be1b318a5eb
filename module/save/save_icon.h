// The save method of the main interface.
#pragma once

#include "library/module_base.h"

int32_t SaveIcon(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept;
