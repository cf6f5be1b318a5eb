// The built-in decoder: pixel forms, row filters, image data over several
// chunks, the stream checksum, no CRC check, palette bounds.
#include <cstring>
#include <string>
#include <vector>

#include "decode_custom_fixture.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

// Pixel forms by colour type.

struct FormCase {
    // Shown by SCOPED_TRACE when a check of this case fails.
    const char* name;
    Bytes file;
    int32_t bytesPerPixel;
    // Expected output: alpha, red, green, blue for 4 bytes per pixel, or one palette index for 1.
    Bytes pixels;
    Bytes palette;
    // The palette entry that counts as clear, or -1 for none.
    int32_t transparentIndex;
};

// Decodes small images whose rows, palette and transparency are written out by hand, and compares
// the whole output. The rows hold the bytes as PNG stores them, so alpha stands last there and
// first in the expected pixels.
TEST_F(DecodeCustomTest, PixelForms) {
    // The levels are out of order on purpose. The decoder builds a palette of the levels in use,
    // sorted, so 7, 9 and 200 become entries 0, 1 and 2 and the row 7, 200, 9 reads 0, 2, 1.
    const Bytes grey3 = Bytes{7, 200, 9};
    // In the merged case the alphas 255, 0, 255, 0 make entries 1 and 3 clear; index 3 is
    // rewritten to 1, so 0, 1, 2, 3 becomes 0, 1, 2, 1 with transparent index 1. A palette of five
    // bytes holds one whole entry, and the two bytes left over are dropped.
    const FormCase cases[] = {
        {"RGB with alpha: clear pixels become zero",
         testpng::SimplePng(2, 1, 8, 6, {Rgb({10, 20, 30, 0, 10, 20, 30, 255})}),
         4,
         {0, 0, 0, 0, 255, 10, 20, 30},
         {},
         -1},
        {"RGB with alpha: partial alpha kept",
         testpng::SimplePng(1, 1, 8, 6, {Rgb({1, 2, 3, 128})}),
         4,
         {128, 1, 2, 3},
         {},
         -1},
        {"RGB gets alpha 255",
         testpng::SimplePng(2, 1, 8, 2, {Rgb({1, 2, 3, 4, 5, 6})}),
         4,
         {255, 1, 2, 3, 255, 4, 5, 6},
         {},
         -1},
        {"RGB with a transparent colour",
         testpng::SimplePng(2, 1, 8, 2, {Rgb({10, 20, 30, 10, 20, 31})}, {}, {0, 10, 0, 20, 0, 30}),
         4,
         {0, 10, 20, 30, 255, 10, 20, 31},
         {},
         -1},
        {"RGB transparent colour compares low bytes",
         testpng::SimplePng(1, 1, 8, 2, {Rgb({10, 20, 30})}, {}, {1, 10, 2, 20, 3, 30}),
         4,
         {0, 10, 20, 30},
         {},
         -1},
        {"RGB transparency of another length is ignored",
         testpng::SimplePng(1, 1, 8, 2, {Rgb({10, 20, 30})}, {}, {0, 10, 0, 20}),
         4,
         {255, 10, 20, 30},
         {},
         -1},
        {"RGB with a suggested palette has none",
         testpng::SimplePng(1, 1, 8, 2, {Rgb({1, 2, 3})}, {9, 9, 9}),
         4,
         {255, 1, 2, 3},
         {},
         -1},
        {"palette",
         testpng::SimplePng(3, 1, 8, 3, {Rgb({2, 0, 1})}, {1, 1, 1, 2, 2, 2, 3, 3, 3}),
         1,
         {2, 0, 1},
         {1, 1, 1, 2, 2, 2, 3, 3, 3},
         -1},
        {"palette with partial alpha: palette-mapped, no transparency",
         testpng::SimplePng(2, 1, 8, 3, {Rgb({0, 1})}, {1, 1, 1, 2, 2, 2}, {255, 128}),
         1,
         {0, 1},
         {1, 1, 1, 2, 2, 2},
         -1},
        {"palette with clear entries merged",
         testpng::SimplePng(4, 1, 8, 3, {Rgb({0, 1, 2, 3})}, Bytes(12, 5), {255, 0, 255, 0}),
         1,
         {0, 1, 2, 1},
         Bytes(12, 5),
         1},
        {"palette all opaque",
         testpng::SimplePng(1, 1, 8, 3, {Rgb({0})}, {1, 2, 3}, {255}),
         1,
         {0},
         {1, 2, 3},
         -1},
        {"palette count rounds down",
         testpng::SimplePng(1, 1, 8, 3, {Rgb({0})}, {1, 2, 3, 4, 5}),
         1,
         {0},
         {1, 2, 3},
         -1},
        {"index beyond the palette is left as it is",
         testpng::SimplePng(1, 1, 8, 3, {Rgb({9})}, {1, 2, 3}),
         1,
         {9},
         {1, 2, 3},
         -1},
        {"grey levels in order",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {}, {0, 200}),
         1,
         {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200},
         2},
        {"grey transparency takes the low byte",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {1, 9}),
         1,
         {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200},
         -1},
        {"grey transparency: low byte 9",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {}, {0x12, 9}),
         1,
         {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200},
         1},
        {"grey transparency level unused",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {}, {0, 100}),
         1,
         {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200},
         -1},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        // A failed pass leaves only defaults to compare, so the test stops here.
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(d.palette, c.palette);
        EXPECT_EQ(d.transparentIndex, c.transparentIndex);
    }
}

// Row filters, with the filter distance of each pixel size.
TEST_F(DecodeCustomTest, RowFilters) {
    struct Shape {
        uint8_t colourType;
        // Bytes per pixel in the file, which is the distance back to the left neighbour in a
        // filter. It differs from the output size: RGB takes 3 here but 4 once decoded.
        size_t bpp;
    };
    const Shape shapes[] = {{0, 1}, {2, 3}, {6, 4}};
    // The set with filter 0 alone must stay first, as its result is the reference for the others.
    // The longer sets mix filters within one image, and they start with 4 and 2, which look at a
    // row above that the first row does not have.
    const std::vector<std::vector<uint8_t>> filterSets = {
        {0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}, {2, 4, 1, 3, 4}};
    // At width 1 no pixel has a left neighbour, so the filters that use one must take it as zero.
    const uint32_t widths[] = {1, 5, 17};
    for (const Shape& shape : shapes) {
        for (uint32_t width : widths) {
            std::vector<Bytes> rows;
            // A fixed seed for each width gives the same bytes on every run.
            uint32_t seed = 12345 + width;
            for (int r = 0; r < 5; ++r) {
                Bytes row;
                for (size_t i = 0; i < width * shape.bpp; ++i) {
                    seed = seed * 1103515245 + 12345;
                    // The middle bits are taken because the lowest bits of such a generator repeat
                    // after few steps.
                    row.push_back(static_cast<uint8_t>(seed >> 16));
                }
                rows.push_back(row);
            }
            Decoded plain;
            for (const auto& filters : filterSets) {
                SCOPED_TRACE(::testing::Message()
                             << "colour type " << int(shape.colourType) << " width " << width << " filters "
                             << ::testing::PrintToString(filters));
                Bytes file = PngStream()
                                 .Header(width, 5, 8, shape.colourType)
                                 .ImageData(rows, shape.bpp, filters)
                                 .End();
                Decoded d = Decode(file);
                ASSERT_EQ(d.result, 0);
                // Filtering is lossless, so every other set must give the same pixels as the first
                // one.
                if (filters == filterSets.front()) {
                    plain = d;
                } else {
                    EXPECT_EQ(d.pixels, plain.pixels);
                }
                if (shape.colourType == 2) {
                    // Unfiltered RGB came out as alpha, red, green, blue.
                    for (size_t p = 0; p < size_t{width} * 5; ++p) {
                        // At width 5, output pixel 7 is row 1, column 2: its bytes 28 to 31 come
                        // from bytes 6 to 8 of that row.
                        size_t r = p / width, x = p % width;
                        ASSERT_EQ(d.pixels[p * 4], 255);
                        ASSERT_EQ(d.pixels[p * 4 + 1], rows[r][x * 3]);
                        ASSERT_EQ(d.pixels[p * 4 + 3], rows[r][x * 3 + 2]);
                    }
                }
            }
        }
    }
}

// The chunk borders cut the compressed stream at places that mean nothing to it, so the decoder
// has to join the pieces before the pixels come out the same. An empty chunk in front must not
// disturb that.
TEST_F(DecodeCustomTest, ImageDataSplitOverChunks) {
    std::vector<Bytes> rows = {Rgb({1, 2, 3, 4, 5, 6}), Rgb({7, 8, 9, 10, 11, 12})};
    Bytes one = PngStream().Header(2, 2, 8, 2).ImageData(rows, 3, {1}, 1).End();
    Bytes three = PngStream().Header(2, 2, 8, 2).ImageData(rows, 3, {1}, 3).End();
    Bytes withEmpty = PngStream()
                          .Header(2, 2, 8, 2)
                          .Add("IDAT", {})
                          .CompressedData(testpng::Deflate(testpng::FilterRows(rows, 3)), 2)
                          .End();
    Decoded a = Decode(one), b = Decode(three), c = Decode(withEmpty);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels, c.pixels);
}

// The image data is one whole zlib stream: its checksum counts, and bytes
// after its end do not.
TEST_F(DecodeCustomTest, ImageDataStreamChecksumAndTrailingBytes) {
    std::vector<Bytes> rows = {Rgb({1, 2, 3, 4, 5, 6}), Rgb({7, 8, 9, 10, 11, 12})};
    Bytes stream = testpng::Deflate(testpng::FilterRows(rows, 3));
    Bytes badChecksum = stream;
    // The last byte of a zlib stream belongs to its Adler-32 checksum, so the compressed data
    // itself stays intact and only the checksum can cause the refusal.
    badChecksum.back() ^= 0x01;
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    Bytes reference = PngStream().Header(2, 2, 8, 2).CompressedData(stream, 1).End();
    Decoded good = Decode(reference);
    ASSERT_EQ(good.result, 0);
    EXPECT_EQ(Decode(PngStream().Header(2, 2, 8, 2).CompressedData(badChecksum, 1).End()).result,
              ERROR_OBJECT_WRONG_TYPE);
    Decoded extra = Decode(PngStream().Header(2, 2, 8, 2).CompressedData(trailing, 2).End());
    ASSERT_EQ(extra.result, 0);
    EXPECT_EQ(extra.pixels, good.pixels);
}

TEST_F(DecodeCustomTest, CrcIsNotChecked) {
    std::vector<Bytes> rows = {Rgb({1, 2, 3})};
    Bytes file = PngStream()
                     .AddBadCrc("IHDR", testpng::HeaderData(1, 1, 8, 2))
                     .AddBadCrc("IDAT", testpng::Deflate(testpng::FilterRows(rows, 3)))
                     .AddBadCrc("IEND", {})
                     .bytes();
    Decoded d = Decode(file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, (Bytes{255, 1, 2, 3}));
    // The reported position lies behind the end chunk, so that chunk was accepted too in spite of
    // its CRC.
    EXPECT_EQ(d.imagePos, file.size());
}

// Datastreams the pass refuses.

// Palettes beyond the PNG standard's bounds (11.2.3, 11.3.2.1) are taken as
// the library's pass takes them, so that a save keeps what either mode read.
TEST_F(DecodeCustomTest, PaletteBoundsAsTheLibraryTakesThem) {
    // Builds three bytes per entry. The red value is the entry number cut to a byte, so entry 256
    // has red 0 again.
    auto palette = [](size_t entries) {
        Bytes rgb;
        for (size_t i = 0; i < entries; ++i) rgb.insert(rgb.end(), {uint8_t(i), 1, 2});
        return rgb;
    };
    // With the two-entry palette, index 2 lies beyond the end; both decoders must still give the
    // same pixels.
    const Bytes indexes = Rgb({0, 1, 2});
    struct Case {
        const char* name;
        Bytes file;
        int32_t result;
        int32_t transparentIndex;
    } cases[] = {
        {"256 entries", testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(256)), 0, -1},
        {"257 entries", testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(257)), ERROR_OBJECT_WRONG_TYPE, -1},
        {"tRNS as long as the palette", testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(3), {255, 255, 0}),
         0, 2},
        {"tRNS longer than the palette is dropped",
         testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(2), {255, 255, 0, 0, 0}), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded custom = Decode(c.file);
        // The same bytes go through the library decoder, so each expectation holds for both.
        Decoded standard = Decode(c.file, DecodePngImage);
        EXPECT_EQ(custom.result, c.result);
        EXPECT_EQ(standard.result, c.result);
        // After a refusal nothing was captured, so there is nothing to compare.
        if (c.result != 0) continue;
        EXPECT_EQ(custom.transparentIndex, c.transparentIndex);
        EXPECT_EQ(standard.transparentIndex, c.transparentIndex);
        EXPECT_EQ(custom.palette, standard.palette);
        EXPECT_EQ(custom.pixels, standard.pixels);
    }
}

}  // namespace
