// The first pass over a method's tag list, and error reporting through it.
#pragma once

#include "library/module_base.h"

/// The module's base, from the interface a method was called through.
inline ModuleBase* BaseOf(TesselIFace* self) { return reinterpret_cast<ModuleBase*>(self->Data.LibBase); }

struct MethodTags {
    int32_t* errorCode = nullptr;
    const TagItem** errorTag = nullptr;
    FreeList* freeList = nullptr;
    const TagItem* saveTags = nullptr;
    const char** formatFound = nullptr;
    const char* saveFormat = nullptr;
};

/// Picks up the method tags (the last of two equal tags counts) and stores 0
/// through IMA_ErrorCode and null through IMA_ErrorTag when they are given.
MethodTags ReadMethodTags(ModuleBase* base, const TagItem* tags);

/// Stores a failure's error number when the caller asked for it.
inline void ReportError(const MethodTags& tags, int32_t code) {
    if (tags.errorCode != nullptr) *tags.errorCode = code;
}
