#include "load/planar_image.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Pens by colour index (red's top three bits, green's top three, blue's top
// two). One row per red level; each group of four is one green level over
// the four blue levels.
constexpr const char* kPenRows[8] = {
    "11111111111113333333333333333300", "11111111113333333333333333300000",
    "11111113133333333333333330000000", "11111333333333333333330000000000",
    "11133333333333333330300000000002", "13333333333333333300000000000222",
    "33333333333333300000000000022222", "33333333333330000000000202222222",
};

struct PenTable {
    uint8_t pens[256];
    constexpr PenTable() : pens{} {
        for (int i = 0; i < 256; ++i) pens[i] = static_cast<uint8_t>(kPenRows[i >> 5][i & 31] - '0');
    }
};

constexpr PenTable kPenTable;

// Marks a pen of a visible pixel; the two planes never see it.
constexpr uint8_t kVisible = 4;

/// The pen of every possible pixel byte of a palette-mapped image: the
/// transparent index and any index beyond the palette (which has no colour,
/// and is drawn like a transparent pixel rather than read from past the
/// palette's end) get pen 0.
void IndexPens(const CodecContext* context, bool inverted, uint8_t pens[256]) {
    std::memset(pens, 0, 256);
    if (context->palette == nullptr) return;
    uint32_t count = context->paletteCount < 256 ? context->paletteCount : 256;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* colour = context->palette + 3 * index;
        uint8_t pen = PenOfColour(colour[0], colour[1], colour[2]);
        pens[index] = static_cast<uint8_t>((inverted ? 3 - pen : pen) | kVisible);
    }
    if (context->transparentIndex >= 0 && context->transparentIndex < 256) {
        pens[context->transparentIndex] = 0;
    }
}

/// Alpha, red, green, blue pixels: a pixel under half opacity gets pen 0.
void DirectPens(const uint8_t* pixel, uint32_t count, bool inverted, uint8_t* pens) {
    // The pens by colour index, already inverted when asked.
    uint8_t byColour[256];
    for (int i = 0; i < 256; ++i) {
        uint8_t pen = kPenTable.pens[i];
        byColour[i] = static_cast<uint8_t>((inverted ? 3 - pen : pen) | kVisible);
    }
    uint32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: their colour indexes and visibility in vector
    // lanes (each lane a | r << 8 | g << 16 | b << 24), then four lookups.
    const __m128i redBits = _mm_set1_epi32(0xE0), greenBits = _mm_set1_epi32(0x1C);
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 4 * i));
        __m128i index = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), redBits),
                                                  _mm_and_si128(_mm_srli_epi32(v, 19), greenBits)),
                                     _mm_srli_epi32(v, 30));
        __m128i visible = _mm_srai_epi32(_mm_slli_epi32(v, 24), 31);  // alpha 128 and up
        __m128i index16 = _mm_packs_epi32(index, index);
        __m128i visible16 = _mm_packs_epi32(visible, visible);
        auto indexes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(index16, index16)));
        auto mask = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi16(visible16, visible16)));
        uint32_t four = uint32_t{byColour[indexes & 0xFF]} | uint32_t{byColour[(indexes >> 8) & 0xFF]} << 8 |
                        uint32_t{byColour[(indexes >> 16) & 0xFF]} << 16 |
                        uint32_t{byColour[indexes >> 24]} << 24;
        four &= mask;
        std::memcpy(pens + i, &four, 4);
    }
#endif
    for (; i < count; ++i) {
        const uint8_t* px = pixel + 4 * i;
        uint32_t index = (px[1] & 0xE0u) | ((px[2] >> 3) & 0x1Cu) | (px[3] >> 6);
        uint8_t visible = static_cast<uint8_t>(0 - (px[0] >> 7));  // 0xFF from alpha 128 up
        pens[i] = byColour[index] & visible;
    }
}

}  // namespace

uint8_t PenOfColour(uint8_t red, uint8_t green, uint8_t blue) {
    return kPenTable.pens[(red & 0xE0) | ((green >> 3) & 0x1C) | (blue >> 6)];
}

namespace {

bool ImageFits(const CodecContext* context) {
    return context->pixels != nullptr && context->width != 0 && context->height != 0 &&
           (context->bytesPerPixel == 1 || context->bytesPerPixel == 4);
}

void ComputePens(const CodecContext* context, bool inverted, uint8_t* pens) {
    uint32_t count = context->width * context->height;
    if (context->bytesPerPixel == 4) {
        DirectPens(context->pixels, count, inverted, pens);
    } else {
        uint8_t byIndex[256];
        IndexPens(context, inverted, byIndex);
        const uint8_t* pixels = context->pixels;  // a local: the byte stores could alias the context
        for (uint32_t i = 0; i < count; ++i) pens[i] = byIndex[pixels[i]];
    }
}

/// The Image and its planes from the free list, drawn from the pens. False,
/// with nothing taken, when memory ran out.
bool DrawPlanarImage(CodecContext* context, const uint8_t* pens, void** destination) {
    uint32_t width = context->width;
    uint32_t height = context->height;
    ModuleBase* module = context->module;
    IconIFace* icons = module->IIcon;
    auto* image = static_cast<Image*>(icons->FreeAlloc(context->freeList, sizeof(Image), MEMF_SHARED));
    if (image == nullptr) return false;
    uint32_t rowBytes = ((width + 15) / 16) * 2;
    uint32_t planeBytes = rowBytes * height;
    auto* planes =
        static_cast<uint8_t*>(icons->FreeAlloc(context->freeList, 2 * planeBytes, MEMF_CHIP | MEMF_PUBLIC));
    if (planes == nullptr) {
        icons->FreeFree(context->freeList, image);
        return false;
    }

    GraphicsIFace* graphics = module->IGraphics;
    BitMap bitmap{};
    graphics->InitBitMap(&bitmap, 2, static_cast<int32_t>(width), static_cast<int32_t>(height));
    bitmap.Planes[0] = planes;
    bitmap.Planes[1] = planes + planeBytes;
    RastPort port{};
    graphics->InitRastPort(&port);
    port.BitMap = &bitmap;
    graphics->WriteChunkyPixels(&port, 0, 0, width - 1, height - 1, pens, static_cast<int32_t>(width));

    image->LeftEdge = 0;
    image->TopEdge = 0;
    image->Width = static_cast<int16_t>(width);
    image->Height = static_cast<int16_t>(height);
    image->Depth = 2;
    image->ImageData = reinterpret_cast<uint16_t*>(planes);
    image->PlanePick = 3;
    image->PlaneOnOff = 0;
    image->NextImage = nullptr;
    *destination = image;
    return true;
}

}  // namespace

bool BuildPlanarImage(CodecContext* context, void** destination, bool inverted, KeptPens* keep) {
    if (!ImageFits(context)) return false;
    ExecIFace* exec = context->module->IExec;
    uint32_t count = context->width * context->height;
    auto* pens = static_cast<uint8_t*>(exec->AllocVec(count, MEMF_ANY));
    if (pens == nullptr) return false;
    ComputePens(context, inverted, pens);
    bool drawn = DrawPlanarImage(context, pens, destination);
    if (drawn && keep != nullptr && keep->pens == nullptr) {
        keep->exec = exec;
        keep->pens = pens;
        keep->count = count;
    } else {
        exec->FreeVec(pens);
    }
    return drawn;
}

bool BuildInvertedPlanarImage(CodecContext* context, KeptPens* kept, void** destination) {
    if (kept->pens == nullptr || kept->count != context->width * context->height) {
        return BuildPlanarImage(context, destination, true);
    }
    if (!ImageFits(context)) return false;
    // A visible pen 4 | p becomes 4 | (3 - p), that is pen ^ 3; pen 0 stays.
    uint8_t* pens = kept->pens;
    uint32_t count = kept->count;  // a local: the byte stores could alias the record
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i lowBit = _mm_set1_epi8(1);
    for (; i + 16 <= count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pens + i));
        __m128i visible = _mm_and_si128(_mm_srli_epi16(v, 2), lowBit);
        __m128i flip = _mm_add_epi8(_mm_add_epi8(visible, visible), visible);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pens + i), _mm_xor_si128(v, flip));
    }
#endif
    for (; i < count; ++i) pens[i] = static_cast<uint8_t>(pens[i] ^ ((pens[i] >> 2) & 1) * 3);
    bool drawn = DrawPlanarImage(context, pens, destination);
    kept->exec->FreeVec(pens);
    kept->pens = nullptr;
    kept->count = 0;
    return drawn;
}
