#include "load/layout_chunks.h"

#include <cstring>

#include "format/big_endian.h"
#include "format/image_header.h"

namespace {

/// Every decoded image has 8-bit samples, and so has the image a save writes.
constexpr uint8_t kDecodedDepth = 8;
constexpr uint32_t kMaxRewritten = 6;  // a colour bKGD, the longest form made here
constexpr uint32_t kMaxFrequency = 0xFFFF;

bool NameIs(const SavedChunk& chunk, const char* name) { return std::memcmp(chunk.name, name, 4) == 0; }

/// A sample of the source's depth as the decoders turn it into 8 bits: a
/// 16-bit one cut to its high byte, one of 1, 2 or 4 bits scaled to 0..255.
/// -1 when the value does not fit the depth.
int32_t DecodedSample(uint32_t value, uint8_t depth) {
    if (depth == 16) return static_cast<int32_t>(value >> 8);
    if (depth == 0 || depth > kDecodedDepth) return -1;
    uint32_t top = (1u << depth) - 1;
    if (value > top) return -1;
    return static_cast<int32_t>(value * 255 / top);
}

/// What becomes of one chunk.
struct Outcome {
    enum Kind { Keep, Drop, Rewrite } kind;
    uint8_t bytes[kMaxRewritten];
    uint32_t size;
    uint8_t location;
};

Outcome Dropped() { return {Outcome::Drop, {}, 0, 0}; }
Outcome Kept() { return {Outcome::Keep, {}, 0, 0}; }

Outcome ColourBackground(uint8_t location, const int32_t rgb[3]) {
    Outcome out{Outcome::Rewrite, {}, 6, location};
    for (int i = 0; i < 3; ++i) {
        out.bytes[2 * i] = 0;
        out.bytes[2 * i + 1] = static_cast<uint8_t>(rgb[i]);
    }
    return out;
}

/// bKGD (PNG standard, 11.3.5.1): a palette index, one 16-bit grey level, or
/// three 16-bit colour samples, by the source's colour type. As decoded, a
/// palette-mapped image takes an index into its own palette, any other
/// image three 8-bit samples stored as 16-bit values.
Outcome Background(const CodecContext& context, const SourceForm& source, const SavedChunk& chunk) {
    bool mapped = context.bytesPerPixel == 1;
    int32_t rgb[3] = {-1, -1, -1};
    switch (source.colourType) {
        case kColourPalette: {
            if (chunk.size != 1 || context.palette == nullptr || chunk.data[0] >= context.paletteCount) {
                return Dropped();
            }
            if (mapped) return Kept();
            const uint8_t* entry = context.palette + 3 * chunk.data[0];
            for (int i = 0; i < 3; ++i) rgb[i] = entry[i];
            break;
        }
        case kColourGrey:
        case kColourGreyAlpha: {
            if (chunk.size != 2) return Dropped();
            int32_t level = DecodedSample(ReadBE16(chunk.data), source.bitDepth);
            if (level < 0) return Dropped();
            if (mapped) {
                // The grey palette holds only the levels the image uses.
                for (uint32_t i = 0; i < context.paletteCount && i <= 0xFF; ++i) {
                    const uint8_t* entry = context.palette + 3 * i;
                    if (entry[0] == level && entry[1] == level && entry[2] == level) {
                        return {Outcome::Rewrite,
                                {static_cast<uint8_t>(i)},
                                1,
                                CHUNK_AFTER_HEADER | CHUNK_AFTER_PALETTE};
                    }
                }
                return Dropped();
            }
            rgb[0] = rgb[1] = rgb[2] = level;
            break;
        }
        case kColourRgb:
        case kColourRgbAlpha:
            if (chunk.size != 6 || mapped) return Dropped();
            for (int i = 0; i < 3; ++i) {
                rgb[i] = DecodedSample(ReadBE16(chunk.data + 2 * i), source.bitDepth);
                if (rgb[i] < 0) return Dropped();
            }
            break;
        default:
            return Dropped();
    }
    return ColourBackground(chunk.location, rgb);
}

/// sBIT (PNG standard, 11.3.3.5): one count per source channel, each from 1
/// to the sample depth (8 for palette entries). As decoded, the counts of
/// red, green and blue, and of alpha for images in direct colour; a count
/// above 8 becomes 8, as the samples did. Alpha the decoder made (opaque, or
/// from a tRNS chunk) is exact in all its 8 bits.
Outcome SignificantBits(const CodecContext& context, const SourceForm& source, const SavedChunk& chunk) {
    uint32_t channels = 0;
    switch (source.colourType) {
        case kColourGrey:
            channels = 1;
            break;
        case kColourGreyAlpha:
            channels = 2;
            break;
        case kColourRgb:
        case kColourPalette:
            channels = 3;
            break;
        case kColourRgbAlpha:
            channels = 4;
            break;
        default:
            return Dropped();
    }
    uint8_t depth = source.colourType == kColourPalette ? kDecodedDepth : source.bitDepth;
    if (chunk.size != channels) return Dropped();
    uint8_t counts[4];
    for (uint32_t i = 0; i < channels; ++i) {
        uint8_t count = chunk.data[i];
        if (count == 0 || count > depth) return Dropped();
        counts[i] = count > kDecodedDepth ? kDecodedDepth : count;
    }
    bool grey = source.colourType == kColourGrey || source.colourType == kColourGreyAlpha;
    uint8_t red = counts[0];
    uint8_t green = grey ? counts[0] : counts[1];
    uint8_t blue = grey ? counts[0] : counts[2];
    uint8_t alpha = kDecodedDepth;
    if (source.colourType == kColourGreyAlpha) alpha = counts[1];
    if (source.colourType == kColourRgbAlpha) alpha = counts[3];

    bool mapped = context.bytesPerPixel == 1;
    if (mapped && source.colourType != kColourGrey && source.colourType != kColourPalette) return Dropped();
    return {Outcome::Rewrite, {red, green, blue, alpha}, mapped ? 3u : 4u, chunk.location};
}

/// hIST (PNG standard, 11.3.5.2): one 16-bit frequency per palette entry,
/// only beside a palette. Fully transparent entries that the decoder merged
/// into the first one hand their frequencies to it, as their pixels went;
/// a table longer than the palette merged nothing (the decoders drop it).
Outcome Histogram(const CodecContext& context, const SourceForm& source, SavedChunk* chunk) {
    if (source.colourType != kColourPalette || context.bytesPerPixel != 1 ||
        chunk->size != size_t{2} * context.paletteCount) {
        return Dropped();
    }
    if (!source.merged || source.alphaCount > context.paletteCount) return Kept();
    uint32_t entries = source.alphaCount < context.paletteCount ? source.alphaCount : context.paletteCount;
    int32_t keeper = -1;
    uint32_t total = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        if (source.alpha[i] != 0) continue;
        if (keeper < 0) keeper = static_cast<int32_t>(i);
        total += ReadBE16(chunk->data + 2 * i);
        chunk->data[2 * i] = 0;
        chunk->data[2 * i + 1] = 0;
    }
    if (keeper >= 0) {
        if (total > kMaxFrequency) total = kMaxFrequency;
        chunk->data[2 * keeper] = static_cast<uint8_t>(total >> 8);
        chunk->data[2 * keeper + 1] = static_cast<uint8_t>(total);
    }
    return Kept();
}

Outcome Adapt(const CodecContext& context, const SourceForm& source, SavedChunk* chunk) {
    if (NameIs(*chunk, "bKGD")) return Background(context, source, *chunk);
    if (NameIs(*chunk, "sBIT")) return SignificantBits(context, source, *chunk);
    if (NameIs(*chunk, "hIST")) return Histogram(context, source, chunk);
    // A grey image's profile is a grey one (PNG standard, 11.3.3.3); the
    // decoded image is in colour.
    if (NameIs(*chunk, "iCCP") &&
        (source.colourType == kColourGrey || source.colourType == kColourGreyAlpha)) {
        return Dropped();
    }
    return Kept();
}

void RemoveChunk(CodecContext* context, uint32_t index) {
    SavedChunk* chunks = context->chunks;
    if (chunks[index].data != nullptr) {
        context->module->IIcon->FreeFree(context->freeList, chunks[index].data);
    }
    for (uint32_t i = index + 1; i < context->chunkCount; ++i) chunks[i - 1] = chunks[i];
    --context->chunkCount;
}

/// Puts the rewritten bytes in place; false when no block could be had.
bool PutRewritten(CodecContext* context, SavedChunk* chunk, const Outcome& out) {
    if (chunk->size != out.size) {
        IconIFace* icon = context->module->IIcon;
        auto* data = static_cast<uint8_t*>(icon->FreeAlloc(context->freeList, out.size, MEMF_SHARED));
        if (data == nullptr) return false;
        if (chunk->data != nullptr) icon->FreeFree(context->freeList, chunk->data);
        chunk->data = data;
        chunk->size = out.size;
    }
    std::memcpy(chunk->data, out.bytes, out.size);
    chunk->location = out.location;
    return true;
}

}  // namespace

void NoteSourceForm(CodecContext* context, uint8_t colourType, uint8_t bitDepth, const uint8_t* alpha,
                    uint32_t alphaCount, bool merged) {
    SourceForm& source = context->source;
    source.colourType = colourType;
    source.bitDepth = bitDepth;
    source.merged = merged;
    if (alpha == nullptr) alphaCount = 0;
    if (alphaCount > sizeof source.alpha) alphaCount = sizeof source.alpha;
    source.alphaCount = static_cast<uint16_t>(alphaCount);
    if (alphaCount != 0) std::memcpy(source.alpha, alpha, alphaCount);
}

void AdaptLayoutChunks(CodecContext* context) {
    uint32_t i = 0;
    while (i < context->chunkCount) {
        SavedChunk* chunk = &context->chunks[i];
        // Each rule checks the size before it reads any data byte.
        Outcome out = Adapt(*context, context->source, chunk);
        bool keep =
            out.kind == Outcome::Keep || (out.kind == Outcome::Rewrite && PutRewritten(context, chunk, out));
        if (keep) {
            ++i;
        } else {
            RemoveChunk(context, i);
        }
    }
}
