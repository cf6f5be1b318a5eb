// The built-in decoder on what it refuses: unsupported forms, a bad file,
// hostile lengths, every truncation, every failing allocation.
#include <cstring>
#include <string>
#include <vector>

#include "decode_custom_fixture.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

struct RefusedCase {
    const char* name;
    Bytes file;
    // The exact code expected, since a header that is too large is told apart from one of the
    // wrong form.
    int32_t error;
};

// Each case has to end in the exact error code. DecodeFile also checks that the refused pass left
// no pixels, palette, chunks or file copy in the context.
TEST_F(DecodeCustomTest, Refused) {
    using testpng::HeaderData;
    std::vector<Bytes> row = {Rgb({0, 0, 0})};
    Bytes idat = testpng::Deflate(testpng::FilterRows(row, 3));
    // Puts sound image data behind a given header, one filter byte and one RGB pixel, so that the
    // header is what gets the file refused.
    auto withHeader = [&](const Bytes& header) {
        return Bytes(PngStream().Add("IHDR", header).Add("IDAT", idat).End());
    };
    // A grey image 2 pixels wide and 1 high needs 3 bytes once inflated: the filter byte and two
    // pixels. This stream holds 2 and the next one 5, so both a lack and an excess must be
    // refused.
    Bytes shortData = testpng::Deflate(Bytes{0, 1});
    Bytes longData = testpng::Deflate(Bytes{0, 1, 2, 3, 0});
    std::vector<Bytes> twoRows = {Bytes{1, 2}, Bytes{3, 4}};
    // The image of height 300 has two faults, its size and its 16 bits, and must report the size.
    // A header is 13 bytes long, so the one cut to 12 is refused. The bad filter types stand once
    // in the second row and once in the first, which has no row above it.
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
        {"height 300 of a 16-bit image", withHeader(HeaderData(1, 300, 16, 2)), ERROR_OBJECT_TOO_LARGE},
        {"width 2^31", withHeader(HeaderData(0x80000000u, 1, 8, 2)), ERROR_OBJECT_TOO_LARGE},
        {"header of 12 bytes", withHeader(testpng::Truncate(HeaderData(1, 1, 8, 2), 12)),
         ERROR_OBJECT_WRONG_TYPE},
        {"a later header is checked too",
         PngStream().Header(1, 1, 8, 2).Add("IDAT", idat).Header(1, 1, 16, 2).End(), ERROR_OBJECT_WRONG_TYPE},
        {"no header", PngStream().Add("IDAT", idat).End(), ERROR_OBJECT_WRONG_TYPE},
        {"no image data", PngStream().Header(1, 1, 8, 2).End(), ERROR_OBJECT_WRONG_TYPE},
        {"image data after the end", PngStream().Header(1, 1, 8, 2).End().Add("IDAT", idat),
         ERROR_OBJECT_WRONG_TYPE},
        {"only empty image data", PngStream().Header(1, 1, 8, 2).Add("IDAT", {}).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"palette image without palette", PngStream().Header(1, 1, 8, 3).ImageData({Bytes{0}}, 1).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"palette of two bytes",
         PngStream().Header(1, 1, 8, 3).Palette({1, 2}).ImageData({Bytes{0}}, 1).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data too short", PngStream().Header(2, 1, 8, 0).Add("IDAT", shortData).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data too long", PngStream().Header(2, 1, 8, 0).Add("IDAT", longData).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data not deflated", PngStream().Header(1, 1, 8, 0).Add("IDAT", {0, 7}).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"filter type 5", PngStream().Header(2, 2, 8, 0).ImageData(twoRows, 1, {0, 5}).End(),
         ERROR_OBJECT_WRONG_TYPE},
        {"filter type 255 in the first row",
         PngStream().Header(2, 2, 8, 0).ImageData(twoRows, 1, {255, 0}).End(), ERROR_OBJECT_WRONG_TYPE},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).result, c.error);
    }
}

// Faults met before any image data: a signature with no chunks, an empty file, a wrong signature
// byte and paths that cannot be read as a file.
TEST_F(DecodeCustomTest, FileStage) {
    Bytes good = testpng::SimplePng(1, 1, 8, 0, {Bytes{5}});
    EXPECT_EQ(Decode(testpng::Signature()).result, ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(Decode({}).result, ERROR_OBJECT_WRONG_TYPE);
    Bytes notPng = good;
    notPng[1] = 'p';
    EXPECT_EQ(Decode(notPng).result, ERROR_OBJECT_WRONG_TYPE);
    // Only failure is required here, not a certain code. The next line passes a directory instead
    // of a file.
    EXPECT_NE(DecodeFile((scratch / "missing.info").string()).result, 0);
    EXPECT_NE(DecodeFile(scratch.string()).result, 0);
}

// Hostile lengths and truncations never take the walk past the file data.
TEST_F(DecodeCustomTest, HostileLengths) {
    std::vector<Bytes> row = {Bytes{5}};
    Bytes idat = testpng::Deflate(testpng::FilterRows(row, 1));
    // No end chunk is added, so that a damaged chunk can be put directly behind the header.
    Bytes head = PngStream().Header(1, 1, 8, 0);
    struct Case {
        const char* name;
        Bytes file;
        int32_t error;
    };
    // Damage placed here hits the image data itself, so the pass has to fail.
    auto after = [&](const Bytes& tail) {
        Bytes file = head;
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    Bytes withData = PngStream().Header(1, 1, 8, 0).Add("IDAT", idat);
    // Damage placed here comes when the image is already complete, so the pass has to succeed
    // without it.
    auto afterData = [&](const Bytes& tail) {
        Bytes file = withData;
        file.insert(file.end(), tail.begin(), tail.end());
        return file;
    };
    // A chunk takes 12 bytes besides its data. For a length of 2^32-1 that sum wraps to 11 in 32
    // bits, so a walk that added first and compared later would take the chunk for a short one.
    const Case cases[] = {
        {"image data of length 2^32-1", after(testpng::RawChunk("IDAT", idat, 0xFFFFFFFFu, 0)),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data of length 2^31", after(testpng::RawChunk("IDAT", idat, 0x80000000u, 0)),
         ERROR_OBJECT_WRONG_TYPE},
        {"image data one byte past the end",
         after(testpng::RawChunk("IDAT", idat, static_cast<uint32_t>(idat.size() + 1), 0)),
         ERROR_OBJECT_WRONG_TYPE},
        {"header of length 2^32-12", testpng::RawChunk("IHDR", {}, 0xFFFFFFF4u, 0), ERROR_OBJECT_WRONG_TYPE},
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
        // The damaged chunk at the end must not be kept, not even in part.
        if (c.error == 0) {
            EXPECT_TRUE(d.chunks.empty());
        }
    }
}

TEST_F(DecodeCustomTest, TruncatedAtEveryLength) {
    Bytes attributes = Attributes().Number(ICONATTR_StackSize, 8192);
    // The file has a text chunk, palette, transparency, attributes and image data in two chunks,
    // so the cuts fall inside each of these as well as between them.
    Bytes file = PngStream()
                     .Header(3, 2, 8, 3)
                     .Add("tEXt", {'a', 0, 'b'})
                     .Palette({1, 1, 1, 2, 2, 2})
                     .Transparency({0, 255})
                     .Add("icOn", attributes)
                     .ImageData({Bytes{0, 1, 0}, Bytes{1, 1, 0}}, 1, {1}, 2)
                     .End();
    size_t end = 0;
    auto chunks = testpng::ParseChunks(file, 0, &end);
    ASSERT_EQ(end, file.size());
    size_t lastIdatEnd = 0;
    for (const auto& c : chunks) {
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, hence the 12. The last
        // match wins, which gives the end of the final image data chunk.
        if (c.type == "IDAT") lastIdatEnd = c.offset + 12 + c.length;
    }
    for (size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        Decoded d = Decode(testpng::Truncate(file, size));
        // Once the last image data is whole, only the end chunk is missing.
        EXPECT_EQ(d.result, size >= lastIdatEnd ? 0 : ERROR_OBJECT_WRONG_TYPE);
        if (d.result == 0) {
            // The position stays at the end of the image data even when some bytes of the end
            // chunk are there.
            EXPECT_EQ(d.imagePos, lastIdatEnd);
        }
    }
}

// Kept chunks.

// Exhausted memory: every allocation of a pass fails in turn.
TEST_F(DecodeCustomTest, EveryAllocationFailingInTurn) {
    Bytes file = PngStream()
                     .Header(2, 2, 8, 3)
                     .Add("prIv", {1, 2, 3})
                     .Palette({1, 1, 1, 2, 2, 2})
                     .Add("icOn", Attributes().Number(ICONATTR_Type, 3))
                     .ImageData({Bytes{0, 1}, Bytes{1, 0}}, 1, {0}, 3)
                     .End();
    std::string path = WriteScratch("icon.info", file);
    for (int general = 0; general <= 1; ++general) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << (general ? "AllocVec " : "FreeAlloc ") << n);
            system.exec.alloc_calls = 0;
            icons.free_alloc_calls = 0;
            CodecContext* context = NewContext();
            ASSERT_NE(context, nullptr);
            // Zeroed again so that the allocations of NewContext are not counted and n refers to
            // the pass alone.
            system.exec.alloc_calls = 0;
            icons.free_alloc_calls = 0;
            (general ? system.exec.fail_alloc_at : icons.fail_free_alloc_at) = n;
            uint32_t pos = 0;
            int32_t result = DecodePngImageCustom(context, path.c_str(), &pos);
            int calls = general ? system.exec.alloc_calls : icons.free_alloc_calls.load();
            // The failure is switched off before the context is disposed of and before the next
            // one is made.
            system.exec.fail_alloc_at = 0;
            icons.fail_free_alloc_at = 0;
            // Read before the disposal, which ends the context.
            uint32_t kept = context->chunkCount;
            DisposeCodecContext(&base, context);
            // The allocation set to fail was never reached, so the pass ran undisturbed and must
            // have succeeded.
            if (n > calls) {
                EXPECT_EQ(result, 0);
                break;
            }
            // Failing to keep a chunk is not reported.
            if (result == 0) {
                // A pass may succeed in spite of a failure only for the FreeAlloc kind, and then
                // at least one of the two chunks, prIv and icOn, must be absent.
                EXPECT_FALSE(general);
                EXPECT_LT(kept, 2u);
            } else {
                EXPECT_EQ(result, ERROR_NO_FREE_STORE);
            }
        }
    }
}

}  // namespace
