// The position-only rewrite: the attribute chunk patched in the existing
// file, every other byte as it was, and the full save whenever it cannot.
#include "save_fixture.h"

namespace {

// Checks that saving only an icon's position changes the attribute chunk inside the file already
// on disk and copies the rest, and that a file unfit for this gets a full save instead. The tests
// build PNG bytes by hand, write them to the scratch directory, save through Rewrite and compare
// the result with bytes or chunks worked out beforehand. The wanted position travels in
// do_CurrentX and do_CurrentY, where NO_ICON_POSITION asks for the item to be removed.
// FullSaveMade tells the two kinds of save apart by a type attribute, so an input file checked
// with it must not carry one itself.
class SavePositionTest : public SaveFixture {
protected:
    /// A file of two datastreams, the first with the given attribute data
    /// (none: no attribute chunk) and a kept chunk after the image data.
    Bytes TwoStreams(const Bytes* attributes) {
        // The rows hold palette indexes: the six palette bytes make two colours, so 0 and 1 are
        // the only valid values here.
        std::vector<Bytes> rows = {{0, 1}, {1, 0}};
        Bytes palette = {10, 20, 30, 40, 50, 60};
        testpng::PngStream first;
        first.Header(2, 2, 8, 3).Palette(palette);
        // The chunk goes in before the image data, far from the end chunk, so patching in place
        // can be told from removing the chunk and adding a new one before the end.
        if (attributes != nullptr) first.Add("icOn", *attributes);
        first.ImageData(rows, 1).Add("teXt", {'a', 'b'}).End();
        Bytes second = testpng::SimplePng(2, 2, 8, 3, {{1, 1}, {0, 0}}, palette);
        return testpng::IconFile(first, second);
    }
    DiskObject* PositionedIcon(int32_t x, int32_t y) {
        DiskObject* icon = NewTestIcon();
        icon->do_CurrentX = x;
        icon->do_CurrentY = y;
        return icon;
    }
    /// Saves only the position and returns the new file.
    Bytes Rewrite(const std::string& object, DiskObject* icon) {
        EXPECT_TRUE(Save(Scratch(object), icon, true));
        // The directory must hold this icon and nothing else, which also catches a temporary file
        // left behind. A test that calls this therefore has to keep to one object name.
        EXPECT_EQ(ScratchNames(), std::vector<std::string>{object + ".info"});
        return ReadFile(Scratch(object + ".info"));
    }
    /// Offset and whole size of the first attribute chunk.
    static std::pair<size_t, size_t> ChunkSpan(const Bytes& file) {
        for (const ParsedChunk& c : testpng::ParseChunks(file)) {
            // A PNG chunk takes 12 bytes besides its data: four each for the length, the type and
            // the CRC.
            if (c.type == "icOn") return {c.offset, 12 + c.length};
        }
        // Offset 0 can stand for "no chunk", because a PNG file begins with its 8-byte signature
        // and no chunk can start there.
        return {0, 0};
    }
    // Looks for the whole encoded type item, identifier and value together, in the attribute data.
    // A position rewrite touches position items only, so it cannot have brought this item into a
    // file that lacked it.
    static bool FullSaveMade(const Bytes& file) {
        const ParsedChunk* chunk = nullptr;
        auto chunks = testpng::ParseChunks(file);
        chunk = AttributeChunk(chunks);
        Bytes type = testpng::Attributes().Number(ICONATTR_Type, WBTOOL);
        return chunk != nullptr && std::search(chunk->data.begin(), chunk->data.end(), type.begin(),
                                               type.end()) != chunk->data.end();
    }
};

// One wanted position and the attribute data it must lead to. The expected bytes leave out the
// chunk's own length, type and CRC, hence the 12 added where sizes are compared.
struct PatchCase {
    const char* what;
    int32_t x, y;
    Bytes expected;  // the new attribute data
};

TEST_F(SavePositionTest, PositionsArePatchedOrRemovedAndNothingElseMoves) {
    // X stands here twice, so a patch that stopped at the first match would leave the 3 behind.
    // The two spaces ending the tool's name show that strings are copied untrimmed.
    Bytes attributes = testpng::Attributes()
                           .Number(ICONATTR_CurrentX, 1)
                           .String(ICONATTR_DefaultTool, "C:More  ")
                           .Number(ICONATTR_CurrentY, 2)
                           .Number(0x80001099, 77)
                           .ToolWindow("CON:")
                           .Number(ICONATTR_CurrentX, 3);
    auto rest = [](testpng::Attributes a) { return a.String(ICONATTR_DefaultTool, "C:More  "); };
    // The order of the items counts as well. For "both", each position is overwritten where it
    // stands: both X items become 100, and Y becomes -5, stored as 0xFFFFFFFB. For "X removed",
    // both X items go while Y turns from 2 into 9 in its old place.
    const PatchCase cases[] = {
        {"both", 100, -5,
         testpng::Attributes()
             .Number(ICONATTR_CurrentX, 100)
             .String(ICONATTR_DefaultTool, "C:More  ")
             .Number(ICONATTR_CurrentY, static_cast<uint32_t>(-5))
             .Number(0x80001099, 77)
             .ToolWindow("CON:")
             .Number(ICONATTR_CurrentX, 100)},
        {"X removed", NO_ICON_POSITION, 9,
         rest(testpng::Attributes()).Number(ICONATTR_CurrentY, 9).Number(0x80001099, 77).ToolWindow("CON:")},
        {"neither", NO_ICON_POSITION, NO_ICON_POSITION,
         rest(testpng::Attributes()).Number(0x80001099, 77).ToolWindow("CON:")},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes before = TwoStreams(&attributes);
        WriteFile(Scratch("P.info"), before);
        Bytes after = Rewrite("P", PositionedIcon(c.x, c.y));
        auto [start, oldSize] = ChunkSpan(before);
        auto [newStart, newSize] = ChunkSpan(after);
        ASSERT_EQ(newStart, start);
        EXPECT_EQ(newSize, c.expected.size() + 12);
        EXPECT_EQ(Bytes(after.begin(), after.begin() + start), Bytes(before.begin(), before.begin() + start));
        // Removing an item shortens the chunk and shifts what follows, so each file's tail is
        // measured from the end of its own chunk.
        EXPECT_EQ(Bytes(after.begin() + newStart + newSize, after.end()),
                  Bytes(before.begin() + start + oldSize, before.end()))
            << "the rest, second datastream included";
        auto chunks = testpng::ParseChunks(after);
        const ParsedChunk* chunk = AttributeChunk(chunks);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->data, c.expected);
        // The CRC covers the data, so a patch that kept the old one would fail here even with the
        // right items.
        EXPECT_TRUE(chunk->crcOk);
    }
}

TEST_F(SavePositionTest, FileWithoutAttributeChunkGetsOneBeforeTheFirstEnd) {
    Bytes before = TwoStreams(nullptr);
    size_t firstEnd = 0;
    testpng::ParseChunks(before, 0, &firstEnd);
    // The first datastream's end chunk has no data and is exactly 12 bytes long, so stepping back
    // 12 from the offset just past it gives its start. The new chunk belongs there, after the kept
    // teXt chunk.
    size_t iend = firstEnd - 12;
    WriteFile(Scratch("N.info"), before);
    // Only X is wanted, so the new chunk holds a single item, with -3 stored as 0xFFFFFFFD, and no
    // placeholder for Y.
    Bytes after = Rewrite("N", PositionedIcon(-3, NO_ICON_POSITION));
    Bytes chunk =
        testpng::Chunk("icOn", testpng::Attributes().Number(ICONATTR_CurrentX, static_cast<uint32_t>(-3)));
    Bytes expected(before.begin(), before.begin() + iend);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    expected.insert(expected.end(), before.begin() + iend, before.end());
    EXPECT_EQ(after, expected);

    // Both positions appended, X before Y.
    WriteFile(Scratch("N.info"), before);
    // The file was put back without a chunk first, so this save inserts one again and does not
    // patch the one added above.
    after = Rewrite("N", PositionedIcon(4, 5));
    chunk = testpng::Chunk("icOn",
                           testpng::Attributes().Number(ICONATTR_CurrentX, 4).Number(ICONATTR_CurrentY, 5));
    expected.assign(before.begin(), before.begin() + iend);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    expected.insert(expected.end(), before.begin() + iend, before.end());
    EXPECT_EQ(after, expected);
}

TEST_F(SavePositionTest, NeitherPositionWantedLeavesTheFileAsItWas) {
    Bytes before = TwoStreams(nullptr);
    WriteFile(Scratch("U.info"), before);
    EXPECT_EQ(Rewrite("U", PositionedIcon(NO_ICON_POSITION, NO_ICON_POSITION)), before);

    // An attribute chunk left empty disappears.
    Bytes onlyX = testpng::Attributes().Number(ICONATTR_CurrentX, 8);
    WriteFile(Scratch("U.info"), TwoStreams(&onlyX));
    // With its only item removed the chunk has no data left, and its 12 framing bytes must go too:
    // the result equals the file built without any chunk.
    EXPECT_EQ(Rewrite("U", PositionedIcon(NO_ICON_POSITION, NO_ICON_POSITION)), before);
}

// A file holds one attribute chunk. Where a file has two, both read modes
// take the first, and any save leaves exactly one: the rewrite gives up on
// such a file and the full save writes one.
TEST_F(SavePositionTest, TwoAttributeChunksBecomeOneThatBothReadModesRead) {
    // The chunks disagree on both positions, 1 and 2 against 7 and 8, so a loaded value shows
    // which chunk it came from.
    Bytes one = testpng::Attributes()
                    .Number(ICONATTR_CurrentX, 1)
                    .Number(ICONATTR_CurrentY, 2)
                    .Number(ICONATTR_Type, WBTOOL);
    Bytes two = testpng::Attributes().Number(ICONATTR_CurrentX, 7).Number(ICONATTR_CurrentY, 8);
    Bytes file = testpng::PngStream()
                     .Header(1, 1, 8, 6)
                     .Add("icOn", one)
                     .ImageData({{1, 2, 3, 4}}, 4)
                     .Add("icOn", two)
                     .End();
    // Sets the read mode directly in the module's base, where it stays until the next call. A
    // loaded icon joins the fixture's list; a failed load is reported and returns null.
    auto load = [&](uint32_t mode) {
        Base()->readMode = mode;
        int32_t error = 0;
        DiskObject* icon = host->LoadIcon(Scratch("T").c_str(), &error);
        EXPECT_NE(icon, nullptr) << "error " << error;
        if (icon != nullptr) icons.push_back(icon);
        return icon;
    };
    for (bool onlyPosition : {true, false}) {
        for (uint32_t mode : {READMODE_STANDARD, READMODE_CUSTOM}) {
            SCOPED_TRACE(std::string(onlyPosition ? "position" : "full") + " mode " + std::to_string(mode));
            // Every save below leaves a single attribute chunk, so the file with two is restored
            // for each combination.
            WriteFile(Scratch("T.info"), file);
            DiskObject* icon = load(mode);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->do_CurrentX, 1) << "the first chunk";
            // Neither chunk holds 40, so reading it back proves the save took effect, while a Y of
            // 2 and not 8 proves that the first chunk's values survived.
            icon->do_CurrentX = 40;
            ASSERT_TRUE(Save(Scratch("T"), icon, onlyPosition));
            EXPECT_EQ(ScratchNames(), std::vector<std::string>{"T.info"});
            auto types = Types(testpng::ParseChunks(ReadFile(Scratch("T.info"))));
            EXPECT_EQ(std::count(types.begin(), types.end(), "icOn"), 1);
            for (uint32_t reader : {READMODE_STANDARD, READMODE_CUSTOM}) {
                DiskObject* back = load(reader);
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->do_CurrentX, 40) << "read mode " << reader;
                EXPECT_EQ(back->do_CurrentY, 2) << "read mode " << reader;
            }
        }
    }
}

TEST_F(SavePositionTest, KeepsTheFileModeAndThePrivateRecord) {
    Bytes before = TwoStreams(nullptr);
    // The trace prints these modes in decimal: 0600 appears as 384, 0640 as 416 and 0755 as 493.
    for (mode_t mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        WriteFile(Scratch("M.info"), before);
        ASSERT_EQ(::chmod(Scratch("M.info").c_str(), mode), 0);
        DiskObject* icon = PositionedIcon(1, 1);
        Bytes text = {1};
        ModulePrivate* record = GivePrivate(icon, {Kept("teSt", 0x01, text)});
        Rewrite("M", icon);
        // The save puts a new file in the old one's place, so the mode lasts only if it is carried
        // over.
        EXPECT_EQ(ModeOf(Scratch("M.info")), mode);
        // The icon's own kept chunk plays no part in a position save and must still be in its
        // record afterwards.
        EXPECT_EQ(record->chunkCount, 1u);
    }
}

TEST_F(SavePositionTest, WhatCannotBeRewrittenGetsAFullSave) {
    Bytes png = TwoStreams(nullptr);
    Bytes noEnd = testpng::PngStream().Header(2, 2, 8, 3).Palette({1, 2, 3}).ImageData({{0, 0}, {0, 0}}, 1);
    // This and the next two begin with a whole X item, so the damage is met only as the walk goes
    // on: a string with no closing zero, an identifier with one byte of its value, and half an
    // identifier.
    Bytes cutString =
        testpng::Attributes().Number(ICONATTR_CurrentX, 1).Raw({0x80, 0x00, 0x10, 0x0A, 'a', 'b'});
    Bytes cutNumber = testpng::Attributes().Number(ICONATTR_CurrentX, 1).Raw({0x80, 0, 0x10, 2, 0});
    Bytes cutId = testpng::Attributes().Number(ICONATTR_CurrentX, 1).Raw({0x80, 0});
    Bytes lengthPastEnd = testpng::Signature();
    Bytes header = testpng::Chunk("IHDR", testpng::HeaderData(1, 1, 8, 6));
    lengthPastEnd.insert(lengthPastEnd.end(), header.begin(), header.end());
    // Claims 1000 bytes of data and supplies none, so the chunk's end, worked out from its length,
    // lies beyond the file.
    Bytes bad = testpng::RawChunk("IEND", {}, 1000, 0);
    lengthPastEnd.insert(lengthPastEnd.end(), bad.begin(), bad.end());
    // What the rewrite would copy byte for byte must be what was written.
    Bytes badHeaderCrc = testpng::PngStream()
                             .AddBadCrc("IHDR", testpng::HeaderData(2, 2, 8, 3))
                             .Palette({1, 2, 3})
                             .ImageData({{0, 0}, {0, 0}}, 1)
                             .End();
    Bytes badKeptCrc = testpng::PngStream()
                           .Header(2, 2, 8, 3)
                           .Palette({1, 2, 3})
                           .ImageData({{0, 0}, {0, 0}}, 1)
                           .AddBadCrc("teXt", {'a', 'b'})
                           .End();
    struct FallbackCase {
        const char* what;
        Bytes file;
        bool exists;
    };
    const FallbackCase cases[] = {
        {"not PNG", Bytes(100, 'x'), true},
        {"signature only", testpng::Signature(), true},
        {"no end chunk", noEnd, true},
        {"end chunk runs past the file", lengthPastEnd, true},
        {"string without its zero", TwoStreams(&cutString), true},
        {"number cut short", TwoStreams(&cutNumber), true},
        {"identifier cut short", TwoStreams(&cutId), true},
        {"header CRC damaged", badHeaderCrc, true},
        {"kept chunk's CRC damaged", badKeptCrc, true},
        {"missing file", {}, false},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round left a saved icon under this name; without the removal the "missing
        // file" case would find it.
        std::filesystem::remove(Scratch("F.info"));
        if (c.exists) WriteFile(Scratch("F.info"), c.file);
        Bytes after = Rewrite("F", PositionedIcon(1, 2));
        EXPECT_TRUE(FullSaveMade(after));
        // Damaged chunks must not have been carried into the new file. The loop cannot pass on an
        // empty list unnoticed, since the check above already needs an attribute chunk.
        for (const ParsedChunk& chunk : testpng::ParseChunks(after)) EXPECT_TRUE(chunk.crcOk) << chunk.type;
    }
}

}  // namespace
