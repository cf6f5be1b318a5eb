// What a file handle and a lock of the Linux dos are: a descriptor, and the
// stdio stream over it once an operation needs buffering; a remembered path,
// and for a directory examined for a replacement its open descriptor. Shared
// by the files that make and use them.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/types.h"

struct FileHandle {
    int fd = -1;
    FILE* stream = nullptr;          // made by the first operation that buffers
    const char* streamMode = "r+b";  // for fdopen
    // What fstat told at the open. It answers ExamineFH until anything is
    // done through the handle; after that ExamineFH asks again.
    struct stat opened {};
    bool openedCurrent = false;
    bool nonBlocking = false;  // the open's O_NONBLOCK is still set
    bool readBefore = false;   // the first Read goes straight to the descriptor
    char* buffer = nullptr;    // the stream's buffer when SetVBuf made it; freed after the stream
};

inline FileHandle* HandleOf(BPTR file) { return reinterpret_cast<FileHandle*>(file); }

/// The handle's stream, made when first needed (with O_NONBLOCK cleared
/// first); null with errno set when it cannot be made.
FILE* StreamOf(FileHandle* handle);

/// A lock: the name it was taken under. A lock that ExamineTarget hands out
/// also holds the directory open and the object it found in it (as a path
/// descriptor, -1 when the entry was free), so that the later steps of a
/// replacement never look a name up again.
struct LockRecord {
    std::string path;
    int directoryFd = -1;
    std::string entry;
    int objectFd = -1;
    struct stat object {};       // what objectFd stood for when it was examined
    bool pathPending = false;    // path is the directory as named, its own name not asked yet
    bool directoryRead = false;  // directoryFd was read from (no longer stands at its start)
};

/// The name of the lock; for a directory of ExamineTarget, the directory's
/// own name as the system knows it, asked the first time it is wanted.
const std::string& PathOfLock(LockRecord* record);

inline LockRecord* LockOf(BPTR lock) { return reinterpret_cast<LockRecord*>(lock); }
