#pragma once

#include <cstdio>

#include "platform/exec.h"

namespace warbler {

/// Sends UP, DOWN or STOP to the player of a port number; see the usage
/// text. Arguments that are keywords are upper-cased in place. The run's
/// texts go to out. When no player listens on the port, that is said in one
/// line on err and the result is kReturnFail (20); else it is 0, the usage
/// text included.
int RunWarblerBreak(int argc, char** argv, ExecIFace& exec, std::FILE* out, std::FILE* err) noexcept;

}  // namespace warbler
