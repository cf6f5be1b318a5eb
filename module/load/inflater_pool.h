// The decompressors of the module's own read pass, kept in the module base
// between loads: making one costs more than inflating a small icon. A
// decompressor serves one load at a time, so each load takes one out of
// the base's idle slots and puts it back when done.
#pragma once

#include "library/module_base.h"

/// An idle decompressor of the base, or a new one; null when memory ran out.
libdeflate_decompressor* TakeInflater(ModuleBase* base);
/// Puts it into an empty slot for the next load, or frees it when none is.
void GiveBackInflater(ModuleBase* base, libdeflate_decompressor* inflater);
/// Frees the idle decompressors; for when no load can run (expunge).
void FreeIdleInflaters(ModuleBase* base);
