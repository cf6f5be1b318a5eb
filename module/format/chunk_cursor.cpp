#include "format/chunk_cursor.h"

#include <zlib.h>

uint32_t StoredChunkCrc(const uint8_t* data, const Chunk& chunk) {
    return ReadBE32(data + chunk.offset + kChunkHeaderSize + chunk.length);
}

uint32_t ComputedChunkCrc(const uint8_t* data, const Chunk& chunk) {
    const uint8_t* typeAndData = data + chunk.offset + 4;
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), typeAndData, chunk.length + 4));
}

bool ChunkCrcHolds(const uint8_t* data, const Chunk& chunk) {
    return ComputedChunkCrc(data, chunk) == StoredChunkCrc(data, chunk);
}
