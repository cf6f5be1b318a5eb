// The library-based read pass on made-up files: the image forms, sizes,
// later datastreams, the chunk budget and locations, and cut-off files.
#include <cstring>

#include "load/decoders.h"
#include "module/custom_fixture.h"

namespace {

using testpng::Bytes;
using testpng::PngStream;

// Decodes PNG files put together in memory and checks what is left in the codec context: pixels,
// palette, transparent index, kept chunks and the error returned. Decode writes the bytes to a
// scratch file, replaces the context and starts at position 0. To go on to a later datastream, a
// test calls ReleaseImage and then DecodePngImage with a null path and the position the last call
// left. The small readers copy out of the current context, so they must run before it is released
// or replaced. Chunk limits are set on the shared base before decoding.
class DecodePass : public PartsFixture {
protected:
    void TearDown() override {
        // The context goes first because its disposal still needs the base that the parent fixture
        // looks after.
        DisposeCodecContext(&base, context);
        PartsFixture::TearDown();
    }

    /// Decodes the first datastream of the bytes into a fresh context.
    int32_t Decode(const Bytes& file, uint32_t* imagePos = nullptr) {
        // Drops the result of the call before, so pointers taken from the old context are dead
        // after this. On a test's first call the context is still null, and disposal has to accept
        // that.
        DisposeCodecContext(&base, context);
        context = NewContext();
        // The position is read as well as written, so even a caller who doesn't want it back needs
        // a real variable starting at 0.
        uint32_t position = 0;
        return DecodePngImage(context, WriteScratch("icon.info", file).c_str(),
                              imagePos != nullptr ? imagePos : &position);
    }

    // Valid only after a successful decode. A pixel is one palette index, or four bytes in the
    // order alpha, red, green, blue, so a 2 by 1 colour image gives 8 bytes.
    std::vector<uint8_t> Pixels() const {
        return {context->pixels, context->pixels + context->width * context->height * context->bytesPerPixel};
    }
    // The count is in colours of three bytes, not in bytes.
    std::vector<uint8_t> Palette() const {
        return {context->palette, context->palette + 3 * context->paletteCount};
    }
    std::vector<std::string> ChunkNames() const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < context->chunkCount; ++i) {
            // Builds the string up to a zero byte, so the stored name must have one after its four
            // letters.
            names.emplace_back(reinterpret_cast<const char*>(context->chunks[i].name));
        }
        return names;
    }

    CodecContext* context = nullptr;
};

// Rows hold samples, not bytes, so one sample may take 1 to 16 bits. PackRow joins them at the
// given depth.
Bytes Png(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, std::vector<std::vector<uint16_t>> rows,
          const Bytes& palette = {}, const Bytes& trns = {}) {
    std::vector<Bytes> packed;
    for (const auto& row : rows) packed.push_back(testpng::PackRow(row, depth));
    return testpng::SimplePng(w, h, depth, type, packed, palette, trns);
}

TEST_F(DecodePass, GreyImagesBecomePaletteImages) {
    ASSERT_EQ(Decode(Png(2, 1, 2, 0, {{0, 3}})), 0);
    EXPECT_EQ(context->bytesPerPixel, 1);
    // The two grey levels in use, 0 and 3 of 3, are stretched to 0 and 255 and become entries 0
    // and 1. Levels 1 and 2 do not occur and get no entry.
    EXPECT_EQ(Palette(), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(context->transparentIndex, -1);

    struct Case {
        uint16_t trns;
        // The palette is in rising order, 7, 9, 200, so level 200 is entry 2. Level 100 occurs
        // nowhere in the image and gives -1, and 0x1C8 has the low byte 0xC8, which is 200 again.
        int32_t transparent;
    } cases[] = {{200, 2}, {100, -1}, {0x1C8, 2}};  // 8-bit images use the low byte
    for (const Case& c : cases) {
        // A tRNS level takes two bytes, high byte first, whatever the depth.
        ASSERT_EQ(Decode(Png(3, 1, 8, 0, {{7, 200, 9}}, {}, {uint8_t(c.trns >> 8), uint8_t(c.trns)})), 0);
        EXPECT_EQ(Palette(), (std::vector<uint8_t>{7, 7, 7, 9, 9, 9, 200, 200, 200}));
        EXPECT_EQ(Pixels(), (std::vector<uint8_t>{0, 2, 1}));
        EXPECT_EQ(context->transparentIndex, c.transparent) << c.trns;
    }

    // 16 bits: the high byte counts, for the samples and the tRNS level.
    ASSERT_EQ(Decode(Png(3, 1, 16, 0, {{0x8012, 0x1234, 0x80FF}}, {}, {0x80, 0x00})), 0);
    // 0x8012 and 0x80FF both shorten to 0x80 and share an entry. The tRNS level 0x8000 equals
    // neither sample in full, yet its high byte picks that entry, number 1.
    EXPECT_EQ(Palette(), (std::vector<uint8_t>{0x12, 0x12, 0x12, 0x80, 0x80, 0x80}));
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(context->transparentIndex, 1);

    // Below 8 bits with tRNS: direct colour, alpha 0 on the tRNS level.
    ASSERT_EQ(Decode(Png(3, 1, 4, 0, {{0, 5, 15}}, {}, {0, 5})), 0);
    EXPECT_EQ(context->bytesPerPixel, 4);
    // A 4-bit sample is multiplied by 17, so 5 becomes 85 and 15 becomes 255. The clear pixel
    // keeps its colour and only its alpha is 0.
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{255, 0, 0, 0, 0, 85, 85, 85, 255, 255, 255, 255}));
    EXPECT_EQ(context->palette, nullptr);
}

TEST_F(DecodePass, PaletteImagesAndTheirTransparency) {
    Bytes colours = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    ASSERT_EQ(Decode(Png(4, 1, 8, 3, {{0, 1, 2, 3}}, colours, {255, 0, 255, 0})), 0);
    EXPECT_EQ(context->bytesPerPixel, 1);
    // Entries 1 and 3 are both fully clear, but the context has room for one transparent index.
    // Pixels of entry 3 are therefore moved to entry 1, the first clear one, and the palette keeps
    // all four colours.
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{0, 1, 2, 1}));
    EXPECT_EQ(context->transparentIndex, 1);
    EXPECT_EQ(context->paletteCount, 4u);

    // The tRNS chunk covers two of the four entries, and those it does not reach count as opaque.
    ASSERT_EQ(Decode(Png(4, 1, 2, 3, {{0, 1, 2, 3}}, colours, {255, 255})), 0);
    EXPECT_EQ(context->bytesPerPixel, 1) << "all 255: no transparency";
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(context->transparentIndex, -1);

    ASSERT_EQ(Decode(Png(3, 1, 8, 3, {{0, 1, 2}}, colours, {255, 128})), 0);
    // Alpha 128 is neither clear nor opaque, which a single transparent index cannot express, so
    // the image becomes direct colour. Entry 2 has no tRNS value and gets 255.
    EXPECT_EQ(context->bytesPerPixel, 4);
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{255, 1, 1, 1, 128, 2, 2, 2, 255, 3, 3, 3}));
    EXPECT_NE(context->palette, nullptr) << "kept, unused";

    // An index beyond the palette decodes; the planar image gives it pen 0.
    ASSERT_EQ(Decode(Png(2, 1, 8, 3, {{0, 9}}, {0, 0, 0})), 0);
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{0, 9}));
    EXPECT_EQ(context->paletteCount, 1u);

    // A palette image without its palette is refused.
    Bytes noPalette = PngStream().Header(1, 1, 8, 3).ImageData({{0}}, 1).End();
    EXPECT_EQ(Decode(noPalette), ERROR_OBJECT_WRONG_TYPE);
}

TEST_F(DecodePass, ColourImages) {
    ASSERT_EQ(Decode(Png(2, 1, 8, 2, {{10, 20, 30, 40, 50, 60}})), 0);
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{255, 10, 20, 30, 255, 40, 50, 60}));
    // The six bytes are three 16-bit levels, 40, 50 and 60. All three must match, so only the
    // second pixel becomes clear.
    ASSERT_EQ(Decode(Png(2, 1, 8, 2, {{10, 20, 30, 40, 50, 60}}, {}, {0, 40, 0, 50, 0, 60})), 0);
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{255, 10, 20, 30, 0, 40, 50, 60}));
    ASSERT_EQ(Decode(Png(1, 1, 8, 2, {{1, 2, 3}}, {9, 9, 9})), 0);
    EXPECT_EQ(context->palette, nullptr) << "a suggested palette is dropped";
    ASSERT_EQ(Decode(Png(1, 1, 16, 6, {{0x1234, 0x5678, 0x9ABC, 0xDEF0}})), 0);
    // Each 16-bit sample keeps its high byte, and alpha moves from last to first: 0xDEF0 becomes
    // the leading 0xDE.
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{0xDE, 0x12, 0x56, 0x9A}));
    ASSERT_EQ(Decode(Png(1, 1, 8, 4, {{77, 99}})), 0);
    // The grey level 77 is repeated for red, green and blue behind its alpha of 99.
    EXPECT_EQ(Pixels(), (std::vector<uint8_t>{99, 77, 77, 77}));
}

TEST_F(DecodePass, Sizes) {
    std::vector<std::vector<uint16_t>> row256(256, std::vector<uint16_t>(256, 1));
    struct Case {
        const char* what;
        Bytes file;
        // A side above 256 has an error of its own. The other bad files, down to the empty one,
        // count as the wrong type.
        int32_t error;
    } cases[] = {
        {"256 by 256", Png(256, 256, 8, 0, row256), 0},
        {"257 by 1", Png(257, 1, 8, 0, {std::vector<uint16_t>(257, 0)}), ERROR_OBJECT_TOO_LARGE},
        {"1 by 257", Png(1, 257, 8, 0, std::vector<std::vector<uint16_t>>(257, {0})), ERROR_OBJECT_TOO_LARGE},
        {"empty", {}, ERROR_OBJECT_WRONG_TYPE},
        {"8 bytes of signature", testpng::Signature(), ERROR_OBJECT_WRONG_TYPE},
        {"9 bytes", testpng::Truncate(Png(1, 1, 8, 0, {{0}}), 9), ERROR_OBJECT_WRONG_TYPE},
        {"no signature", Bytes(64, 0), ERROR_OBJECT_WRONG_TYPE},
        {"width 0", PngStream().Add("IHDR", testpng::HeaderData(0, 1, 8, 0)).End(), ERROR_OBJECT_WRONG_TYPE},
        {"bad depth", PngStream().Add("IHDR", testpng::HeaderData(1, 1, 3, 0)).End(),
         ERROR_OBJECT_WRONG_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.file), c.error);
        if (c.error != 0) {
            // A failed decode must leave neither the file copy nor pixels behind, though the
            // context itself stays until it is disposed of.
            EXPECT_EQ(context->fileData, nullptr);
            EXPECT_EQ(context->pixels, nullptr);
        }
    }
}

TEST_F(DecodePass, LaterDatastreams) {
    Bytes first = Png(1, 1, 8, 0, {{5}});
    Bytes second = Png(1, 1, 8, 0, {{6}});
    uint32_t pos = 0;
    ASSERT_EQ(Decode(testpng::IconFile(first, second, {1, 2}), &pos), 0);
    // The position ends just past the first IEND, which is where the next datastream would begin.
    EXPECT_EQ(pos, first.size());
    // Frees the image but not the file copy, which the next call reads in place of a path.
    ReleaseImage(context);
    ASSERT_EQ(DecodePngImage(context, nullptr, &pos), 0) << "from the copy held";
    EXPECT_EQ(pos, first.size() + second.size());
    EXPECT_EQ(Palette(), (std::vector<uint8_t>{6, 6, 6}));
    ReleaseImage(context);
    // The bytes 1 and 2 are all that follows the second image. The refusal also drops the file
    // copy, so no further datastream can be read from this context.
    EXPECT_EQ(DecodePngImage(context, nullptr, &pos), ERROR_OBJECT_WRONG_TYPE) << "two bytes";
    EXPECT_EQ(context->fileData, nullptr);

    struct Case {
        const char* what;
        Bytes trailing;
        uint32_t offset;  // from the end of the first datastream
    } cases[] = {
        {"at the end", {}, 0},
        {"beyond the end", {}, 5},
        {"eight bytes of signature", testpng::Signature(), 0},
        {"not a signature", Bytes(20, 0x89), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pos = 0;
        ASSERT_EQ(Decode(testpng::IconFile(first, {}, c.trailing), &pos), 0);
        ReleaseImage(context);
        // With no trailing bytes the position is already the file's size, so 5 more lies outside
        // it. Size minus position in unsigned numbers would wrap to a huge rest there.
        pos += c.offset;
        EXPECT_EQ(DecodePngImage(context, nullptr, &pos), ERROR_OBJECT_WRONG_TYPE);
    }
    // No file data held at all.
    DisposeCodecContext(&base, context);
    context = NewContext();
    // The position looks usable, but a fresh context holds no file for it to point into.
    pos = 10;
    EXPECT_EQ(DecodePngImage(context, nullptr, &pos), ERROR_OBJECT_WRONG_TYPE);
}

// Puts the chunks between the header and the image data of a 1 by 1 grey image, with sizes
// counting data bytes only.
Bytes WithChunks(const std::vector<std::pair<std::string, size_t>>& chunks) {
    PngStream png;
    png.Header(1, 1, 8, 0);
    for (const auto& [name, size] : chunks) png.Add(name, Bytes(size, 'x'));
    return png.ImageData({{0}}, 1).End();
}

TEST_F(DecodePass, ChunkBudget) {
    struct Case {
        const char* what;
        // The limit is on data bytes. With 128, tEXt takes 100 and leaves 28, so zTXt with 50 is
        // passed over and tIME with 20 still fits.
        uint32_t limit;
        std::vector<std::pair<std::string, size_t>> chunks;
        // icOn is kept whatever its size but still uses up budget, so after 500 bytes of it prVt
        // finds none left. With limit 0 the first empty emPt fits. The second is dropped, as the 4
        // bytes of icOn have overdrawn the budget by then.
        std::vector<std::string> kept;
    } cases[] = {
        {"earliest that fit", 128, {{"tEXt", 100}, {"zTXt", 50}, {"tIME", 20}}, {"tEXt", "tIME"}},
        {"icOn takes budget", 128, {{"icOn", 500}, {"prVt", 10}}, {"icOn"}},
        {"one of 200", 128, {{"tEXt", 200}}, {}},
        {"one of 100", 128, {{"tEXt", 100}}, {"tEXt"}},
        {"limit 0",
         0,
         {{"emPt", 0}, {"prVt", 1}, {"icOn", 4}, {"emPt", 0}, {"icOn", 0}},
         {"emPt", "icOn", "icOn"}},
        {"ICON and icon are not icOn", 10, {{"ICON", 20}, {"icon", 20}, {"icOn", 20}}, {"icOn"}},
        {"known chunks come to the filter",
         1000,
         {{"gAMA", 4},
          {"pHYs", 9},
          {"sBIT", 1},
          {"bKGD", 2},
          {"hIST", 2},
          {"iCCP", 30},
          {"cHRM", 32},
          {"sRGB", 1},
          {"eXIf", 8},
          {"iTXt", 10},
          {"sPLT", 12}},
         {"gAMA", "pHYs", "sBIT", "bKGD", "hIST", "iCCP", "cHRM", "sRGB", "eXIf", "iTXt", "sPLT"}},
        {"a critical chunk beyond the budget", 2, {{"CRIT", 4}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        base.chunkLimit = c.limit;
        // Chunks dropped for the budget, even a critical one, do not fail the decode.
        ASSERT_EQ(Decode(WithChunks(c.chunks)), 0);
        EXPECT_EQ(ChunkNames(), c.kept);
    }
}

TEST_F(DecodePass, ManyAncillaryChunkTypes) {
    // The library is told the ancillary types the file holds when they are
    // few enough, else every type it knows: chunks reach the filter alike
    // either way, the types it knows among them.
    auto distinct = [](int count, const std::vector<std::string>& known) {
        std::vector<std::pair<std::string, size_t>> chunks;
        for (int i = 0; i < count; ++i) {
            // Gives each number its own name, such as prAa for 0 and prBb for 27. The small first
            // letter marks the chunk as ancillary.
            chunks.push_back({std::string("pr") + char('A' + i / 26) + char('a' + i % 26), 1});
        }
        for (const std::string& name : known) chunks.push_back({name, 4});
        return chunks;
    };
    // The first two rows stand on either side of the change at 32 types, 31 plus 1 and 32 plus 1.
    // The known types come last, where a list cut off at 32 would lose them.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, size_t>> chunks;
    } cases[] = {
        {"32 types, the last known", distinct(31, {"tIME"})},
        {"33 types, the last known", distinct(32, {"tIME"})},
        {"40 types, known ones past the 32nd",
         distinct(34, {"gAMA", "tEXt", "zTXt", "pHYs", "sBIT", "bKGD"})},
        {"40 types, each twice",
         [&] {
             auto once = distinct(40, {});
             auto twice = once;
             // Copies from the other vector, since insert must not be given a range of the vector
             // it is growing.
             twice.insert(twice.end(), once.begin(), once.end());
             return twice;
         }()},
    };
    // Far above the 80 data bytes of the largest case, so the budget drops nothing and only the
    // filter is tested.
    base.chunkLimit = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Decode(WithChunks(c.chunks)), 0);
        std::vector<std::string> expected;
        for (const auto& chunk : c.chunks) expected.push_back(chunk.first);
        EXPECT_EQ(ChunkNames(), expected);
    }
}

TEST_F(DecodePass, DatastreamWithoutEnd) {
    // Complete image data, then no IEND: after a few or more than 32
    // ancillary types, ended at the file's end or by a chunk cut short.
    struct Case {
        const char* what;
        int types;
        // The cut-off chunk announces 9 bytes of data, and one follows.
        Bytes tail;
    } cases[] = {
        {"few types, the file ends", 2, {}},
        {"many types, the file ends", 40, {}},
        {"few types, a chunk cut short", 2, {0, 0, 0, 9, 'p', 'r', 'V', 't', 1}},
        {"many types, a chunk cut short", 40, {0, 0, 0, 9, 'p', 'r', 'V', 't', 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngStream png;
        png.Header(1, 1, 8, 0).ImageData({{0}}, 1);
        for (int i = 0; i < c.types; ++i)
            png.Add(std::string("pr") + char('A' + i / 26) + char('a' + i % 26), {1});
        Bytes file = png.AddBytes(c.tail);
        FailureCause cause;
        // Emptied first, so that text found after the decode must come from this failure.
        ClearCause(&cause);
        DisposeCodecContext(&base, context);
        // Decode is not used here because it makes its own context, and the cause has to be
        // attached before decoding starts.
        context = NewContext();
        context->cause = &cause;
        uint32_t position = 0;
        EXPECT_EQ(DecodePngImage(context, WriteScratch("icon.info", file).c_str(), &position),
                  ERROR_OBJECT_WRONG_TYPE);
        // All the pixels were there, but a datastream without its end is refused whole, including
        // the chunks already gathered.
        EXPECT_EQ(context->chunks, nullptr);
        EXPECT_STRNE(cause.text, "");
    }
}

TEST_F(DecodePass, UnknownCriticalChunkKept) {
    // A critical chunk the library does not know is kept like any other.
    ASSERT_EQ(Decode(WithChunks({{"CRIT", 4}, {"zzZz", 2}, {"CRIT", 3}})), 0);
    EXPECT_EQ(ChunkNames(), (std::vector<std::string>{"CRIT", "zzZz", "CRIT"}));
}

TEST_F(DecodePass, ChunkLocations) {
    Bytes file = PngStream()
                     .Header(1, 1, 8, 3)
                     .Add("aaAa", {1})
                     .Palette({0, 0, 0})
                     .Add("bbBb", {2})
                     .Transparency({0})
                     .Add("ccCc", {3})
                     .ImageData({{0}}, 1)
                     .Add("ddDd", {4})
                     .End();
    ASSERT_EQ(Decode(file), 0);
    ASSERT_EQ(ChunkNames(), (std::vector<std::string>{"aaAa", "bbBb", "ccCc", "ddDd"}));
    // The value grows with what came before the chunk: 0x01 for the header, 0x02 more after a
    // palette and 0x0C more after the image data. The tRNS chunk adds nothing, so bbBb and ccCc
    // have the same value.
    uint8_t want[] = {0x01, 0x03, 0x03, 0x0F};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(context->chunks[i].location, want[i]) << i;
        // Each chunk's one byte is its place in the file, which shows that data and names were not
        // mixed up.
        EXPECT_EQ(context->chunks[i].data[0], i + 1);
    }
    // Without a palette, after the image data: 0x0D.
    ASSERT_EQ(Decode(PngStream().Header(1, 1, 8, 0).ImageData({{0}}, 1).Add("ddDd", {4}).End()), 0);
    EXPECT_EQ(context->chunks[0].location, 0x0D);
}

TEST_F(DecodePass, SecondImageHasItsOwnBudget) {
    base.chunkLimit = 10;
    Bytes first = WithChunks({{"prVt", 10}});
    Bytes second = WithChunks({{"seCd", 10}});
    uint32_t pos = 0;
    // prVt fills the limit of 10 exactly and is kept. Were the spent bytes carried over, seCd
    // would find no room in the second image.
    ASSERT_EQ(Decode(testpng::IconFile(first, second), &pos), 0);
    EXPECT_EQ(ChunkNames(), (std::vector<std::string>{"prVt"}));
    ReleaseImage(context);
    ASSERT_EQ(DecodePngImage(context, nullptr, &pos), 0);
    EXPECT_EQ(ChunkNames(), (std::vector<std::string>{"seCd"}));
}

TEST_F(DecodePass, BadCrcs) {
    // An ancillary chunk's bad CRC is only a warning.
    Bytes ancillary =
        PngStream().Header(1, 1, 8, 0).AddBadCrc("tEXt", Bytes(5, 'x')).ImageData({{0}}, 1).End();
    EXPECT_EQ(Decode(ancillary), 0);
    EXPECT_EQ(ChunkNames(), (std::vector<std::string>{"tEXt"})) << "and the chunk is kept";
    // The data is sound, a filter byte and one sample, so the CRC alone causes the refusal.
    Bytes critical = PngStream().Header(1, 1, 8, 0).AddBadCrc("IDAT", testpng::Deflate({0, 0})).End();
    EXPECT_EQ(Decode(critical), ERROR_OBJECT_WRONG_TYPE);
}

TEST_F(DecodePass, CutOffFiles) {
    // A file with chunks on both sides of its image data, cut at every chunk
    // boundary and one byte into every chunk.
    Bytes file = PngStream()
                     .Header(4, 4, 8, 3)
                     .Add("tEXt", Bytes(10, 'a'))
                     .Palette({0, 0, 0, 255, 255, 255})
                     .Add("icOn", Bytes(8, 0))
                     .ImageData(std::vector<Bytes>(4, Bytes{0, 1, 0, 1}), 1, {0}, 2)
                     .Add("prVt", {1})
                     .End();
    std::vector<size_t> cuts;
    for (const auto& chunk : testpng::ParseChunks(file)) {
        cuts.push_back(chunk.offset);
        cuts.push_back(chunk.offset + 1);
        // Skips the 8 bytes of length and type and cuts halfway through the data, 13 bytes in for
        // the tEXt chunk. The empty IEND is cut right before its CRC.
        cuts.push_back(chunk.offset + 8 + chunk.length / 2);
    }
    // Only the last byte of IEND's CRC is missing here, and that is still a refusal.
    cuts.push_back(file.size() - 1);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Decode(testpng::Truncate(file, cut)), ERROR_OBJECT_WRONG_TYPE);
        EXPECT_EQ(context->chunks, nullptr);
        EXPECT_EQ(context->fileData, nullptr);
    }
    // The whole file decodes, so the refusals above come from the cuts and not from its contents.
    EXPECT_EQ(Decode(file), 0);
}

TEST_F(DecodePass, FileSizeBySeeking) {
    // One more than the calls so far makes the very next allocation fail, which leaves seeking as
    // the way to learn the size.
    system.dos.fail_alloc_dos_object_at = system.dos.alloc_dos_object_calls + 1;
    ASSERT_EQ(Decode(Png(2, 1, 8, 0, {{1, 2}})), 0);
    EXPECT_EQ(context->fileSize, Png(2, 1, 8, 0, {{1, 2}}).size());
    // The counter has moved on, so the failure is set again. With the next seek failing too, the
    // size cannot be found and the file is refused.
    system.dos.fail_alloc_dos_object_at = system.dos.alloc_dos_object_calls + 1;
    system.dos.fail_seek_at = system.dos.seek_calls + 1;
    EXPECT_EQ(Decode(Png(2, 1, 8, 0, {{1, 2}})), ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(system.dos.LiveDosObjects(), 0u);
}

}  // namespace
