/*
 * Computes SHA-256 over bytes that arrive in pieces of any size. Update compresses whole 64-byte
 * blocks straight from the caller's memory and holds back a tail of at most 63 bytes; Finish pads
 * through Update itself, then writes the state out big-endian. Compress hands the blocks to the
 * SHA instructions or to the portable loop, as the constructor chose, and both leave the eight
 * state words in the same order. Finish alters the state, so an object yields one digest.
 */
#include "text/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
// The C library's record of the processor; its header writes C's _Bool,
// which clang's C++ does not take.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif
#include <immintrin.h>
#endif

namespace {

// The SHA instruction path loads four neighbouring entries at a time, so order and tight packing
// both matter.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The count must stay within 1 to 31: zero would shift left by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t RotateRight(uint32_t value, int count) {
    return (value >> count) | (value << (32 - count));
}

// Each byte is widened to unsigned before its shift, since a promoted int would overflow on a byte
// of 0x80 or more shifted by 24. Reading bytewise also allows any alignment.
uint32_t BigEndianAt(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

void CompressPortable(std::array<uint32_t, 8>& state, const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = BigEndianAt(block + 4 * i);
    // Each word needs earlier ones, so the loop must run upward: w[16] comes from w[0], w[1], w[9]
    // and w[14].
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        uint32_t choice = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
        uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        // The letters move down one place starting from h, so each copy reads a value not yet
        // overwritten; a comes last because b needs the old one.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state it started from, wrapping modulo 2^32, which chains
    // the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if defined(__x86_64__)
/// The SHA extensions with what they need around them (SSSE3's byte
/// shuffle, SSE4.1's blend): leaf 7's SHA bit and leaf 1's.
bool ProcessorHasSha() {
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
    // What the C library read of the processor at the start: no CPUID here,
    // each of which traps to the hypervisor where there is one.
    return CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SHA);
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    bool ssse3 = (c & bit_SSSE3) != 0;
    bool sse41 = (c & bit_SSE4_1) != 0;
    // This second query overwrites the same four variables, so the leaf 1 bits had to be taken out
    // first.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
#endif
}

/// Four rounds at a time. The state is kept as the instructions want it,
/// ABEF and CDGH; each group's four message words come from the four before.
__attribute__((target("sha,ssse3,sse4.1"))) void CompressWithSha(std::array<uint32_t, 8>& state,
                                                                 const uint8_t* blocks, size_t count) {
    // Reverses the bytes inside each 32-bit lane: result byte 0 comes from source byte 3, giving
    // big-endian words.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Register names read from the highest lane to the lowest. The two shuffles reorder the lanes
    // so that the align and the blend can each join two halves.
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
    for (; count > 0; --count, blocks += 64) {
        __m128i abefBefore = abef;
        __m128i cdghBefore = cdgh;
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            // The four slots form a ring: from group 4 on, next still holds the words of four
            // groups back until it is overwritten.
            __m128i& next = words[group % 4];
            if (group < 4) {
                next = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
            } else {
                const __m128i& last = words[(group + 3) % 4];
                // For group 4, msg1 takes words 0 to 4, the align picks words 9 to 12, and msg2
                // adds the part that depends on words 14 and 15 and on the new words themselves.
                __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(next, words[(group + 1) % 4]),
                                            _mm_alignr_epi8(last, words[(group + 2) % 4], 4));
                next = _mm_sha256msg2_epu32(sum, last);
            }
            __m128i message =
                _mm_add_epi32(next, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
            // Each instruction does two rounds and returns the new ABEF, while the old ABEF serves
            // as the new CDGH. The variables therefore swap roles twice and end the group
            // correctly named. The 0x0e shuffle brings the upper two message words down, where the
            // instruction reads them.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0e));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the lane order from the start, so state_ again holds a to h in sequence.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}
#else
bool ProcessorHasSha() { return false; }
#endif

/// Asked once per process; the answer never changes.
bool UseProcessorSha() {
    static const bool has = ProcessorHasSha();
    return has;
}

}  // namespace

// Portable short-circuits the test, so the processor is not queried for it.
Sha256::Sha256(Sha256Engine engine)
    : processor_(engine == Sha256Engine::Best && UseProcessorSha()), state_{0x6a09e667, 0xbb67ae85,
                                                                            0x3c6ef372, 0xa54ff53a,
                                                                            0x510e527f, 0x9b05688c,
                                                                            0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Compress(const uint8_t* blocks, size_t count) {
#if defined(__x86_64__)
    if (processor_) {
        CompressWithSha(state_, blocks, count);
        return;
    }
#endif
    for (; count > 0; --count, blocks += 64) CompressPortable(state_, blocks);
}

void Sha256::Update(const uint8_t* bytes, size_t size) {
    // Keeps a null pointer with size 0 away from memcpy.
    if (size == 0) return;
    totalSize_ += size;
    if (pendingSize_ != 0) {
        size_t take = std::min(size, pending_.size() - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        // A block still short of 64 bytes waits for more. With 10 pending and 100 arriving, 54
        // complete the block and the other 46 become the new tail.
        if (pendingSize_ < pending_.size()) return;
        Compress(pending_.data(), 1);
        pendingSize_ = 0;
    }
    size_t whole = size / pending_.size();
    if (whole != 0) Compress(bytes, whole);
    bytes += whole * pending_.size();
    size -= whole * pending_.size();
    if (size != 0) {
        std::memcpy(pending_.data(), bytes, size);
        pendingSize_ = size;
    }
}

Sha256Digest Sha256::Finish() {
    // Taken before padding, because Update counts the padding bytes in totalSize_ too.
    uint64_t bits = totalSize_ * 8;
    // A one bit, zeros up to 56 bytes into a block, then the length in bits.
    static const uint8_t kPadding[64] = {0x80};
    // Leaves exactly 8 bytes free in the last block: 3 pending need 53, while 60 pending need 60
    // and spill into another block. The largest case, 56 pending, uses all 64 bytes of kPadding.
    size_t padding = pendingSize_ < 56 ? 56 - pendingSize_ : 120 - pendingSize_;
    Update(kPadding, padding);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // Fills the block to 64 bytes, so the final compression happens here and state_ is complete.
    Update(length, sizeof length);
    Sha256Digest digest;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(state_[i] >> (24 - 8 * k));
    }
    return digest;
}

Sha256Digest Sha256Of(const uint8_t* bytes, size_t size) {
    Sha256 sha;
    sha.Update(bytes, size);
    return sha.Finish();
}
