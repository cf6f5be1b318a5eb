#include "load/image_forms.h"

#include "load/image_block.h"

namespace {

constexpr int kLevels = 256;

uint32_t PixelCount(const CodecContext* context) {
    return context->width * context->height;  // each at most 256, checked by the decoders
}

/// Replaces each of n bytes by its entry of the table.
void MapBytes(uint8_t* bytes, uint32_t n, const uint8_t table[kLevels]) {
    for (uint32_t i = 0; i < n; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace

int ClassifyAlpha(const uint8_t* alpha, uint32_t count) {
    int result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (alpha[i] != 0 && alpha[i] != 255) return 2;
        if (alpha[i] == 0) result = 1;
    }
    return result;
}

void MergeTransparentEntries(CodecContext* context, const uint8_t* alpha, uint32_t count) {
    int32_t keeper = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (alpha[i] == 0) {
            keeper = static_cast<int32_t>(i);
            break;
        }
    }
    context->transparentIndex = keeper;
    if (keeper < 0 || keeper >= kLevels || context->pixels == nullptr) return;

    // Indexes are one byte, so only the first 256 alpha entries can name a pixel.
    uint32_t last = count < kLevels ? count : kLevels;
    uint32_t second = keeper + 1;
    while (second < last && alpha[second] != 0) ++second;
    if (second >= last) return;  // one clear entry: every pixel keeps its index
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
    // Marked without a test per sample, four to a step; counted afterwards.
    uint8_t used[kLevels] = {};
    uint32_t p = 0;
    for (; p + 4 <= n; p += 4) {
        used[samples[p]] = 1;
        used[samples[p + 1]] = 1;
        used[samples[p + 2]] = 1;
        used[samples[p + 3]] = 1;
    }
    for (; p < n; ++p) used[samples[p]] = 1;
    uint32_t levels = 0;
    for (int level = 0; level < kLevels; ++level) levels += used[level];

    context->palette = nullptr;
    context->paletteCount = 0;
    if (levels == 0) return;
    uint8_t* palette = TakePaletteRoom(context, levels * 3);
    if (palette == nullptr) return;
    context->paletteCount = levels;

    uint8_t indexOf[kLevels] = {};
    int32_t transparentIndex = -1;
    uint32_t next = 0;
    for (int level = 0; level < kLevels; ++level) {
        if (!used[level]) continue;
        indexOf[level] = static_cast<uint8_t>(next);
        palette[next * 3 + 0] = static_cast<uint8_t>(level);
        palette[next * 3 + 1] = static_cast<uint8_t>(level);
        palette[next * 3 + 2] = static_cast<uint8_t>(level);
        if (level == transparentGrey) transparentIndex = static_cast<int32_t>(next);
        ++next;
    }
    // When the highest level used is levels - 1, the levels are 0 up to it
    // without a gap: each is its own index.
    if (palette[(levels - 1) * 3] != levels - 1) {
        MapBytes(samples, n, indexOf);
    }
    context->transparentIndex = transparentIndex;
}
