// Writing to standard output and error with every failure seen: a full
// disk under standard output is an error of the command, never silence; a
// closed pipe ends the command quietly, as it ends the system's tools.
#pragma once

#include <cstddef>
#include <string>

/// Writes all size bytes to fd, again after interruptions; returns 0 or
/// the errno of the failed write.
int WriteAll(int fd, const void* data, size_t size);

/// A closed pipe and a file-size limit are write errors (EPIPE, EFBIG),
/// not signals that end the process in the middle of a write (a save into
/// a FIFO, a file past the limit). Called once, at the start.
void TakeWriteSignalsAsErrors();

/// "icontool: cannot write to standard output: no space left on device" on
/// standard error. A closed pipe (EPIPE) says nothing: the process ends by
/// SIGPIPE, status 141 in a shell.
void ReportOutputFailure(int error);
