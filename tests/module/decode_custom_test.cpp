// The module's own PNG decoder: pixel forms, row filters, chunk keeping,
// refused and hostile datastreams, and agreement with the library decoder on
// the PNG suite.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "custom_fixture.h"
#include "format/attribute_chunk.h"
#include "load/decoders.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

/// What a pass left in the context.
struct Decoded {
    // A run that never got a context keeps -1, which no check for success (0) accepts.
    int32_t result = -1;
    // Handed to the decoder by address: it goes in as the place to start and comes out as the
    // place where the datastream ended.
    uint32_t imagePos = 0;
    uint32_t width = 0, height = 0;
    int32_t bytesPerPixel = 0;
    // Copies owned by this struct, so they can still be compared after the context is gone.
    Bytes pixels, palette;
    // Stays at -1 when no palette entry is clear.
    int32_t transparentIndex = -1;
    struct Kept {
        std::string name;
        Bytes data;
        // Where the chunk stood, as a set of bits. The kept-chunk test expects 0x01 for one
        // between header and palette and 0x03 for one after the palette.
        uint8_t location;
        // Lets a whole list of kept chunks be compared in one check, with order, data and location
        // included.
        bool operator==(const Kept&) const = default;
    };
    std::vector<Kept> chunks;
};

class DecodeCustomTest : public PartsFixture {
protected:
    using Decoder = int32_t (*)(CodecContext*, const char*, uint32_t*);

    // Takes one context through a whole life: make it, decode, copy the result, check what is left
    // and dispose of it. If start is not 0 and the first pass succeeds, a second pass runs on the
    // same context, and only its outcome is returned. If the first pass fails, its error is
    // returned and start has no effect.
    Decoded DecodeFile(const std::string& path, Decoder decoder = DecodePngImageCustom,
                       uint32_t start = 0) {
        Decoded out;
        CodecContext* context = NewContext();
        if (context == nullptr) {
            ADD_FAILURE() << "no context";
            return out;
        }
        out.imagePos = 0;
        out.result = decoder(context, path.c_str(), &out.imagePos);
        if (out.result == 0 && start != 0) {
            // The later datastream, from the same file copy.
            ResetCodecContext(context, false, true);
            // UINT32_MAX keeps the position that the first pass reported, which is how a test
            // reaches a second datastream without working out its offset.
            out.imagePos = start == UINT32_MAX ? out.imagePos : start;
            out.result = decoder(context, path.c_str(), &out.imagePos);
        }
        // Only a successful pass is copied, since Capture reads the pixel pointer without testing
        // it, and it must happen before the disposal below.
        if (out.result == 0) Capture(context, &out);
        // The row pointers and the open file serve the pass alone, so they must be gone after
        // success and failure alike.
        EXPECT_EQ(context->rowPointers, nullptr);
        EXPECT_EQ(context->file, 0);
        // After a failure the pixels, palette, chunks and file copy must be released already. The
        // disposal below would otherwise hide that the pass left them behind.
        if (out.result != 0) {
            EXPECT_EQ(context->pixels, nullptr);
            EXPECT_EQ(context->palette, nullptr);
            EXPECT_EQ(context->chunks, nullptr);
            EXPECT_EQ(context->fileData, nullptr);
        }
        DisposeCodecContext(&base, context);
        return out;
    }
    // Writes the bytes to a scratch file first, because the decoders take a path. The name is the
    // same for each call, so only one such file is in use at a time.
    Decoded Decode(const Bytes& file, Decoder decoder = DecodePngImageCustom, uint32_t start = 0) {
        return DecodeFile(WriteScratch("icon.info", file), decoder, start);
    }
    static void Capture(const CodecContext* c, Decoded* out) {
        out->width = c->width;
        out->height = c->height;
        out->bytesPerPixel = c->bytesPerPixel;
        // The first factor is widened so that the product is formed in size_t. An image of 2 by 1
        // with 4 bytes per pixel gives 8 bytes to copy.
        size_t n = size_t{c->width} * c->height * static_cast<size_t>(c->bytesPerPixel);
        out->pixels.assign(c->pixels, c->pixels + n);
        // paletteCount counts entries of three bytes each. For direct colour images the pointer
        // may be null, and the copy then stays empty.
        if (c->palette != nullptr) out->palette.assign(c->palette, c->palette + c->paletteCount * 3);
        out->transparentIndex = c->transparentIndex;
        for (uint32_t i = 0; i < c->chunkCount; ++i) {
            const SavedChunk& s = c->chunks[i];
            // The name becomes a std::string, so it has to end in a zero byte. A chunk without
            // data is copied as an empty list.
            out->chunks.push_back({reinterpret_cast<const char*>(s.name),
                                   s.data ? Bytes(s.data, s.data + s.size) : Bytes{}, s.location});
        }
    }
};

// Holds any bytes, not just colours: the tests also use it for pixels with alpha and for rows of
// palette indexes.
Bytes Rgb(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

// Pixel forms by colour type.

struct FormCase {
    const char* name;
    Bytes file;
    int32_t bytesPerPixel;
    // The complete expected output, so a byte too many or too few fails as well.
    Bytes pixels;
    // Empty for direct colour, even when the file carries a suggested palette.
    Bytes palette;
    int32_t transparentIndex;
};

// One tiny image for each rule of turning file pixels into output pixels. The numbers given to
// SimplePng are width, height, bit depth and colour type, followed by the rows, the palette and
// the transparency data.
TEST_F(DecodeCustomTest, PixelForms) {
    // Three levels in unsorted order. The grey palette is built in rising order from the levels in
    // use, so 7 is entry 0, 9 is entry 1 and 200 is entry 2.
    const Bytes grey3 = Bytes{7, 200, 9};
    // Transparency values take two bytes per sample, and only the low one counts at 8 bits: 1, 10,
    // 2, 20, 3, 30 matches the pixel 10, 20, 30. For grey, 0x12, 9 means level 9, which is entry
    // 1. Level 100 does not occur in the row, so it gives no transparent index. For palettes, an
    // alpha of 128 is not clear and leaves the index at -1.
    const FormCase cases[] = {
        {"RGB with alpha: clear pixels become zero",
         testpng::SimplePng(2, 1, 8, 6, {Rgb({10, 20, 30, 0, 10, 20, 30, 255})}), 4,
         {0, 0, 0, 0, 255, 10, 20, 30}, {}, -1},
        {"RGB with alpha: partial alpha kept",
         testpng::SimplePng(1, 1, 8, 6, {Rgb({1, 2, 3, 128})}), 4, {128, 1, 2, 3}, {}, -1},
        {"RGB gets alpha 255", testpng::SimplePng(2, 1, 8, 2, {Rgb({1, 2, 3, 4, 5, 6})}), 4,
         {255, 1, 2, 3, 255, 4, 5, 6}, {}, -1},
        {"RGB with a transparent colour",
         testpng::SimplePng(2, 1, 8, 2, {Rgb({10, 20, 30, 10, 20, 31})}, {},
                            {0, 10, 0, 20, 0, 30}),
         4, {0, 10, 20, 30, 255, 10, 20, 31}, {}, -1},
        {"RGB transparent colour compares low bytes",
         testpng::SimplePng(1, 1, 8, 2, {Rgb({10, 20, 30})}, {}, {1, 10, 2, 20, 3, 30}), 4,
         {0, 10, 20, 30}, {}, -1},
        {"RGB transparency of another length is ignored",
         testpng::SimplePng(1, 1, 8, 2, {Rgb({10, 20, 30})}, {}, {0, 10, 0, 20}), 4,
         {255, 10, 20, 30}, {}, -1},
        {"RGB with a suggested palette has none",
         testpng::SimplePng(1, 1, 8, 2, {Rgb({1, 2, 3})}, {9, 9, 9}), 4, {255, 1, 2, 3}, {}, -1},
        {"palette", testpng::SimplePng(3, 1, 8, 3, {Rgb({2, 0, 1})}, {1, 1, 1, 2, 2, 2, 3, 3, 3}),
         1, {2, 0, 1}, {1, 1, 1, 2, 2, 2, 3, 3, 3}, -1},
        {"palette with partial alpha: palette-mapped, no transparency",
         testpng::SimplePng(2, 1, 8, 3, {Rgb({0, 1})}, {1, 1, 1, 2, 2, 2}, {255, 128}), 1,
         {0, 1}, {1, 1, 1, 2, 2, 2}, -1},
        {"palette with clear entries merged",
         testpng::SimplePng(4, 1, 8, 3, {Rgb({0, 1, 2, 3})}, Bytes(12, 5), {255, 0, 255, 0}), 1,
         {0, 1, 2, 1}, Bytes(12, 5), 1},
        {"palette all opaque", testpng::SimplePng(1, 1, 8, 3, {Rgb({0})}, {1, 2, 3}, {255}), 1,
         {0}, {1, 2, 3}, -1},
        {"palette count rounds down",
         testpng::SimplePng(1, 1, 8, 3, {Rgb({0})}, {1, 2, 3, 4, 5}), 1, {0}, {1, 2, 3}, -1},
        {"index beyond the palette is left as it is",
         testpng::SimplePng(1, 1, 8, 3, {Rgb({9})}, {1, 2, 3}), 1, {9}, {1, 2, 3}, -1},
        {"grey levels in order",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {}, {0, 200}), 1, {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200}, 2},
        {"grey transparency takes the low byte",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {1, 9}), 1, {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200}, -1},
        {"grey transparency: low byte 9",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {}, {0x12, 9}), 1, {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200}, 1},
        {"grey transparency level unused",
         testpng::SimplePng(3, 1, 8, 0, {grey3}, {}, {0, 100}), 1, {0, 2, 1},
         {7, 7, 7, 9, 9, 9, 200, 200, 200}, -1},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        // A fatal check, because the fields compared below hold only defaults after a failed pass.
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
        // Source bytes per pixel, used both for the row length and as the filter distance. Grey
        // has 1, RGB 3 and RGB with alpha 4.
        size_t bpp;
    };
    const Shape shapes[] = {{0, 1}, {2, 3}, {6, 4}};
    // The first set must remain the unfiltered one, because the others are checked against its
    // pixels. The five-entry sets give each of the five rows a filter of its own, so a row is also
    // rebuilt from a neighbour that used another filter.
    const std::vector<std::vector<uint8_t>> filterSets = {
        {0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}, {2, 4, 1, 3, 4}};
    // A width of 1 leaves each row without a left neighbour, while 5 and 17 have pixels on both
    // sides of that limit.
    const uint32_t widths[] = {1, 5, 17};
    for (const Shape& shape : shapes) {
        for (uint32_t width : widths) {
            std::vector<Bytes> rows;
            // Depends only on the width, so a failing case can be repeated with the same data.
            uint32_t seed = 12345 + width;
            for (int r = 0; r < 5; ++r) {
                Bytes row;
                for (size_t i = 0; i < width * shape.bpp; ++i) {
                    // Unsigned arithmetic wraps at 2^32, which this kind of generator relies on.
                    seed = seed * 1103515245 + 12345;
                    // Bits 16 to 23 are used, as the low bits of such a sequence have very short
                    // periods.
                    row.push_back(static_cast<uint8_t>(seed >> 16));
                }
                rows.push_back(row);
            }
            // Declared inside the width loop, so results are compared only within one shape and
            // width.
            Decoded plain;
            for (const auto& filters : filterSets) {
                SCOPED_TRACE(::testing::Message() << "colour type " << int(shape.colourType)
                                                  << " width " << width << " filters "
                                                  << ::testing::PrintToString(filters));
                Bytes file = PngStream()
                                 .Header(width, 5, 8, shape.colourType)
                                 .ImageData(rows, shape.bpp, filters)
                                 .End();
                Decoded d = Decode(file);
                ASSERT_EQ(d.result, 0);
                if (filters == filterSets.front()) {
                    plain = d;
                } else {
                    EXPECT_EQ(d.pixels, plain.pixels);
                }
                // The sets agreeing with each other would not show an error common to all of them,
                // so RGB is also held against the source rows.
                if (shape.colourType == 2) {
                    // Unfiltered RGB came out as alpha, red, green, blue.
                    for (size_t p = 0; p < size_t{width} * 5; ++p) {
                        // p counts pixels across the whole image. With width 5, pixel 7 is in row
                        // 1, column 2, so output byte 29 must equal source byte 6 of that row.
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

// Image data may be divided anywhere, so one chunk, three chunks and an empty chunk followed by
// two must decode alike.
TEST_F(DecodeCustomTest, ImageDataSplitOverChunks) {
    std::vector<Bytes> rows = {Rgb({1, 2, 3, 4, 5, 6}), Rgb({7, 8, 9, 10, 11, 12})};
    Bytes one = PngStream().Header(2, 2, 8, 2).ImageData(rows, 3, {1}, 1).End();
    Bytes three = PngStream().Header(2, 2, 8, 2).ImageData(rows, 3, {1}, 3).End();
    // The empty chunk comes first, where a decoder might take it for the whole image data.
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
    // This byte is part of the Adler-32 checksum that closes a zlib stream. Flipping one of its
    // bits leaves the pixel data as it was, so a refusal proves that the checksum is compared.
    badChecksum.back() ^= 0x01;
    Bytes trailing = stream;
    // These bytes stand behind the complete stream but still inside the image data chunks.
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
    // All three chunks carry a bad CRC, so a check on any one of them would make the pass fail.
    Bytes file = PngStream()
                     .AddBadCrc("IHDR", testpng::HeaderData(1, 1, 8, 2))
                     .AddBadCrc("IDAT", testpng::Deflate(testpng::FilterRows(rows, 3)))
                     .AddBadCrc("IEND", {})
                     .bytes();
    Decoded d = Decode(file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, (Bytes{255, 1, 2, 3}));
    // Equal to the file size only if the end chunk was passed over as well.
    EXPECT_EQ(d.imagePos, file.size());
}

// Datastreams the pass refuses.

struct RefusedCase {
    const char* name;
    Bytes file;
    // Compared exactly, because size faults and form faults have different codes.
    int32_t error;
};

// Goes through unsupported forms, missing parts and damaged image data. The loop uses a non-fatal
// check, so one wrong case does not hide the next.
TEST_F(DecodeCustomTest, Refused) {
    using testpng::HeaderData;
    std::vector<Bytes> row = {Rgb({0, 0, 0})};
    Bytes idat = testpng::Deflate(testpng::FilterRows(row, 3));
    // The data behind the header is valid for a 1 by 1 RGB image, which leaves the header as the
    // reason for the refusal.
    auto withHeader = [&](const Bytes& header) {
        return Bytes(PngStream().Add("IHDR", header).Add("IDAT", idat).End());
    };
    // For a grey image of 2 by 1 the inflated size must be 3, one filter byte plus two pixels.
    // Here it is 2, and in longData it is 5.
    Bytes shortData = testpng::Deflate(Bytes{0, 1});
    Bytes longData = testpng::Deflate(Bytes{0, 1, 2, 3, 0});
    // The bad filter types are tried on both of these rows, because the first row has no row above
    // and may take another path.
    std::vector<Bytes> twoRows = {Bytes{1, 2}, Bytes{3, 4}};
    // Size comes before form: the 16-bit image of height 300 must be reported as too large, not as
    // the wrong type. In the case of the later header, the first header and the data are fine, so
    // the pass must check each header it meets, not just the first.
    const RefusedCase cases[] = {
        {"16-bit", withHeader(HeaderData(1, 1, 16, 2)), ERROR_OBJECT_WRONG_TYPE},
        {"4-bit", withHeader(HeaderData(1, 1, 4, 3)), ERROR_OBJECT_WRONG_TYPE},
        {"interlaced", withHeader(HeaderData(1, 1, 8, 2, 1)), ERROR_OBJECT_WRONG_TYPE},
        {"grey with alpha", withHeader(HeaderData(1, 1, 8, 4)), ERROR_OBJECT_WRONG_TYPE},
        {"colour type 1", withHeader(HeaderData(1, 1, 8, 1)), ERROR_OBJECT_WRONG_TYPE},
        {"compression method 1", withHeader(HeaderData(1, 1, 8, 2, 0, 1)), ERROR_OBJECT_WRONG_TYPE},
        {"filter method 1", withHeader(HeaderData(1, 1, 8, 2, 0, 0, 1)), ERROR_OBJECT_WRONG_TYPE},
        {"width 0", withHeader(HeaderData(0, 1, 8, 2)), ERROR_OBJECT_WRONG_TYPE},
        {"height 0", withHeader(HeaderData(1, 0, 8, 2)), ERROR_OBJECT_WRONG_TYPE},
        {"width 257", withHeader(HeaderData(257, 1, 8, 2)), ERROR_OBJECT_TOO_LARGE},
        {"height 300 of a 16-bit image", withHeader(HeaderData(1, 300, 16, 2)),
         ERROR_OBJECT_TOO_LARGE},
        {"width 2^31", withHeader(HeaderData(0x80000000u, 1, 8, 2)), ERROR_OBJECT_TOO_LARGE},
        {"header of 12 bytes", withHeader(testpng::Truncate(HeaderData(1, 1, 8, 2), 12)),
         ERROR_OBJECT_WRONG_TYPE},
        {"a later header is checked too",
         PngStream().Header(1, 1, 8, 2).Add("IDAT", idat).Header(1, 1, 16, 2).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"no header", PngStream().Add("IDAT", idat).End(), ERROR_OBJECT_WRONG_TYPE},
        {"no image data", PngStream().Header(1, 1, 8, 2).End(), ERROR_OBJECT_WRONG_TYPE},
        {"image data after the end", PngStream().Header(1, 1, 8, 2).End().Add("IDAT", idat),
         ERROR_OBJECT_WRONG_TYPE},
        {"only empty image data", PngStream().Header(1, 1, 8, 2).Add("IDAT", {}).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"palette image without palette",
         PngStream().Header(1, 1, 8, 3).ImageData({Bytes{0}}, 1).End(), ERROR_OBJECT_WRONG_TYPE},
        {"palette of two bytes",
         PngStream().Header(1, 1, 8, 3).Palette({1, 2}).ImageData({Bytes{0}}, 1).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data too short",
         PngStream().Header(2, 1, 8, 0).Add("IDAT", shortData).End(), ERROR_OBJECT_WRONG_TYPE},
        {"image data too long",
         PngStream().Header(2, 1, 8, 0).Add("IDAT", longData).End(), ERROR_OBJECT_WRONG_TYPE},
        {"image data not deflated",
         PngStream().Header(1, 1, 8, 0).Add("IDAT", {0, 7}).End(), ERROR_OBJECT_WRONG_TYPE},
        {"filter type 5",
         PngStream().Header(2, 2, 8, 0).ImageData(twoRows, 1, {0, 5}).End(), ERROR_OBJECT_WRONG_TYPE},
        {"filter type 255 in the first row",
         PngStream().Header(2, 2, 8, 0).ImageData(twoRows, 1, {255, 0}).End(),
         ERROR_OBJECT_WRONG_TYPE},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).result, c.error);
    }
}

// Palettes beyond the PNG standard's bounds (11.2.3, 11.3.2.1) are taken as
// the library's pass takes them, so that a save keeps what either mode read.
TEST_F(DecodeCustomTest, PaletteBoundsAsTheLibraryTakesThem) {
    // Each entry is its number, 1, 2. The number is cut to a byte, so the 257th entry starts with
    // 0 again, which does not matter as that file is refused.
    auto palette = [](size_t entries) {
        Bytes rgb;
        for (size_t i = 0; i < entries; ++i) rgb.insert(rgb.end(), {uint8_t(i), 1, 2});
        return rgb;
    };
    // Index 2 is inside the palette of three entries but outside the one of two, where it has to
    // come through unchanged in both decoders.
    const Bytes indexes = Rgb({0, 1, 2});
    struct Case {
        const char* name;
        Bytes file;
        int32_t result;
        // For the alphas 255, 255, 0 the clear entry is the third, so index 2 is expected.
        int32_t transparentIndex;
    } cases[] = {
        {"256 entries", testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(256)), 0, -1},
        {"257 entries", testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(257)), ERROR_OBJECT_WRONG_TYPE, -1},
        {"tRNS as long as the palette",
         testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(3), {255, 255, 0}), 0, 2},
        {"tRNS longer than the palette is dropped",
         testpng::SimplePng(3, 1, 8, 3, {indexes}, palette(2), {255, 255, 0, 0, 0}), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded custom = Decode(c.file);
        // Runs on the same bytes with a context of its own, so nothing carries over from the
        // custom pass.
        Decoded standard = Decode(c.file, DecodePngImage);
        EXPECT_EQ(custom.result, c.result);
        EXPECT_EQ(standard.result, c.result);
        // Refused files have no palette or pixels to compare.
        if (c.result != 0) continue;
        EXPECT_EQ(custom.transparentIndex, c.transparentIndex);
        EXPECT_EQ(standard.transparentIndex, c.transparentIndex);
        EXPECT_EQ(custom.palette, standard.palette);
        EXPECT_EQ(custom.pixels, standard.pixels);
    }
}

// Covers what goes wrong before chunks are read: too little data, a wrong signature, and a path
// that gives no file.
TEST_F(DecodeCustomTest, FileStage) {
    Bytes good = testpng::SimplePng(1, 1, 8, 0, {Bytes{5}});
    EXPECT_EQ(Decode(testpng::Signature()).result, ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(Decode({}).result, ERROR_OBJECT_WRONG_TYPE);
    Bytes notPng = good;
    // Changes only the case of the letter P in the signature, which must already be enough for a
    // refusal.
    notPng[1] = 'p';
    EXPECT_EQ(Decode(notPng).result, ERROR_OBJECT_WRONG_TYPE);
    // The code for a file that cannot be opened is left open; it just must not be 0. The same goes
    // for a directory in the next check.
    EXPECT_NE(DecodeFile((scratch / "missing.info").string()).result, 0);
    EXPECT_NE(DecodeFile(scratch.string()).result, 0);
}

// Hostile lengths and truncations never take the walk past the file data.
TEST_F(DecodeCustomTest, HostileLengths) {
    std::vector<Bytes> row = {Bytes{5}};
    Bytes idat = testpng::Deflate(testpng::FilterRows(row, 1));
    // Signature and header only, with the end chunk left out so that the walk meets the damaged
    // chunk next.
    Bytes head = PngStream().Header(1, 1, 8, 0);
    struct Case {
        const char* name;
        Bytes file;
        int32_t error;
    };
    // Joins a broken image data chunk to the header. Without usable image data the pass must fail.
    auto after = [&](const Bytes& tail) {
        Bytes file = head;
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    Bytes withData = PngStream().Header(1, 1, 8, 0).Add("IDAT", idat);
    // Joins a broken chunk to a file whose image is already whole. The pass must then succeed and
    // ignore the rest.
    auto afterData = [&](const Bytes& tail) {
        Bytes file = withData;
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    // The lengths are chosen near the limits of 32 bits. Adding the 12 bytes that frame a chunk to
    // 2^32-1 gives 11 after wrapping, which looks like a chunk that fits. The length one byte too
    // long tests the bound itself.
    const Case cases[] = {
        {"image data of length 2^32-1", after(testpng::RawChunk("IDAT", idat, 0xFFFFFFFFu, 0)),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data of length 2^31", after(testpng::RawChunk("IDAT", idat, 0x80000000u, 0)),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data one byte past the end",
         after(testpng::RawChunk("IDAT", idat, static_cast<uint32_t>(idat.size() + 1), 0)),
         ERROR_OBJECT_WRONG_TYPE},
        {"header of length 2^32-12", testpng::RawChunk("IHDR", {}, 0xFFFFFFF4u, 0),
         ERROR_OBJECT_WRONG_TYPE},
        {"a half chunk header after the data", afterData({0, 0, 0}), 0},
        {"a chunk running past the end after the data",
         afterData(testpng::RawChunk("tEXt", {1, 2}, 0xFFFFFFF0u, 0)), 0},
        {"a private chunk of length 2^32-1 after the data",
         afterData(testpng::RawChunk("prIv", {}, 0xFFFFFFFFu, 0)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        EXPECT_EQ(d.result, c.error);
        // A chunk that claims more data than the file has must be left out, not kept with what is
        // there.
        if (c.error == 0) {
            EXPECT_TRUE(d.chunks.empty());
        }
    }
}

// Cuts a valid file at each possible length, from nothing up to one byte short of the whole. The
// error must change to success exactly at the end of the last image data chunk and stay there.
TEST_F(DecodeCustomTest, TruncatedAtEveryLength) {
    Bytes attributes = Attributes().Number(ICONATTR_StackSize, 8192);
    Bytes file = PngStream()
                     .Header(3, 2, 8, 3)
                     .Add("tEXt", {'a', 0, 'b'})
                     .Palette({1, 1, 1, 2, 2, 2})
                     .Transparency({0, 255})
                     .Add("icOn", attributes)
                     .ImageData({Bytes{0, 1, 0}, Bytes{1, 1, 0}}, 1, {1}, 2)
                     .End();
    size_t end = 0;
    // The chunk positions come from the test's own parser, and the check below makes sure it has
    // read the file to its end.
    auto chunks = testpng::ParseChunks(file, 0, &end);
    ASSERT_EQ(end, file.size());
    size_t lastIdatEnd = 0;
    for (const auto& c : chunks) {
        // Adds 12 for the length, type and CRC fields. Both image data chunks match, and the later
        // one overwrites the earlier.
        if (c.type == "IDAT") lastIdatEnd = c.offset + 12 + c.length;
    }
    // An end chunk has 12 bytes, so the last 12 lengths tried are expected to succeed.
    for (size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        Decoded d = Decode(testpng::Truncate(file, size));
        // Once the last image data is whole, only the end chunk is missing.
        EXPECT_EQ(d.result, size >= lastIdatEnd ? 0 : ERROR_OBJECT_WRONG_TYPE);
        if (d.result == 0) {
            // Bytes of an incomplete end chunk are not counted, so the position is the same for
            // each of these lengths.
            EXPECT_EQ(d.imagePos, lastIdatEnd);
        }
    }
}

// Kept chunks.

TEST_F(DecodeCustomTest, KeptChunks) {
    // The sizes matter: 100 and 50 together exceed the budget, so prIb is missing from the
    // expected list, while the later and smaller chunks still fit, 100 + 20 + 1 + 1 = 122.
    Bytes text100(100, 't'), text50(50, 'u'), text20(20, 'v');
    Bytes attributes = Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_StackSize, 9000);
    Bytes early = Attributes().Number(ICONATTR_Type, 4);
    std::vector<Bytes> rows = {Bytes{0}};
    Bytes file = PngStream()
                     .Add("zeRo", {})
                     .Header(1, 1, 8, 3)
                     .Add("icOn", early)
                     .Add("prIa", text100)
                     .Add("prIb", text50)
                     .Palette({1, 2, 3})
                     .Add("prIc", text20)
                     .ImageData(rows, 1)
                     .Add("icOn", attributes)
                     .Add("emPt", {})
                     .Add("prId", {8})
                     .Add("BLOB", {9})
                     .End();
    Decoded d = Decode(file);
    ASSERT_EQ(d.result, 0);
    // prIc stands before the image data and prId behind it, yet both are expected with 0x03. The
    // capital B marks BLOB as a critical chunk by PNG's naming rule; it is kept, not refused.
    const std::vector<Decoded::Kept> expected = {
        {"prIa", text100, 0x01},
        {"prIc", text20, 0x03},
        {"prId", {8}, 0x03},
        {"BLOB", {9}, 0x03},
        {"icOn", early, 0x0F},  // the first of two, as the standard reader takes it
    };
    EXPECT_EQ(d.chunks, expected);

    // Without a palette, a chunk behind the image data still reads as
    // standing right after the header.
    Bytes rgb = PngStream()
                    .Header(1, 1, 8, 2)
                    .ImageData({Rgb({1, 2, 3})}, 3)
                    .Add("tIME", {7, 0xE8, 1, 1, 0, 0, 0})
                    .End();
    Decoded r = Decode(rgb);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.chunks, (std::vector<Decoded::Kept>{{"tIME", {7, 0xE8, 1, 1, 0, 0, 0}, 0x01}}));
}

// The budget is a sum of data sizes, spent in file order. A chunk that does not fit is skipped,
// and the ones after it are still tried.
TEST_F(DecodeCustomTest, ChunkBudget) {
    struct Case {
        const char* name;
        uint32_t limit;
        std::vector<size_t> sizes;
        // One flag for each entry of sizes, in the same order.
        std::vector<bool> kept;
    };
    // With 128 bytes, 100 leaves 28, so 50 is skipped and 20 still fits. A chunk may use up the
    // budget exactly, as the 128 and the 10 do. With limit 0 not even one byte is kept.
    const Case cases[] = {
        {"100, 50, 20 within 128", 128, {100, 50, 20}, {true, false, true}},
        {"exactly the budget", 128, {128, 1}, {true, false}},
        {"limit 0", 0, {1, 5}, {false, false}},
        {"one byte over", 10, {11, 10}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before Decode makes its context. Each case sets its own value, so none
        // inherits the one before.
        base.chunkLimit = c.limit;
        PngStream png;
        png.Header(1, 1, 8, 0);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            // Gives the names pria, prib and so on, which the expected list below builds in the
            // same way.
            png.Add(std::string("pri") + char('a' + i), Bytes(c.sizes[i], uint8_t(i)));
        }
        // At 500 bytes the attribute chunk is larger than each limit in the table, so its being
        // kept shows that the budget does not apply to it.
        png.Add("icOn", Bytes(500, 0)).ImageData({Bytes{0}}, 1).End();
        Decoded d = Decode(png);
        ASSERT_EQ(d.result, 0);
        std::vector<std::string> names, expected;
        for (const auto& k : d.chunks) names.push_back(k.name);
        for (size_t i = 0; i < c.kept.size(); ++i) {
            if (c.kept[i]) expected.push_back(std::string("pri") + char('a' + i));
        }
        expected.push_back("icOn");  // never counted against the budget
        EXPECT_EQ(names, expected);
    }
}

TEST_F(DecodeCustomTest, AttributeChunkSizes) {
    // The border lies between 4 and 5: an attribute chunk of up to 4 bytes is dropped without an
    // error, and a longer one is kept.
    const size_t sizes[] = {0, 4, 5, 8};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        Bytes file = PngStream()
                         .Header(1, 1, 8, 0)
                         .Add("icOn", Bytes(size, 1))
                         .ImageData({Bytes{0}}, 1)
                         .End();
        Decoded d = Decode(file);
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.chunks.size(), size > 4 ? 1u : 0u);
    }
}

// Two datastreams in one file.

TEST_F(DecodeCustomTest, SecondDatastream) {
    Bytes first = testpng::SimplePng(2, 1, 8, 2, {Rgb({1, 2, 3, 4, 5, 6})});
    Bytes second = PngStream()
                       .Header(2, 1, 8, 2)
                       .Add("icOn", Attributes().Number(ICONATTR_Type, 3))
                       .ImageData({Rgb({9, 8, 7, 6, 5, 4})}, 3)
                       .End();
    Bytes file = testpng::IconFile(first, second, {0xDE, 0xAD});
    Decoded one = Decode(file);
    ASSERT_EQ(one.result, 0);
    // The first pass must stop right behind its own end chunk, because the second starts from that
    // position.
    EXPECT_EQ(one.imagePos, first.size());
    Decoded two = Decode(file, DecodePngImageCustom, UINT32_MAX);
    ASSERT_EQ(two.result, 0);
    // These are the colours of the second image, so the result of the first pass was really
    // replaced.
    EXPECT_EQ(two.pixels, (Bytes{255, 9, 8, 7, 255, 6, 5, 4}));
    // The position counts from the start of the file, not from the second datastream, and leaves
    // out the extra bytes.
    EXPECT_EQ(two.imagePos, first.size() + second.size());

    // Only two zero bytes follow the first image here, so the second pass finds no signature.
    Decoded zeros = Decode(testpng::IconFile(first, {}, {0, 0}), DecodePngImageCustom, UINT32_MAX);
    EXPECT_EQ(zeros.result, ERROR_OBJECT_WRONG_TYPE);
    // Starting exactly at the end of the file leaves no bytes to read, which must be an error and
    // not a read past the data.
    Decoded beyond = Decode(file, DecodePngImageCustom, static_cast<uint32_t>(file.size()));
    EXPECT_EQ(beyond.result, ERROR_OBJECT_WRONG_TYPE);
}

// The position argument may be null. The context is handled directly here because DecodeFile
// always passes an address.
TEST_F(DecodeCustomTest, WithoutImagePos) {
    std::string path = WriteScratch("icon.info", testpng::SimplePng(1, 1, 8, 0, {Bytes{5}}));
    CodecContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(DecodePngImageCustom(context, path.c_str(), nullptr), 0);
    // After a success the file copy stays in the context, where a later pass can use it, until the
    // disposal.
    EXPECT_NE(context->fileData, nullptr);
    DisposeCodecContext(&base, context);
}

// Exhausted memory: every allocation of a pass fails in turn.
TEST_F(DecodeCustomTest, EveryAllocationFailingInTurn) {
    // Holds two chunks to keep, prIv and icOn, next to the palette and the image data, so that
    // optional and required allocations both occur.
    Bytes file = PngStream()
                     .Header(2, 2, 8, 3)
                     .Add("prIv", {1, 2, 3})
                     .Palette({1, 1, 1, 2, 2, 2})
                     .Add("icOn", Attributes().Number(ICONATTR_Type, 3))
                     .ImageData({Bytes{0, 1}, Bytes{1, 0}}, 1, {0}, 3)
                     .End();
    std::string path = WriteScratch("icon.info", file);
    for (int general = 0; general <= 1; ++general) {
        // No upper limit is written here; the loop leaves through the break once n is larger than
        // the number of allocations the pass made.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << (general ? "AllocVec " : "FreeAlloc ") << n);
            system.exec.alloc_calls = 0;
            icons.free_alloc_calls = 0;
            CodecContext* context = NewContext();
            ASSERT_NE(context, nullptr);
            // Starts the count after the context exists, so that n = 1 is the first allocation of
            // the pass itself.
            system.exec.alloc_calls = 0;
            icons.free_alloc_calls = 0;
            (general ? system.exec.fail_alloc_at : icons.fail_free_alloc_at) = n;
            uint32_t pos = 0;
            int32_t result = DecodePngImageCustom(context, path.c_str(), &pos);
            // Taken before the disposal and before the next context, so it covers the pass alone.
            int calls = general ? system.exec.alloc_calls : icons.free_alloc_calls;
            // Both failure points are cleared at once, so the failure cannot reach the clean-up or
            // the next round.
            system.exec.fail_alloc_at = 0;
            icons.fail_free_alloc_at = 0;
            // Has to be read while the context still exists.
            uint32_t kept = context->chunkCount;
            DisposeCodecContext(&base, context);
            // Nothing failed in this round, so the pass must succeed, and larger values of n would
            // only repeat it.
            if (n > calls) {
                EXPECT_EQ(result, 0);
                break;
            }
            // Failing to keep a chunk is not reported.
            if (result == 0) {
                // Losing a kept chunk is accepted only for FreeAlloc failures. A failed AllocVec
                // must always end the pass with an error.
                EXPECT_FALSE(general);
                EXPECT_LT(kept, 2u);
            } else {
                EXPECT_EQ(result, ERROR_NO_FREE_STORE);
            }
        }
    }
}

// The PNG suite: what this pass supports decodes as the library decoder
// decodes it, apart from the two stated differences; the rest is refused.

Bytes ReadAll(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty result, which Supported then turns down.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decides from the raw header bytes, without either decoder, whether the custom pass should take
// the file.
bool Supported(const Bytes& file) {
    // The signature has 8 bytes and the header chunk 25, so 33 bytes are needed before the fields
    // can be read.
    if (file.size() < 33) return false;
    // Skips the signature and the chunk's length and type, 8 + 4 + 4. From there byte 8 is the bit
    // depth, byte 9 the colour type and byte 12 the interlace method.
    const uint8_t* h = file.data() + 16;
    return h[8] == 8 && (h[9] == 0 || h[9] == 2 || h[9] == 3 || h[9] == 6) && h[12] == 0;
}

TEST_F(DecodeCustomTest, AgreesWithTheLibraryDecoderOnTheSuite) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TESSEL_PNGSUITE_DIR)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    // Directory order is not fixed, so sorting keeps the order of failures the same from run to
    // run.
    std::sort(files.begin(), files.end());
    // Guards against a wrong or incomplete directory, where the loop would check little or
    // nothing.
    ASSERT_GT(files.size(), 100u);
    int compared = 0;
    for (const auto& path : files) {
        std::string name = path.filename().string();
        SCOPED_TRACE(name);
        Bytes bytes = ReadAll(path);
        Decoded custom = DecodeFile(path.string());
        // In the PNG suite, names that begin with x mark the damaged files, so there is no library
        // result to compare with.
        if (name[0] == 'x') {
            // Only a fault of a CRC goes unnoticed.
            EXPECT_EQ(custom.result, name == "xhdn0g08.png" ? 0 : ERROR_OBJECT_WRONG_TYPE);
            continue;
        }
        Decoded standard = DecodeFile(path.string(), DecodePngImage);
        if (!Supported(bytes)) {
            EXPECT_EQ(custom.result, ERROR_OBJECT_WRONG_TYPE);
            // Shows that the refusal comes from the limits of the custom pass and not from a bad
            // file.
            EXPECT_EQ(standard.result, 0) << "the library decoder takes it";
            continue;
        }
        ASSERT_EQ(standard.result, 0);
        ASSERT_EQ(custom.result, 0);
        ++compared;
        EXPECT_EQ(custom.width, standard.width);
        EXPECT_EQ(custom.height, standard.height);
        EXPECT_EQ(custom.imagePos, standard.imagePos);
        // The colour type again, at 16 + 9 from the start of the file.
        uint8_t colourType = bytes[25];
        if (colourType == 3 && standard.bytesPerPixel == 4) {
            // Partial palette alpha: the library shows it in direct colour;
            // this pass keeps the indexes and drops the alpha.
            ASSERT_EQ(custom.bytesPerPixel, 1);
            EXPECT_EQ(custom.transparentIndex, -1);
            for (size_t p = 0; p < custom.pixels.size(); ++p) {
                size_t index = custom.pixels[p];
                // The last byte read for an index is index * 3 + 2, so this keeps the palette
                // access below in range.
                ASSERT_LT(index * 3 + 2, custom.palette.size());
                // Compares the three palette bytes with bytes 1 to 3 of the library's pixel,
                // leaving out the alpha in byte 0.
                ASSERT_EQ(Bytes(custom.palette.begin() + index * 3,
                                custom.palette.begin() + index * 3 + 3),
                          Bytes(standard.pixels.begin() + p * 4 + 1,
                                standard.pixels.begin() + p * 4 + 4))
                    << "pixel " << p;
            }
            // The two results have different pixel sizes here, so the byte for byte comparison
            // below would not fit.
            continue;
        }
        if (colourType == 6) {
            // A clear pixel loses its colour here.
            for (size_t p = 0; p < standard.pixels.size(); p += 4) {
                // Applies the custom pass's rule to the library's copy: where alpha is 0, all four
                // bytes become 0. Pixels with partial alpha stay as they are.
                if (standard.pixels[p] == 0) std::fill_n(standard.pixels.begin() + p, 4, 0);
            }
        }
        EXPECT_EQ(custom.bytesPerPixel, standard.bytesPerPixel);
        EXPECT_EQ(custom.pixels, standard.pixels);
        EXPECT_EQ(custom.palette, standard.palette);
        EXPECT_EQ(custom.transparentIndex, standard.transparentIndex);
    }
    // Fixes the number of files compared, so a mistake in Supported that skips files cannot go
    // unseen.
    EXPECT_EQ(compared, 51) << "8-bit, not interlaced, colour types 0, 2, 3, 6";

    // The file whose only fault is its header's CRC gives the image of the
    // intact file it was made from.
    Decoded faulty = DecodeFile(std::string(TESSEL_PNGSUITE_DIR) + "/xhdn0g08.png");
    // The intact file is decoded by the same pass, so only the header's CRC differs between the
    // two runs.
    Decoded intact = DecodeFile(std::string(TESSEL_PNGSUITE_DIR) + "/basn0g08.png");
    ASSERT_EQ(faulty.result, 0);
    EXPECT_EQ(faulty.pixels, intact.pixels);
    EXPECT_EQ(faulty.palette, intact.palette);
}

}  // namespace
