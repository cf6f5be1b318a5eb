#include "load/unfilter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Row filter types (PNG standard, 9.2).
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kFilterAverage = 3;
constexpr uint8_t kFilterPaeth = 4;

/// The Paeth predictor (PNG standard, 9.4) without branches on the data:
/// the first of a, b, c nearest to a + b - c.
inline uint8_t Paeth(int a, int b, int c) {
    int p = b - c, q = a - c;
    int pa = p < 0 ? -p : p;
    int pb = q < 0 ? -q : q;
    int pc = p + q < 0 ? -(p + q) : p + q;
    int choice = pb < pa ? b : a;
    int best = pb < pa ? pb : pa;
    return static_cast<uint8_t>(pc < best ? c : choice);
}

/// One row, byte by byte. `above` is the row before, already undone, or null
/// for the first row, where the bytes above count as 0.
template <uint32_t Bpp>
void UnfilterRowBytes(uint8_t filter, uint8_t* row, const uint8_t* above, uint32_t stride) {
    switch (filter) {
        case kFilterSub:
            for (uint32_t i = Bpp; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
            break;
        case kFilterUp:
            // Rows never overlap, which lets the compiler vectorise this one.
            if (above != nullptr) {
                for (uint32_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
            }
            break;
        case kFilterAverage:
            if (above == nullptr) {
                for (uint32_t i = Bpp; i < stride; ++i)
                    row[i] = static_cast<uint8_t>(row[i] + (row[i - Bpp] >> 1));
                break;
            }
            for (uint32_t i = 0; i < Bpp && i < stride; ++i)
                row[i] = static_cast<uint8_t>(row[i] + (above[i] >> 1));
            for (uint32_t i = Bpp; i < stride; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + above[i]) >> 1));
            }
            break;
        case kFilterPaeth:
            if (above == nullptr) {  // with nothing above, the predictor is the left byte
                for (uint32_t i = Bpp; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - Bpp]);
                break;
            }
            for (uint32_t i = 0; i < Bpp && i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
            for (uint32_t i = Bpp; i < stride; ++i) {
                row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - Bpp], above[i], above[i - Bpp]));
            }
            break;
        default:
            break;
    }
}

#if defined(__SSE2__)

// Four-byte pixels a pixel at a time in vector registers: the dependency on
// the pixel to the left keeps these filters from going wider, but each step
// does the four bytes at once.

inline __m128i LoadPixel(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void StorePixel(uint8_t* p, __m128i v) {
    int32_t out = _mm_cvtsi128_si32(v);
    std::memcpy(p, &out, 4);
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

void Sub4(uint8_t* row, uint32_t stride) {
    __m128i left = _mm_setzero_si128();
    for (uint32_t i = 0; i + 4 <= stride; i += 4) {
        left = _mm_add_epi8(LoadPixel(row + i), left);
        StorePixel(row + i, left);
    }
}

void Average4(uint8_t* row, const uint8_t* above, uint32_t stride) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    for (uint32_t i = 0; i + 4 <= stride; i += 4) {
        __m128i up = LoadPixel(above + i);
        // avg rounds up; take the carried bit back off where a + b is odd
        __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        left = _mm_add_epi8(LoadPixel(row + i), mean);
        StorePixel(row + i, left);
    }
}

void Paeth4(uint8_t* row, const uint8_t* above, uint32_t stride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;  // left and upper left, as 16-bit lanes
    for (uint32_t i = 0; i + 4 <= stride; i += 4) {
        __m128i b = _mm_unpacklo_epi8(LoadPixel(above + i), zero);
        __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
        __m128i pa = Abs16(p), pb = Abs16(q), pc = Abs16(_mm_add_epi16(p, q));
        __m128i bNearer = _mm_cmplt_epi16(pb, pa);
        __m128i choice = _mm_or_si128(_mm_and_si128(bNearer, b), _mm_andnot_si128(bNearer, a));
        __m128i best = _mm_min_epi16(pa, pb);
        __m128i cNearest = _mm_cmplt_epi16(pc, best);
        __m128i predictor = _mm_or_si128(_mm_and_si128(cNearest, c), _mm_andnot_si128(cNearest, choice));
        __m128i x = _mm_add_epi8(LoadPixel(row + i), _mm_packus_epi16(predictor, predictor));
        StorePixel(row + i, x);
        a = _mm_unpacklo_epi8(x, zero);
        c = b;
    }
}

#endif

template <uint32_t Bpp>
void UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* above, uint32_t stride) {
#if defined(__SSE2__)
    if constexpr (Bpp == 4) {
        if (stride % 4 == 0) {
            if (filter == kFilterSub || (filter == kFilterPaeth && above == nullptr)) {
                Sub4(row, stride);
                return;
            }
            if (filter == kFilterAverage && above != nullptr) {
                Average4(row, above, stride);
                return;
            }
            if (filter == kFilterPaeth) {
                Paeth4(row, above, stride);
                return;
            }
        }
    }
#endif
    UnfilterRowBytes<Bpp>(filter, row, above, stride);
}

template <uint32_t Bpp>
bool UnfilterAll(uint8_t* data, uint32_t stride, uint32_t height) {
    const uint8_t* above = nullptr;
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t* row = data + size_t{r} * (stride + 1);
        if (row[0] > kFilterPaeth) return false;
        if (row[0] != kFilterNone) UnfilterRow<Bpp>(row[0], row + 1, above, stride);
        above = row + 1;
    }
    return true;
}

}  // namespace

bool UnfilterRows(uint8_t* data, uint32_t stride, uint32_t height, uint32_t bpp) {
    switch (bpp) {
        case 1:
            return UnfilterAll<1>(data, stride, height);
        case 3:
            return UnfilterAll<3>(data, stride, height);
        case 4:
            return UnfilterAll<4>(data, stride, height);
        default:
            return false;
    }
}
