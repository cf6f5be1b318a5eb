/*
 * Recomputes a chunk's CRC through zlib; the chunk must already be known to lie within data.
 */
#include "format/chunk_cursor.h"

#include <zlib.h>

bool ChunkCrcHolds(const uint8_t* data, const Chunk& chunk) {
    const uint8_t* typeAndData = data + chunk.offset + 4;
    uLong crc = crc32(crc32(0, nullptr, 0), typeAndData, chunk.length + 4);
    return static_cast<uint32_t>(crc) == ReadBE32(typeAndData + 4 + chunk.length);
}
