/*
 * Turns a port-number argument into a zero-padded port name; CopyPortNumber fills the buffer that
 * BuildPortName reads.
 */
#include "sound/common/port_name.h"

#include <cstring>

namespace warbler {

void CopyPortNumber(char (&number)[kPortNumberSize], const char* argument) noexcept {
    std::memset(number, 0, sizeof number);
    for (std::size_t i = 0; i < sizeof number - 1 && argument[i] != '\0'; ++i) number[i] = argument[i];
}

void BuildPortName(char (&name)[kPortNameSize], const char (&number)[kPortNumberSize]) noexcept {
    constexpr std::size_t prefixLength = sizeof kPortPrefix - 1;
    static_assert(prefixLength + kPortNumberSize <= kPortNameSize);
    std::memset(name, 0, sizeof name);
    std::memcpy(name, kPortPrefix, prefixLength);
    // "12" adds two bytes after the 13-byte prefix; the cleared rest of the buffer ends the
    // string.
    std::memcpy(name + prefixLength, number, strnlen(number, kPortNumberSize - 1));
}

}  // namespace warbler
