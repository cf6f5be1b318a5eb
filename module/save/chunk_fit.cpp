/*
 * Unpacks a kept chunk's fields for the format's rules.
 */
#include "save/chunk_fit.h"

#include "format/png_chunks.h"

bool ChunkFitsImage(const SavedChunk& chunk, const CodecContext& context) {
    return KeptChunkFits(chunk.name, chunk.data, chunk.size, context.bytesPerPixel == 1,
                         context.paletteCount);
}

// The caller's paletted must match ChunkFitsImage's test, one byte per pixel, so both judge the
// same image.
uint8_t WrittenLocation(const SavedChunk& chunk, bool paletted) {
    return WrittenChunkLocation(chunk.name, chunk.location, paletted);
}
