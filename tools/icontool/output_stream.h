// Writing to standard output and error with every failure seen: a closed
// pipe or a full disk under standard output is an error of the command,
// never silence.
#pragma once

#include <cstddef>
#include <string>

/// Writes all size bytes to fd, again after interruptions; returns 0 or
/// the errno of the failed write.
int WriteAll(int fd, const void* data, size_t size);

/// A closed pipe and a file-size limit are write errors (EPIPE, EFBIG),
/// not signals that end the process without a word. Called once, at the
/// start.
void TakeWriteSignalsAsErrors();

/// "icontool: cannot write to standard output: broken pipe" on standard
/// error.
void ReportOutputFailure(int error);
