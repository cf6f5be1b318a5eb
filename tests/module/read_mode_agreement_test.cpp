// The rule by which an icon is decoded once for both read modes: which
// files it takes, and each form it leaves to both decodes.
#include <gtest/gtest.h>

#include "format/png_chunks.h"
#include "format/read_mode_agreement.h"
#include "support/png_builder.h"

namespace {

using namespace testpng;

// Builds PNG icons in memory and checks, file by file, whether ReadModesTakeAlike accepts them for
// a single decode. The builders at the top produce a plain icon or one with chosen features
// changed, and Alike passes the finished bytes on with a fixed chunk budget. The first test covers
// the chunk structure, the second the zlib stream inside the image data. Both run a table of named
// files with expected answers, and no state passes from one case to the next.
constexpr uint32_t kBudget = 128;  // the module's chunk limit
// Four RGB entries: index 2, which Rows writes for every pixel, is in range, and a tRNS chunk of
// five alpha bytes is one too long.
const Bytes kPalette = {0, 0, 0, 255, 255, 255, 200, 0, 0, 0, 0, 200};
const Bytes kAttributes = {0x80, 0x00, 0x10, 0x01, 0, 0, 0, 3};  // a tool

// Images are square, and the filter byte before each row is not included: Rows(8, 4) is 8 rows of
// 32 bytes.
std::vector<Bytes> Rows(uint32_t size, uint32_t bytesPerPixel) {
    return std::vector<Bytes>(size, Bytes(size * bytesPerPixel, 2));
}

/// A palette icon: header, what `before` adds, palette, what `middle` adds,
/// the attribute chunk, image data, what `after` adds, end.
template <typename Before, typename Middle, typename After>
Bytes PaletteIcon(Before before, Middle middle, After after) {
    PngStream png;
    png.Header(8, 8, 8, 3);
    before(png);
    png.Palette(kPalette);
    middle(png);
    png.Add("icOn", kAttributes).ImageData(Rows(8, 1), 1);
    after(png);
    return png.End();
}

void None(PngStream&) {}

bool Alike(const Bytes& file) {
    return ReadModesTakeAlike(file.data(), static_cast<uint32_t>(file.size()), kBudget);
}

Bytes Sound() { return PaletteIcon(None, None, None); }
Bytes Middle(const std::string& type, const Bytes& data) {
    return PaletteIcon(
        None, [&](PngStream& png) { png.Add(type, data); }, None);
}
// The palette and attribute chunk are already in the file here, so passing PLTE or icOn yields a
// duplicate as well as a late chunk.
Bytes After(const std::string& type, const Bytes& data) {
    return PaletteIcon(None, None, [&](PngStream& png) { png.Add(type, data); });
}
Bytes Direct(uint8_t colourType, uint8_t depth = 8, uint8_t interlace = 0, const Bytes& transparency = {}) {
    PngStream png;
    png.Header(8, 8, depth, colourType, interlace);
    if (!transparency.empty()) png.Transparency(transparency);
    // Whole bytes per pixel, so depth has to be at least 8: RGBA at 16 bits gives 4 * 16 / 8 = 8,
    // but grey at 4 bits would give 0.
    uint32_t bytes = static_cast<uint32_t>(Channels(colourType)) * depth / 8;
    return png.Add("icOn", kAttributes).ImageData(Rows(8, bytes), bytes).End();
}
/// An RGBA icon of size x size whose image data declares a window of
/// 2^(8 + code) bytes.
Bytes WithWindow(uint32_t size, uint8_t code) {
    Bytes z = Deflate(FilterRows(Rows(size, 4), 4));
    // The low four bits are the method, 8 for deflate, the high four the window code. Code 0
    // declares 256 bytes, code 7 declares 32768. The inflated data is size * (1 + 4 * size) bytes:
    // 68 for size 4, which fits the smallest window, and 1040 for size 16, which does not.
    z[0] = static_cast<uint8_t>(code << 4 | 8);
    z[1] = static_cast<uint8_t>(z[1] & 0xE0);
    // The two header bytes, read as a big-endian number, must be a multiple of 31, or the file
    // would be refused for its header and not its window. For 0x08 0x80 the number is 2176, the
    // remainder 6, and adding 25 gives 2201 = 71 * 31.
    z[1] = static_cast<uint8_t>(z[1] + (31 - (z[0] * 256 + z[1]) % 31) % 31);
    return PngStream().Header(size, size, 8, 6).Add("icOn", kAttributes).CompressedData(z).End();
}
Bytes WithAncillaryChunks(int count) {
    return PaletteIcon(
        None,
        [&](PngStream& png) {
            // The attribute chunk is kept too, so count + 1 is what meets the bound: a count of
            // kMaxKeptChunks - 1 reaches it and is refused.
            for (int i = 0; i < count; ++i) png.Add("tEXt", {'k', 0, 'v'});
        },
        None);
}

TEST(ReadModeAgreement, TakesWhatBothModesReadAlikeAndLeavesTheRest) {
    // A load keeps the attribute chunk whatever its size; the library's mode
    // counts it against the budget of the chunks after it.
    auto withText = [](size_t attributes, bool attributesFirst) {
        PngStream png;
        png.Header(8, 8, 8, 3).Palette(kPalette);
        // With a budget of 128, 100 attribute bytes and then 60 of text make 160 and are refused;
        // 40 and 60 make 100 and pass.
        if (attributesFirst) png.Add("icOn", Bytes(attributes, 0));
        png.Add("tEXt", Bytes(60, 'x')).ImageData(Rows(8, 1), 1);
        if (!attributesFirst) png.Add("icOn", Bytes(attributes, 0));
        return Bytes(png.End());
    };
    struct Case {
        const char* what;
        Bytes file;
        bool alike;
    };
    // Several refused files sit close to accepted ones. A grey level is two bytes, so {0, 7} is 7
    // but {1, 7} is 263, past 8 bits. Palette alpha of 0 or 255 is taken, 128 is not. Cutting one
    // byte off the end leaves the last chunk's CRC incomplete.
    const std::vector<Case> cases = {
        {"a palette icon", Sound(), true},
        {"RGBA", Direct(6), true},
        {"grey", Direct(0), true},
        {"RGB with a transparent colour", Direct(2, 8, 0, {0, 1, 0, 2, 0, 3}), true},
        {"grey with a transparent level", Direct(0, 8, 0, {0, 7}), true},
        {"palette with clear and opaque entries", Middle("tRNS", {0, 255, 255}), true},
        {"a selected image of its own", IconFile(Sound(), Sound()), true},
        {"ancillary chunks before and after the image data",
         PaletteIcon(
             [](PngStream& png) {
                 png.Add("sBIT", {8, 8, 8});
             },
             None,
             [](PngStream& png) {
                 png.Add("tEXt", {'a', 0, 'b'});
             }),
         true},
        // With the attribute chunk: one place short of the kept chunks' bound.
        {"as many chunks to keep as both modes keep", WithAncillaryChunks(kMaxKeptChunks - 2), true},
        {"one more", WithAncillaryChunks(kMaxKeptChunks - 1), false},
        {"the bound is each image's",
         IconFile(WithAncillaryChunks(kMaxKeptChunks - 2), WithAncillaryChunks(kMaxKeptChunks - 2)), true},
        {"a small image in a small window", WithWindow(4, 0), true},
        {"a larger image in that window", WithWindow(16, 0), false},
        {"the larger image in the whole window", WithWindow(16, 7), true},
        {"bytes after the datastream", IconFile(Sound(), {}, {1, 2, 3}), false},
        {"interlaced", Direct(6, 8, 1), false},
        {"16-bit", Direct(6, 16), false},
        {"grey with alpha", Direct(4), false},
        {"cut short", Truncate(Sound(), Sound().size() - 1), false},
        {"a bad CRC in an ancillary chunk",
         PaletteIcon(
             None,
             [](PngStream& png) {
                 png.AddBadCrc("tEXt", {'a', 0, 'b'});
             },
             None),
         false},
        {"a bad CRC in the second datastream",
         IconFile(Sound(), PaletteIcon(
                               None, [](PngStream& png) { png.AddBadCrc("tEXt", {'a'}); }, None)),
         false},
        {"a critical chunk neither mode knows", Middle("CrIt", {1}), false},
        {"image data split by another chunk",
         PaletteIcon(None, None,
                     [](PngStream& png) {
                         // The tEXt chunk separates this IDAT from PaletteIcon's own; PNG requires
                         // image data chunks to be consecutive.
                         png.Add("tEXt", {'a', 0, 'b'}).Add("IDAT", Bytes{0});
                     }),
         false},
        {"a palette after the image data", After("PLTE", kPalette), false},
        {"two palettes", Middle("PLTE", kPalette), false},
        {"a palette of a length no whole entries make",
         PngStream().Header(8, 8, 8, 3).Add("PLTE", {1, 2, 3, 4}).ImageData(Rows(8, 1), 1).End(), false},
        {"a palette in a grey image",
         PngStream().Header(8, 8, 8, 0).Palette(kPalette).ImageData(Rows(8, 1), 1).End(), false},
        {"palette transparency before the palette",
         PaletteIcon([](PngStream& png) { png.Transparency({0}); }, None, None), false},
        {"palette transparency after the image data", After("tRNS", {0}), false},
        {"palette transparency with partial alpha", Middle("tRNS", {0, 128}), false},
        {"palette transparency longer than the palette", Middle("tRNS", {0, 0, 0, 0, 0}), false},
        {"two transparency chunks",
         PaletteIcon(
             None, [](PngStream& png) { png.Transparency({0}).Transparency({0}); }, None),
         false},
        {"transparency in an RGBA image", Direct(6, 8, 0, {0, 1, 0, 2, 0, 3}), false},
        {"a grey level past 8 bits", Direct(0, 8, 0, {1, 7}), false},
        {"an empty ancillary chunk", Middle("tEXt", {}), false},
        {"an animation chunk", Middle("acTL", {0, 0, 0, 1, 0, 0, 0, 0}), false},
        {"an attribute chunk too short for an attribute",
         PaletteIcon(
             None,
             [](PngStream& png) {
                 png.Add("icOn", {0x80, 0, 0x10});
             },
             None),
         false},
        {"two attribute chunks", After("icOn", kAttributes), false},
        {"the attribute chunk first and a chunk past the budget with it", withText(100, true), false},
        {"the same chunks, the attribute chunk last", withText(100, false), true},
        {"the attribute chunk first, both within the budget", withText(40, true), true},
        {"an end chunk with data",
         [] {
             PngStream png;
             // The end chunk is added by hand, so End, which adds its own, is not called.
             png.Header(8, 8, 8, 3).Palette(kPalette).ImageData(Rows(8, 1), 1).Add("IEND", {1});
             return Bytes(png);
         }(),
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Alike(test.file), test.alike);
    }
}

TEST(ReadModeAgreement, ImageDataMustInflateWithZlibToTheImage) {
    // An 8 x 8 grey image is 72 bytes with its filter bytes.
    auto grey = [](const Bytes& imageData) {
        return Bytes(PngStream().Header(8, 8, 8, 0).Add("icOn", kAttributes).CompressedData(imageData).End());
    };
    // The three IDAT chunks are consecutive and carry one zlib stream. at must not exceed its
    // length; 1 divides the two-byte header.
    auto split = [](const Bytes& z, size_t at) {
        PngStream png;
        png.Header(8, 8, 8, 0).Add("icOn", kAttributes);
        png.Add("IDAT", Bytes(z.begin(), z.begin() + at))
            .Add("IDAT", {})
            .Add("IDAT", Bytes(z.begin() + at, z.end()));
        return Bytes(png.End());
    };
    Bytes zeros(72, 0);
    Bytes whole = Deflate(zeros);
    // A zlib stream ends with its four Adler-32 bytes, so flipping a bit of the last one spoils
    // the checksum and leaves the deflate data intact.
    Bytes badAdler(whole.begin(), whole.end() - 1);
    badAdler.push_back(static_cast<uint8_t>(whole.back() ^ 1));
    Bytes dictionary = whole;
    // Sets the preset dictionary flag, 0x20, and clears the check bits, which are then recomputed
    // so that the flag alone causes the refusal. From 0x78 0x9C the second byte becomes 0xA0, then
    // 0xBB, as 0x78BB is 30907 = 997 * 31.
    dictionary[1] = static_cast<uint8_t>((dictionary[1] | 0x20) & 0xE0);
    dictionary[1] =
        static_cast<uint8_t>(dictionary[1] + (31 - (dictionary[0] * 256 + dictionary[1]) % 31) % 31);
    Bytes trailing = whole;
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
        const char* what;
        Bytes file;
        bool alike;
    };
    // Cutting five bytes takes the four of the Adler-32 and one of deflate data. Of the
    // handwritten headers, 0x7802 is 30722, one past a multiple of 31; 0x7709 and 0x881C are
    // multiples, so they are refused for method 7 and window code 8, not for their check bits.
    const std::vector<Case> cases = {
        {"the image's bytes", grey(whole), true},
        {"the stream split over image data chunks, an empty one among them", split(whole, 5), true},
        {"bytes after the stream's end", grey(trailing), true},
        {"a distance code bit zlib does not take", grey(ZerosWithLoneDistanceCode(72)), false},
        {"the same stream with the bit the code uses", grey(ZerosWithLoneDistanceCode(72, false)), true},
        {"one byte short of the image", grey(Deflate(Bytes(71, 0))), false},
        {"one byte past it", grey(Deflate(Bytes(73, 0))), false},
        // The CUSTOM load checks the Adler-32, and refuses the file then.
        {"the Adler-32 not holding, which is left to the CUSTOM load", grey(badAdler), true},
        {"the deflate data cut before its end", grey(Bytes(whole.begin(), whole.end() - 5)), false},
        {"the stream's header in two chunks", split(whole, 1), true},
        {"a header whose check bits do not hold", grey(Bytes{0x78, 0x02, 0x63, 0x00, 0x00}), false},
        {"a method other than deflate", grey(Bytes{0x77, 0x09, 0x63, 0x00, 0x00}), false},
        {"a preset dictionary", grey(dictionary), false},
        {"a window code past the largest", grey(Bytes{0x88, 0x1C, 0x03, 0x00}), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(Alike(test.file), test.alike);
    }
}

}  // namespace
