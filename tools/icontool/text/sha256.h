// SHA-256 (FIPS 180-4), small enough to keep a cryptography library out of
// the tool's process: the tool only needs digests of bytes it already holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using Sha256Digest = std::array<uint8_t, 32>;

/// How the blocks are compressed: by the processor's SHA instructions where
/// it has them (the default), or in plain C++ (the same digests, slower).
enum class Sha256Engine { Best, Portable };

/// A digest fed in pieces: Update as often as needed, then Finish once.
class Sha256 {
public:
    explicit Sha256(Sha256Engine engine = Sha256Engine::Best);
    void Update(const uint8_t* bytes, size_t size);
    Sha256Digest Finish();

private:
    void Compress(const uint8_t* blocks, size_t count);

    bool processor_;  // the SHA instructions compress
    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t totalSize_ = 0;
};

/// The digest of one byte range; bytes may be null when size is 0.
Sha256Digest Sha256Of(const uint8_t* bytes, size_t size);
