// A save never writes what a load would refuse: at each limit of an icon
// file the save succeeds and the icon loads back; one past it the save fails
// with 207 and the icon file stays byte for byte as it was.
#include "save_fixture.h"

namespace {

// The limits as README gives them, written out: the module's table is
// checked against them, not taken from.
constexpr size_t kMaxToolTypes = 16384;
constexpr size_t kMaxAttributeStringBytes = 16 << 20;
constexpr size_t kMaxIconFileBytes = MAX_ICON_FILE_SIZE;
static_assert(MAX_ICON_FILE_SIZE == 64 << 20);

/// A chunk of no meaning that a save keeps, to make files of any size.
constexpr char kFiller[] = "fiLl";

/// A small direct-colour icon file: a header, the image data and an end.
Bytes SmallIconFile(size_t fillerBytes = 0) {
    testpng::PngStream stream;
    stream.Header(2, 2, 8, 6).ImageData({Bytes(8, 0x40), Bytes(8, 0x80)}, 4);
    if (fillerBytes != 0) stream.Add(kFiller, Bytes(fillerBytes, 'f'));
    return stream.End();
}

class SaveLimitsTest : public SaveFixture {
protected:
    /// The icon file the saves under test would replace, written anew.
    Bytes WriteOldIcon() {
        Bytes old = SmallIconFile();
        WriteFile(Scratch("L.info"), old);
        return old;
    }

    /// Gives the icon these tool types, from its free list.
    void GiveToolTypes(DiskObject* icon, const std::vector<std::string>& toolTypes) {
        FreeList* list = Icons().FreeListOf(icon);
        auto* array = static_cast<char**>(Icons().FreeAlloc(
            list, static_cast<uint32_t>((toolTypes.size() + 1) * sizeof(char*)), MEMF_CLEAR | MEMF_SHARED));
        for (size_t i = 0; i < toolTypes.size(); ++i) {
            const std::string& text = toolTypes[i];
            array[i] =
                reinterpret_cast<char*>(Block(icon, Bytes(text.c_str(), text.c_str() + text.size() + 1)));
        }
        icon->do_ToolTypes = array;
    }

    char* Text(DiskObject* icon, const std::string& text) {
        return reinterpret_cast<char*>(Block(icon, Bytes(text.c_str(), text.c_str() + text.size() + 1)));
    }

    DiskObject* LoadBack() {
        int32_t error = 0;
        DiskObject* icon = host->LoadIcon(Scratch("L").c_str(), &error);
        EXPECT_NE(icon, nullptr) << "error " << error;
        if (icon != nullptr) icons.push_back(icon);
        return icon;
    }

    static size_t ToolTypeCount(const DiskObject* icon) {
        size_t count = 0;
        if (icon->do_ToolTypes != nullptr) {
            while (icon->do_ToolTypes[count] != nullptr) ++count;
        }
        return count;
    }

    /// A refused save: 207, the old file as it was, nothing beside it.
    void ExpectRefused(DiskObject* icon, const Bytes& old, bool onlyPosition) {
        int32_t error = 0;
        EXPECT_FALSE(Save(Scratch("L"), icon, onlyPosition, nullptr, &error));
        EXPECT_EQ(error, ERROR_OBJECT_TOO_LARGE);
        EXPECT_TRUE(ReadFile(Scratch("L.info")) == old) << "the old icon file is kept byte for byte";
        EXPECT_EQ(ScratchNames(), std::vector<std::string>{"L.info"});
    }
};

/// count tool types whose strings take `bytes` as a load counts them, each
/// with its zero byte.
std::vector<std::string> StringsOf(size_t bytes, size_t count) {
    std::vector<std::string> strings;
    for (size_t i = 0; i < count; ++i) {
        size_t share = bytes / count + (i < bytes % count ? 1 : 0);
        strings.emplace_back(share - 1, static_cast<char>('a' + i % 26));
    }
    return strings;
}

struct AttributeCase {
    const char* what;
    uint8_t type;
    std::vector<std::string> toolTypes;
    const char* toolWindow;  // or null
    bool fits;
};

// The attributes are measured before anything is opened, as a load counts
// them: a tool window with its padding spaces, a project's default tool
// (written even when it has none) with its zero byte.
TEST_F(SaveLimitsTest, AttributesAtTheLimitSaveAndOnePastAreRefusedUntouched) {
    const size_t most = kMaxAttributeStringBytes;
    const AttributeCase cases[] = {
        {"16,384 tool types", WBTOOL, std::vector<std::string>(kMaxToolTypes, "T"), nullptr, true},
        {"16,385 tool types", WBTOOL, std::vector<std::string>(kMaxToolTypes + 1, ""), nullptr, false},
        {"16 MiB of strings", WBTOOL, StringsOf(most, 2), nullptr, true},
        {"16 MiB and one byte of strings", WBTOOL, StringsOf(most + 1, 2), nullptr, false},
        // "C" is stored as 'C', two spaces and its zero: 4 bytes, not 2.
        {"a padded tool window up to the limit", WBTOOL, StringsOf(most - 4, 2), "C", true},
        {"a padded tool window one past it", WBTOOL, StringsOf(most - 3, 2), "C", false},
        // A project without a default tool still stores its zero byte.
        {"a project's empty default tool up to the limit", WBPROJECT, StringsOf(most - 1, 2), nullptr, true},
        {"a project's empty default tool one past it", WBPROJECT, StringsOf(most, 2), nullptr, false},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes old = WriteOldIcon();
        DiskObject* icon = NewTestIcon();
        icon->do_Type = c.type;
        GiveToolTypes(icon, c.toolTypes);
        if (c.toolWindow != nullptr) icon->do_ToolWindow = Text(icon, c.toolWindow);
        if (!c.fits) {
            int temporaries = system->dos.open_temporary_calls;
            int writes = system->dos.write_calls;
            ExpectRefused(icon, old, false);
            EXPECT_EQ(system->dos.open_temporary_calls, temporaries)
                << "refused before the replacement began";
            EXPECT_EQ(system->dos.write_calls, writes);
            continue;
        }
        ASSERT_TRUE(Save(Scratch("L"), icon));
        DiskObject* back = LoadBack();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ToolTypeCount(back), c.toolTypes.size());
        EXPECT_EQ(std::string(back->do_ToolTypes[0]), c.toolTypes[0]);
        if (c.toolWindow != nullptr) {
            EXPECT_STREQ(back->do_ToolWindow, c.toolWindow);
        }
    }
}

// The full save's size is known once encoded: the file as written into the
// temporary file is measured before it takes the icon file's place.
TEST_F(SaveLimitsTest, FullSaveUpToTheFileLimitAndOnePast) {
    auto iconWithFiller = [&](size_t bytes) {
        DiskObject* icon = NewTestIcon({.direct = true, .width = 2, .height = 2});
        Bytes filler(bytes, 'f');
        GivePrivate(icon, {Kept(kFiller, CHUNK_AFTER_HEADER | CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA,
                                filler)});
        return icon;
    };
    // What the file holds besides the filler's data: measured on a small save.
    WriteOldIcon();
    ASSERT_TRUE(Save(Scratch("L"), iconWithFiller(1)));
    size_t rest = ReadFile(Scratch("L.info")).size() - 1;
    const size_t atLimit = kMaxIconFileBytes - rest;

    for (size_t filler : {atLimit, atLimit + 1}) {
        SCOPED_TRACE(filler == atLimit ? "at the limit" : "one byte past");
        Bytes old = WriteOldIcon();
        DiskObject* icon = iconWithFiller(filler);
        if (filler == atLimit) {
            ASSERT_TRUE(Save(Scratch("L"), icon));
            EXPECT_EQ(ReadFile(Scratch("L.info")).size(), kMaxIconFileBytes);
            EXPECT_NE(LoadBack(), nullptr);
        } else {
            int renames = system->dos.rename_calls;
            ExpectRefused(icon, old, false);
            EXPECT_EQ(system->dos.rename_calls, renames) << "refused before the commit";
        }
    }
}

// The rewrite knows the size of what it writes beforehand: one past the
// limit is refused before a byte is written, and no full save is made.
TEST_F(SaveLimitsTest, PositionRewriteUpToTheFileLimitAndOnePast) {
    // Both positions wanted: a new attribute chunk of two attributes.
    const size_t added = 12 + 2 * 8;
    const size_t fillerAtLimit = kMaxIconFileBytes - added - SmallIconFile(1).size() + 1;
    for (size_t filler : {fillerAtLimit, fillerAtLimit + 1}) {
        SCOPED_TRACE(filler == fillerAtLimit ? "at the limit" : "one byte past");
        Bytes old = SmallIconFile(filler);
        WriteFile(Scratch("L.info"), old);
        DiskObject* icon = NewTestIcon();
        icon->do_CurrentX = 12;
        icon->do_CurrentY = 34;
        if (filler == fillerAtLimit) {
            ASSERT_TRUE(Save(Scratch("L"), icon, true));
            Bytes after = ReadFile(Scratch("L.info"));
            EXPECT_EQ(after.size(), kMaxIconFileBytes);
            EXPECT_TRUE(std::equal(old.begin(), old.end() - 12, after.begin()))
                << "a rewrite, not a full save";
            DiskObject* back = LoadBack();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->do_CurrentX, 12);
            EXPECT_EQ(back->do_CurrentY, 34);
        } else {
            int writes = system->dos.write_calls;
            ExpectRefused(icon, old, true);
            EXPECT_EQ(system->dos.write_calls, writes) << "not a byte written";
        }
    }
}

}  // namespace

namespace {

// An icon file that already holds more than a load takes gets no position
// stored into it: the rewrite refuses it unwritten, as the full save would.
TEST_F(SaveLimitsTest, PositionRewriteRefusesAnIconAlreadyPastTheToolTypes) {
    testpng::Attributes attributes;
    attributes.Number(ICONATTR_Type, 3).Number(ICONATTR_StackSize, 4096);
    for (size_t i = 0; i <= kMaxToolTypes; ++i) attributes.String(ICONATTR_ToolType, "T");
    testpng::PngStream stream;
    stream.Header(2, 2, 8, 6).Add("icOn", attributes).ImageData({Bytes(8, 0x40), Bytes(8, 0x80)}, 4);
    Bytes old = stream.End();
    WriteFile(Scratch("L.info"), old);
    DiskObject* icon = NewTestIcon();
    icon->do_CurrentX = 12;
    icon->do_CurrentY = 34;
    int writes = system->dos.write_calls;
    ExpectRefused(icon, old, true);
    EXPECT_EQ(system->dos.write_calls, writes) << "not a byte written";
}

}  // namespace
