// The parts of a file name as the shell gives it: what lies after the last
// slash, what lies before it, and a name without its extension.
#pragma once

#include <string>

/// "Tool.info" for "Work/Tool.info"; the name itself without a slash.
std::string LastPart(const std::string& path);
/// "Work" for "Work/Tool.info", "/" for "/Tool.info"; empty without a slash.
std::string DirectoryPart(const std::string& path);
/// "Viewer" for "art/Viewer.png": the last part without its extension (a
/// name that starts with its only dot keeps it).
std::string Stem(const std::string& path);
