// File names as the tool prints them: one form, in messages, JSON and the
// gallery alike, that reads as the name where the name is text and maps
// back to the name's bytes where it is not.
#pragma once

#include <string>
#include <string_view>

/// The name as UTF-8 text that holds no control character: every
/// well-formed UTF-8 character stays as it is, but for the controls (C0,
/// DEL, C1) and the backslash; those, and every byte that is not part of a
/// well-formed character, become "\xNN", NN the byte in lower-case hex.
/// So "\xNN" always stands for one byte of the name and everything else
/// for itself: "caf\xe9.info" is the ISO-8859-1 name of four letters,
/// "a\x5cb" the name a\b. The result prints as itself (Printable keeps it).
std::string ShownFileName(std::string_view name);

/// ShownFileName with spaces as "\x20" too: a name as a word of a one-line
/// form, which a space would split.
std::string ShownFileWord(std::string_view name);

/// True for a name of printable ASCII without a backslash, which
/// ShownFileName gives back as it is: nearly every name, so callers can
/// skip the copy. Other names may show as themselves too (UTF-8 letters).
bool FileNameShowsAsItself(std::string_view name);
/// The same for ShownFileWord, which escapes spaces too.
bool FileWordShowsAsItself(std::string_view name);

/// True when every byte is part of a well-formed UTF-8 character: shortest
/// form, no surrogate, at most U+10FFFF (the characters ShownFileName keeps).
bool IsWellFormedUtf8(std::string_view text);
