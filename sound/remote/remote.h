#pragma once

#include <cstdio>

#include "platform/exec.h"

namespace warbler {

/// Sends UP, DOWN or STOP to the player of a port number; see the usage
/// text. Arguments that are keywords are upper-cased in place. Always
/// returns 0.
int RunWarblerBreak(int argc, char** argv, ExecIFace& exec, std::FILE* out) noexcept;

}  // namespace warbler
