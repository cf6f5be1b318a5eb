// The full save through the host: naming, format names, the attribute
// chunk and its place, the second image, replacing an existing icon.
#include <unistd.h>

#include <algorithm>

#include "save_fixture.h"

namespace {

using SaveIconTest = SaveFixture;

// The whole attribute data expected for a test icon without a position. Tests compare it byte for
// byte, so an additional or reordered attribute fails them.
constexpr uint8_t kTypeAndStack[] = {0x80, 0x00, 0x10, 0x0F, 0, 0, 0,    3,
                                     0x80, 0x00, 0x10, 0x09, 0, 0, 0x10, 0};

// The suffix counts with its dot and in any case: "info" has no dot and becomes "info.info", while
// ".info" is already complete.
TEST_F(SaveIconTest, IconFileNameGetsTheSuffixUnlessItEndsInIt) {
    struct NameCase {
        const char* name;
        const char* file;
    };
    const NameCase cases[] = {
        {"Tool", "Tool.info"},         {"Tool.INFO", "Tool.INFO"}, {"abcd", "abcd.info"},
        {"info", "info.info"},         {".info", ".info"},         {"x.Info", "x.Info"},
        {"Tool.inf", "Tool.inf.info"},
    };
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(::chdir(scratch.c_str()), 0);  // short names are relative
    DiskObject* icon = NewTestIcon();
    // The checks in this loop are EXPECTs, because an early return would leave the process in the
    // scratch directory.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Save(c.name, icon));
        EXPECT_TRUE(std::filesystem::exists(c.file));
        // Removed before the listing, so whatever is still found there is a stray file such as a
        // leftover temporary.
        std::filesystem::remove(c.file);
        EXPECT_EQ(ScratchNames(), std::vector<std::string>{}) << "one file, and only that";
    }
    // The working directory belongs to the whole process, so later tests would inherit the change.
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(SaveIconTest, FormatNameMustBePngInAnyCase) {
    DiskObject* icon = NewTestIcon();
    for (const char* format : {"PNG", "png", "pNg"}) {
        EXPECT_TRUE(Save(Scratch("A"), icon, false, format)) << format;
    }
    // All three accepted saves wrote this one file. With it gone, the listings below can expect
    // B.info alone.
    std::filesystem::remove(Scratch("A.info"));
    Bytes old = {1, 2, 3};
    WriteFile(Scratch("B.info"), old);
    // "PNG " and "PN" catch a comparison that stops at the shorter or the longer name. The empty
    // string is a format that was given, unlike null, and so is refused.
    for (const char* format : {"ICO", "", "PNG ", "PN"}) {
        SCOPED_TRACE(format);
        int32_t error = 0;
        EXPECT_FALSE(Save(Scratch("A"), icon, false, format, &error));
        EXPECT_EQ(error, ERROR_ACTION_NOT_KNOWN);
        // The position-only path must check the format too, here with an existing file that it
        // could otherwise touch.
        EXPECT_FALSE(Save(Scratch("B"), icon, true, format, &error));
        EXPECT_EQ(error, ERROR_ACTION_NOT_KNOWN);
        EXPECT_EQ(ReadFile(Scratch("B.info")), old);
        EXPECT_EQ(ScratchNames(), std::vector<std::string>{"B.info"});
        // A refused save must not leave a record of the module on the icon either.
        EXPECT_EQ(Icons().ModulePrivatePointer(icon), nullptr);
    }
    // The eight refused calls, two for each bad name, must fail before a temporary file is opened.
    EXPECT_EQ(system->dos.open_temporary_calls, 3);  // only the three accepted saves
}

// Calls the interface directly, since Save takes its name as a std::string and always passes a
// free list.
TEST_F(SaveIconTest, MissingArgumentsFailWith116) {
    DiskObject* icon = NewTestIcon();
    int32_t code = -1;
    const TagItem withList[] = {{IMA_FreeList, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
                                {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&code)},
                                {TAG_DONE, 0}};
    // The error tag stays in, so the missing free list can still be reported.
    const TagItem withoutList[] = {{IMA_ErrorCode, reinterpret_cast<uintptr_t>(&code)}, {TAG_DONE, 0}};
    std::string name = Scratch("A");
    EXPECT_EQ(Main()->SaveIcon(Main(), nullptr, icon, withList), 0);
    EXPECT_EQ(code, ERROR_REQUIRED_ARG_MISSING);
    // Reset between calls, so an error number left by the previous one cannot satisfy the next
    // check.
    code = -1;
    EXPECT_EQ(Main()->SaveIcon(Main(), name.c_str(), nullptr, withList), 0);
    EXPECT_EQ(code, ERROR_REQUIRED_ARG_MISSING);
    code = -1;
    EXPECT_EQ(Main()->SaveIcon(Main(), name.c_str(), icon, withoutList), 0);
    EXPECT_EQ(code, ERROR_REQUIRED_ARG_MISSING);
    EXPECT_EQ(ScratchNames(), std::vector<std::string>{});
}

TEST_F(SaveIconTest, ToolIconGetsTypeAndStackAfterTheImageData) {
    DiskObject* icon = NewTestIcon({.transparent = 2});
    ASSERT_TRUE(Save(Scratch("Tool"), icon));
    Bytes file = ReadFile(Scratch("Tool.info"));
    size_t end = 0;
    auto chunks = testpng::ParseChunks(file, 0, &end);
    // ParseChunks reports where the first datastream stops; ending at the file's size rules out a
    // second image or trailing bytes.
    EXPECT_EQ(end, file.size()) << "one datastream";
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "icOn", "IEND"}));
    EXPECT_EQ(chunks[4].data, Bytes(std::begin(kTypeAndStack), std::end(kTypeAndStack)));
    EXPECT_EQ(ScratchNames(), std::vector<std::string>{"Tool.info"});
}

// Chunks that share a place keep the order of the record's list. At 0x01 the icOn chunk therefore
// precedes teSt, and at 0x0F it precedes afTr.
TEST_F(SaveIconTest, AttributeRecordKeepsItsPlaceAndTakesTheNewAttributes) {
    struct PlaceCase {
        uint8_t location;
        std::vector<std::string> types;
    };
    const PlaceCase cases[] = {
        {0x01, {"IHDR", "icOn", "teSt", "PLTE", "IDAT", "afTr", "IEND"}},
        {0x03, {"IHDR", "teSt", "PLTE", "icOn", "IDAT", "afTr", "IEND"}},
        {0x0F, {"IHDR", "teSt", "PLTE", "IDAT", "icOn", "afTr", "IEND"}},  // list order
    };
    Bytes oldAttributes(40, 0xEE);  // larger than needed: the block is reused
    Bytes text = {'h', 'i'};
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.location);
        DiskObject* icon = NewTestIcon();
        // Only one coordinate is set, so the expected data gains a single attribute ahead of the
        // type and stack.
        icon->do_CurrentX = 12;
        ModulePrivate* record = GivePrivate(icon, {Kept("icOn", c.location, oldAttributes),
                                                   Kept("teSt", 0x01, text), Kept("afTr", 0x0F, text)});
        // Remembered before the save, which could put another pointer into the record.
        uint8_t* block = record->chunks[0].data;
        ASSERT_TRUE(Save(Scratch("P"), icon));
        auto chunks = testpng::ParseChunks(ReadFile(Scratch("P.info")));
        EXPECT_EQ(Types(chunks), c.types);
        const ParsedChunk* attributes = AttributeChunk(chunks);
        ASSERT_NE(attributes, nullptr);
        Bytes expected = testpng::Attributes().Number(ICONATTR_CurrentX, 12);
        expected.insert(expected.end(), std::begin(kTypeAndStack), std::end(kTypeAndStack));
        EXPECT_EQ(attributes->data, expected);
        // The record sees what was written, in the block it had.
        ASSERT_EQ(record->chunkCount, 3u);
        EXPECT_EQ(record->chunks[0].data, block);
        // The size must shrink from 40 to the 24 bytes written, 8 for the position and 16 for type
        // and stack, so no 0xEE filler counts as data.
        EXPECT_EQ(Bytes(block, block + record->chunks[0].size), expected);
    }
}

TEST_F(SaveIconTest, RecordWithoutAttributeChunkGainsOne) {
    DiskObject* icon = NewTestIcon();
    Bytes text = {1};
    ModulePrivate* record = GivePrivate(icon, {Kept("teSt", 0x01, text)});
    ASSERT_TRUE(Save(Scratch("P"), icon));
    ASSERT_EQ(record->chunkCount, 2u);
    // Five bytes take in the terminating zero, so a longer name starting with icOn would not
    // match.
    EXPECT_EQ(std::memcmp(record->chunks[1].name, "icOn", 5), 0);
    // The added chunk gets the place after the image data, the same as for an icon without a
    // record.
    EXPECT_EQ(record->chunks[1].location, 0x0F);
    EXPECT_EQ(Bytes(record->chunks[1].data, record->chunks[1].data + record->chunks[1].size),
              Bytes(std::begin(kTypeAndStack), std::end(kTypeAndStack)));
    auto chunks = testpng::ParseChunks(ReadFile(Scratch("P.info")));
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "teSt", "PLTE", "IDAT", "icOn", "IEND"}));
}

// The address of a second ModuleBase marks the record as another module's. Its teSt chunk must
// stay out of the file, and no attribute chunk may be added to it.
TEST_F(SaveIconTest, ForeignRecordIsNeitherUsedNorChanged) {
    DiskObject* icon = NewTestIcon();
    Bytes text = {1};
    ModuleBase other{};
    ModulePrivate* record = GivePrivate(icon, {Kept("teSt", 0x01, text)}, &other);
    ASSERT_TRUE(Save(Scratch("P"), icon));
    EXPECT_EQ(record->chunkCount, 1u);
    auto chunks = testpng::ParseChunks(ReadFile(Scratch("P.info")));
    EXPECT_EQ(Types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "icOn", "IEND"}));
}

// The kept teSt chunk and the attributes belong to the first datastream only. The transparent
// colour is set for the first image alone, so the second expects no tRNS.
TEST_F(SaveIconTest, SecondImageFollowsWithImageChunksOnly) {
    struct SecondCase {
        const char* what;
        ImageSpec look;
        bool written;
    };
    const SecondCase cases[] = {
        {"palette", {.transparent = 1, .second = true, .colours2 = 3}, true},
        {"direct", {.direct = true, .second = true}, true},
        {"empty palette", {.second = true, .colours2 = 0}, false},
        {"none", {}, false},
    };
    for (const SecondCase& c : cases) {
        SCOPED_TRACE(c.what);
        DiskObject* icon = NewTestIcon(c.look);
        Bytes text = {7};
        GivePrivate(icon, {Kept("teSt", 0x01, text)});
        ASSERT_TRUE(Save(Scratch("S"), icon));
        Bytes file = ReadFile(Scratch("S.info"));
        size_t end = 0;
        auto first = testpng::ParseChunks(file, 0, &end);
        ASSERT_EQ(first.back().type, "IEND");
        if (!c.written) {
            EXPECT_EQ(end, file.size());
            continue;
        }
        // The second datastream starts directly where the first one ended, so that offset is the
        // next parse position.
        size_t secondStart = end;
        auto second = testpng::ParseChunks(file, secondStart, &end);
        EXPECT_EQ(end, file.size());
        std::vector<std::string> expected = {"IHDR", "PLTE", "IDAT", "IEND"};
        if (c.look.direct) expected = {"IHDR", "IDAT", "IEND"};
        EXPECT_EQ(Types(second), expected);
        // PNG colour type 6 is RGB with alpha and 3 is palette; both are written with 8 bits per
        // sample.
        EXPECT_EQ(second[0].data, testpng::HeaderData(c.look.width, c.look.height, 8, c.look.direct ? 6 : 3));
    }
}

// Three icons each lack one thing: the pixels, the palette pointer while its size stays 4, or the
// palette size while the pointer stays.
TEST_F(SaveIconTest, FirstImageWithNothingToEncodeFailsTouchingNothing) {
    WriteFile(Scratch("E.info"), {9, 9, 9});
    DiskObject* noPixels = NewTestIcon();
    Icons().IconControl(noPixels, ICONCTRLA_SetImageData1, static_cast<uint8_t*>(nullptr), TAG_DONE);
    DiskObject* noPalette = NewTestIcon();
    Icons().IconControl(noPalette, ICONCTRLA_SetPalette1, static_cast<uint8_t*>(nullptr), TAG_DONE);
    DiskObject* noColours = NewTestIcon();
    Icons().IconControl(noColours, ICONCTRLA_SetPaletteSize1, 0, TAG_DONE);
    for (DiskObject* icon : {noPixels, noPalette, noColours}) {
        int32_t error = 0;
        EXPECT_FALSE(Save(Scratch("E"), icon, false, nullptr, &error));
        EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE);
        // No N.info exists, so this shows that a failed save creates nothing, where the E save
        // shows that it replaces nothing.
        EXPECT_FALSE(Save(Scratch("N"), icon, false, nullptr, &error));
        EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE);
        EXPECT_EQ(ReadFile(Scratch("E.info")), (Bytes{9, 9, 9}));
        EXPECT_EQ(ScratchNames(), std::vector<std::string>{"E.info"});
    }
}

TEST_F(SaveIconTest, ReplacedIconKeepsItsModeButNoExecuteBitsAndANewOneGetsTheUmasksMode) {
    for (mode_t mode : {0600u, 0640u, 0751u}) {
        SCOPED_TRACE(mode);
        // Longer than the new icon, so old bytes left behind its end would show in the size.
        WriteFile(Scratch("R.info"), Bytes(5000, 0x55));
        ASSERT_EQ(::chmod(Scratch("R.info").c_str(), mode), 0);
        ASSERT_TRUE(Save(Scratch("R"), NewTestIcon()));
        Bytes file = ReadFile(Scratch("R.info"));
        EXPECT_EQ(testpng::ParseChunks(file).back().type, "IEND");
        EXPECT_LT(file.size(), 5000u);
        // For example 0751 becomes 0640: the execute bits go and the rest stays.
        EXPECT_EQ(ModeOf(Scratch("R.info")), mode & ~0111u);
    }
    // The old file must be gone, or its mode would be carried over instead of the umask's.
    std::filesystem::remove(Scratch("R.info"));
    ASSERT_TRUE(Save(Scratch("R"), NewTestIcon()));
    EXPECT_EQ(ModeOf(Scratch("R.info")), 0644u) << "read and write as the umask allows, no execute";
    std::filesystem::remove(Scratch("R.info"));
    ::umask(077);
    ASSERT_TRUE(Save(Scratch("R"), NewTestIcon()));
    // Read and write for all, 0666, less the mask 077 leaves 0600; TearDown restores the old mask.
    EXPECT_EQ(ModeOf(Scratch("R.info")), 0600u);
    EXPECT_EQ(ScratchNames(), std::vector<std::string>{"R.info"});
}

TEST_F(SaveIconTest, UnwritableDirectoryTakesNoNewIconButItsWritableIconIsSavedInPlace) {
    // Root is not bound by permission bits, so the directory below would not refuse it.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    std::filesystem::create_directories(scratch / "ro");
    WriteFile(Scratch("ro/I.info"), {4, 5, 6});
    // Without write permission no file can be created or renamed in the directory, but existing
    // files in it can still be opened and written.
    ASSERT_EQ(::chmod(Scratch("ro").c_str(), 0555), 0);
    int32_t error = 0;
    EXPECT_FALSE(Save(Scratch("ro/N"), NewTestIcon(), false, nullptr, &error));
    EXPECT_EQ(error, ERROR_READ_PROTECTED);
    // An EXPECT, as the save above, so that a failure still reaches the chmod that makes the
    // directory writable again.
    EXPECT_TRUE(Save(Scratch("ro/I"), NewTestIcon(), false, nullptr, &error));
    EXPECT_EQ(testpng::ParseChunks(ReadFile(Scratch("ro/I.info"))).back().type, "IEND");
    ::chmod(Scratch("ro").c_str(), 0755);
}

}  // namespace
