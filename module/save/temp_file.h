// The file a save writes before it takes the icon file's place.
#pragma once

#include "tessel/tessel.h"

/// A name beside fileName (same directory) that nothing holds yet, from the
/// general allocator: ".<file part>.tmp-<process>-<count>". Null with *error
/// set when no memory or no free name could be had.
char* NewTempName(ModuleBase* base, const char* fileName, int32_t* error);
/// Removes the file under tempName if one was made, and releases the name.
void DiscardTempFile(ModuleBase* base, char* tempName);
/// Puts the finished file in place of fileName (one step: a reader sees the
/// old file or the new, never a part) and releases the name. Returns 0 or
/// the platform's error code; on failure the file under tempName is removed.
int32_t CommitTempFile(ModuleBase* base, char* tempName, const char* fileName);
