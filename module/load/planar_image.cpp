#include "load/planar_image.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define TESSEL_PLANES_SSSE3 1
#endif

#include "load/processor_features.h"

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

// What a visible pixel of pen p adds to a group of eight before it is moved
// to its bit: bit 0 of p at bit 0 (plane 0), bit 1 at bit 8 (plane 1), and
// bit 16 for "visible". Eight of them shifted into place and combined give both
// plane bytes and the byte of visible pixels at once; a transparent pixel
// adds nothing, that is pen 0 in either image.
constexpr uint32_t PlaneBits(uint8_t pen) { return (pen & 1u) | (pen & 2u) << 7 | 1u << 16; }

/// Plane bits of every direct-colour pixel by (alpha >= 128) << 8 | colour
/// index: the lower half, under half opacity, is all pen 0; the upper half
/// is the plane bits of a visible colour by its index.
struct PlaneBitsTable {
    uint32_t bits[512];
    constexpr PlaneBitsTable() : bits{} {
        for (int i = 0; i < 256; ++i) bits[256 + i] = PlaneBits(kPenTable.pens[i]);
    }
};

constexpr PlaneBitsTable kPlaneBits;

}  // namespace

uint8_t PenOfColour(uint8_t red, uint8_t green, uint8_t blue) {
    return kPenTable.pens[(red & 0xE0) | ((green >> 3) & 0x1C) | (blue >> 6)];
}

namespace {

/// Palette-mapped pixels, one byte each, through plane bits by index.
struct IndexPixels {
    static constexpr size_t kBytesPerPixel = 1;
    const uint32_t* bitsByIndex;

    uint32_t One(const uint8_t* pixel) const { return bitsByIndex[*pixel]; }
    uint32_t Eight(const uint8_t* p) const {
        // The pixels' bits never overlap, so each step's add is an or that
        // compiles to one address computation.
        const uint32_t* bits = bitsByIndex;
        uint32_t group = bits[p[0]];
        group = group * 2 + bits[p[1]];
        group = group * 2 + bits[p[2]];
        group = group * 2 + bits[p[3]];
        group = group * 2 + bits[p[4]];
        group = group * 2 + bits[p[5]];
        group = group * 2 + bits[p[6]];
        return group * 2 + bits[p[7]];
    }
};

/// Alpha, red, green, blue pixels: a pixel under half opacity gets pen 0.
struct DirectPixels {
    static constexpr size_t kBytesPerPixel = 4;

    static uint32_t One(const uint8_t* px) {
        uint32_t index = (px[0] & 0x80u) << 1 | (px[1] & 0xE0u) | ((px[2] >> 3) & 0x1Cu) | px[3] >> 6u;
        return kPlaneBits.bits[index];
    }
    __attribute__((always_inline)) static uint32_t Eight(const uint8_t* p) {
#if defined(__SSE2__)
        // The table indexes of four pixels at a time in vector lanes (each
        // lane a | r << 8 | g << 16 | b << 24), the eight packed to 16 bits.
        const __m128i redBits = _mm_set1_epi32(0xE0), greenBits = _mm_set1_epi32(0x1C);
        const __m128i alphaBit = _mm_set1_epi32(0x100);
        auto indexes = [&](const uint8_t* four) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
            __m128i colour = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), redBits),
                                                       _mm_and_si128(_mm_srli_epi32(v, 19), greenBits)),
                                          _mm_srli_epi32(v, 30));
            return _mm_or_si128(colour, _mm_and_si128(_mm_slli_epi32(v, 1), alphaBit));
        };
        __m128i index = _mm_packs_epi32(indexes(p), indexes(p + 16));  // at most 511: never saturates
        const uint32_t* bits = kPlaneBits.bits;
        uint32_t group = bits[_mm_extract_epi16(index, 0)];
        group = group * 2 + bits[_mm_extract_epi16(index, 1)];
        group = group * 2 + bits[_mm_extract_epi16(index, 2)];
        group = group * 2 + bits[_mm_extract_epi16(index, 3)];
        group = group * 2 + bits[_mm_extract_epi16(index, 4)];
        group = group * 2 + bits[_mm_extract_epi16(index, 5)];
        group = group * 2 + bits[_mm_extract_epi16(index, 6)];
        return group * 2 + bits[_mm_extract_epi16(index, 7)];
#else
        uint32_t group = 0;
        for (int k = 0; k < 8; ++k) group = group * 2 + One(p + 4 * k);
        return group;
#endif
    }
};

/// The plane bits of sixteen pixels, each mask's bit 7 - k the pixel k of
/// the first eight and bit 15 - k the pixel k of the second eight: the two
/// plane bytes of the pixels in memory order as a little-endian word.
struct SixteenMasks {
    uint32_t plane0, plane1, visible;
};

#if defined(TESSEL_PLANES_SSSE3)

/// A plane's bits of every colour index, bit i % 8 of byte i / 8.
struct PenPlaneTable {
    uint8_t bytes[32];
    constexpr PenPlaneTable(int plane) : bytes{} {
        for (int i = 0; i < 256; ++i) {
            if ((kPenTable.pens[i] >> plane & 1) != 0) bytes[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
        }
    }
};

constexpr PenPlaneTable kPenPlane0(0), kPenPlane1(1);

/// Sixteen pixels' colour indexes looked up in two 32-byte bit tables by
/// byte shuffles: the table byte of index / 8 (the upper or the lower half of
/// the table, whichever holds it), then its bit index % 8.
struct PlaneLookup {
    __m128i bitOfIndex, splitAbove, splitBelow;

    __attribute__((target("ssse3"))) static PlaneLookup Of(__m128i index) {
        const __m128i low3 = _mm_set1_epi8(7), low5 = _mm_set1_epi8(0x1F);
        const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        __m128i byte = _mm_and_si128(_mm_srli_epi16(index, 3), low5);
        // A shuffle gives 0 where its index byte has the top bit set: bytes 0
        // to 15 go through the lower half's shuffle, 16 to 31 the upper's.
        return {_mm_shuffle_epi8(bits, _mm_and_si128(index, low3)), _mm_adds_epu8(byte, _mm_set1_epi8(0x70)),
                _mm_sub_epi8(byte, _mm_set1_epi8(16))};
    }
    __attribute__((target("ssse3"))) uint32_t Mask(const uint8_t table[32]) const {
        __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
        __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16));
        __m128i byte = _mm_or_si128(_mm_shuffle_epi8(lower, splitAbove), _mm_shuffle_epi8(upper, splitBelow));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(byte, bitOfIndex), bitOfIndex)));
    }
};

struct DirectPixelsSsse3 : DirectPixels {
    static constexpr bool kSixteen = true;

    __attribute__((target("ssse3"))) static SixteenMasks Sixteen(const uint8_t* p) {
        // Each group of four pixels to its alpha, red, green and blue bytes,
        // last pixel first; then the sixteen pixels' bytes of each component
        // in one register, each eight in reverse.
        const __m128i byComponent = _mm_setr_epi8(12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, 15, 11, 7, 3);
        auto load = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
        __m128i s0 = _mm_shuffle_epi8(load(0), byComponent), s1 = _mm_shuffle_epi8(load(1), byComponent);
        __m128i s2 = _mm_shuffle_epi8(load(2), byComponent), s3 = _mm_shuffle_epi8(load(3), byComponent);
        __m128i t0 = _mm_unpacklo_epi32(s1, s0), t1 = _mm_unpackhi_epi32(s1, s0);
        __m128i t2 = _mm_unpacklo_epi32(s3, s2), t3 = _mm_unpackhi_epi32(s3, s2);
        __m128i alpha = _mm_unpacklo_epi64(t0, t2), red = _mm_unpackhi_epi64(t0, t2);
        __m128i green = _mm_unpacklo_epi64(t1, t3), blue = _mm_unpackhi_epi64(t1, t3);
        __m128i index =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(red, _mm_set1_epi8(static_cast<char>(0xE0))),
                                      _mm_and_si128(_mm_srli_epi16(green, 3), _mm_set1_epi8(0x1C))),
                         _mm_and_si128(_mm_srli_epi16(blue, 6), _mm_set1_epi8(3)));
        PlaneLookup lookup = PlaneLookup::Of(index);
        // Under half opacity a pixel is pen 0 whatever its colour.
        auto visible = static_cast<uint32_t>(_mm_movemask_epi8(alpha));
        return {lookup.Mask(kPenPlane0.bytes) & visible, lookup.Mask(kPenPlane1.bytes) & visible, visible};
    }
};

/// The bits of a palette image's indexes by plane and for being visible, as
/// PenPlaneTable keeps them, beside the plane bits by index for single pixels.
struct IndexPlaneTables {
    uint8_t plane0[32], plane1[32], visible[32];
};

struct IndexPixelsSsse3 : IndexPixels {
    static constexpr bool kSixteen = true;
    const IndexPlaneTables* tables;

    __attribute__((target("ssse3"))) SixteenMasks Sixteen(const uint8_t* p) const {
        const __m128i eachEightReversed = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
        __m128i index =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), eachEightReversed);
        PlaneLookup lookup = PlaneLookup::Of(index);
        return {lookup.Mask(tables->plane0), lookup.Mask(tables->plane1), lookup.Mask(tables->visible)};
    }
};

#endif

/// Plane bits by palette index; returns how many indexes have a colour. The
/// transparent index and any index beyond the palette (which has no colour,
/// and is drawn like a transparent pixel rather than read from past the
/// palette's end) get pen 0.
uint32_t IndexBits(const CodecContext* context, uint32_t bits[256]) {
    uint32_t count = 0;
    if (context->palette != nullptr) count = context->paletteCount < 256 ? context->paletteCount : 256;
    const uint8_t* colour = context->palette;
    const uint32_t* byColour = kPlaneBits.bits + 256;
    for (uint32_t index = 0; index < count; ++index, colour += 3) {
        bits[index] = byColour[(colour[0] & 0xE0) | ((colour[1] >> 3) & 0x1C) | (colour[2] >> 6)];
    }
    std::memset(bits + count, 0, (256 - count) * sizeof bits[0]);
    if (context->transparentIndex >= 0 && context->transparentIndex < 256) {
        bits[context->transparentIndex] = 0;
    }
    return count;
}

/// Whether Pixels draws sixteen pixels to a step as well as eight.
template <typename Pixels>
constexpr bool HasSixteen() {
    if constexpr (requires { Pixels::kSixteen; }) {
        return Pixels::kSixteen;
    } else {
        return false;
    }
}

/// Both plane blocks of an image in one pass over its pixels, eight pixels
/// to a plane byte: `planes` gets the image (inverted when asked), and
/// `counterpart`, unless it is null, the same pixels with the pens inverted
/// the other way. The bits past the width are clear.
template <bool kCounterpart, typename Pixels>
inline __attribute__((always_inline)) void DrawPlanes(Pixels pixelsOf, const uint8_t* pixels, uint32_t width,
                                                      uint32_t height, bool inverted, uint8_t* planes,
                                                      uint8_t* counterpart) {
    const size_t rowBytes = size_t{(width + 15) / 16} * 2;
    const size_t planeBytes = rowBytes * height;
    const size_t pixelRowBytes = size_t{width} * Pixels::kBytesPerPixel;
    const uint32_t fullBytes = width / 8;
    const uint32_t rest = width % 8;
    uint8_t* normal = inverted ? counterpart : planes;
    uint8_t* flipped = inverted ? planes : counterpart;
    // Inverting turns a visible pen p into 3 - p, that is p ^ 3: each plane's
    // bit flips where a pixel is visible.
    // Without a counterpart only one block is drawn, inverted when asked.
    const uint8_t flipOnly = inverted ? 0xFF : 0;
    auto put = [=](size_t at, uint32_t group) {
        auto plane0 = static_cast<uint8_t>(group);
        auto plane1 = static_cast<uint8_t>(group >> 8);
        auto visible = static_cast<uint8_t>(group >> 16);
        if constexpr (!kCounterpart) {
            planes[at] = plane0 ^ (visible & flipOnly);
            planes[planeBytes + at] = plane1 ^ (visible & flipOnly);
            return;
        }
        normal[at] = plane0;
        normal[planeBytes + at] = plane1;
        flipped[at] = plane0 ^ visible;
        flipped[planeBytes + at] = plane1 ^ visible;
    };
    auto putSixteen = [=](size_t at, SixteenMasks masks) {
        // The masks' low byte is the first plane byte: a little-endian word
        // (the masks are made only on x86-64).
        auto store = [](uint8_t* to, uint32_t word) {
            auto bytes = static_cast<uint16_t>(word);
            std::memcpy(to, &bytes, 2);
        };
        if constexpr (!kCounterpart) {
            uint32_t flip = masks.visible & (flipOnly * 0x101u);
            store(planes + at, masks.plane0 ^ flip);
            store(planes + planeBytes + at, masks.plane1 ^ flip);
            return;
        }
        store(normal + at, masks.plane0);
        store(normal + planeBytes + at, masks.plane1);
        store(flipped + at, masks.plane0 ^ masks.visible);
        store(flipped + planeBytes + at, masks.plane1 ^ masks.visible);
    };
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = pixels + y * pixelRowBytes;
        size_t at = y * rowBytes;
        uint32_t byte = 0;
        if constexpr (HasSixteen<Pixels>()) {
            for (; byte + 2 <= fullBytes; byte += 2, at += 2, pixel += 16 * Pixels::kBytesPerPixel) {
                putSixteen(at, pixelsOf.Sixteen(pixel));
            }
        }
        for (; byte < fullBytes; ++byte, pixel += 8 * Pixels::kBytesPerPixel) {
            put(at++, pixelsOf.Eight(pixel));
        }
        size_t rowEnd = y * rowBytes + rowBytes;
        if (rest != 0) {
            uint32_t group = 0;
            for (uint32_t k = 0; k < rest; ++k, pixel += Pixels::kBytesPerPixel) {
                group = group * 2 + pixelsOf.One(pixel);
            }
            put(at++, group << (8 - rest));
        }
        if (at < rowEnd) put(at, 0);  // the second byte of a row's last word, past the width
    }
}

template <bool kCounterpart, typename Pixels>
void DrawPlanesPortable(Pixels pixelsOf, const uint8_t* pixels, uint32_t width, uint32_t height,
                        bool inverted, uint8_t* planes, uint8_t* counterpart) {
    DrawPlanes<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
}

#if defined(TESSEL_PLANES_SSSE3)
// The same pass with sixteen pixels to a step through byte shuffles, for
// processors that have them (nearly every x86-64 one).
template <bool kCounterpart, typename Pixels>
__attribute__((target("ssse3"))) void DrawPlanesSsse3(Pixels pixelsOf, const uint8_t* pixels, uint32_t width,
                                                      uint32_t height, bool inverted, uint8_t* planes,
                                                      uint8_t* counterpart) {
    DrawPlanes<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
}

// The same again where the processor has AVX: its three-operand forms of
// the same instructions spare the register copies.
template <bool kCounterpart, typename Pixels>
__attribute__((target("avx"))) void DrawPlanesAvx(Pixels pixelsOf, const uint8_t* pixels, uint32_t width,
                                                  uint32_t height, bool inverted, uint8_t* planes,
                                                  uint8_t* counterpart) {
    DrawPlanes<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
}

template <bool kCounterpart, typename Pixels>
void DrawPlanesShuffling(PlanePass pass, Pixels pixelsOf, const uint8_t* pixels, uint32_t width,
                         uint32_t height, bool inverted, uint8_t* planes, uint8_t* counterpart) {
    if (pass == PlanePass::ShufflesAvx) {
        DrawPlanesAvx<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
    } else {
        DrawPlanesSsse3<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
    }
}
#endif

template <bool kCounterpart>
void DrawDirectPlanes(PlanePass pass, const uint8_t* pixels, uint32_t width, uint32_t height, bool inverted,
                      uint8_t* planes, uint8_t* counterpart) {
#if defined(TESSEL_PLANES_SSSE3)
    if (pass != PlanePass::Plain) {
        DrawPlanesShuffling<kCounterpart>(pass, DirectPixelsSsse3{}, pixels, width, height, inverted, planes,
                                          counterpart);
        return;
    }
#endif
    DrawPlanesPortable<kCounterpart>(DirectPixels{}, pixels, width, height, inverted, planes, counterpart);
}

template <bool kCounterpart>
void DrawIndexPlanes(PlanePass pass, const uint32_t* bitsByIndex, uint32_t colours, const uint8_t* pixels,
                     uint32_t width, uint32_t height, bool inverted, uint8_t* planes, uint8_t* counterpart) {
#if defined(TESSEL_PLANES_SSSE3)
    // Worth its tables from a row of sixteen pixels on.
    if (width >= 16 && pass != PlanePass::Plain) {
        // Eight entries to a table byte: bit 0 (plane 0), bit 8 (plane 1) and
        // bit 16 (visible) of each to the top of its lane, and the lanes'
        // top bits gathered into one byte.
        IndexPlaneTables tables{};
        auto topBits = [](__m128i four, int shift) {
            return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(four, shift))));
        };
        for (uint32_t at = 0; at < colours; at += 8) {  // the rest have no colour
            __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bitsByIndex + at));
            __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bitsByIndex + at + 4));
            tables.plane0[at / 8] = static_cast<uint8_t>(topBits(low, 31) | topBits(high, 31) << 4);
            tables.plane1[at / 8] = static_cast<uint8_t>(topBits(low, 23) | topBits(high, 23) << 4);
            tables.visible[at / 8] = static_cast<uint8_t>(topBits(low, 15) | topBits(high, 15) << 4);
        }
        DrawPlanesShuffling<kCounterpart>(pass, IndexPixelsSsse3{{bitsByIndex}, &tables}, pixels, width,
                                          height, inverted, planes, counterpart);
        return;
    }
#endif
    DrawPlanesPortable<kCounterpart>(IndexPixels{bitsByIndex}, pixels, width, height, inverted, planes,
                                     counterpart);
}

bool ImageFits(const CodecContext* context) {
    return context->pixels != nullptr && context->width != 0 && context->height != 0 &&
           (context->bytesPerPixel == 1 || context->bytesPerPixel == 4);
}

/// The size of the two planes of a width x height image, rows rounded up to
/// whole 16-bit words; 0 when that does not fit an allocation's size.
uint32_t PlaneBlockBytes(uint32_t width, uint32_t height) {
    uint64_t bytes = uint64_t{(uint64_t{width} + 15) / 16} * 2 * height * 2;
    return bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0;
}

/// Where the plane block starts in the one block that holds it behind its
/// Image record, aligned for any word access to the planes.
constexpr uint32_t kPlanesOffset =
    (sizeof(Image) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

/// An Image record of the context's size at `at`, its planes behind it.
Image* PlaceImage(const CodecContext* context, uint8_t* at) {
    auto* image = reinterpret_cast<Image*>(at);
    image->LeftEdge = 0;
    image->TopEdge = 0;
    image->Width = static_cast<int16_t>(context->width);
    image->Height = static_cast<int16_t>(context->height);
    image->Depth = 2;
    image->ImageData = reinterpret_cast<uint16_t*>(at + kPlanesOffset);
    image->PlanePick = 3;
    image->PlaneOnOff = 0;
    image->NextImage = nullptr;
    return image;
}

/// `count` (1 or 2) Image records, each with its plane block behind it, in
/// one block: the room the read pass left behind the pixels when there is
/// room for as many (*fromRoom then true: nothing to give back on its own),
/// or one block from the free list (one allocation and one free for all).
/// The second, when asked for, goes to *second. Null, with nothing taken,
/// when memory ran out.
Image* TakePlanarImages(CodecContext* context, uint32_t blockBytes, int count, Image** second,
                        bool* fromRoom) {
    uint32_t stride = PlanarImageStride(context->width, context->height);
    if (stride == 0 || stride < kPlanesOffset + blockBytes) return nullptr;
    uint8_t* block = nullptr;
    *fromRoom = context->planarRoom != nullptr && context->planarRoomCount >= static_cast<uint32_t>(count);
    if (*fromRoom) {
        block = context->planarRoom;
        context->planarRoom = nullptr;
        context->planarRoomCount = 0;
    } else {
        uint32_t total = count == 2 ? stride + kPlanesOffset + blockBytes : kPlanesOffset + blockBytes;
        IconIFace* icons = context->module->IIcon;
        block = static_cast<uint8_t*>(icons->FreeAlloc(context->freeList, total, MEMF_CHIP | MEMF_PUBLIC));
        if (block == nullptr) return nullptr;
    }
    if (count == 2) *second = PlaceImage(context, block + stride);
    return PlaceImage(context, block);
}

Image* TakePlanarImage(CodecContext* context, uint32_t blockBytes, bool* fromRoom) {
    return TakePlanarImages(context, blockBytes, 1, nullptr, fromRoom);
}

}  // namespace

uint32_t PlanarImageStride(uint32_t width, uint32_t height) {
    constexpr uint64_t kAlign = alignof(std::max_align_t);
    uint64_t bytes = PlaneBlockBytes(width, height);
    if (bytes == 0) return 0;
    uint64_t stride = (kPlanesOffset + bytes + kAlign - 1) & ~(kAlign - 1);
    return stride <= UINT32_MAX / 2 ? static_cast<uint32_t>(stride) : 0;
}

PlanePass BestPlanePass() {
#if defined(TESSEL_PLANES_SSSE3)
    if (ProcessorRunsAvx()) return PlanePass::ShufflesAvx;
    if (ProcessorRunsSsse3()) return PlanePass::Shuffles;
#endif
    return PlanePass::Plain;
}

bool PlanePassRuns(PlanePass pass) {
    switch (pass) {
        case PlanePass::Plain:
            return true;
#if defined(TESSEL_PLANES_SSSE3)
        case PlanePass::Shuffles:
            return ProcessorRunsSsse3();
        case PlanePass::ShufflesAvx:
            return ProcessorRunsAvx();
#endif
        default:
            return false;
    }
}

bool BuildPlanarImage(CodecContext* context, void** destination, bool inverted, KeptPens* keep,
                      PlanePass pass) {
    if (!ImageFits(context)) return false;
    uint32_t width = context->width;
    uint32_t height = context->height;
    uint32_t blockBytes = PlaneBlockBytes(width, height);
    if (blockBytes == 0) return false;
    // The counterpart's planes, drawn only when they are to be kept, cost the
    // pass two stores per plane byte. They go straight into the record that
    // will carry them, taken in one block with this image's, or into scratch
    // memory when the free list has no room for both.
    bool keepCounterpart = keep != nullptr && keep->pens == nullptr;
    Image* counterpartImage = nullptr;
    bool fromRoom = false;
    Image* image =
        keepCounterpart ? TakePlanarImages(context, blockBytes, 2, &counterpartImage, &fromRoom) : nullptr;
    if (image == nullptr) image = TakePlanarImage(context, blockBytes, &fromRoom);
    if (image == nullptr) return false;
    ExecIFace* exec = context->module->IExec;
    uint8_t* counterpart = nullptr;
    if (counterpartImage != nullptr) {
        counterpart = reinterpret_cast<uint8_t*>(counterpartImage->ImageData);
    } else if (keepCounterpart) {
        counterpart = static_cast<uint8_t*>(exec->AllocVec(blockBytes, MEMF_ANY));
        if (counterpart == nullptr) {
            if (!fromRoom) context->module->IIcon->FreeFree(context->freeList, image);
            return false;
        }
    }
    auto* planes = reinterpret_cast<uint8_t*>(image->ImageData);
    uint32_t drawWidth = width, drawHeight = height;
    if (width % 16 == 0 && uint64_t{width} * height <= UINT32_MAX) {
        // Rows of whole plane words leave no gap between them in the planes:
        // the image is drawn as one long row.
        drawWidth = width * height;
        drawHeight = 1;
    }
    if (context->bytesPerPixel == 4) {
        if (counterpart != nullptr) {
            DrawDirectPlanes<true>(pass, context->pixels, drawWidth, drawHeight, inverted, planes,
                                   counterpart);
        } else {
            DrawDirectPlanes<false>(pass, context->pixels, drawWidth, drawHeight, inverted, planes, nullptr);
        }
    } else {
        uint32_t bitsByIndex[256];
        uint32_t colours = IndexBits(context, bitsByIndex);
        if (counterpart != nullptr) {
            DrawIndexPlanes<true>(pass, bitsByIndex, colours, context->pixels, drawWidth, drawHeight,
                                  inverted, planes, counterpart);
        } else {
            DrawIndexPlanes<false>(pass, bitsByIndex, colours, context->pixels, drawWidth, drawHeight,
                                   inverted, planes, nullptr);
        }
    }
    *destination = image;
    if (keepCounterpart) {
        keep->exec = exec;
        keep->icons = context->module->IIcon;
        keep->freeList = context->freeList;
        keep->image = counterpartImage;
        keep->imageShared = counterpartImage != nullptr;
        keep->pens = counterpart;
        keep->width = width;
        keep->height = height;
    }
    return true;
}

bool BuildInvertedPlanarImage(CodecContext* context, KeptPens* kept, void** destination) {
    if (kept->pens == nullptr || kept->width != context->width || kept->height != context->height) {
        return BuildPlanarImage(context, destination, true);
    }
    bool built = false;
    if (kept->image != nullptr) {
        *destination = kept->image;
        built = true;
    } else if (ImageFits(context)) {
        uint32_t blockBytes = PlaneBlockBytes(context->width, context->height);
        bool fromRoom = false;
        if (Image* image = TakePlanarImage(context, blockBytes, &fromRoom); image != nullptr) {
            std::memcpy(image->ImageData, kept->pens, blockBytes);
            *destination = image;
            built = true;
        }
    }
    if (kept->image == nullptr) kept->exec->FreeVec(kept->pens);
    kept->image = nullptr;
    kept->imageShared = false;
    kept->pens = nullptr;
    kept->width = 0;
    kept->height = 0;
    return built;
}
