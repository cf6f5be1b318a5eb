#pragma once

#include <cstddef>

namespace warbler {

inline constexpr char kPortPrefix[] = "Warbler_Port_";
inline constexpr std::size_t kPortNumberSize = 10;  // 9 characters and the NUL
inline constexpr std::size_t kPortNameSize = 64;

/// Copies the port-number argument as text, cut to 9 bytes so that both
/// programs name the same port whatever was typed.
void CopyPortNumber(char (&number)[kPortNumberSize], const char* argument) noexcept;

/// "Warbler_Port_" followed by the port-number text.
void BuildPortName(char (&name)[kPortNameSize], const char (&number)[kPortNumberSize]) noexcept;

}  // namespace warbler
