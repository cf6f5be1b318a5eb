#pragma once

#include <cstdio>

#include "platform/sound/exec.h"
#include "platform/sound/libraries.h"

namespace warbler {

/// The end-of-sample signal: a fixed bit of the player's own task.
inline constexpr ULONG kEndOfSampleSignal = 0x80000;

/// Plays argv[1] under remote control; see the usage text. Arguments that are
/// keywords are upper-cased in place. Always returns 0.
int RunWarbler(int argc, char **argv, ILibraries &libraries, IExec &exec, std::FILE *out) noexcept;

}  // namespace warbler
