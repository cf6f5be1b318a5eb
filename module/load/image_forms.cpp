#include "load/image_forms.h"

#include <cstring>

#include "load/image_block.h"

namespace {

constexpr int kLevels = 256;

uint32_t PixelCount(const CodecContext* context) {
    return context->width * context->height;  // each at most 256, checked by the decoders
}

/// Replaces each of n bytes by its entry of the table, eight to a step.
void MapBytes(uint8_t* bytes, uint32_t n, const uint8_t table[kLevels]) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint8_t* at = bytes + i;
        uint8_t b0 = table[at[0]], b1 = table[at[1]], b2 = table[at[2]], b3 = table[at[3]];
        uint8_t b4 = table[at[4]], b5 = table[at[5]], b6 = table[at[6]], b7 = table[at[7]];
        at[0] = b0, at[1] = b1, at[2] = b2, at[3] = b3, at[4] = b4, at[5] = b5, at[6] = b6, at[7] = b7;
    }
    for (; i < n; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace

int ClassifyAlpha(const uint8_t* alpha, uint32_t count) {
    constexpr uint64_t kAllOnes = ~uint64_t{0};
    constexpr uint64_t kHighSeven = 0xFEFEFEFEFEFEFEFEull;
    constexpr uint64_t kLowBits = 0x0101010101010101ull;
    int result = 0;
    uint32_t i = 0;
    // Eight entries to a step: 0 and 255 are the only bytes equal to
    // themselves rotated by one bit.
    for (; i + 8 <= count; i += 8) {
        uint64_t v;
        std::memcpy(&v, alpha + i, sizeof v);
        uint64_t rotated = ((v << 1) & kHighSeven) | ((v >> 7) & kLowBits);
        if (rotated != v) return 2;
        if (v != kAllOnes) result = 1;
    }
    for (; i < count; ++i) {
        if (alpha[i] != 0 && alpha[i] != 255) return 2;
        if (alpha[i] == 0) result = 1;
    }
    return result;
}

void MergeTransparentEntries(CodecContext* context, const uint8_t* alpha, uint32_t count) {
    const void* clear = count != 0 ? std::memchr(alpha, 0, count) : nullptr;
    int32_t keeper = clear != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(clear) - alpha) : -1;
    context->transparentIndex = keeper;
    if (keeper < 0 || keeper >= kLevels || context->pixels == nullptr) return;

    // Indexes are one byte, so only the first 256 alpha entries can name a pixel.
    uint32_t last = count < kLevels ? count : kLevels;
    uint32_t second = keeper + 1;
    const void* next = second < last ? std::memchr(alpha + second, 0, last - second) : nullptr;
    if (next == nullptr) return;  // one clear entry: every pixel keeps its index
    second = static_cast<uint32_t>(static_cast<const uint8_t*>(next) - alpha);
    uint8_t map[kLevels];
    for (int i = 0; i < kLevels; ++i) map[i] = static_cast<uint8_t>(i);
    for (uint32_t i = second; i < last; ++i) {
        if (alpha[i] == 0) map[i] = static_cast<uint8_t>(keeper);
    }
    MapBytes(context->pixels, PixelCount(context), map);
}

void BuildGreyPalette(CodecContext* context, int32_t transparentGrey) {
    uint8_t* samples = context->pixels;
    uint32_t n = PixelCount(context);
    // Marked without a test per sample, eight to a step.
    uint8_t used[kLevels] = {};
    uint32_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const uint8_t* at = samples + p;
        used[at[0]] = 1, used[at[1]] = 1, used[at[2]] = 1, used[at[3]] = 1;
        used[at[4]] = 1, used[at[5]] = 1, used[at[6]] = 1, used[at[7]] = 1;
    }
    for (; p < n; ++p) used[samples[p]] = 1;
    // A level's index is the count of used levels below it. Every level's
    // entry is written, four bytes at once; the next used level's overwrites
    // an unused one's, so the entries end as the used levels in order.
    uint8_t indexOf[kLevels];
    uint8_t entries[3 * kLevels + 1];
    uint32_t levels = 0;
    for (uint32_t level = 0; level < kLevels; ++level) {
        indexOf[level] = static_cast<uint8_t>(levels);
        uint32_t grey = level * 0x01010101u;
        std::memcpy(entries + 3 * levels, &grey, 4);
        levels += used[level];
    }

    context->palette = nullptr;
    context->paletteCount = 0;
    if (levels == 0) return;
    uint8_t* palette = TakePaletteRoom(context, levels * 3);
    if (palette == nullptr) return;
    std::memcpy(palette, entries, levels * 3);
    context->paletteCount = levels;
    bool clear = transparentGrey >= 0 && transparentGrey < kLevels && used[transparentGrey];
    context->transparentIndex = clear ? indexOf[transparentGrey] : -1;
    // When the highest level used is levels - 1, the levels are 0 up to it
    // without a gap: each is its own index.
    if (palette[(levels - 1) * 3] != levels - 1) MapBytes(samples, n, indexOf);
}
