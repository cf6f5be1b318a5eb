// Replacing the icon file: the platform's replace steps with the module's
// own interfaces and the buffer every save writes through.
#pragma once

#include "platform/file_replace.h"
#include "library/module_base.h"

/// Every save writes through a buffer of this size.
constexpr int32_t kSaveBufferSize = 32768;

inline int32_t BeginIconReplacement(ModuleBase* base, const char* iconFile, const ReplaceRights& rights,
                                    FileReplacement* replacement) {
    return BeginFileReplacement(base->IDOS, base->IExec, iconFile, rights, kSaveBufferSize, replacement);
}

inline int32_t CommitIconReplacement(ModuleBase* base, FileReplacement* replacement) {
    return CommitFileReplacement(base->IDOS, base->IExec, replacement);
}

inline void AbandonIconReplacement(ModuleBase* base, FileReplacement* replacement) {
    AbandonFileReplacement(base->IDOS, base->IExec, replacement);
}
