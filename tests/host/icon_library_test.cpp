// The icon library stand-in: free lists, IconControl, foreign records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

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

TEST(IconLibraryFreeList, FreesInAnyOrderAtAnySize) {
    // Lists short and long (an icon may hold 16,384 tool types, a block
    // each), freed in orders that move blocks around inside the list: every
    // free of a held block works, a second free or an address next to a held
    // block is refused, and what is left goes with the list (the sanitizer
    // build sees a leak or a double free otherwise).
    struct Order {
        const char* name;
        std::function<size_t(size_t k, size_t n)> pick;  // the k-th block to free of n
    };
    const Order orders[] = {
        {"newest first", [](size_t k, size_t n) { return n - 1 - k; }},
        {"oldest first", [](size_t k, size_t) { return k; }},
        {"both ends in turn", [](size_t k, size_t n) { return k % 2 == 0 ? k / 2 : n - 1 - k / 2; }},
        {"strided", [](size_t k, size_t n) { return k * 7919 % n; }},
    };
    for (size_t count : {size_t{5}, size_t{40}, size_t{16384}}) {
        for (const Order& order : orders) {
            SCOPED_TRACE(testing::Message() << count << " blocks, " << order.name);
            FakeIconLibrary icons;
            FreeList* list = icons.NewFreeList();
            std::vector<char*> blocks;
            for (size_t i = 0; i < count; ++i) {
                blocks.push_back(static_cast<char*>(icons.FreeAlloc(list, 1, 0)));
                ASSERT_NE(blocks.back(), nullptr);
            }
            int refused = 0;
            size_t half = count / 2;
            for (size_t k = 0; k < half; ++k) {
                char* block = blocks[order.pick(k, count)];
                icons.FreeFree(list, block);
                ASSERT_EQ(icons.foreign_frees, refused);
                if (k % 97 == 0) {
                    icons.FreeFree(list, block);                                     // freed already
                    icons.FreeFree(list, blocks[order.pick(count - 1, count)] + 1);  // inside a held block
                    refused += 2;
                    ASSERT_EQ(icons.foreign_frees, refused);
                }
            }
            EXPECT_EQ(icons.BlocksOn(list), count - half);
            for (size_t i = 0; i < half; ++i) ASSERT_NE(icons.FreeAlloc(list, 1, 0), nullptr);
            EXPECT_EQ(icons.BlocksOn(list), count);
            EXPECT_TRUE(icons.DeleteFreeList(list));
        }
    }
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
