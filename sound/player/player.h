#pragma once

#include <cstdio>

#include "platform/exec.h"

namespace warbler {

/// The end-of-sample signal: a fixed bit of the player's own task.
inline constexpr uint32_t kEndOfSampleSignal = 0x80000;

/// Plays argv[1] under remote control; see the usage text. The libraries come
/// from exec's list (graphics, intuition, datatypes). Arguments that are
/// keywords are upper-cased in place. Always returns 0.
int RunWarbler(int argc, char** argv, ExecIFace& exec, std::FILE* out) noexcept;

}  // namespace warbler
