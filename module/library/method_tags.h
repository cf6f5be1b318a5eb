// The first pass over a method's tag list, and error reporting through it.
#pragma once

#include <cstring>

#include "codec/failure_cause.h"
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
    char* errorCause = nullptr;  // IMA_ErrorCause: IMA_ERROR_CAUSE_SIZE bytes
};

/// Picks up the method tags (the last of two equal tags counts) and stores 0
/// through IMA_ErrorCode and null through IMA_ErrorTag when they are given.
/// IMA_ErrorCause is picked up too; only the methods that read it (LoadIcon,
/// SaveIcon) store through it, with StartCause.
MethodTags ReadMethodTags(ModuleBase* base, const TagItem* tags);

/// Stores a failure's error number when the caller asked for it.
inline void ReportError(const MethodTags& tags, int32_t code) {
    if (tags.errorCode != nullptr) *tags.errorCode = code;
}

/// Stores the empty cause at the entry of a method that reads IMA_ErrorCause.
inline void StartCause(const MethodTags& tags) {
    if (tags.errorCause != nullptr) tags.errorCause[0] = '\0';
}

/// Stores a failure's cause, as the method noted it (perhaps nothing), when
/// the caller asked for it.
inline void ReportCause(const MethodTags& tags, const FailureCause& cause) {
    if (tags.errorCause != nullptr) std::memcpy(tags.errorCause, cause.text, std::strlen(cause.text) + 1);
}
