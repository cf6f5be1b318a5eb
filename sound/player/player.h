#pragma once

#include <cstdio>

#include "platform/exec.h"

namespace warbler {

/// The end-of-sample signal: a fixed bit of the player's own task.
inline constexpr uint32_t kEndOfSampleSignal = 0x80000;

/// Plays argv[1] under remote control; see the usage text. The libraries come
/// from exec's list (graphics, intuition, datatypes). Arguments that are
/// keywords are upper-cased in place. The run's texts go to out; a failure
/// (a library, the sound file, the port) is said in one line on err and
/// returns kReturnFail (20). A run that plays, or prints its usage, returns 0.
int RunWarbler(int argc, char** argv, ExecIFace& exec, std::FILE* out, std::FILE* err) noexcept;

}  // namespace warbler
