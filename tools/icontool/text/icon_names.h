// Names the tool shows for icons: the icon file a name stands for, and the
// names of the icon types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/file_name_text.h"

/// The file the module reads or writes for this name: the name itself when it
/// already ends in ".info" (any case) and is longer than four characters,
/// else the name with ".info" appended.
std::string IconFileName(const std::string& name);

/// "disk", "drawer", "tool", "project", "trashcan", "device", "kickstart",
/// or null for a number outside 1 to 7.
const char* IconTypeName(uint32_t type);

/// A type given by name (any case) or by number 1 to 7.
std::optional<uint8_t> ParseIconType(const std::string& text);

/// True when the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& text);

/// Makes a string safe to print on a terminal: control characters become
/// \xNN escapes (NN the character's code), and the result is always UTF-8.
/// The controls are C0, DEL and C1 (U+0080 to U+009F, the single-character
/// CSI among them): in UTF-8 text the pairs C2 80 to C2 9F, in other text
/// the bytes 0x80 to 0x9F. Text that is not UTF-8 is read as ISO-8859-1, so
/// its letters from 0xA0 up come out UTF-8 encoded, never as raw bytes. The
/// result prints as itself: escaping it again changes nothing.
std::string Printable(const std::string& text);
/// True when text is printable ASCII only, which Printable keeps as it is:
/// nearly every name, so callers can skip the copy.
bool IsPrintableAsIs(std::string_view text);
