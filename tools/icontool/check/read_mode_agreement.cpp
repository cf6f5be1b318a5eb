#include "check/read_mode_agreement.h"

#include <cstring>

#include "format/attribute_chunk.h"
#include "format/image_header.h"
#include "format/png_chunks.h"

namespace {

/// More ancillary chunks than this in one datastream and the modes' bounds
/// on chunk counts could come into play: both decode it then.
constexpr size_t kMostAncillaryChunks = 64;
/// Shorter attribute chunks hold no whole attribute, and the modes keep
/// them differently.
constexpr uint32_t kShortestAttributeChunk = 5;
constexpr uint32_t kMostPaletteBytes = 3 * 256;

bool Is(const WalkedChunk& chunk, const char* type) { return chunk.type == type; }

bool AnimationChunk(const WalkedChunk& chunk) {
    return Is(chunk, "acTL") || Is(chunk, "fcTL") || Is(chunk, "fdAT");
}

/// A transparency table both modes read the same way, for the header and
/// the palette's entry count.
bool TransparencyAlike(const uint8_t* data, uint32_t length, const ImageHeader& header, uint32_t entries) {
    switch (header.colourType) {
        case kColourPalette:
            // Partial alpha: the library's mode makes the image direct
            // colour, the module's keeps the palette.
            if (length == 0 || length > entries) return false;
            for (uint32_t i = 0; i < length; ++i) {
                if (data[i] != 0 && data[i] != 255) return false;
            }
            return true;
        case kColourGrey:
            return length == 2 && data[0] == 0;
        case kColourRgb:
            return length == 6 && data[0] == 0 && data[2] == 0 && data[4] == 0;
        default:
            return false;  // not allowed with an alpha channel
    }
}

/// The zlib stream's header holds, and its window reaches back over the
/// whole image: the library's inflater refuses distances past the window the
/// header declares, the module's does not look.
bool StreamHeaderAlike(uint8_t cmf, uint8_t flags, size_t imageBytes) {
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flags) % 31 != 0 || (flags & 0x20) != 0)
        return false;
    size_t window = size_t{1} << ((cmf >> 4) + 8);
    return (cmf >> 4) == 7 || imageBytes <= window;
}

bool StreamAlike(const std::vector<uint8_t>& file, const WalkedStream& stream, uint32_t chunkLimit) {
    const std::vector<WalkedChunk>& chunks = stream.chunks;
    if (!stream.ended || stream.cutShort || chunks.size() < 3) return false;
    const WalkedChunk& first = chunks.front();
    if (!Is(first, kHeaderChunk) || first.length != kImageHeaderDataSize) return false;
    ImageHeader header = ParseImageHeader(first.Data(file));
    if (FindCustomRefusal(header) != CustomRefusal::None || ExceedsImageSide(header)) return false;
    const WalkedChunk& last = chunks.back();
    if (!Is(last, kEndChunk) || last.length != 0) return false;

    bool palette = false, transparency = false, attributes = false, imageData = false, imageDataOver = false;
    uint32_t entries = 0;
    size_t ancillary = 0;
    uint64_t keptBytes = 0;  // chunks a load may keep, the attribute chunk with them
    bool keptAfterAttributes = false;
    uint8_t streamHead[2];
    size_t headBytes = 0;
    if (!first.CrcMatches() || !last.CrcMatches()) return false;
    // The chunks between the header and the end.
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        const WalkedChunk& chunk = chunks[i];
        if (!ValidChunkType(chunk.type) || !chunk.CrcMatches()) return false;
        if (Is(chunk, kImageDataChunk)) {
            if (imageDataOver) return false;
            imageData = true;
            for (uint32_t at = 0; at < chunk.length && headBytes < 2; ++at) {
                streamHead[headBytes++] = chunk.Data(file)[at];
            }
            continue;
        }
        imageDataOver = imageData;
        if (chunk.Critical()) {
            // IHDR and IEND stand only where they were found above.
            if (!Is(chunk, "PLTE") || palette || transparency || imageData) return false;
            if (header.colourType == kColourGrey || chunk.length % 3 != 0 || chunk.length == 0 ||
                chunk.length > kMostPaletteBytes)
                return false;
            palette = true;
            entries = chunk.length / 3;
            continue;
        }
        if (Is(chunk, "tRNS")) {
            if (transparency || imageData || (header.colourType == kColourPalette && !palette)) return false;
            if (!TransparencyAlike(chunk.Data(file), chunk.length, header, entries)) return false;
            transparency = true;
            continue;
        }
        if (++ancillary > kMostAncillaryChunks || chunk.length == 0 || AnimationChunk(chunk)) return false;
        if (Is(chunk, ICON_ATTRIBUTE_CHUNK)) {
            if (attributes || chunk.length < kShortestAttributeChunk) return false;
            attributes = true;
        } else {
            keptAfterAttributes = keptAfterAttributes || attributes;
        }
        keptBytes += chunk.length;
    }
    if (!imageData || headBytes < 2 || (header.colourType == kColourPalette && !palette)) return false;
    // The library's mode counts the attribute chunk against the budget of
    // the chunks after it, the module's does not: alike when none follows,
    // or when all of them fit together.
    if (keptAfterAttributes && keptBytes > chunkLimit) return false;
    size_t rowBytes = ImageRowBytes(header.width, header.depth, header.colourType);
    return StreamHeaderAlike(streamHead[0], streamHead[1], (rowBytes + 1) * header.height);
}

}  // namespace

bool ReadModesTakeAlike(const std::vector<uint8_t>& file, const WalkedFile& walked, uint32_t chunkLimit) {
    if (!walked.signature || walked.streams.empty() || walked.trailingStart != walked.size) return false;
    for (const WalkedStream& stream : walked.streams) {
        if (!StreamAlike(file, stream, chunkLimit)) return false;
    }
    return true;
}
