// The format's rules for the image header, the chunk types and an icon's
// type, against literal tables of what PNG and the icon format allow.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "format/icon_types.h"
#include "format/image_header.h"
#include "format/png_chunks.h"
#include "support/png_builder.h"

namespace {

// Runs the header, chunk type and icon type rules over literal tables and compares each answer
// with the one written in the row. The tests share no state and can run in any order. They meet
// only in this builder, which gives a 16 by 16 header that is not interlaced, with compression and
// filter 0. A row therefore spells out just the fields it is about, and the two methods the
// builder fixes at 0 are set by hand afterwards.
ImageHeader Header(uint8_t depth, uint8_t colourType, uint32_t width = 16, uint32_t height = 16,
                   uint8_t interlace = 0) {
    return {width, height, depth, colourType, 0, 0, interlace};
}

// Every pair of colour type and bit depth, 0 to 16 each, against the
// standard's list of allowed ones.
TEST(ImageHeaderRules, ColourTypesAllowExactlyTheirDepths) {
    const std::set<std::pair<int, int>> allowed = {
        {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16},
    };
    const std::set<int> types = {0, 2, 3, 4, 6};
    for (int type = 0; type <= 16; ++type) {
        for (int depth = 0; depth <= 16; ++depth) {
            // The type is judged before the depth, so a pair wrong in both ways must report the
            // type. Type 5 with depth 3 gives ColourType, while type 2 with depth 4 gives
            // BitDepth.
            HeaderFault expected = !types.count(type)             ? HeaderFault::ColourType
                                   : allowed.count({type, depth}) ? HeaderFault::None
                                                                  : HeaderFault::BitDepth;
            EXPECT_EQ(FindHeaderFault(Header(static_cast<uint8_t>(depth), static_cast<uint8_t>(type))),
                      expected)
                << "colour type " << type << ", depth " << depth;
        }
    }
    const struct {
        uint8_t type;
        // Types 1, 5 and 7 are not colour types and must give 0 channels, so a row size computed
        // from them comes to nothing.
        uint32_t channels;
    } channels[] = {{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}, {1, 0}, {5, 0}, {7, 0}};
    // The braces turn the byte into an int. Streamed as it is, a uint8_t prints as a character and
    // the failure message would be unreadable.
    for (const auto& c : channels) EXPECT_EQ(ColourChannels(c.type), c.channels) << int{c.type};
    // Three 1-bit pixels take 3 bits, which round up to a whole byte.
    EXPECT_EQ(ImageRowBytes(3, 1, kColourPalette), 1u);
    // 256 pixels of 4 channels at 2 bytes each make 2048.
    EXPECT_EQ(ImageRowBytes(256, 16, kColourRgbAlpha), 2048u);
}

TEST(ImageHeaderRules, FaultsAndTheBuiltInReadModesRefusals) {
    ImageHeader compression = Header(8, 6), filter = Header(8, 6), interlace = Header(8, 6, 16, 16, 2);
    compression.compression = 1;
    filter.filter = 1;
    const struct {
        const char* name;
        ImageHeader header;
        // When a header has several faults the order of the checks shows. The last row has depth 3
        // and no size at all, and must report the depth.
        HeaderFault fault;
        // Each header with a fault is refused as Invalid. The other refusals belong to headers
        // that are valid PNG but have a form this mode does not take.
        CustomRefusal refusal;
    } cases[] = {
        {"8-bit grey", Header(8, 0), HeaderFault::None, CustomRefusal::None},
        {"8-bit RGB", Header(8, 2), HeaderFault::None, CustomRefusal::None},
        {"8-bit palette", Header(8, 3), HeaderFault::None, CustomRefusal::None},
        {"8-bit RGBA", Header(8, 6), HeaderFault::None, CustomRefusal::None},
        {"16-bit RGBA", Header(16, 6), HeaderFault::None, CustomRefusal::SixteenBit},
        {"16-bit grey with alpha", Header(16, 4), HeaderFault::None, CustomRefusal::SixteenBit},
        {"4-bit palette", Header(4, 3), HeaderFault::None, CustomRefusal::FewerThan8Bits},
        {"1-bit grey", Header(1, 0), HeaderFault::None, CustomRefusal::FewerThan8Bits},
        {"8-bit grey with alpha", Header(8, 4), HeaderFault::None, CustomRefusal::GreyAlpha},
        {"interlaced", Header(8, 6, 16, 16, 1), HeaderFault::None, CustomRefusal::Interlaced},
        {"no width", Header(8, 6, 0, 16), HeaderFault::Empty, CustomRefusal::Invalid},
        {"no height", Header(8, 6, 16, 0), HeaderFault::Empty, CustomRefusal::Invalid},
        {"compression 1", compression, HeaderFault::Compression, CustomRefusal::Invalid},
        {"filter 1", filter, HeaderFault::Filter, CustomRefusal::Invalid},
        {"interlace 2", interlace, HeaderFault::Interlace, CustomRefusal::Invalid},
        {"colour type 5", Header(8, 5), HeaderFault::ColourType, CustomRefusal::Invalid},
        {"a bad depth before no size", Header(3, 0, 0, 0), HeaderFault::BitDepth, CustomRefusal::Invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindHeaderFault(c.header), c.fault) << c.name;
        EXPECT_EQ(FindCustomRefusal(c.header), c.refusal) << c.name;
    }
}

TEST(ImageHeaderRules, TheImageSideIsAtMost256EachWay) {
    const struct {
        uint32_t width, height;
        // The last width is the largest 32-bit value. Compared as a signed number it would be -1
        // and pass as small.
        bool exceeds;
    } cases[] = {{256, 256, false}, {1, 1, false}, {257, 1, true}, {1, 257, true}, {0xFFFFFFFF, 1, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ExceedsImageSide(Header(8, 6, c.width, c.height)), c.exceeds)
            << c.width << " x " << c.height;
    }
}

// The header is read only from a 13-byte IHDR that lies wholly in the bytes.
TEST(ImageHeaderRules, TheFirstChunkMustBeAWholeThirteenByteHeader) {
    // Width and height differ so that swapping them would be noticed.
    const testpng::Bytes data = testpng::HeaderData(40, 32, 8, 3, 1);
    const testpng::Bytes good = testpng::Chunk("IHDR", data);
    // The extra byte also raises the chunk's own length to 14, so this chunk is whole and well
    // formed but still no header.
    testpng::Bytes longer = data;
    longer.push_back(0);
    const struct {
        const char* name;
        testpng::Bytes bytes;
        bool read;
    } cases[] = {
        {"whole", good, true},
        {"without its CRC", testpng::Truncate(good, kImageHeaderBytes), true},
        {"a byte short", testpng::Truncate(good, kImageHeaderBytes - 1), false},
        {"14 bytes of data", testpng::Chunk("IHDR", longer), false},
        {"another type first", testpng::Chunk("IHDr", data), false},
    };
    for (const auto& c : cases) {
        ImageHeader header;
        ASSERT_EQ(ReadImageHeader(c.bytes.data(), c.bytes.size(), &header), c.read) << c.name;
        // Nothing is expected of the fields after a refused read, so they are compared only for
        // the rows that read.
        if (!c.read) continue;
        EXPECT_EQ(header.width, 40u);
        EXPECT_EQ(header.height, 32u);
        EXPECT_EQ(header.colourType, 3);
        EXPECT_EQ(header.interlace, 1);
    }
}

TEST(ChunkTypeRules, WhatIsReadIntoTheImageLaidOutByItOrNoChunkType) {
    const struct {
        const char* type;
        // The last three columns never overlap in a row. Letter case counts: idat is a valid name
        // but no image chunk, and fdAt is no animation chunk. A valid name is four ASCII letters,
        // so a digit, a space or the byte 0xC1, which is an A with its top bit set, rules it out.
        bool valid, image, layout, animation;
    } cases[] = {
        {"IHDR", true, true, false, false},   {"PLTE", true, true, false, false},
        {"IDAT", true, true, false, false},   {"IEND", true, true, false, false},
        {"tRNS", true, true, false, false},   {"bKGD", true, false, true, false},
        {"sBIT", true, false, true, false},   {"hIST", true, false, true, false},
        {"icOn", true, false, false, false},  {"iCCP", true, false, false, false},
        {"acTL", true, false, false, true},   {"fcTL", true, false, false, true},
        {"fdAT", true, false, false, true},   {"fdAt", true, false, false, false},
        {"idat", true, false, false, false},  {"IH1R", false, false, false, false},
        {"ab d", false, false, false, false}, {"\xc1xyz", false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto* type = reinterpret_cast<const uint8_t*>(c.type);
        EXPECT_EQ(IsValidChunkType(type), c.valid) << c.type;
        EXPECT_EQ(IsImageChunk(type), c.image) << c.type;
        EXPECT_EQ(IsLayoutChunk(type), c.layout) << c.type;
        EXPECT_EQ(IsAnimationChunk(type), c.animation) << c.type;
        // A save writes one still image: no frame of an animation goes with it.
        if (c.valid && !c.image && !c.layout) {
            const uint8_t data[4] = {};
            // Of the names that get here, acTL, fcTL and fdAT must be refused, and icOn, iCCP,
            // fdAt and idat must fit.
            EXPECT_EQ(KeptChunkFits(type, data, sizeof data, false, 0), !c.animation) << c.type;
        }
    }
}

TEST(IconTypeRules, DrawerWindowsAndDefaultTools) {
    const struct {
        uint8_t type;
        // The types 0 and 8 lie just outside the named ones and must get neither answer. WBPROJECT
        // alone keeps a default tool, and it has no drawer window.
        bool drawer, defaultTool;
    } cases[] = {{0, false, false},        {WBDISK, true, false},    {WBDRAWER, true, false},
                 {WBTOOL, false, false},   {WBPROJECT, false, true}, {WBGARBAGE, true, false},
                 {WBDEVICE, false, false}, {WBKICK, false, false},   {8, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(HasDrawerWindow(c.type), c.drawer) << int{c.type};
        EXPECT_EQ(KeepsDefaultTool(c.type), c.defaultTool) << int{c.type};
    }
    // The numbers are written out here, so changing the default box means changing this test too.
    EXPECT_EQ(kDefaultDrawerBox.left, 50);
    EXPECT_EQ(kDefaultDrawerBox.top, 50);
    EXPECT_EQ(kDefaultDrawerBox.width, 400);
    EXPECT_EQ(kDefaultDrawerBox.height, 100);
}

}  // namespace
