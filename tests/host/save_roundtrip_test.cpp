// Load, save, load again: the same images, attributes and kept chunks; and
// a second save of what was loaded gives the same bytes.
#include <optional>

#include "save_fixture.h"

namespace {

/// Which of the three places a kept chunk's location selects (see the
/// encoder): 3 after the image data, 2 after the palette, 1 after the
/// header, 0 not written.
int Place(uint8_t location) {
    // This bit is asked first and wins over the others: 0x0F gives 3 although its 0x04 bit would
    // rule out place 2.
    if (location & 0x08) return 3;
    // The 0x04 bit excludes this place: 0x03 gives 2, but 0x06 falls through to 0.
    if ((location & 0x02) && !(location & 0x04)) return 2;
    // Reached with 0x08 clear. Any other nonzero value without 0x02 and 0x04 counts, so 0x01 gives
    // 1 while 0x05 gives 0.
    if (location != 0 && !(location & 0x06)) return 1;
    return 0;
}

struct ImageState {
    Bytes pixels, palette;
    // Stays -1 for direct-mapped images, whose palette is also left empty, so two such images
    // compare by pixels alone.
    int32_t transparent = -1;
    bool operator==(const ImageState&) const = default;
};

struct KeptState {
    std::string name;
    Bytes data;
    // The place, not the raw location: different locations that select the same place compare
    // equal.
    int place;
    bool operator==(const KeptState&) const = default;
};

/// What an icon holds, as far as a save and a load must carry it.
struct IconState {
    uint32_t width = 0, height = 0, format = 0;
    bool frameless = false, hasImage2 = false;
    ImageState image1, image2;
    int type = 0;
    int32_t x = 0, y = 0, stack = 0;
    // An optional keeps a null string apart from an empty one, so a save that turned one into the
    // other would be noticed.
    std::optional<std::string> defaultTool, toolWindow;
    std::vector<std::string> toolTypes;
    // Empty when the icon has no drawer data, which makes a lost or invented drawer a difference
    // too.
    std::vector<int32_t> drawer;
    std::vector<KeptState> chunks;
    // Compares every member, so a field added here joins the check as soon as StateOf fills it.
    bool operator==(const IconState&) const = default;
};

// GoogleTest finds this by its argument's namespace and prints both states with it when a
// comparison fails. Images and chunks are shown by size.
void PrintTo(const IconState& s, std::ostream* os) {
    *os << s.width << "x" << s.height << " format " << s.format << " type " << s.type << " at " << s.x << ","
        << s.y << " stack " << s.stack << " chunks";
    for (const KeptState& k : s.chunks) *os << " " << k.name << "@" << k.place << "/" << k.data.size();
    *os << " drawer";
    for (int32_t v : s.drawer) *os << " " << v;
    *os << " images " << s.image1.pixels.size() << "/" << s.image1.palette.size() << "/"
        << s.image1.transparent << " " << s.hasImage2 << " " << s.image2.pixels.size() << "/"
        << s.image2.palette.size() << "/" << s.image2.transparent << " frameless " << s.frameless;
}

class SaveRoundTripTest : public SaveFixture {
protected:
    IconState StateOf(DiskObject* icon) {
        IconLibrary& lib = Icons();
        IconState s;
        s.width = lib.Width(icon);
        s.height = lib.Height(icon);
        s.format = lib.ImageDataFormat(icon);
        s.frameless = lib.Frameless(icon);
        s.hasImage2 = lib.HasImage2(icon);
        // Four bytes per pixel when direct-mapped, otherwise one: a 2 by 2 image has 16 or 4.
        // Starting with size_t keeps the product from being worked out in 32 bits.
        size_t bytes = size_t{s.width} * s.height * (s.format == IDFMT_DIRECTMAPPED ? 4 : 1);
        for (int which : {1, 2}) {
            if (which == 2 && !s.hasImage2) break;
            IconImage image = lib.Image(icon, which);
            ImageState& out = which == 1 ? s.image1 : s.image2;
            if (image.pixels != nullptr) out.pixels.assign(image.pixels, image.pixels + bytes);
            if (s.format != IDFMT_DIRECTMAPPED && image.palette != nullptr) {
                // The palette size counts colours of three bytes each, so 9 colours copy 27 bytes.
                out.palette.assign(image.palette, image.palette + image.paletteSize * 3);
                out.transparent = image.transparentColor;
            }
        }
        s.type = icon->do_Type;
        s.x = icon->do_CurrentX;
        s.y = icon->do_CurrentY;
        s.stack = icon->do_StackSize;
        if (icon->do_DefaultTool) s.defaultTool = icon->do_DefaultTool;
        if (icon->do_ToolWindow) s.toolWindow = icon->do_ToolWindow;
        // The list ends with a null pointer. A missing list and an empty one both give an empty
        // vector and so compare equal.
        for (char** t = icon->do_ToolTypes; t != nullptr && *t != nullptr; ++t) s.toolTypes.push_back(*t);
        if (const DrawerData* d = icon->do_DrawerData) {
            s.drawer = {d->dd_NewWindow.LeftEdge,
                        d->dd_NewWindow.TopEdge,
                        d->dd_NewWindow.Width,
                        d->dd_NewWindow.Height,
                        d->dd_CurrentX,
                        d->dd_CurrentY,
                        static_cast<int32_t>(d->dd_Flags),
                        d->dd_ViewModes};
        }
        auto* record = static_cast<ModulePrivate*>(lib.ModulePrivatePointer(icon));
        // An icon without a private record skips the loop and has no kept chunks.
        for (uint32_t i = 0; record != nullptr && i < record->chunkCount; ++i) {
            const SavedChunk& c = record->chunks[i];
            // Name and data are copied, so the state does not depend on the icon's memory. A chunk
            // without data becomes an empty vector.
            s.chunks.push_back({std::string(reinterpret_cast<const char*>(c.name), 4),
                                c.data ? Bytes(c.data, c.data + c.size) : Bytes(), Place(c.location)});
        }
        // The list order counts within a place only: that is what a file shows.
        std::stable_sort(s.chunks.begin(), s.chunks.end(),
                         [](const KeptState& a, const KeptState& b) { return a.place < b.place; });
        return s;
    }

    DiskObject* LoadOrNull(const std::string& name) {
        int32_t error = 0;
        DiskObject* icon = host->LoadIcon(name.c_str(), &error);
        // The newest loaded icon is last in the list; the test of the critical chunk relies on
        // that to reach it.
        if (icon != nullptr) icons.push_back(icon);
        return icon;
    }

    /// Saves the loaded icon as A, loads A back, saves that as B: A and B
    /// must hold the same bytes, and both loads the same icon.
    void CheckRoundTrip(DiskObject* icon) {
        ASSERT_TRUE(Save(Scratch("A"), icon));
        // Taken after the save, because a state from before it could lack the attribute chunk or
        // hold its old data.
        IconState saved = StateOf(icon);  // the save refreshed its attribute chunk
        DiskObject* again = LoadOrNull(Scratch("A"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(StateOf(again), saved);
        // B is written from the icon read out of A, so equal files show that loading and saving
        // again neither adds, drops nor reorders anything.
        ASSERT_TRUE(Save(Scratch("B"), again));
        EXPECT_EQ(ReadFile(Scratch("B.info")), ReadFile(Scratch("A.info")));
    }
};

TEST_F(SaveRoundTripTest, EveryLoadableSuiteFileComesBackTheSame) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(TESSEL_PNGSUITE_DIR)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the runs and their traces follow the same
    // order everywhere.
    std::sort(files.begin(), files.end());
    // An empty or wrong directory would otherwise let the loop pass without testing a file.
    ASSERT_GT(files.size(), 100u);
    int loaded = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        // The loader is given the name without its ending, so each suite file is put under the
        // icon name X.info, over the one before.
        std::filesystem::copy_file(path, Scratch("X.info"),
                                   std::filesystem::copy_options::overwrite_existing);
        DiskObject* icon = LoadOrNull(Scratch("X"));
        if (icon == nullptr) {
            // Only the suite's broken files may be refused.
            EXPECT_EQ(path.filename().string()[0], 'x');
            continue;
        }
        ++loaded;
        CheckRoundTrip(icon);
    }
    EXPECT_GT(loaded, 100);
}

TEST_F(SaveRoundTripTest, IconsWithTwoImagesAttributesAndChunksComeBackTheSame) {
    struct Case {
        const char* what;
        ImageSpec look;
        // Used as the location of an existing attribute record: 0x01 puts it after the header,
        // 0x03 after the palette.
        uint8_t attributeLocation;  // 0: no attribute record before the save
    };
    const Case cases[] = {
        {"palette", {.transparent = 2, .second = true}, 0},
        {"direct", {.direct = true, .second = true}, 0x01},
        {"palette, record after the palette", {.colours = 9, .second = true, .colours2 = 9}, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskObject* icon = NewTestIcon(c.look);
        icon->do_Type = WBDRAWER;
        // Negative values here and in the drawer check that signs survive, as attribute numbers
        // are stored unsigned.
        icon->do_CurrentX = -20;
        icon->do_CurrentY = 33;
        icon->do_StackSize = 9000;
        // Allocated on the icon's own free list, and cleared so that fields not set below are
        // zero.
        auto* drawer = static_cast<DrawerData*>(
            Icons().FreeAlloc(Icons().FreeListOf(icon), sizeof(DrawerData), MEMF_CLEAR));
        drawer->dd_NewWindow.LeftEdge = 7;
        drawer->dd_NewWindow.TopEdge = -8;
        drawer->dd_NewWindow.Width = 300;
        drawer->dd_NewWindow.Height = 90;
        drawer->dd_CurrentX = 5;
        drawer->dd_CurrentY = -6;
        drawer->dd_Flags = DDFLAGS_SHOWALL;
        drawer->dd_ViewModes = DDVM_BYDATE;
        icon->do_DrawerData = drawer;
        Bytes early = {1, 2, 3}, late = {4};
        // The two locations give places 1 and 3, one chunk on each side of the image data.
        std::vector<SavedChunk> kept = {Kept("teSt", 0x01, early), Kept("laTe", 0x0F, late)};
        Bytes old(8, 0);
        // Added last in the list, yet with 0x03 it belongs in place 2, between the other two.
        // StateOf sorts by place, so the list order before the save and the file order after it
        // still compare equal. The zero bytes are old data for the save to replace.
        if (c.attributeLocation != 0) kept.push_back(Kept("icOn", c.attributeLocation, old));
        GivePrivate(icon, kept);
        CheckRoundTrip(icon);
    }
}

}  // namespace

namespace {

TEST_F(SaveRoundTripTest, AnUnknownCriticalChunkComesBackInItsPlace) {
    DiskObject* icon = NewTestIcon({.colours = 4});
    icon->do_StackSize = 4096;  // a smaller one would come back raised
    Bytes data = {9, 8, 7};
    // The capital first letter marks a chunk as critical in PNG, meaning that a reader may not
    // simply ignore it when unknown.
    GivePrivate(icon, {Kept("CRIT", 0x01, data), Kept("laTe", 0x0F, data)});
    CheckRoundTrip(icon);
    // The last icon in the list is the one CheckRoundTrip loaded back from A, not the one built
    // above.
    ModulePrivate* record = static_cast<ModulePrivate*>(Icons().ModulePrivatePointer(icons.back()));
    ASSERT_NE(record, nullptr);
    // At least two, since the save may put an attribute record beside the two chunks given.
    ASSERT_GE(record->chunkCount, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record->chunks[0].name)), "CRIT");
    // The exact location is checked here because StateOf compares places only, and other values
    // such as 0x10 also give place 1.
    EXPECT_EQ(record->chunks[0].location, 0x01);
}

}  // namespace
