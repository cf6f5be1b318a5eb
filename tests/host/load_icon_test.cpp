// LoadIcon through the host: naming, test mode, type derivation, one and two
// datastreams, kept chunks, and what a failed load leaves.
#include <filesystem>
#include <set>

#include "host/load_support.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

using LoadIconTest = LoadFixture;

// Loads by each given name and compares the set of names the file layer recorded as opened.
// Comparing the whole set shows both that the right name was formed and that no other name was
// tried on the way.
TEST_F(LoadIconTest, NamesTheIconFile) {
    // Relative names, so that short ones stay short.
    std::filesystem::path previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so the last line of the test puts it
    // back. The checks in between are non-fatal, so a failed one does not skip that.
    std::filesystem::current_path(scratch);
    struct Case {
        const char* name;
        const char* opened;
    } cases[] = {
        {"abc", "abc.info"},
        {"info", "info.info"},  // four characters: always the suffix
        {"Tools", "Tools.info"},
        {"Tool.info", "Tool.info"},  // already an icon file name
        {"Tool.INFO", "Tool.INFO"},  // in any case
        {".info", ".info"},          // five characters: read as it is
        {"Tool.inf", "Tool.inf.info"},
    };
    // Every file is in place before the first load. A wrong guess, such as Tool.info for
    // "Tool.inf", would therefore load well and show up only in the recorded name.
    for (const Case& c : cases) WriteFile(c.opened, RgbaPng(1, 1));
    for (const Case& c : cases) {
        // Emptied for each case, or names from earlier cases would still be in the set when it is
        // compared.
        system->dos.opened_names.clear();
        LoadResult r = Load(c.name);
        EXPECT_NE(r.returned, nullptr) << c.name << ": " << r.error;
        EXPECT_EQ(system->dos.opened_names, std::set<std::string>{c.opened}) << c.name;
    }
    std::filesystem::current_path(previous);
}

// Test mode only answers whether a file is a PNG file. The table runs one good file and four kinds
// of failure through it; the two loads at the end pass false as the third argument and must fail
// in either mode, although the file itself is good.
TEST_F(LoadIconTest, TestModeTellsPngFilesOnly) {
    WriteFile(Scratch("icon.png"), RgbaPng(1, 1));
    WriteFile(Scratch("text"), Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // One byte short of the eight-byte PNG signature: what is there matches, but a partial match
    // must not count.
    WriteFile(Scratch("short"), testpng::Truncate(testpng::Signature(), 7));
    std::filesystem::create_directories(Scratch("dir"));
    struct Case {
        const char* file;
        int32_t error;
        bool format;
    } cases[] = {
        {"icon.png", 0, true},
        {"text", ERROR_OBJECT_WRONG_TYPE, false},
        {"short", ERROR_OBJECT_WRONG_TYPE, false},
        {"missing", ERROR_OBJECT_NOT_FOUND, false},
        {"dir", ERROR_OBJECT_WRONG_TYPE, false},
    };
    for (const Case& c : cases) {
        LoadResult r = Load(Scratch(c.file), true);
        // No icon comes back even for the good file. In test mode success shows only as error 0
        // and a format name.
        EXPECT_EQ(r.returned, nullptr) << c.file;
        EXPECT_EQ(r.error, c.error) << c.file;
        // The format is set for a PNG file alone; after a failure the pointer must still be null.
        EXPECT_EQ(r.format != nullptr, c.format) << c.file;
        if (r.format != nullptr) {
            EXPECT_STREQ(r.format, "PNG");
        }
    }
    // The name is used as it is: no suffix in test mode.
    EXPECT_EQ(system->dos.opened_names.count(Scratch("icon.png")), 1u);
    EXPECT_EQ(system->dos.OpenFiles(), 0u);

    LoadResult r = Load(Scratch("icon.png"), true, false);
    EXPECT_EQ(r.error, ERROR_REQUIRED_ARG_MISSING);
    r = Load(Scratch("icon.png"), false, false);
    EXPECT_EQ(r.error, ERROR_REQUIRED_ARG_MISSING);
}

// With no attribute chunk in the file and no object called "Tool" beside it, nothing tells the
// load about the icon but the image. The gadget size comes from the 3 x 2 image, and the type,
// stack size and position must be the defaults.
TEST_F(LoadIconTest, IconWithoutAttributesOfAMissingObject) {
    LoadResult r = Load(WriteIcon("Tool", RgbaPng(3, 2)));
    // On success the load hands back the very record it was given to fill, not a new one.
    ASSERT_EQ(r.returned, r.icon);
    EXPECT_EQ(r.error, 0);
    EXPECT_STREQ(r.format, "PNG");
    DiskObject* icon = r.icon;
    EXPECT_EQ(icon->do_Magic, WB_DISKMAGIC);
    EXPECT_EQ(icon->do_Version, 1);
    EXPECT_EQ(icon->do_Type, WBTOOL);
    EXPECT_EQ(icon->do_DrawerData, nullptr);
    EXPECT_EQ(icon->do_StackSize, 4096);
    EXPECT_EQ(icon->do_CurrentX, NO_ICON_POSITION);
    EXPECT_EQ(icon->do_CurrentY, NO_ICON_POSITION);
    EXPECT_EQ(icon->do_DefaultTool, nullptr);
    EXPECT_EQ(icon->do_ToolTypes, nullptr);
    EXPECT_EQ(icon->do_Gadget.Width, 3);
    EXPECT_EQ(icon->do_Gadget.Height, 2);
    EXPECT_EQ(icon->do_Gadget.Activation, 1);
    EXPECT_EQ(icon->do_Gadget.GadgetType, 1);
    EXPECT_EQ(icon->do_Gadget.UserData, 1u);
    EXPECT_EQ(Icons().Width(icon), 3u);
    EXPECT_EQ(Icons().Height(icon), 2u);
    EXPECT_EQ(Icons().ImageDataFormat(icon), IDFMT_DIRECTMAPPED);
    EXPECT_NE(Icons().Image(icon, 1).pixels, nullptr);
    EXPECT_FALSE(Icons().HasImage2(icon));
    auto* record = static_cast<ModulePrivate*>(Icons().ModulePrivatePointer(icon));
    ASSERT_NE(record, nullptr);
    // The private record points back to the module base that made it.
    EXPECT_EQ(record->owner, Base());
    EXPECT_EQ(record->chunkCount, 0u);
}

// Each case pairs an object with an icon file beside it and checks the type worked out from the
// two. The object's name, what it is on disk and the attributes in the chunk all have a say:
// "sub/Trashcan" does not exist and its chunk has a drawer position, yet the name makes it
// WBGARBAGE where "Missing" with the same chunk becomes WBDRAWER.
TEST_F(LoadIconTest, DerivesTheTypeFromTheObject) {
    Bytes plain = RgbaPng(1, 1);
    Bytes box = Attributes().Number(ICONATTR_DrawerLeft, 10);
    Bytes tool = Attributes().String(ICONATTR_DefaultTool, "Viewer");
    // The type is given here, so this case tests only that a default tool made of spaces is
    // dropped; the icon stays a project without one.
    Bytes spaces = Attributes().Number(ICONATTR_Type, WBPROJECT).String(ICONATTR_DefaultTool, "   ");
    Bytes withBox = RgbaPng(1, 1, &box), withTool = RgbaPng(1, 1, &tool);
    Bytes project = RgbaPng(1, 1, &spaces);

    std::filesystem::create_directories(Scratch("Trashcan"));
    std::filesystem::create_directories(Scratch("Work"));
    // Stays empty: "sub/Disk" and "sub/Trashcan" have no object behind them, so their types can
    // come only from the last part of the name.
    std::filesystem::create_directories(Scratch("sub"));
    WriteFile(Scratch("File"), {1, 2, 3});
    std::filesystem::create_directory_symlink(Scratch("Work"), Scratch("Link"));

    struct Case {
        const char* object;
        const Bytes* file;
        uint8_t type;
        bool drawer;
        bool defaultTool;
    } cases[] = {
        {"Missing", &plain, WBTOOL, false, false},
        {"Trashcan", &plain, WBGARBAGE, true, false},
        {"Work", &plain, WBDRAWER, true, false},
        {"File", &plain, WBTOOL, false, false},
        {"File", &withTool, WBPROJECT, false, true},
        {"Link", &plain, WBTOOL, false, false},  // a soft link is not a drawer
        {"sub/Disk", &plain, WBDISK, true, false},
        {"sub/dISK", &plain, WBDISK, true, false},
        {"Missing", &withBox, WBDRAWER, true, false},
        {"sub/Trashcan", &withBox, WBGARBAGE, true, false},
        {"Missing", &withTool, WBPROJECT, false, true},
        {"Missing", &project, WBPROJECT, false, false},  // a tool of spaces is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // The icon file is written anew for each case, so one object name can appear in several
        // rows with different chunks.
        LoadResult r = Load(WriteIcon(c.object, *c.file));
        ASSERT_NE(r.returned, nullptr) << r.error;
        EXPECT_EQ(r.icon->do_Type, c.type);
        EXPECT_EQ(r.icon->do_DrawerData != nullptr, c.drawer);
        EXPECT_EQ(r.icon->do_DefaultTool != nullptr, c.defaultTool);
        // Only icons without a chunk are sure to have the whole default window. The chunk in
        // withBox sets the left edge to 10, so the 50 expected here would not hold for it.
        if (c.drawer && c.file == &plain) {
            const NewWindow& w = r.icon->do_DrawerData->dd_NewWindow;
            EXPECT_EQ(w.LeftEdge, 50);
            EXPECT_EQ(w.TopEdge, 50);
            EXPECT_EQ(w.Width, 400);
            EXPECT_EQ(w.Height, 100);
            EXPECT_EQ(r.icon->do_DrawerData->dd_Flags, 0u);
            EXPECT_EQ(r.icon->do_DrawerData->dd_ViewModes, 0);
        }
    }
    EXPECT_EQ(system->dos.HeldLocks(), 0u);
    EXPECT_EQ(system->dos.LiveDosObjects(), 0u);
}

// The name alone settles the type of a disk icon. The lock count is taken after the icon file is
// written, so a lock made by the load to look at the object would show as a difference.
TEST_F(LoadIconTest, DiskIsNamedNotLooked) {
    std::string name = WriteIcon("Disk", RgbaPng(1, 1));
    int locks = system->dos.lock_calls;
    LoadResult r = Load(name);
    ASSERT_NE(r.returned, nullptr);
    EXPECT_EQ(r.icon->do_Type, WBDISK);
    EXPECT_EQ(system->dos.lock_calls, locks);
}

// Both halves are set up so that the chunk and the derivation would give different types. "Thing"
// does not exist, so deriving would make it a tool, while the chunk's 258 is 0x102, whose low byte
// 2 is WBDRAWER. The value 8 is not accepted, so the Trashcan directory decides.
TEST_F(LoadIconTest, TypeFromTheChunkIsNotDerived) {
    Bytes typed = Attributes().Number(ICONATTR_Type, 258);  // low byte 2
    Bytes unknown = Attributes().Number(ICONATTR_Type, 8);  // derived instead
    std::filesystem::create_directories(Scratch("Trashcan"));
    LoadResult r = Load(WriteIcon("Thing", RgbaPng(1, 1, &typed)));
    ASSERT_NE(r.returned, nullptr);
    EXPECT_EQ(r.icon->do_Type, WBDRAWER);
    EXPECT_NE(r.icon->do_DrawerData, nullptr) << "drawers get a default window";
    r = Load(WriteIcon("Trashcan", RgbaPng(1, 1, &unknown)));
    ASSERT_NE(r.returned, nullptr);
    EXPECT_EQ(r.icon->do_Type, WBGARBAGE);
}

// The lock on the object succeeds but examining it fails, which must fail the whole load instead
// of falling back to a default type. The error reported by the file layer is passed on; when it
// reports none, the load gives ERROR_INVALID_LOCK, so that a failure never comes back without a
// code.
TEST_F(LoadIconTest, ExaminingTheObjectFails) {
    std::filesystem::create_directories(Scratch("Work"));
    std::string name = WriteIcon("Work", RgbaPng(1, 1));
    // Faults are planned by absolute call number, so the count so far plus one means the next
    // call.
    system->dos.fail_examine_at = system->dos.examine_calls + 1;
    system->dos.fail_error = ERROR_READ_PROTECTED;
    LoadResult r = Load(name);
    EXPECT_EQ(r.returned, nullptr);
    EXPECT_EQ(r.error, ERROR_READ_PROTECTED);

    // The number planned above has been used up by the first load, so it is worked out again.
    system->dos.fail_examine_at = system->dos.examine_calls + 1;
    system->dos.examine_without_error = true;
    r = Load(name);
    EXPECT_EQ(r.returned, nullptr);
    EXPECT_EQ(r.error, ERROR_INVALID_LOCK);
    EXPECT_EQ(system->dos.HeldLocks(), 0u);
    EXPECT_EQ(system->dos.LiveDosObjects(), 0u);
    EXPECT_EQ(Icons().ModulePrivatePointer(r.icon), nullptr) << "no record on a failed load";
}

// Gadget flags: 4 drawn with an image, 1 highlight by box, 2 by an alternate image.
TEST_F(LoadIconTest, SelectedImageFromTheFile) {
    // White against black, so the pen tells where the selected image came from. Black maps to pen
    // 1 and white to pen 2; inverting the white first image gives pen 1, and the white palette of
    // mappedToo gives pen 2.
    Bytes rgba = RgbaPng(4, 3, nullptr, 255, 255, 255);
    Bytes other = RgbaPng(4, 3, nullptr, 0, 0, 0);
    Bytes wider = RgbaPng(5, 3);
    Bytes mapped = testpng::SimplePng(4, 3, 8, 3, IndexRows(4, 3), {0, 0, 0});
    Bytes mappedToo = testpng::SimplePng(4, 3, 8, 3, IndexRows(4, 3), {255, 255, 255});
    // The last chunk is empty, so it takes 12 bytes: four each for length, type and CRC.
    Bytes broken = testpng::Truncate(other, other.size() - 12);  // no IEND
    struct Case {
        const char* what;
        Bytes file;
        // Whether the icon library holds a second image. The inverted image exists only as a
        // planar one and does not count, so the first case has flags 6 and still false here.
        bool second;
        uint16_t flags;
        int selectedPen;  // pen of pixel 0 of SelectRender, -1 none
    } cases[] = {
        {"one datastream: inverted pens", testpng::IconFile(rgba), false, 6, 1},
        {"two datastreams", testpng::IconFile(rgba, other), true, 6, 1},
        {"two palette-mapped", testpng::IconFile(mapped, mappedToo), true, 6, 2},
        {"second of another size", testpng::IconFile(rgba, wider), false, 5, -1},
        {"second of another class", testpng::IconFile(rgba, mapped), false, 5, -1},
        {"second palette-mapped, first not", testpng::IconFile(mapped, rgba), false, 5, -1},
        {"second broken", testpng::IconFile(rgba, broken), false, 5, -1},
        {"trailing garbage", testpng::IconFile(rgba, {}, {'j', 'u', 'n', 'k', 0, 1, 2, 3, 4, 5}), false, 5,
         -1},
        {"two zero bytes", testpng::IconFile(rgba, {}, {0, 0}), false, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadResult r = Load(WriteIcon("Icon", c.file));
        ASSERT_NE(r.returned, nullptr) << r.error;
        const Gadget& gadget = r.icon->do_Gadget;
        EXPECT_EQ(gadget.Flags, c.flags);
        EXPECT_EQ(Icons().HasImage2(r.icon), c.second);
        ASSERT_NE(gadget.GadgetRender, nullptr);
        if (c.selectedPen < 0) {
            EXPECT_EQ(gadget.SelectRender, nullptr);
        } else {
            ASSERT_NE(gadget.SelectRender, nullptr);
            EXPECT_EQ(PenAt(static_cast<Image*>(gadget.SelectRender), 0, 0), c.selectedPen);
        }
    }
}

// The sizes follow from the palette bytes: 6 bytes make 2 entries, 9 make 3. In the first image
// the alpha values 255 and 0 make entry 1 the transparent colour; the second has no alpha values,
// which is reported as -1. palette[3] is the red of entry 1.
TEST_F(LoadIconTest, PaletteImagesGoToTheIconLibrary) {
    Bytes first = testpng::SimplePng(2, 1, 8, 3, {{0, 1}}, {10, 20, 30, 40, 50, 60}, {255, 0});
    Bytes second = testpng::SimplePng(2, 1, 8, 3, {{1, 1}}, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    LoadResult r = Load(WriteIcon("Icon", testpng::IconFile(first, second)));
    ASSERT_NE(r.returned, nullptr);
    EXPECT_EQ(Icons().ImageDataFormat(r.icon), IDFMT_PALETTEMAPPED);
    IconImage one = Icons().Image(r.icon, 1), two = Icons().Image(r.icon, 2);
    ASSERT_NE(one.palette, nullptr);
    EXPECT_EQ(one.paletteSize, 2u);
    EXPECT_EQ(one.transparentColor, 1);
    EXPECT_EQ(one.palette[3], 40);
    EXPECT_EQ(one.pixels[1], 1);
    ASSERT_NE(two.palette, nullptr);
    EXPECT_EQ(two.paletteSize, 3u);
    EXPECT_EQ(two.transparentColor, -1);
    EXPECT_EQ(two.pixels[0], 1);
}

// Checks by address that the parts of an image lie behind its pixels, in both read modes. Code
// that frees or replaces the pixels must reckon with this, as the palette and the planar images go
// with them.
TEST_F(LoadIconTest, EachImageTakesOneBlockForPixelsPaletteAndPlanarImages) {
    // Behind an image's pixels, in their block: its palette, then its planar
    // image and, for an icon of one image, the inverted one.
    std::vector<Bytes> greyRows(3, Bytes{0, 10, 200, 255});  // levels with gaps: a mapping pass
    Bytes mapped = testpng::SimplePng(4, 3, 8, 3, IndexRows(4, 3, 1), {0, 0, 0, 255, 255, 255}, {255, 0});
    Bytes grey = testpng::SimplePng(4, 3, 8, 0, greyRows);
    Bytes rgba = RgbaPng(4, 3);
    struct Case {
        const char* what;
        Bytes file;
        bool palette;
        bool second;
    } cases[] = {
        {"palette, one image", testpng::IconFile(mapped), true, false},
        {"palette, two images", testpng::IconFile(mapped, mapped), true, true},
        {"grey, one image", testpng::IconFile(grey), true, false},
        {"RGBA, one image", testpng::IconFile(rgba), false, false},
        {"RGBA, two images", testpng::IconFile(rgba, rgba), false, true},
    };
    for (uint32_t mode : {READMODE_STANDARD, READMODE_CUSTOM}) {
        Base()->readMode = mode;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == READMODE_CUSTOM ? ", custom" : ", standard"));
            LoadResult r = Load(WriteIcon("Icon", c.file));
            ASSERT_NE(r.returned, nullptr) << r.error;
            const Gadget& gadget = r.icon->do_Gadget;
            ASSERT_NE(gadget.SelectRender, nullptr);
            // With two images each planar image must lie in the block of its own pixels. With one
            // image both lie in the first block, the inverted one after the normal one.
            for (int which = 1; which <= (c.second ? 2 : 1); ++which) {
                IconImage image = Icons().Image(r.icon, which);
                const auto* start = image.pixels;
                // An upper bound, not the exact size of the block. It allows 4 x 3 pixels of four
                // bytes, 48 in all, though a palette image needs only one byte a pixel, and comes
                // to 1,363 bytes.
                const auto* end = start + 4 * 3 * 4 + 3 + 16 + 3 * 256 + 16 + 2 * 256;
                auto behind = [&](const void* p) {
                    return static_cast<const uint8_t*>(p) > start && static_cast<const uint8_t*>(p) < end;
                };
                if (c.palette) {
                    EXPECT_TRUE(behind(image.palette)) << "palette of image " << which;
                }
                EXPECT_TRUE(behind(which == 1 ? gadget.GadgetRender : gadget.SelectRender)) << which;
                if (!c.second) {
                    EXPECT_TRUE(behind(gadget.SelectRender) && gadget.SelectRender > gadget.GadgetRender);
                }
            }
        }
    }
}

// The attribute chunk is both read into the icon and kept with the others, in file order. Each
// kept chunk also records where it stood: 0x01 for those before the image data, 0x0D for the one
// after it.
TEST_F(LoadIconTest, KeepsTheFirstDatastreamsChunks) {
    Bytes attributes = Attributes().Number(ICONATTR_CurrentX, 7).Number(ICONATTR_Frameless, 1);
    Bytes first = PngStream()
                      .Header(2, 2, 8, 6)
                      .Add("tEXt", Bytes(20, 'a'))
                      .Add("icOn", attributes)
                      .ImageData(SolidRows(2, 2, 1, 2, 3), 4)
                      .Add("prVt", {1, 2, 3})
                      .End();
    Bytes second =
        PngStream().Header(2, 2, 8, 6).Add("seCd", {9}).ImageData(SolidRows(2, 2, 4, 5, 6), 4).End();
    LoadResult r = Load(WriteIcon("Icon", testpng::IconFile(first, second)));
    ASSERT_NE(r.returned, nullptr);
    EXPECT_EQ(r.icon->do_CurrentX, 7);
    EXPECT_TRUE(Icons().Frameless(r.icon));
    auto* record = static_cast<ModulePrivate*>(Icons().ModulePrivatePointer(r.icon));
    ASSERT_NE(record, nullptr);
    // Fatal, because the loop below reads three entries whatever the count is. The 16 bytes
    // expected for "icOn" are its two number attributes at 8 bytes each.
    ASSERT_EQ(record->chunkCount, 3u) << "the second datastream's chunks are not kept";
    struct {
        const char* name;
        size_t size;
        uint8_t location;
    } want[] = {{"tEXt", 20, 0x01}, {"icOn", 16, 0x01}, {"prVt", 3, 0x0D}};
    for (int i = 0; i < 3; ++i) {
        // Comparing as a C string also requires a zero byte after the four letters of the name.
        EXPECT_STREQ(reinterpret_cast<const char*>(record->chunks[i].name), want[i].name);
        EXPECT_EQ(record->chunks[i].size, want[i].size);
        EXPECT_EQ(record->chunks[i].location, want[i].location);
    }
    EXPECT_EQ(record->chunks[2].data[2], 3);
}

TEST_F(LoadIconTest, FailuresOfTheFirstImage) {
    std::filesystem::create_directories(Scratch("Dir.info"));
    Bytes good = RgbaPng(2, 2);
    Bytes wide = testpng::SimplePng(257, 1, 8, 6, SolidRows(257, 1, 0, 0, 0));
    // The largest size allowed. It has far more pixels than the 257 x 1 image that is refused, so
    // the limit applies to the side and not to the area.
    Bytes big = testpng::SimplePng(256, 256, 8, 6, SolidRows(256, 256, 0, 0, 0));
    struct Case {
        const char* what;
        const char* object;
        Bytes file;
        int32_t error;
    } cases[] = {
        {"missing file", "Missing", {}, ERROR_OBJECT_NOT_FOUND},
        {"directory as the icon", "Dir", {}, ERROR_OBJECT_WRONG_TYPE},
        {"empty file", "Empty", Bytes{}, ERROR_OBJECT_WRONG_TYPE},
        {"the signature alone", "Eight", testpng::Signature(), ERROR_OBJECT_WRONG_TYPE},
        {"not a PNG file", "Text", Bytes(40, 'x'), ERROR_OBJECT_WRONG_TYPE},
        {"257 wide", "Wide", wide, ERROR_OBJECT_TOO_LARGE},
        {"256 by 256", "Big", big, 0},
        {"bad header CRC", "Crc", PngStream().AddBadCrc("IHDR", testpng::HeaderData(1, 1, 8, 6)).End(),
         ERROR_OBJECT_WRONG_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string object = Scratch(c.object);
        // These two cases need their path left alone: one must stay absent, and the other is
        // already a directory.
        if (std::string(c.object) != "Missing" && std::string(c.object) != "Dir") {
            WriteFile(object + ".info", c.file);
        }
        LoadResult r = Load(object);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.returned != nullptr, c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(Icons().ModulePrivatePointer(r.icon), nullptr);
        }
    }
    EXPECT_EQ(system->dos.OpenFiles(), 0u);
}

// One attribute chunk lies before the image data and one after it. The later one must neither
// replace nor update what the first one set.
TEST_F(LoadIconTest, TheFirstAttributeChunkCounts) {
    Bytes file = PngStream()
                     .Header(1, 1, 8, 6)
                     .Add("icOn", Attributes().Number(ICONATTR_CurrentX, 1))
                     .ImageData(SolidRows(1, 1, 0, 0, 0), 4)
                     .Add("icOn", Attributes().Number(ICONATTR_CurrentX, 2))
                     .End();
    LoadResult r = Load(WriteIcon("Icon", file));
    ASSERT_NE(r.returned, nullptr);
    EXPECT_EQ(r.icon->do_CurrentX, 1);
}

// Runs the deliberately damaged files of PngSuite, whose names start with "x". Each must be
// refused with nothing attached to the icon, neither pixels nor a planar image nor a private
// record, even where the damage shows only after part of the file has been read.
TEST_F(LoadIconTest, CorruptSuiteFilesLeaveNothing) {
    for (const auto& entry : std::filesystem::directory_iterator(TESSEL_PNGSUITE_DIR)) {
        std::string name = entry.path().filename().string();
        if (name[0] != 'x' || entry.path().extension() != ".png") continue;
        SCOPED_TRACE(name);
        // Taken anew for each file, so a leak is pinned to the file that caused it.
        size_t live = system->exec.LiveAllocations();
        LoadResult r = Load(WriteIcon("Icon", ReadFile(entry.path().string())));
        EXPECT_EQ(r.returned, nullptr);
        EXPECT_EQ(r.error, ERROR_OBJECT_WRONG_TYPE);
        EXPECT_EQ(Icons().ModulePrivatePointer(r.icon), nullptr);
        EXPECT_EQ(Icons().Image(r.icon, 1).pixels, nullptr);
        EXPECT_EQ(r.icon->do_Gadget.GadgetRender, nullptr);
        EXPECT_EQ(system->exec.LiveAllocations(), live);
    }
    EXPECT_EQ(system->dos.OpenFiles(), 0u);
}

}  // namespace
