// Icons loaded in the CUSTOM read mode through the module as the icon
// library loads them, and saved back: attributes, both images, the kept
// chunks and where a save puts them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/attribute_chunk.h"
#include "support/module_fixture.h"
#include "support/png_builder.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

// Writes icon files, loads them through the module's own LoadIcon and SaveIcon entry points, and
// compares the resulting icon, its private chunk record and the saved bytes. SetUp has to set the
// variable before it loads the module, and asserts that the mode took effect. Load creates a fresh
// icon for each call and remembers it, and TearDown frees these icons while the icon library
// double still exists.
class CustomLoadTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        SetVariable("READMODE=CUSTOM");
        LoadModule();
        ASSERT_EQ(Base()->readMode, READMODE_CUSTOM);
    }
    void TearDown() override {
        for (DiskObject* icon : loaded) Icons().FreeIcon(icon);
        ModuleFixture::TearDown();
    }

    DiskObject* Load(const std::string& name, int32_t* error) {
        DiskObject* icon = Icons().NewIcon();
        // Remembered before the load is tried, so a refused file does not leave the icon behind.
        loaded.push_back(icon);
        // The module reports through these tags: the error code goes to the caller's variable, and
        // the free list is that of the icon being filled.
        const TagItem tags[] = {
            {IMA_ErrorCode, reinterpret_cast<uintptr_t>(error)},
            {IMA_FreeList, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
            {TAG_DONE, 0},
        };
        return Main()->LoadIcon(Main(), name.c_str(), icon, tags);
    }
    bool Save(const std::string& name, DiskObject* icon, int32_t* error) {
        const TagItem tags[] = {
            {IMA_ErrorCode, reinterpret_cast<uintptr_t>(error)},
            {IMA_FreeList, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
            {TAG_DONE, 0},
        };
        return Main()->SaveIcon(Main(), name.c_str(), icon, tags) != 0;
    }

    std::vector<DiskObject*> loaded;
};

std::vector<std::string> Types(const std::vector<testpng::ParsedChunk>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks) out.push_back(c.type);
    return out;
}

TEST_F(CustomLoadTest, TwoImagesWithAttributesAndKeptChunks) {
    // Leaves out CurrentY on purpose; the load must then report NO_ICON_POSITION for it, while
    // CurrentX becomes 17.
    Bytes attributes = Attributes()
                           .Number(ICONATTR_CurrentX, 17)
                           .Number(ICONATTR_Type, WBPROJECT)
                           .Number(ICONATTR_StackSize, 20000)
                           .String(ICONATTR_DefaultTool, "Sys:Utilities/More")
                           .String(ICONATTR_ToolType, "FILETYPE=text");
    // Three colours of three bytes each, so the pixel values 0 to 2 in both images are valid
    // indices.
    const Bytes palette = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    Bytes first = PngStream()
                      .Header(3, 2, 8, 3)
                      .Palette(palette)
                      .Transparency({0})
                      .ImageData({Bytes{0, 1, 2}, Bytes{2, 1, 0}}, 1, {4}, 2)
                      .Add("icOn", attributes)
                      .Add("tEXt", {'C', 0, 'x'})
                      .End();
    // Has a text chunk of its own, which must not turn up among the kept chunks.
    Bytes second = PngStream()
                       .Header(3, 2, 8, 3)
                       .Palette(palette)
                       .Add("tEXt", {'D', 0, 'y'})
                       .ImageData({Bytes{1, 1, 1}, Bytes{2, 2, 2}}, 1)
                       .End();
    // The file carries the .info suffix, but Load and Save are given the name without it.
    WriteFile(Scratch("Doc.info"), testpng::IconFile(first, second));

    // Starts at -1 so that the 0 expected later must have been written by the module.
    int32_t error = -1;
    DiskObject* icon = Load(Scratch("Doc"), &error);
    ASSERT_NE(icon, nullptr) << error;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(icon->do_Type, WBPROJECT);
    EXPECT_EQ(icon->do_CurrentX, 17);
    EXPECT_EQ(icon->do_CurrentY, NO_ICON_POSITION);
    EXPECT_EQ(icon->do_StackSize, 20000);
    ASSERT_NE(icon->do_DefaultTool, nullptr);
    EXPECT_STREQ(icon->do_DefaultTool, "Sys:Utilities/More");
    ASSERT_NE(icon->do_ToolTypes, nullptr);
    EXPECT_STREQ(icon->do_ToolTypes[0], "FILETYPE=text");
    EXPECT_EQ(icon->do_ToolTypes[1], nullptr);

    EXPECT_EQ(Icons().Width(icon), 3u);
    EXPECT_EQ(Icons().ImageDataFormat(icon), IDFMT_PALETTEMAPPED);
    IconImage normal = Icons().Image(icon, 1);
    ASSERT_NE(normal.pixels, nullptr);
    // One byte per pixel: 3 by 2 pixels give 6 bytes, the two rows directly after each other.
    EXPECT_EQ(Bytes(normal.pixels, normal.pixels + 6), (Bytes{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(normal.transparentColor, 0);
    ASSERT_TRUE(Icons().HasImage2(icon));
    IconImage selected = Icons().Image(icon, 2);
    ASSERT_NE(selected.pixels, nullptr);
    EXPECT_EQ(Bytes(selected.pixels, selected.pixels + 6), (Bytes{1, 1, 1, 2, 2, 2}));

    // Only the first datastream's chunks stay; the one behind the image data
    // is recorded as standing after the palette.
    auto* record = static_cast<ModulePrivate*>(Icons().ModulePrivatePointer(icon));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->chunkCount, 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record->chunks[0].name), "tEXt");
    EXPECT_EQ(record->chunks[0].location, CHUNK_AFTER_HEADER | CHUNK_AFTER_PALETTE);
    // In the file icOn stands before tEXt, yet it is recorded last: the attribute chunk is added
    // behind the other kept chunks.
    EXPECT_STREQ(reinterpret_cast<const char*>(record->chunks[1].name), "icOn");
    EXPECT_EQ(record->chunks[1].location, 0x0F);

    // A save writes the kept chunk before the image data, the attributes after it.
    ASSERT_TRUE(Save(Scratch("Doc"), icon, &error)) << error;
    Bytes saved = ReadFile(Scratch("Doc.info"));
    size_t end = 0;
    // Parsing from 0 covers the first datastream and sets end to the position behind it, which the
    // size check below uses to detect a second one.
    auto chunks = testpng::ParseChunks(saved, 0, &end);
    std::vector<std::string> types = Types(chunks);
    // Gives the index of the first chunk of a type, or the number of chunks if there is none.
    auto at = [&](const std::string& type) {
        return std::find(types.begin(), types.end(), type) - types.begin();
    };
    EXPECT_LT(at("tEXt"), at("IDAT"));
    EXPECT_GT(at("icOn"), at("IDAT"));
    EXPECT_LT(end, saved.size()) << "the selected image follows";

    // And the saved file loads back the same in this mode.
    DiskObject* again = Load(Scratch("Doc"), &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->do_StackSize, 20000);
    EXPECT_STREQ(again->do_DefaultTool, "Sys:Utilities/More");
    IconImage back = Icons().Image(again, 1);
    EXPECT_EQ(Bytes(back.pixels, back.pixels + 6), (Bytes{0, 1, 2, 2, 1, 0}));
    EXPECT_TRUE(Icons().HasImage2(again));
}

TEST_F(CustomLoadTest, RefusedImageFailsTheLoad) {
    // A bit depth of 16 is valid PNG, but this mode refuses it. The caller must get a null icon
    // and a wrong type error, not a partly filled icon.
    std::vector<Bytes> rows = {testpng::PackRow({1, 2}, 16)};
    WriteFile(Scratch("Deep.info"), testpng::SimplePng(1, 1, 16, 0, rows));
    int32_t error = -1;
    EXPECT_EQ(Load(Scratch("Deep"), &error), nullptr);
    EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE);
}

}  // namespace
