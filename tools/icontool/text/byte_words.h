// Tests on eight bytes at once, for scanners that copy long plain runs
// whole. Each answer has the high bit set in every byte that passes, and in
// no other byte, so a scanner may stop at the first one it sees.
#pragma once

#include <cstdint>
#include <cstring>

namespace byte_words {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHigh = 0x8080808080808080;
constexpr uint64_t kLow = ~kHigh;

/// The eight bytes at text as one word, in memory order.
inline uint64_t Load(const char* text) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

/// The bytes equal to byte.
inline uint64_t Equal(uint64_t word, uint8_t byte) {
    uint64_t x = word ^ (kOnes * byte);
    return ~(((x & kLow) + kLow) | x) & kHigh;
}

/// The bytes below limit (at most 0x80).
inline uint64_t Below(uint64_t word, uint8_t limit) {
    return ~((word & kLow) + kOnes * (0x80 - limit)) & ~word & kHigh;
}

/// The bytes of 0x7f and up.
inline uint64_t FromDelete(uint64_t word) { return (word | ((word & kLow) + kOnes)) & kHigh; }

}  // namespace byte_words
