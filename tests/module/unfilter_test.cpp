// Row filters undone in place, against a plain reading of the PNG standard's
// definitions on random rows of every filter type and pixel size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "load/unfilter.h"

namespace {

int Predict(int filter, int a, int b, int c) {
    switch (filter) {
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4: {
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            if (pa <= pb && pa <= pc) return a;
            return pb <= pc ? b : c;
        }
        default:
            return 0;
    }
}

/// Unfiltered rows, packed, from filtered rows with their filter bytes.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& data, uint32_t stride, uint32_t height,
                               uint32_t bpp) {
    std::vector<uint8_t> out(size_t{stride} * height);
    for (uint32_t r = 0; r < height; ++r) {
        int filter = data[r * (stride + 1)];
        for (uint32_t i = 0; i < stride; ++i) {
            int a = i >= bpp ? out[r * stride + i - bpp] : 0;
            int b = r > 0 ? out[(r - 1) * stride + i] : 0;
            int c = (r > 0 && i >= bpp) ? out[(r - 1) * stride + i - bpp] : 0;
            out[r * stride + i] =
                static_cast<uint8_t>(data[r * (stride + 1) + 1 + i] + Predict(filter, a, b, c));
        }
    }
    return out;
}

TEST(Unfilter, MatchesTheDefinitionForEveryFilterAndPixelSize) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    const uint32_t widths[] = {1, 2, 3, 5, 16, 46, 257};
    for (uint32_t bpp : {1u, 3u, 4u}) {
        for (uint32_t width : widths) {
            uint32_t stride = width * bpp, height = 12;
            std::vector<uint8_t> data(size_t{stride + 1} * height);
            for (uint32_t r = 0; r < height; ++r) {
                // every filter on the first row and on later rows, then mixed
                data[r * (stride + 1)] = static_cast<uint8_t>(r < 10 ? r % 5 : next() % 5);
                for (uint32_t i = 0; i < stride; ++i)
                    data[r * (stride + 1) + 1 + i] = static_cast<uint8_t>(next());
            }
            std::vector<uint8_t> expected = Reference(data, stride, height, bpp);
            ASSERT_TRUE(UnfilterRows(data.data(), stride, height, bpp));
            for (uint32_t r = 0; r < height; ++r) {
                for (uint32_t i = 0; i < stride; ++i) {
                    ASSERT_EQ(data[r * (stride + 1) + 1 + i], expected[r * stride + i])
                        << "bpp " << bpp << " width " << width << " row " << r << " byte " << i;
                }
            }
        }
    }
}

TEST(Unfilter, PaethOnOneBytePixelsForEveryLeftAboveAndUpperLeft) {
    // A Paeth row under a row alternating c and b: at each odd position the
    // byte above is b and the one above left c, while the left byte of the
    // row takes the values 0 to 255 in turn; so every (a, b, c) is met.
    constexpr uint32_t kStride = 513;
    std::vector<uint8_t> data(2 * (kStride + 1));
    std::vector<uint8_t> want(kStride);
    for (int c = 0; c < 256; ++c) {
        for (int b = 0; b < 256; ++b) {
            data[0] = 0;
            for (uint32_t i = 0; i < kStride; ++i) data[1 + i] = static_cast<uint8_t>(i % 2 ? b : c);
            uint8_t* row = &data[kStride + 1];
            row[0] = 4;
            for (uint32_t i = 0; i < kStride; ++i) {
                want[i] = static_cast<uint8_t>(i % 2 ? (i * 37 + 11) : i / 2);
                int predictor = i == 0 ? data[1] : Predict(4, want[i - 1], data[1 + i], data[i]);
                row[1 + i] = static_cast<uint8_t>(want[i] - predictor);
            }
            ASSERT_TRUE(UnfilterRows(data.data(), kStride, 2, 1));
            for (uint32_t i = 0; i < kStride; ++i) {
                ASSERT_EQ(row[1 + i], want[i]) << "b " << b << " c " << c << " byte " << i;
            }
        }
    }
}

TEST(Unfilter, RefusesAnUnknownFilterType) {
    std::vector<uint8_t> data = {0, 1, 2, 5, 3, 4};  // two rows of two bytes; the second's filter is 5
    EXPECT_FALSE(UnfilterRows(data.data(), 2, 2, 1));
    EXPECT_FALSE(UnfilterRows(data.data(), 2, 1, 2));  // no such pixel size
}

}  // namespace
