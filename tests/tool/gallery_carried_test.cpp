// The icon file's own datastreams as the gallery page carries them: only
// where a browser shows them with the pixels the module decoded, and then
// without the attributes and every other ancillary chunk.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gallery/gallery_carried.h"
#include "support/png_builder.h"

namespace {

using testpng::Bytes;

// Width and height of every test image. The pixel formulas count on it: x * 30 reaches 210 at x =
// 7, but would no longer fit a byte at x = 9.
constexpr uint32_t kSide = 8;

/// The pixels a browser takes from a datastream, through libpng's
/// simplified reader (which checks every CRC and the zlib stream).
std::vector<uint8_t> BrowserPixels(const std::string& png) {
    // Any failure gives an empty vector, which can't equal the 256 bytes of an expected image. The
    // version must be set before libpng is called, and the other fields must be zero.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // Set after the header is read, because that call fills in the file's own format, and before
    // the buffer is sized, because PNG_IMAGE_SIZE depends on it: 8 * 8 * 4 = 256 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    bool read = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read ? rgba : std::vector<uint8_t>{};
}

/// An image as the module holds it, and the pixels the page showed of it
/// before (the icon library's form drawn as RGBA, clear pixels black).
struct Decode {
    std::vector<uint8_t> pixels;  // ARGB, or indexes
    Bytes palette;
    // -1 stands for no transparent entry; pixel values are unsigned bytes, so none can match it.
    int32_t transparent = -1;
    bool direct = true;

    // Hands out pointers into this object's vectors, so the Decode has to outlive the view and
    // stay unchanged meanwhile. A 12-byte palette counts as 4 entries, an empty one is passed as
    // null.
    DecodedImage View() const {
        return {kSide,
                kSide,
                direct,
                pixels.data(),
                palette.empty() ? nullptr : palette.data(),
                static_cast<uint32_t>(palette.size() / 3),
                transparent};
    }
    std::vector<uint8_t> Shown() const {
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i < size_t{kSide} * kSide; ++i) {
            // Direct pixels are only reordered from ARGB to RGBA: bytes 1, 2, 3, then 0. Colour
            // under a clear pixel is kept.
            if (direct) {
                rgba.insert(rgba.end(),
                            {pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3], pixels[4 * i]});
            } else if (pixels[i] == transparent || pixels[i] * 3u >= palette.size()) {
                // Covers the transparent entry and an index past the palette. With a 9-byte
                // palette, index 3 gives 3 * 3 = 9, which is not below 9, so it is drawn clear and
                // black.
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            } else {
                rgba.insert(rgba.end(), {palette[pixels[i] * 3], palette[pixels[i] * 3 + 1],
                                         palette[pixels[i] * 3 + 2], 255});
            }
        }
        return rgba;
    }
};

// The same image twice: as rows to encode and as the decoded result to compare with. Both must be
// filled from the same values, or a match would mean nothing.
struct Picture {
    std::vector<Bytes> rows;  // unfiltered, as the datastream holds them
    Decode decode;
};

/// RGBA 8-bit: a gradient, clear in its first column with colour under it.
Picture Rgba() {
    Picture p;
    for (uint32_t y = 0; y < kSide; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < kSide; ++x) {
            uint8_t r = static_cast<uint8_t>(x * 30), g = static_cast<uint8_t>(y * 20), b = 200;
            // Column 0 is clear but has blue 200 beneath; the others run from 110 to 170, so no
            // pixel is opaque and lost alpha would show.
            uint8_t a = x == 0 ? 0 : static_cast<uint8_t>(100 + x * 10);
            row.insert(row.end(), {r, g, b, a});
            // The same pixel as in the row, with alpha moved to the front as the decoded form has
            // it.
            p.decode.pixels.insert(p.decode.pixels.end(), {a, r, g, b});
        }
        p.rows.push_back(row);
    }
    return p;
}

/// A palette of four colours, entry 1 clear (red under it), indexes 0 to 3.
const Bytes kPalette = {10, 20, 30, 255, 0, 0, 40, 50, 60, 70, 80, 90};
Picture Indexed(uint8_t mostIndex = 3) {
    Picture p;
    p.decode.direct = false;
    p.decode.palette = kPalette;
    // Agrees with a tRNS chunk whose second value is 0; cases that differ from that change this
    // field or expect a refusal.
    p.decode.transparent = 1;
    for (uint32_t y = 0; y < kSide; ++y) {
        Bytes row;
        // Diagonal stripes that use every index from 0 to mostIndex. With 2, the values are 0, 1
        // and 2, and the palette's last entry goes unused.
        for (uint32_t x = 0; x < kSide; ++x) row.push_back(static_cast<uint8_t>((x + y) % (mostIndex + 1)));
        p.decode.pixels.insert(p.decode.pixels.end(), row.begin(), row.end());
        p.rows.push_back(row);
    }
    return p;
}

Bytes Attributes() { return testpng::Attributes().Number(ICONATTR_Type, 3); }

/// Header, the chunks before the image data, icOn, the data, end.
Bytes Stream(uint8_t depth, uint8_t colourType, const std::vector<Bytes>& rows,
             const std::vector<std::pair<std::string, Bytes>>& before, uint8_t interlace = 0) {
    // Each stream built here contains icOn, so a carried chunk list without it shows that the
    // attributes were removed.
    testpng::PngStream stream;
    stream.Header(kSide, kSide, depth, colourType, interlace);
    for (const auto& [type, data] : before) stream.Add(type, data);
    stream.Add(ICON_ATTRIBUTE_CHUNK, Attributes());
    if (interlace == 0) {
        stream.ImageData(rows, colourType == 6 ? 4 : 1, {4}, 2);
    } else {
        // Adam7 of an 8x8 image: pass rows built from the full rows.
        static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        size_t pixel = rows[0].size() / kSide;
        Bytes raw;
        for (int pass = 0; pass < 7; ++pass) {
            for (uint32_t y = kStart[pass][1]; y < kSide; y += kStep[pass][1]) {
                // Each row of each pass starts with its own filter byte, 0 for none. The 8x8 image
                // has 15 such rows, so RGBA gives 256 + 15 = 271 bytes before compression.
                raw.push_back(0);
                for (uint32_t x = kStart[pass][0]; x < kSide; x += kStep[pass][0])
                    raw.insert(raw.end(), rows[y].begin() + x * pixel, rows[y].begin() + (x + 1) * pixel);
            }
        }
        stream.CompressedData(testpng::Deflate(raw));
    }
    return stream.End();
}

std::vector<std::string> ChunkTypes(const std::string& png) {
    std::vector<std::string> types;
    for (const auto& chunk : testpng::ParseChunks(Bytes(png.begin(), png.end()))) types.push_back(chunk.type);
    return types;
}

TEST(CarriedDatastream, TakenOnlyWhereABrowserShowsThePixelsTheModuleDecoded) {
    Picture rgba = Rgba();
    Picture indexed = Indexed();
    Bytes alpha = {255, 0, 255};  // entry 1 clear, the rest opaque
    Bytes storedRows;
    for (const Bytes& row : rgba.rows) {
        // The filter byte 0 goes before each row, as the image data needs it. These rows are later
        // deflated at level 0, so that case differs from a carried one in compression, not in
        // pixels.
        storedRows.push_back(0);
        storedRows.insert(storedRows.end(), row.begin(), row.end());
    }
    Bytes rgba16;
    std::vector<Bytes> rows16;
    for (const Bytes& row : rgba.rows) {
        Bytes wide;
        // Doubling a byte widens it exactly: 200 becomes 0xC8C8, or 200 * 257. The picture stays
        // the same, and only the sample depth sets this case apart.
        for (uint8_t sample : row) wide.insert(wide.end(), {sample, sample});
        rows16.push_back(wide);
    }
    // Each case pairs a file with the decoded image it is checked against. The refused ones differ
    // from a carried stream in one respect; their chunk list is empty and not looked at.
    const struct {
        const char* name;
        Bytes file;
        Decode decode;
        bool carried;
        std::vector<std::string> chunks;  // of the carried datastream
    } cases[] = {
        {"RGBA",
         Stream(8, 6, rgba.rows, {{"tEXt", {'a', 0, 'b'}}, {"pHYs", Bytes(9, 1)}}),
         rgba.decode,
         true,
         {"IHDR", "IDAT", "IDAT", "IEND"}},
        {"palette, the clear entry black, no opaque alpha after it",
         Stream(8, 3, indexed.rows, {{"PLTE", kPalette}, {"tRNS", alpha}}),
         indexed.decode,
         true,
         {"IHDR", "PLTE", "tRNS", "IDAT", "IDAT", "IEND"}},
        {"gamma, left out",
         Stream(8, 6, rgba.rows, {{"gAMA", {0, 0, 0xB1, 0x8F}}}),
         rgba.decode,
         true,
         {"IHDR", "IDAT", "IDAT", "IEND"}},
        {"ICC profile, left out",
         Stream(8, 6, rgba.rows, {{"iCCP", {'p', 0, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1}}}),
         rgba.decode,
         true,
         {"IHDR", "IDAT", "IDAT", "IEND"}},
        {"sRGB, left out",
         Stream(8, 6, rgba.rows, {{"sRGB", {0}}}),
         rgba.decode,
         true,
         {"IHDR", "IDAT", "IDAT", "IEND"}},
        {"16-bit samples", Stream(16, 6, rows16, {}), rgba.decode, false, {}},
        {"interlaced", Stream(8, 6, rgba.rows, {}, 1), rgba.decode, false, {}},
        {"an unknown critical chunk", Stream(8, 6, rgba.rows, {{"CRIT", {1}}}), rgba.decode, false, {}},
        {"an animation", Stream(8, 6, rgba.rows, {{"acTL", Bytes(8, 0)}}), rgba.decode, false, {}},
        {"partial alpha in the palette",
         Stream(8, 3, indexed.rows, {{"PLTE", kPalette}, {"tRNS", {255, 128}}}),
         indexed.decode,
         false,
         {}},
        {"a palette the module holds otherwise",
         Stream(8, 3, indexed.rows, {{"PLTE", Bytes(12, 9)}}),
         indexed.decode,
         false,
         {}},
        {"another transparent entry",
         Stream(8, 3, indexed.rows, {{"PLTE", kPalette}, {"tRNS", {0, 0}}}),
         indexed.decode,
         false,
         {}},
        {"direct pixels of a palette datastream",
         Stream(8, 3, indexed.rows, {{"PLTE", kPalette}}),
         rgba.decode,
         false,
         {}},
        {"uncompressed rows",
         testpng::PngStream()
             .Header(kSide, kSide, 8, 6)
             .CompressedData(testpng::Deflate(storedRows, 0))
             .End(),
         rgba.decode,
         false,
         {}},
        {"a bad CRC in an ancillary chunk",
         testpng::PngStream()
             .Header(kSide, kSide, 8, 6)
             .AddBadCrc("tEXt", {'a', 0})
             .ImageData(rgba.rows, 4)
             .End(),
         rgba.decode,
         false,
         {}},
        {"transparency after the image data",
         testpng::PngStream()
             .Header(kSide, kSide, 8, 3)
             .Palette(kPalette)
             .ImageData(indexed.rows, 1)
             .Transparency(alpha)
             .End(),
         indexed.decode,
         false,
         {}},
        {"no end",
         [&] {
             // IEND takes 12 bytes: length, type and CRC. Cutting 5 removes the CRC and the last
             // letter of the type.
             Bytes whole = Stream(8, 6, rgba.rows, {});
             return testpng::Truncate(whole, whole.size() - 5);
         }(),
         rgba.decode,
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means the datastream is not carried. The 1 asks for the first
        // datastream, the normal image.
        std::string png = CarriedDatastream(c.file.data(), c.file.size(), 1, c.decode.View());
        ASSERT_EQ(!png.empty(), c.carried);
        if (!c.carried) continue;
        EXPECT_EQ(ChunkTypes(png), c.chunks);
        // Decodes the carried bytes on their own. A chunk with a wrong CRC or a broken image
        // stream would give no pixels and fail here.
        EXPECT_EQ(BrowserPixels(png), c.decode.Shown());
    }
}

TEST(CarriedDatastream, APaletteKeepsOnlyTheEntriesItsPixelsReach) {
    Picture indexed = Indexed(2);
    // Matches the tRNS chunk below, where every entry is 255 and so nothing is transparent.
    indexed.decode.transparent = -1;
    Bytes file = Stream(8, 3, indexed.rows, {{"PLTE", kPalette}, {"tRNS", {255, 255, 255, 255}}});
    std::string png = CarriedDatastream(file.data(), file.size(), 1, indexed.decode.View());
    ASSERT_FALSE(png.empty());
    auto chunks = testpng::ParseChunks(Bytes(png.begin(), png.end()));
    ASSERT_EQ(chunks[1].type, "PLTE");
    // Indexes 0 to 2 are used, so three entries of three bytes remain. The shorter chunk needs a
    // CRC of its own, which the next check covers.
    EXPECT_EQ(chunks[1].data, Bytes(kPalette.begin(), kPalette.begin() + 9));
    EXPECT_TRUE(chunks[1].crcOk);
    EXPECT_EQ(chunks[2].type, "IDAT");  // every alpha entry opaque: no transparency at all
    EXPECT_EQ(BrowserPixels(png), indexed.decode.Shown());

    // An index past the palette has no colour: the page draws what the module made of it.
    Picture past = Indexed(3);
    Bytes short3(kPalette.begin(), kPalette.begin() + 9);
    past.decode.palette = short3;
    // The palette and the transparent entry agree with the decoded image, which leaves index 3,
    // past the three entries, as the reason for refusal.
    Bytes beyond = Stream(8, 3, past.rows, {{"PLTE", short3}, {"tRNS", {255, 0}}});
    EXPECT_TRUE(CarriedDatastream(beyond.data(), beyond.size(), 1, past.decode.View()).empty());
}

TEST(CarriedDatastream, TheSelectedImageIsTheSecondDatastream) {
    Picture rgba = Rgba();
    Picture indexed = Indexed();
    // Joins two datastreams of different kinds, RGBA and palette, so that taking the wrong one
    // can't pass unnoticed.
    Bytes file = testpng::IconFile(Stream(8, 6, rgba.rows, {}),
                                   Stream(8, 3, indexed.rows, {{"PLTE", kPalette}, {"tRNS", {255, 0}}}));
    std::string normal = CarriedDatastream(file.data(), file.size(), 1, rgba.decode.View());
    std::string selected = CarriedDatastream(file.data(), file.size(), 2, indexed.decode.View());
    EXPECT_EQ(BrowserPixels(normal), rgba.decode.Shown());
    EXPECT_EQ(BrowserPixels(selected), indexed.decode.Shown());
    // The normal image's pixels are not the second datastream's.
    EXPECT_TRUE(CarriedDatastream(file.data(), file.size(), 2, rgba.decode.View()).empty());
    Bytes one = Stream(8, 6, rgba.rows, {});
    // Asking for the second datastream of a file with one gives an empty result, even though the
    // pixels match the first.
    EXPECT_TRUE(CarriedDatastream(one.data(), one.size(), 2, rgba.decode.View()).empty());
}

}  // namespace
