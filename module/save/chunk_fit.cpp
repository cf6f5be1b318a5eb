#include "save/chunk_fit.h"

#include <cstring>

namespace {

constexpr uint8_t kMaxSignificantBits = 8;  // the save writes 8-bit samples only
constexpr uint8_t kBeforePalette = CHUNK_AFTER_HEADER;
constexpr uint8_t kAfterPalette = CHUNK_AFTER_HEADER | CHUNK_AFTER_PALETTE;
constexpr uint8_t kImageData = CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA;

bool NameIs(const SavedChunk& chunk, const char* name) { return std::memcmp(chunk.name, name, 4) == 0; }

/// bKGD (PNG standard, 11.3.5.1): a palette index within the palette, or
/// three 16-bit samples that fit in 8 bits.
bool BackgroundFits(const SavedChunk& chunk, bool paletted, uint32_t paletteCount) {
    if (paletted) return chunk.size == 1 && chunk.data[0] < paletteCount;
    if (chunk.size != 6) return false;
    return chunk.data[0] == 0 && chunk.data[2] == 0 && chunk.data[4] == 0;
}

/// sBIT (PNG standard, 11.3.3.5): red, green, blue, and alpha for direct
/// colour, each from 1 to 8.
bool SignificantBitsFit(const SavedChunk& chunk, bool paletted) {
    if (chunk.size != (paletted ? 3u : 4u)) return false;
    for (size_t i = 0; i < chunk.size; ++i) {
        if (chunk.data[i] == 0 || chunk.data[i] > kMaxSignificantBits) return false;
    }
    return true;
}

}  // namespace

bool ChunkFitsImage(const SavedChunk& chunk, const CodecContext& context) {
    bool paletted = context.bytesPerPixel == 1;
    if (NameIs(chunk, "bKGD")) return BackgroundFits(chunk, paletted, context.paletteCount);
    if (NameIs(chunk, "sBIT")) return SignificantBitsFit(chunk, paletted);
    // hIST (PNG standard, 11.3.5.2): one 16-bit frequency per palette entry.
    if (NameIs(chunk, "hIST")) return paletted && chunk.size == size_t{2} * context.paletteCount;
    return !NameIs(chunk, "acTL") && !NameIs(chunk, "fcTL") && !NameIs(chunk, "fdAT");
}

uint8_t WrittenLocation(const SavedChunk& chunk, bool paletted) {
    // Chunk ordering, PNG standard 5.6.
    uint8_t location = chunk.location;
    bool written = location != 0 && (location & kImageData) != CHUNK_IMAGE_DATA_MET;
    if (!written) return location;
    bool afterImage = (location & CHUNK_AFTER_IMAGE_DATA) != 0;
    bool afterPalette = (location & CHUNK_AFTER_PALETTE) != 0;
    if (NameIs(chunk, "sBIT")) {
        return afterImage || (paletted && afterPalette) ? kBeforePalette : location;
    }
    if (NameIs(chunk, "bKGD") || NameIs(chunk, "hIST")) {
        return afterImage || (paletted && !afterPalette) ? kAfterPalette : location;
    }
    return location;
}
