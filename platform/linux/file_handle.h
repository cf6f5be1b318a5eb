// What a file handle of the Linux dos is: a stdio stream. Shared by the
// files that make and use handles.
#pragma once

#include <cstdio>

#include "platform/types.h"

struct FileHandle {
    FILE* stream;
};

inline FileHandle* HandleOf(BPTR file) { return reinterpret_cast<FileHandle*>(file); }
