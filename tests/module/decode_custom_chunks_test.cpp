// The built-in decoder's chunks: what it keeps and where, its budget, the
// attribute chunk, the second datastream.
#include <cstring>
#include <string>
#include <vector>

#include "decode_custom_fixture.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

// Decodes PNG files built in memory with the built-in decoder and compares the kept chunks, the
// pixels and the position reached. The chunk tests vary order, size and budget around a tiny
// image, so that the kept list is the one thing that changes. The datastream tests use the
// position both ways: it selects where decoding starts and returns where it ended.
TEST_F(DecodeCustomTest, KeptChunks) {
    Bytes text100(100, 't'), text50(50, 'u'), text20(20, 'v');
    Bytes attributes = Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_StackSize, 9000);
    Bytes early = Attributes().Number(ICONATTR_Type, 4);
    std::vector<Bytes> rows = {Bytes{0}};
    // zeRo and emPt are empty and are dropped. prIb is dropped because its 50 bytes no longer fit
    // beside the 100 of prIa, while smaller chunks after it still do. BLOB is kept although its
    // capital first letter marks it as critical.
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
    // 0x01 means after the header, 0x03 after the palette as well. icOn comes last with 0x0F
    // although it stood right behind the header.
    const std::vector<Decoded::Kept> expected = {
        {"prIa", text100, 0x01}, {"prIc", text20, 0x03}, {"prId", {8}, 0x03},
        {"BLOB", {9}, 0x03},     {"icOn", early, 0x0F},  // the first of two, as the standard reader takes it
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

TEST_F(DecodeCustomTest, ChunkBudget) {
    struct Case {
        const char* name;
        uint32_t limit;
        std::vector<size_t> sizes;
        std::vector<bool> kept;
    };
    // A chunk that does not fit is skipped without using any budget. With 128, the first takes 100
    // and leaves 28, so 50 is refused and 20 still fits. With 10, the refused 11 leaves room for
    // exactly 10.
    const Case cases[] = {
        {"100, 50, 20 within 128", 128, {100, 50, 20}, {true, false, true}},
        {"exactly the budget", 128, {128, 1}, {true, false}},
        {"limit 0", 0, {1, 5}, {false, false}},
        {"one byte over", 10, {11, 10}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base.chunkLimit = c.limit;
        PngStream png;
        png.Header(1, 1, 8, 0);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            png.Add(std::string("pri") + char('a' + i), Bytes(c.sizes[i], uint8_t(i)));
        }
        // At 500 bytes the attribute chunk is larger than any limit in the table, so its presence
        // shows that it is exempt.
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
    // The border lies between 4 and 5: an attribute chunk of four bytes or fewer is dropped
    // without failing the decode.
    const size_t sizes[] = {0, 4, 5, 8};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        Bytes file =
            PngStream().Header(1, 1, 8, 0).Add("icOn", Bytes(size, 1)).ImageData({Bytes{0}}, 1).End();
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
    // The two extra bytes stand behind the second datastream and must not count towards its end
    // position.
    Bytes file = testpng::IconFile(first, second, {0xDE, 0xAD});
    Decoded one = Decode(file);
    ASSERT_EQ(one.result, 0);
    EXPECT_EQ(one.imagePos, first.size());
    // UINT32_MAX asks for the second image without saying where it starts; the decoder finds the
    // end of the first itself.
    Decoded two = Decode(file, DecodePngImageCustom, UINT32_MAX);
    ASSERT_EQ(two.result, 0);
    // RGB comes out as four bytes per pixel with an opaque alpha first, so 9, 8, 7 becomes 255, 9,
    // 8, 7.
    EXPECT_EQ(two.pixels, (Bytes{255, 9, 8, 7, 255, 6, 5, 4}));
    EXPECT_EQ(two.imagePos, first.size() + second.size());

    // Two zero bytes behind the first image are no datastream, so asking for a second one is an
    // error.
    Decoded zeros = Decode(testpng::IconFile(first, {}, {0, 0}), DecodePngImageCustom, UINT32_MAX);
    EXPECT_EQ(zeros.result, ERROR_OBJECT_WRONG_TYPE);
    // A start position equal to the file size leaves nothing to read and gives the same error.
    Decoded beyond = Decode(file, DecodePngImageCustom, static_cast<uint32_t>(file.size()));
    EXPECT_EQ(beyond.result, ERROR_OBJECT_WRONG_TYPE);
}

// The position is optional: with null the first image is decoded, and the file copy stays in the
// context until it is disposed of.
TEST_F(DecodeCustomTest, WithoutImagePos) {
    std::string path = WriteScratch("icon.info", testpng::SimplePng(1, 1, 8, 0, {Bytes{5}}));
    CodecContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(DecodePngImageCustom(context, path.c_str(), nullptr), 0);
    EXPECT_NE(context->fileData, nullptr);
    DisposeCodecContext(&base, context);
}

}  // namespace
