// The gallery's own PNG writer: every picture reads back through libpng as
// the pixels it was given, in the form its colours call for, and planar
// images come out as the pens their planes hold.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gallery/gallery_png.h"

namespace {

struct Read {
    bool ok = false;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    std::vector<uint8_t> rgba;
};

/// The datastream read back by libpng, which checks every CRC, the zlib
/// stream and the chunks' order.
Read ReadBack(const std::string& png, uint32_t width, uint32_t height) {
    Read read;
    if (png.size() < 33) return read;
    read.bitDepth = static_cast<uint8_t>(png[24]);
    read.colourType = static_cast<uint8_t>(png[25]);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return read;
    image.format = PNG_FORMAT_RGBA;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    read.rgba.resize(PNG_IMAGE_SIZE(image));
    read.ok = png_image_finish_read(&image, nullptr, read.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

/// Pictures of count different colours over width x height pixels, alpha
/// as given for every colour but opaque ones, repeated in rows.
std::vector<uint8_t> Colours(uint32_t width, uint32_t height, uint32_t count, uint8_t alpha) {
    std::vector<uint8_t> rgba;
    for (uint32_t i = 0; i < width * height; ++i) {
        uint32_t colour = i % count;
        rgba.insert(rgba.end(),
                    {static_cast<uint8_t>(colour * 7), static_cast<uint8_t>(colour >> 3),
                     static_cast<uint8_t>(255 - colour), colour % 3 == 0 ? alpha : uint8_t{0xff}});
    }
    return rgba;
}

/// A smooth picture of many colours, alpha falling to 0 at one side.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height, bool opaque) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 5 + y), static_cast<uint8_t>(y * 3),
                                     static_cast<uint8_t>(x * y + x / 2),
                                     opaque ? uint8_t{0xff} : static_cast<uint8_t>(x * 6)});
    return rgba;
}

/// Samples of a few levels at random, so that neighbours are often as near
/// as each other: where the filters' ties are.
std::vector<uint8_t> Noise(uint32_t width, uint32_t height, bool opaque) {
    std::vector<uint8_t> rgba;
    uint32_t seed = width * 31 + height;
    auto level = [&] { return static_cast<uint8_t>(((seed = seed * 1103515245 + 12345) >> 16) % 7 * 40); };
    for (uint32_t i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {level(), level(), level(), opaque ? uint8_t{0xff} : level()});
    return rgba;
}

TEST(GalleryPng, EveryPictureReadsBackAsItsPixelsInTheFormItsColoursCallFor) {
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<uint8_t> rgba;
        uint8_t colourType, bitDepth;
    };
    const Case cases[] = {
        {"one opaque colour", 3, 2, Colours(3, 2, 1, 0xff), 3, 1},
        {"two colours, one clear", 9, 3, Colours(9, 3, 2, 0), 3, 1},
        {"three colours, one pixel a row", 1, 5, Colours(1, 5, 3, 0x80), 3, 2},
        {"four colours over an odd width", 7, 4, Colours(7, 4, 4, 0x80), 3, 2},
        {"five colours", 13, 2, Colours(13, 2, 5, 0), 3, 4},
        {"sixteen colours, one row", 17, 1, Colours(17, 1, 16, 0x40), 3, 4},
        {"seventeen colours", 6, 6, Colours(6, 6, 17, 0x40), 3, 8},
        {"256 colours, a third translucent", 16, 16, Colours(16, 16, 256, 0x10), 3, 8},
        {"257 opaque colours", 257, 1, Colours(257, 1, 257, 0xff), 2, 8},
        {"257 colours, some translucent", 19, 14, Colours(19, 14, 257, 0x20), 6, 8},
        {"an opaque gradient", 40, 30, Gradient(40, 30, true), 2, 8},
        {"a translucent gradient", 41, 29, Gradient(41, 29, false), 6, 8},
        {"a one-pixel-high gradient", 300, 1, Gradient(300, 1, false), 6, 8},
        {"a one-pixel-wide gradient", 1, 300, Gradient(1, 300, false), 3, 8},
        {"opaque noise", 40, 30, Noise(40, 30, true), 2, 8},
        {"translucent noise", 24, 18, Noise(24, 18, false), 6, 8},
    };
    PngCompressors compressors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string png = CompactRgbaPng(compressors, c.width, c.height, c.rgba);
        Read read = ReadBack(png, c.width, c.height);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.colourType, c.colourType);
        EXPECT_EQ(read.bitDepth, c.bitDepth);
        EXPECT_EQ(read.rgba, c.rgba);
        // The pixel data in one IDAT chunk, right after the header or the palette.
        EXPECT_EQ(png.find("IDAT"), png.rfind("IDAT"));
        // The same pixels, the same bytes, whichever compressor of the pool serves.
        EXPECT_EQ(CompactRgbaPng(compressors, c.width, c.height, c.rgba), png);
    }
}

TEST(GalleryPng, PicturesThatAreNoPicturesGiveNothing) {
    PngCompressors compressors;
    EXPECT_EQ(CompactRgbaPng(compressors, 0, 4, {}), "");
    EXPECT_EQ(CompactRgbaPng(compressors, 4, 0, {}), "");
    EXPECT_EQ(CompactRgbaPng(compressors, 2, 2, std::vector<uint8_t>(15)), "");
    EXPECT_EQ(PensPixelData(compressors, ""), "");
}

/// The pen of pixel x, y from the first two of depth planes, bit by bit.
unsigned PenOf(const std::vector<uint8_t>& planes, uint32_t width, uint32_t height, int depth, uint32_t x,
               uint32_t y) {
    size_t rowBytes = (width + 15) / 16 * 2;
    unsigned pen = 0;
    for (int plane = 0; plane < depth && plane < 2; ++plane) {
        uint8_t byte = planes[plane * rowBytes * height + y * rowBytes + x / 8];
        pen |= ((byte >> (7 - x % 8)) & 1u) << plane;
    }
    return pen;
}

TEST(GalleryPng, PlanarImagesComeOutAsThePensOfTheirFirstTwoPlanes) {
    struct Case {
        uint32_t width, height;
        int depth;
    };
    // Widths around the byte and the word; the third plane is left out.
    const Case cases[] = {{1, 1, 2},  {3, 2, 1},  {7, 3, 2},  {8, 2, 2}, {9, 4, 2},
                          {16, 1, 3}, {17, 5, 2}, {31, 2, 1}, {33, 3, 3}};
    PngCompressors compressors;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", depth " +
                     std::to_string(c.depth));
        // Every bit of every plane set in some pattern, the ones past the width too.
        std::vector<uint8_t> planes((c.width + 15) / 16 * 2 * c.height * c.depth);
        uint32_t seed = c.width * 977 + c.height;
        for (uint8_t& byte : planes) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        std::string rows = PenRows(c.width, c.height, c.depth, planes.data());
        std::string data = PensPixelData(compressors, rows);
        ASSERT_FALSE(data.empty());
        std::string inflated(rows.size(), '\0');
        uLongf size = inflated.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                             reinterpret_cast<const Bytef*>(data.data()), data.size()),
                  Z_OK);
        ASSERT_EQ(inflated, rows);
        size_t rowBytes = (c.width * 2 + 7) / 8;
        ASSERT_EQ(rows.size(), c.height * (rowBytes + 1));
        for (uint32_t y = 0; y < c.height; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(&rows[y * (rowBytes + 1)]);
            EXPECT_EQ(row[0], 0) << "filter type of row " << y;
            for (uint32_t x = 0; x < rowBytes * 4; ++x) {
                unsigned pen = (row[1 + x / 4] >> (6 - 2 * (x % 4))) & 3u;
                unsigned expected = x < c.width ? PenOf(planes, c.width, c.height, c.depth, x, y) : 0;
                EXPECT_EQ(pen, expected) << "pixel " << x << ", " << y;
            }
        }
    }
}

}  // namespace
