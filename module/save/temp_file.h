// Replacing a file safely: the new file is written beside the file it
// replaces and takes its place in one step once complete.
#pragma once

#include "tessel/tessel.h"

/// One replacement under way. Its parts come from the general allocator.
struct Replacement {
    ReplaceTarget* target;  // what the name finally stands for
    char* tempName;         // the temporary file beside it
    BPTR file;              // open on the temporary file
};

/// Examines fileName and opens a new temporary file beside what it finally
/// names (soft links are followed; the links stay), fully buffered with
/// 32768 bytes. An existing file's
/// rights, owner and group go over to the temporary file before anything is
/// written to it; a new file gets newProtection. Returns 0, or the error:
/// 212 for something that is no ordinary file, 223 for a file that may not
/// be written, 205 for a link that names nothing, 103, or the platform's
/// error. On failure nothing is left to release and nothing was made.
int32_t BeginReplacement(ModuleBase* base, const char* fileName, uint32_t newProtection,
                         Replacement* replacement);
/// Puts the complete file in place: synced to the disk, renamed over the
/// target, the directory synced. Releases the replacement in every case and
/// removes the temporary file when the rename did not happen. Returns 0 or
/// the platform's error code.
int32_t CommitReplacement(ModuleBase* base, Replacement* replacement);
/// Closes and removes the temporary file and releases the replacement; a
/// cleared or already released one is left as it is.
void AbandonReplacement(ModuleBase* base, Replacement* replacement);
