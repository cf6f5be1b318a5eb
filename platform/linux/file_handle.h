// What a file handle of the Linux dos is: a descriptor, and the stdio stream
// over it once an operation needs buffering. Shared by the files that make
// and use handles.
#pragma once

#include <sys/stat.h>

#include <cstdio>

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
};

inline FileHandle* HandleOf(BPTR file) { return reinterpret_cast<FileHandle*>(file); }

/// The handle's stream, made when first needed (with O_NONBLOCK cleared
/// first); null with errno set when it cannot be made.
FILE* StreamOf(FileHandle* handle);
