/*
 * Hashes the bytes with Sha256Of and spells each digest byte as two digits, high half first: 0xa7
 * becomes "a7".
 */
#include "text/digest.h"

#include "text/sha256.h"

std::string Sha256Hex(const uint8_t* bytes, size_t size) {
    Sha256Digest digest = Sha256Of(bytes, size);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}
