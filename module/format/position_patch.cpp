#include "format/position_patch.h"

#include "format/attribute_chunk.h"
#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/icon_limits.h"

namespace {

/// Walks the first datastream up to its end chunk, every CRC checked.
bool FindAttributeChunk(const uint8_t* file, uint32_t size, PositionPatch* patch) {
    ChunkCursor cursor(file, size, kPngSignatureSize, ChunkChecks::EveryCrc);
    for (Chunk chunk; cursor.Next(&chunk);) {
        if (chunk.Is("IEND")) {
            if (!patch->attributes) patch->start = chunk.offset;
            return true;
        }
        if (chunk.Is(ICON_ATTRIBUTE_CHUNK)) {
            // A file holds one attribute chunk. Of several, readers and the
            // rewrite could take different ones: the full save makes one.
            if (patch->attributes) return false;
            patch->start = chunk.offset;
            patch->dataLength = chunk.length;
            patch->attributes = true;
        }
    }
    return false;
}

}  // namespace

bool PlanPositionPatch(const uint8_t* file, uint32_t size, bool wantX, bool wantY, PositionPatch* patch) {
    *patch = {};
    if (!IsPngSignature(file, size) || !FindAttributeChunk(file, size, patch)) return false;
    // Every position attribute of a wanted position is patched, every one of
    // an unwanted position removed; a wanted one not found is appended.
    uint64_t length = patch->dataLength;
    bool foundX = false;
    bool foundY = false;
    if (patch->attributes) {
        const uint8_t* data = file + patch->start + kChunkHeaderSize;
        size_t pos = 0;
        Attribute attr{};
        while (NextAttribute(data, patch->dataLength, &pos, &attr)) {
            bool isX = attr.id == ICONATTR_CurrentX;
            if (!isX && attr.id != ICONATTR_CurrentY) continue;
            (isX ? foundX : foundY) = true;
            if (!(isX ? wantX : wantY)) length -= kNumericAttributeSize;
        }
        if (pos != patch->dataLength) return false;  // an attribute runs past the data
        patch->attributesExceed = AttributeExcess(MeasureAttributeChunk(data, patch->dataLength)).Exceeded();
    }
    patch->appendX = wantX && !foundX;
    patch->appendY = wantY && !foundY;
    length += (patch->appendX ? kNumericAttributeSize : 0) + (patch->appendY ? kNumericAttributeSize : 0);
    patch->newLength = static_cast<uint32_t>(length);
    uint64_t oldChunk = patch->attributes ? kChunkOverhead + uint64_t{patch->dataLength} : 0;
    uint64_t newChunk = length != 0 ? kChunkOverhead + length : 0;
    patch->resultSize = uint64_t{size} - oldChunk + newChunk;
    return true;
}
