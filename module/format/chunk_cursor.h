// One walk over the chunks of a PNG datastream held in memory (PNG standard,
// 5.3: 32-bit big-endian data length, 4-byte type, data, CRC over type and
// data). Every reader and the position-only rewrite walk chunks with it.
#pragma once

#include <cstdint>
#include <cstring>

#include "format/big_endian.h"

constexpr uint32_t kChunkHeaderSize = 8;  // length and type
constexpr uint32_t kChunkCrcSize = 4;
constexpr uint32_t kChunkOverhead = kChunkHeaderSize + kChunkCrcSize;

/// One chunk lying wholly within the data.
struct Chunk {
    uint32_t offset;  // of its length field
    uint32_t length;  // of its data
    const uint8_t* type;
    const uint8_t* data;

    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
    /// A critical chunk has an upper-case first letter (PNG standard, 5.4).
    bool Critical() const { return (type[0] & 0x20) == 0; }
    /// The offset just past its CRC.
    uint32_t End() const { return offset + kChunkOverhead + length; }
};

/// What a walk checks beyond the extent of each chunk.
enum class ChunkChecks : uint8_t {
    /// The built-in decoder's leniency: no CRC is looked at.
    None,
    /// The CRC of every critical chunk must hold (PNG standard, 5.4); a
    /// critical chunk with a bad one ends the walk (BadCrc).
    CriticalCrc,
    /// The CRC of every chunk must hold: what is copied byte for byte into
    /// a new file must be what was written.
    EveryCrc,
};

/// Why a walk ended.
enum class WalkEnd : uint8_t {
    Running,
    DatastreamEnd,  // "IEND" was handed out
    OutOfData,      // fewer bytes than a chunk's length, type and CRC were left
    CutShort,       // a chunk's data or CRC ran past the end of the data: never handed out
    BadCrc,         // a chunk the checks cover whose CRC does not hold
};

/// The CRC the chunk carries, and the one its type and data give.
uint32_t StoredChunkCrc(const uint8_t* data, const Chunk& chunk);
uint32_t ComputedChunkCrc(const uint8_t* data, const Chunk& chunk);
bool ChunkCrcHolds(const uint8_t* data, const Chunk& chunk);

/// Where and why a walk ended.
struct WalkStop {
    WalkEnd why = WalkEnd::Running;
    /// The offset of the chunk that was not handed out (CutShort, BadCrc),
    /// or just past the last one that was.
    uint32_t offset = 0;
    /// CutShort: the data length the chunk declares.
    uint32_t declaredLength = 0;
};

/// Hands out the chunks from `from` on, one per Next, up to and including
/// "IEND". A chunk that does not lie wholly within the data ends the walk
/// quietly (CutShort): nothing past `size` is ever read.
class ChunkCursor {
public:
    ChunkCursor(const uint8_t* data, uint32_t size, uint32_t from, ChunkChecks checks = ChunkChecks::None)
        : data_(data), size_(size), pos_(from), checks_(checks) {}

    bool Next(Chunk* chunk) {
        if (end_ != WalkEnd::Running) return false;
        if (pos_ > size_ || size_ - pos_ < kChunkOverhead) return Stop(WalkEnd::OutOfData);
        uint32_t length = ReadBE32(data_ + pos_);
        if (length > size_ - pos_ - kChunkOverhead) {
            declared_ = length;
            return Stop(WalkEnd::CutShort);
        }
        *chunk = {pos_, length, data_ + pos_ + 4, data_ + pos_ + kChunkHeaderSize};
        bool checked =
            checks_ == ChunkChecks::EveryCrc || (checks_ == ChunkChecks::CriticalCrc && chunk->Critical());
        if (checked && !ChunkCrcHolds(data_, *chunk)) return Stop(WalkEnd::BadCrc);
        pos_ = chunk->End();
        if (chunk->Is("IEND")) end_ = WalkEnd::DatastreamEnd;
        return true;
    }

    WalkEnd End() const { return end_; }
    WalkStop Stopped() const { return {end_, pos_, declared_}; }
    /// The offset of the next chunk: just past the last one handed out.
    uint32_t Position() const { return pos_; }

private:
    bool Stop(WalkEnd why) {
        end_ = why;
        return false;
    }

    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_;
    ChunkChecks checks_;
    WalkEnd end_ = WalkEnd::Running;
    uint32_t declared_ = 0;
};
