// The command lines most runs are: `info` and `move` with their options
// spelled out plainly, read without the general parser.
#pragma once

#include <optional>

#include "cli/options.h"

/// The options of a plain `info` or `move` line, exactly as the general
/// parser would give them; nothing for any other line (help, a version, an
/// error, another command, a form this reader does not know), which the
/// general parser then reads.
std::optional<Options> ParsePlainCommandLine(int argc, char** argv);
