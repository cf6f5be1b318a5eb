/*
 * Sorts chunks by their four type bytes, and decides whether a kept chunk suits the image being
 * written and where it goes. KeptChunkFits looks at the contents, WrittenChunkLocation only at the
 * type and recorded location, so neither answer covers the other. Both take the form of the image
 * to be written, not of the one the chunk came with.
 */
#include "format/png_chunks.h"

#include <cstring>

#include "tessel/icon_attributes.h"

namespace {

constexpr uint8_t kMaxSignificantBits = 8;  // a save writes 8-bit samples only
constexpr uint8_t kBeforePalette = CHUNK_AFTER_HEADER;
constexpr uint8_t kAfterPalette = CHUNK_AFTER_HEADER | CHUNK_AFTER_PALETTE;
constexpr uint8_t kImageData = CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA;

// Compares exactly four bytes, so case counts and the type needs no zero byte after it.
bool TypeIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// bKGD (PNG standard, 11.3.5.1): a palette index within the palette, or
/// three 16-bit samples that fit in 8 bits.
bool BackgroundFits(const uint8_t* data, size_t size, bool paletted, uint32_t paletteCount) {
    // The size is tested before data[0] is read, which covers an empty chunk. With 16 entries,
    // indexes 0 to 15 pass.
    if (paletted) return size == 1 && data[0] < paletteCount;
    if (size != 6) return false;
    // The samples are big-endian, so these are their high bytes: 00 FF fits, 01 00 does not.
    return data[0] == 0 && data[2] == 0 && data[4] == 0;
}

/// sBIT (PNG standard, 11.3.3.5): red, green, blue, and alpha for direct
/// colour, each from 1 to 8.
bool SignificantBitsFit(const uint8_t* data, size_t size, bool paletted) {
    if (size != (paletted ? 3u : 4u)) return false;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 || data[i] > kMaxSignificantBits) return false;
    }
    return true;
}

}  // namespace

bool IsValidChunkType(const uint8_t* type) {
    return IsLetter(type[0]) && IsLetter(type[1]) && IsLetter(type[2]) && IsLetter(type[3]);
}

bool IsImageChunk(const uint8_t* type) {
    return TypeIs(type, kHeaderChunk) || TypeIs(type, kPaletteChunk) || TypeIs(type, kImageDataChunk) ||
           TypeIs(type, kEndChunk) || TypeIs(type, kTransparencyChunk);
}

bool IsAnimationChunk(const uint8_t* type) {
    return TypeIs(type, kAnimationControlChunk) || TypeIs(type, kFrameControlChunk) ||
           TypeIs(type, kFrameDataChunk);
}

bool IsLayoutChunk(const uint8_t* type) {
    return TypeIs(type, kBackgroundChunk) || TypeIs(type, kSignificantBitsChunk) ||
           TypeIs(type, kHistogramChunk);
}

bool KeptChunkFits(const uint8_t* type, const uint8_t* data, size_t size, bool paletted,
                   uint32_t paletteCount) {
    if (TypeIs(type, kBackgroundChunk)) return BackgroundFits(data, size, paletted, paletteCount);
    if (TypeIs(type, kSignificantBitsChunk)) return SignificantBitsFit(data, size, paletted);
    // hIST (PNG standard, 11.3.5.2): one 16-bit frequency per palette entry.
    if (TypeIs(type, kHistogramChunk)) return paletted && size == size_t{2} * paletteCount;
    // Other types pass with their contents unchecked, even when empty.
    return !IsAnimationChunk(type);
}

uint8_t WrittenChunkLocation(const uint8_t* type, uint8_t location, bool paletted) {
    // Chunk ordering, PNG standard 5.6.
    bool written = location != 0 && (location & kImageData) != CHUNK_IMAGE_DATA_MET;
    // A location of 0, or one with CHUNK_IMAGE_DATA_MET but not CHUNK_AFTER_IMAGE_DATA, goes back
    // unchanged.
    if (!written) return location;
    bool afterImage = (location & CHUNK_AFTER_IMAGE_DATA) != 0;
    bool afterPalette = (location & CHUNK_AFTER_PALETTE) != 0;
    if (TypeIs(type, kSignificantBitsChunk)) {
        // Without a palette in the written image, the after-palette bit does no harm and stays.
        return afterImage || (paletted && afterPalette) ? kBeforePalette : location;
    }
    if (TypeIs(type, kBackgroundChunk) || TypeIs(type, kHistogramChunk)) {
        // For a paletted image, a location of CHUNK_AFTER_HEADER alone gains CHUNK_AFTER_PALETTE;
        // for a direct colour one it stays.
        return afterImage || (paletted && !afterPalette) ? kAfterPalette : location;
    }
    return location;
}
