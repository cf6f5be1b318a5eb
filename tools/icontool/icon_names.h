// Names the tool shows for icons: the icon file a name stands for, and the
// names of the icon types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The file the module reads or writes for this name: the name itself when it
/// already ends in ".info" (any case) and is longer than four characters,
/// else the name with ".info" appended.
std::string IconFileName(const std::string& name);

/// "disk", "drawer", "tool", "project", "trashcan", "device", "kickstart",
/// or null for a number outside 1 to 7.
const char* IconTypeName(uint32_t type);

/// A type given by name (any case) or by number 1 to 7.
std::optional<uint8_t> ParseIconType(const std::string& text);

/// True for the types whose icons carry a drawer window.
bool HasDrawerWindow(uint8_t type);

/// Makes a string safe to print on a terminal: control characters become
/// \xNN escapes, everything else stays as it is.
std::string Printable(const std::string& text);
