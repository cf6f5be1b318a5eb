// The icon library stand-in: free lists, IconControl, foreign records.
#include <gtest/gtest.h>

#include <cstring>

#include "iconhost/icon_library.h"
#include "platform/fake_icon_library.h"

namespace {

TEST(IconLibraryFreeList, BlocksGoWithTheIcon) {
    FakeIconLibrary icons;
    DiskObject* icon = icons.NewIcon();
    FreeList* list = icons.FreeListOf(icon);
    auto* cleared = static_cast<uint8_t*>(icons.FreeAlloc(list, 64, MEMF_SHARED | MEMF_CLEAR));
    ASSERT_NE(cleared, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(cleared[i], 0);
    void* other = icons.FreeAlloc(list, 10, MEMF_SHARED);
    EXPECT_EQ(icons.BlocksOn(list), 2u);
    icons.FreeFree(list, other);
    EXPECT_EQ(icons.BlocksOn(list), 1u);
    int onStack = 0;
    icons.FreeFree(list, &onStack);  // not the list's: left alone
    EXPECT_EQ(icons.foreign_frees, 1);
    icons.FreeIcon(icon);  // frees the rest; the sanitizer build sees a leak otherwise
    EXPECT_FALSE(icons.IsOurIcon(icon));
}

TEST(IconLibraryFreeList, RefusesTheNthBlock) {
    FakeIconLibrary icons;
    FreeList* list = icons.NewFreeList();
    icons.fail_free_alloc_at = 3;
    EXPECT_NE(icons.FreeAlloc(list, 8, 0), nullptr);
    EXPECT_NE(icons.FreeAlloc(list, 8, 0), nullptr);
    EXPECT_EQ(icons.FreeAlloc(list, 8, 0), nullptr);
    EXPECT_NE(icons.FreeAlloc(list, 8, 0), nullptr);
    icons.DeleteFreeList(list);
}

TEST(IconLibraryFreeList, ListsNeverGivenBackGoWithTheLibrary) {
    // The sanitizer build sees a bad free or a leak here if the library
    // loses track of its lists.
    IconLibrary icons;
    FreeList* kept = icons.NewFreeList();
    ASSERT_NE(icons.FreeAlloc(kept, 32, MEMF_SHARED), nullptr);
    FreeList* empty = icons.NewFreeList();
    EXPECT_EQ(icons.BlocksOn(empty), 0u);
    DiskObject* icon = icons.NewIcon();
    ASSERT_NE(icons.FreeAlloc(icons.FreeListOf(icon), 16, MEMF_SHARED), nullptr);
}

TEST(IconLibraryFreeList, DeletesOnlyListsItMade) {
    FakeIconLibrary icons;
    DiskObject* icon = icons.NewIcon();
    FreeList* own = icons.FreeListOf(icon);
    void* block = icons.FreeAlloc(own, 16, MEMF_SHARED);
    ASSERT_NE(block, nullptr);
    FreeList stranger{};
    FreeList copyOfOwn = *own;  // the icon's blocks, but not a list it handed out
    for (FreeList* refused : {own, &stranger, &copyOfOwn, static_cast<FreeList*>(nullptr)}) {
        EXPECT_FALSE(icons.DeleteFreeList(refused));
    }
    EXPECT_EQ(icons.BlocksOn(own), 1u);  // the icon's list still works
    icons.FreeFree(own, block);
    EXPECT_EQ(icons.foreign_frees, 0);
    icons.FreeIcon(icon);

    FreeList* made = icons.NewFreeList();
    ASSERT_NE(icons.FreeAlloc(made, 8, MEMF_SHARED), nullptr);
    EXPECT_TRUE(icons.DeleteFreeList(made));
    EXPECT_FALSE(icons.DeleteFreeList(made));  // twice is refused, not a double free
}

TEST(IconLibraryControl, SetsAndGetsBothImages) {
    IconLibrary icons;
    DiskObject* icon = icons.NewIcon();
    uint8_t pixels1[4] = {}, pixels2[4] = {}, palette[6] = {};
    int marker = 0;
    icons.IconControl(icon, ICONCTRLA_SetImageDataFormat, IDFMT_PALETTEMAPPED, ICONCTRLA_SetWidth, 2,
                      ICONCTRLA_SetHeight, 2, ICONCTRLA_SetImageData1, pixels1, ICONCTRLA_SetPalette1,
                      palette, ICONCTRLA_SetPaletteSize1, 2, ICONCTRLA_SetTransparentColor1, 1,
                      ICONCTRLA_SetImageData2, pixels2, ICONCTRLA_SetTransparentColor2, -1,
                      ICONCTRLA_SetFrameless, 1, ICONCTRLA_SetModulePrivate, &marker, TAG_DONE);
    uint32_t format = 0, width = 0, height = 0, size = 0, frameless = 0, second = 0;
    int32_t transparent1 = 0, transparent2 = 0;
    uint8_t *got1 = nullptr, *got2 = nullptr, *gotPalette = nullptr;
    void* priv = nullptr;
    icons.IconControl(icon, ICONCTRLA_GetImageDataFormat, &format, ICONCTRLA_GetWidth, &width,
                      ICONCTRLA_GetHeight, &height, ICONCTRLA_GetImageData1, &got1, ICONCTRLA_GetImageData2,
                      &got2, ICONCTRLA_GetPalette1, &gotPalette, ICONCTRLA_GetPaletteSize1, &size,
                      ICONCTRLA_GetTransparentColor1, &transparent1, ICONCTRLA_GetTransparentColor2,
                      &transparent2, ICONCTRLA_GetFrameless, &frameless, ICONCTRLA_HasRealImage2, &second,
                      ICONCTRLA_GetModulePrivate, &priv, TAG_DONE);
    EXPECT_EQ(format, IDFMT_PALETTEMAPPED);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(got1, pixels1);
    EXPECT_EQ(got2, pixels2);
    EXPECT_EQ(gotPalette, palette);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(transparent1, 1);
    EXPECT_EQ(transparent2, -1);
    EXPECT_EQ(frameless, 1u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(priv, &marker);
}

TEST(IconLibraryControl, ARecordItDidNotMakeIsNeverTouched) {
    IconLibrary icons;
    DiskObject stranger;
    std::memset(&stranger, 0x5A, sizeof(stranger));
    DiskObject copy = stranger;
    void* priv = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        icons.IconControl(&stranger, ICONCTRLA_SetWidth, 5, ICONCTRLA_GetModulePrivate, &priv, TAG_DONE), 0u);
    EXPECT_EQ(priv, reinterpret_cast<void*>(1));
    EXPECT_EQ(std::memcmp(&stranger, &copy, sizeof(copy)), 0);
    EXPECT_EQ(icons.FreeListOf(&stranger), nullptr);
}

}  // namespace
