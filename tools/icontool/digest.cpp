/*
 * Computes SHA-256 through OpenSSL and spells it as lowercase hex; an empty string means hashing
 * failed.
 */
#include "digest.h"

#include <openssl/evp.h>

std::string Sha256Hex(const uint8_t* bytes, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const uint8_t kNothing = 0;
    // Null bytes must come with size 0: kNothing only supplies a valid address.
    if (EVP_Digest(bytes != nullptr ? bytes : &kNothing, size, digest, &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: 0xa7 gives "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}
