// A look at a module file before the dynamic loader gets it.
#pragma once

#include <string>

/// Why the file at path must not be handed to dlopen, or "" when it may.
/// The loader maps a module's segments as its program headers state them;
/// when a cut file ends inside one, the process dies of SIGBUS on the first
/// touch of the missing pages, and a FIFO in the module's place would block
/// the open forever. So the file must be a regular file (opened without
/// blocking) with an ELF header of this process's class and byte order, and
/// every segment's file range must lie within the file.
std::string SharedObjectProblem(const std::string& path);
