// Replacing a file safely through the dos interface alone: the steps every
// writer of whole files takes (the module's saves, the tool's exports), so
// that any dos, a test double included, can be handed to them.
//
// What the name finally stands for is examined once, with a lock on the
// directory that holds it; every later step goes through that lock. A new
// file is written beside the old one under a temporary name, given the old
// one's rights first, synced once and renamed over it, and the directory is
// synced once. Two kinds of file are written in place instead, since a
// rename would lose the save or split the file from its other names: one
// whose directory the caller may not write, and one with several hard
// links. Their old contents are held in memory and written back when the
// new ones fail.
#pragma once

#include <cstddef>

#include "platform/dos.h"
#include "platform/exec.h"

/// The protection bits a replacement denies beyond the old file's (see
/// CopyProtectionFH); a new file gets newProtection as it is.
struct ReplaceRights {
    uint32_t newProtection;  // for a file that was not there
    uint32_t deny;           // taken from an old file's rights (FIBF_EXECUTE, ...)
};

/// One replacement under way. Its parts come from the general allocator.
struct FileReplacement {
    ReplaceTarget* target;  // what the name finally stands for, with its directory lock
    char* tempName;         // the temporary entry beside it; null when written in place
    BPTR file;              // open for writing: the temporary file, or the file itself
    uint8_t* oldBytes;      // in place: the old contents
    uint32_t oldSize;
    bool inPlace;
};

/// Examines fileName and opens the file to write: a new temporary file
/// beside what the name finally stands for (soft links are followed; the
/// links stay), fully buffered with bufferSize bytes, an existing file's
/// rights, owner and group given to it before anything is written; or, in
/// the two cases above, the file itself. Either way it stands at its start. Returns 0, or the error: 212 for
/// something that is no ordinary file, 223 for a file that may not be
/// written, 205 for a link that names nothing, 103, or the platform's
/// error. On failure nothing is left to release and nothing was made.
int32_t BeginFileReplacement(DOSIFace* dos, ExecIFace* exec, const char* fileName,
                             const ReplaceRights& rights, int32_t bufferSize, FileReplacement* replacement);
/// Opens the file being replaced for reading, through the directory lock:
/// the very object examined. Null with IoErr set.
BPTR OpenReplacedFile(DOSIFace* dos, const FileReplacement* replacement);
/// Puts the complete file in place: one sync of the file, the rename over
/// the target and one sync of the directory (in place: the file cut to what
/// was written, and synced). Releases the replacement in every case; a
/// failure before the new file is in place leaves the old one as it was.
/// Returns 0 or the platform's error code.
int32_t CommitFileReplacement(DOSIFace* dos, ExecIFace* exec, FileReplacement* replacement);
/// Undoes the replacement: the temporary file closed and removed, or the
/// old contents written back in place; releases it. A cleared or already
/// released one is left as it is. IoErr is kept.
void AbandonFileReplacement(DOSIFace* dos, ExecIFace* exec, FileReplacement* replacement);

/// The whole replacement of fileName by size bytes, written in pieces.
/// Returns 0 or the error (212 for something that is no ordinary file).
int32_t ReplaceFileBytes(DOSIFace* dos, ExecIFace* exec, const char* fileName, const void* bytes, size_t size,
                         const ReplaceRights& rights);
