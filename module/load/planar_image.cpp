#include "load/planar_image.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESSEL_PLANES_AVX2 1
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

// A pixel's alpha, red, green, blue bytes read as one little-endian word: the
// bits that choose its pen are alpha's top bit, red's top three, green's top
// three and blue's top two. Multiplying the word, masked to them, by
// kGatherFactor moves each into the top nine bits once and without carries
// into them, so that the product's top nine bits are an index of the nine
// that tells every choice apart (in an order of their own).
constexpr uint32_t kChoosingBits = 0xC0E0E080u;
constexpr uint32_t kGatherFactor = 1u | 1u << 3 | 1u << 13 | 1u << 22;

constexpr uint32_t GatheredIndex(uint32_t word) { return ((word & kChoosingBits) * kGatherFactor) >> 23; }

/// Plane bits of every direct-colour pixel by GatheredIndex of its word.
struct GatheredPlaneBitsTable {
    uint32_t bits[512];
    constexpr GatheredPlaneBitsTable() : bits{} {
        for (uint32_t choice = 0; choice < 512; ++choice) {
            uint32_t alpha = choice >> 8 << 7, colour = choice & 0xFF;
            uint32_t word = alpha | (colour & 0xE0) << 8 | (colour & 0x1C) << 19 | (colour & 3) << 30;
            bits[GatheredIndex(word)] = kPlaneBits.bits[choice];
        }
    }
};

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

#if defined(TESSEL_PLANES_AVX2)

// Eight pixels' plane bits in one gather from the table, then moved into the
// group form (plane 0 in bits 0-7, plane 1 in 8-15, visible in 16-23, the
// first pixel at the top of each byte) with one byte shuffle, one lane
// permutation and one mask of the bytes' top bits.

/// From plane bits (bits 0, 8, 16 of each lane, first pixel in lane 0) to the
/// group of the eight pixels.
__attribute__((target("avx2"))) inline uint32_t GroupOfLanes(__m256i bits) {
    // Each flag to the top of its byte; then, in each 128-bit half, bytes 0
    // of the four lanes last pixel first, then bytes 1, then bytes 2.
    __m256i top = _mm256_slli_epi32(bits, 7);
    const __m256i gather = _mm256_setr_epi8(12, 8, 4, 0, 13, 9, 5, 1, 14, 10, 6, 2, -1, -1, -1, -1, 12, 8, 4,
                                            0, 13, 9, 5, 1, 14, 10, 6, 2, -1, -1, -1, -1);
    __m256i bytes = _mm256_shuffle_epi8(top, gather);
    // The second half holds the later pixels, whose bits go below the first's.
    __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(4, 0, 5, 1, 6, 2, 7, 3));
    return static_cast<uint32_t>(_mm256_movemask_epi8(ordered)) & 0xFFFFFFu;
}

struct IndexPixelsAvx2 : IndexPixels {
    __attribute__((target("avx2"))) uint32_t Eight(const uint8_t* p) const {
        __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return GroupOfLanes(_mm256_i32gather_epi32(reinterpret_cast<const int*>(bitsByIndex), index, 4));
    }
};

constexpr GatheredPlaneBitsTable kGatheredPlaneBits;

constexpr bool GatheredIndexesDiffer() {
    bool taken[512] = {};
    for (uint32_t choice = 0; choice < 512; ++choice) {
        uint32_t alpha = choice >> 8 << 7, colour = choice & 0xFF;
        uint32_t index =
            GatheredIndex(alpha | (colour & 0xE0) << 8 | (colour & 0x1C) << 19 | (colour & 3) << 30);
        if (taken[index]) return false;
        taken[index] = true;
    }
    return true;
}
static_assert(GatheredIndexesDiffer(), "two pen choices share a gathered index");

struct DirectPixelsAvx2 : DirectPixels {
    __attribute__((target("avx2"))) static uint32_t Eight(const uint8_t* p) {
        __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i chosen = _mm256_and_si256(words, _mm256_set1_epi32(static_cast<int>(kChoosingBits)));
        __m256i index = _mm256_srli_epi32(
            _mm256_mullo_epi32(chosen, _mm256_set1_epi32(static_cast<int>(kGatherFactor))), 23);
        return GroupOfLanes(
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(kGatheredPlaneBits.bits), index, 4));
    }
};

#endif

/// Plane bits by palette index: the transparent index and any index beyond
/// the palette (which has no colour, and is drawn like a transparent pixel
/// rather than read from past the palette's end) get pen 0.
void IndexBits(const CodecContext* context, uint32_t bits[256]) {
    uint32_t count = 0;
    if (context->palette != nullptr) count = context->paletteCount < 256 ? context->paletteCount : 256;
    const uint8_t* colour = context->palette;
    const uint32_t* byColour = kPlaneBits.bits + 256;
    for (uint32_t index = 0; index < count; ++index, colour += 3) {
        bits[index] = byColour[(colour[0] & 0xE0) | ((colour[1] >> 3) & 0x1C) | (colour[2] >> 6)];
    }
    for (uint32_t index = count; index < 256; ++index) bits[index] = 0;
    if (context->transparentIndex >= 0 && context->transparentIndex < 256) {
        bits[context->transparentIndex] = 0;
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
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = pixels + y * pixelRowBytes;
        size_t at = y * rowBytes;
        for (uint32_t byte = 0; byte < fullBytes; ++byte, pixel += 8 * Pixels::kBytesPerPixel) {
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

// One copy of the pass for any x86-64 processor and, where the processor
// has AVX2, one that takes eight pixels' plane bits in a single gather.
template <bool kCounterpart, typename Pixels>
void DrawPlanesPortable(Pixels pixelsOf, const uint8_t* pixels, uint32_t width, uint32_t height,
                        bool inverted, uint8_t* planes, uint8_t* counterpart) {
    DrawPlanes<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
}

#if defined(TESSEL_PLANES_AVX2)
template <bool kCounterpart, typename Pixels>
__attribute__((target("avx2"))) void DrawPlanesAvx2(Pixels pixelsOf, const uint8_t* pixels, uint32_t width,
                                                    uint32_t height, bool inverted, uint8_t* planes,
                                                    uint8_t* counterpart) {
    DrawPlanes<kCounterpart>(pixelsOf, pixels, width, height, inverted, planes, counterpart);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

template <bool kCounterpart>
void DrawIndexPlanes(const uint32_t* bitsByIndex, const uint8_t* pixels, uint32_t width, uint32_t height,
                     bool inverted, uint8_t* planes, uint8_t* counterpart) {
#if defined(TESSEL_PLANES_AVX2)
    if (HasAvx2()) {
        DrawPlanesAvx2<kCounterpart>(IndexPixelsAvx2{{bitsByIndex}}, pixels, width, height, inverted, planes,
                                     counterpart);
        return;
    }
#endif
    DrawPlanesPortable<kCounterpart>(IndexPixels{bitsByIndex}, pixels, width, height, inverted, planes,
                                     counterpart);
}

template <bool kCounterpart>
void DrawDirectPlanes(const uint8_t* pixels, uint32_t width, uint32_t height, bool inverted, uint8_t* planes,
                      uint8_t* counterpart) {
#if defined(TESSEL_PLANES_AVX2)
    if (HasAvx2()) {
        DrawPlanesAvx2<kCounterpart>(DirectPixelsAvx2{}, pixels, width, height, inverted, planes,
                                     counterpart);
        return;
    }
#endif
    DrawPlanesPortable<kCounterpart>(DirectPixels{}, pixels, width, height, inverted, planes, counterpart);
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

/// The Image record and its plane block as one block from the free list
/// (one allocation and one free instead of two each, per image). Null,
/// with nothing taken, when memory ran out.
Image* TakePlanarImage(CodecContext* context, uint32_t blockBytes) {
    if (blockBytes > UINT32_MAX - kPlanesOffset) return nullptr;
    IconIFace* icons = context->module->IIcon;
    auto* block = static_cast<uint8_t*>(
        icons->FreeAlloc(context->freeList, kPlanesOffset + blockBytes, MEMF_CHIP | MEMF_PUBLIC));
    if (block == nullptr) return nullptr;
    auto* image = reinterpret_cast<Image*>(block);
    image->LeftEdge = 0;
    image->TopEdge = 0;
    image->Width = static_cast<int16_t>(context->width);
    image->Height = static_cast<int16_t>(context->height);
    image->Depth = 2;
    image->ImageData = reinterpret_cast<uint16_t*>(block + kPlanesOffset);
    image->PlanePick = 3;
    image->PlaneOnOff = 0;
    image->NextImage = nullptr;
    return image;
}

}  // namespace

bool BuildPlanarImage(CodecContext* context, void** destination, bool inverted, KeptPens* keep) {
    if (!ImageFits(context)) return false;
    uint32_t width = context->width;
    uint32_t height = context->height;
    uint32_t blockBytes = PlaneBlockBytes(width, height);
    if (blockBytes == 0) return false;
    Image* image = TakePlanarImage(context, blockBytes);
    if (image == nullptr) return false;
    // The counterpart's planes, drawn only when they are to be kept, cost the
    // pass two stores per plane byte. They go straight into the record that
    // will carry them, or into scratch memory when the free list has no room.
    Image* counterpartImage =
        keep != nullptr && keep->pens == nullptr ? TakePlanarImage(context, blockBytes) : nullptr;
    ExecIFace* exec = context->module->IExec;
    uint8_t* counterpart = nullptr;
    if (counterpartImage != nullptr) {
        counterpart = reinterpret_cast<uint8_t*>(counterpartImage->ImageData);
    } else if (keep != nullptr && keep->pens == nullptr) {
        counterpart = static_cast<uint8_t*>(exec->AllocVec(blockBytes, MEMF_ANY));
        if (counterpart == nullptr) {
            context->module->IIcon->FreeFree(context->freeList, image);
            return false;
        }
    }
    auto* planes = reinterpret_cast<uint8_t*>(image->ImageData);
    const uint8_t* pixels = context->pixels;
    uint32_t drawWidth = width, drawHeight = height;
    if (width % 16 == 0 && uint64_t{width} * height <= UINT32_MAX) {
        // Rows of whole plane words leave no gap between them in the planes:
        // the image is drawn as one long row.
        drawWidth = width * height;
        drawHeight = 1;
    }
    if (context->bytesPerPixel == 4) {
        if (counterpart != nullptr) {
            DrawDirectPlanes<true>(pixels, drawWidth, drawHeight, inverted, planes, counterpart);
        } else {
            DrawDirectPlanes<false>(pixels, drawWidth, drawHeight, inverted, planes, nullptr);
        }
    } else {
        uint32_t bitsByIndex[256];
        IndexBits(context, bitsByIndex);
        if (counterpart != nullptr) {
            DrawIndexPlanes<true>(bitsByIndex, pixels, drawWidth, drawHeight, inverted, planes, counterpart);
        } else {
            DrawIndexPlanes<false>(bitsByIndex, pixels, drawWidth, drawHeight, inverted, planes, nullptr);
        }
    }
    *destination = image;
    if (keep != nullptr && keep->pens == nullptr) {
        keep->exec = exec;
        keep->icons = context->module->IIcon;
        keep->freeList = context->freeList;
        keep->image = counterpartImage;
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
        if (Image* image = TakePlanarImage(context, blockBytes); image != nullptr) {
            std::memcpy(image->ImageData, kept->pens, blockBytes);
            *destination = image;
            built = true;
        }
    }
    if (kept->image == nullptr) kept->exec->FreeVec(kept->pens);
    kept->image = nullptr;
    kept->pens = nullptr;
    kept->width = 0;
    kept->height = 0;
    return built;
}
