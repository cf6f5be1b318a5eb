// The helpers that bring decoded palette and grey images into their final form.
#include <cstring>
#include <vector>

#include "custom_fixture.h"
#include "load/image_forms.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A table of only 255s, or an empty one, is class 0; entries of 0 with or without 255 make class
// 1; a single value from 1 to 254 makes it 2, whatever else the table holds, as in {255, 0, 200}.
struct AlphaCase {
    Bytes alpha;
    int expected;
};

TEST(ClassifyAlphaTest, Table) {
    const AlphaCase cases[] = {
        {{}, 0},       {{255, 255}, 0}, {{255, 0}, 1},   {{0}, 1},           {{0, 255, 0}, 1},
        {{0, 128}, 2}, {{1}, 2},        {{254, 255}, 2}, {{255, 0, 200}, 2},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.alpha));
        EXPECT_EQ(ClassifyAlpha(c.alpha.data(), static_cast<uint32_t>(c.alpha.size())), c.expected);
    }
}

// The table is read eight entries at a time: every value at every position
// of tables around that step gives what a look at each entry gives.
TEST(ClassifyAlphaTest, EveryValueAtEveryPosition) {
    // One entry short of a step of eight, exactly one step, one entry over, then the same at two
    // steps, so the changed entry falls both in full steps and in the leftover entries.
    for (uint32_t length : {7u, 8u, 9u, 16u, 17u}) {
        for (uint32_t at = 0; at < length; ++at) {
            for (int value = 0; value < 256; ++value) {
                Bytes alpha(length, 255);
                alpha[at] = static_cast<uint8_t>(value);
                int expected = value == 255 ? 0 : value == 0 ? 1 : 2;
                ASSERT_EQ(ClassifyAlpha(alpha.data(), length), expected)
                    << "length " << length << ", " << value << " at " << at;
                // The same sweep on a background of zeros: the table is already class 1, so a 255
                // among the zeros leaves it there, and only a value in between raises it to 2.
                alpha.assign(length, 0);
                alpha[at] = static_cast<uint8_t>(value);
                ASSERT_EQ(ClassifyAlpha(alpha.data(), length), value == 0 || value == 255 ? 1 : 2)
                    << "zeros, length " << length << ", " << value << " at " << at;
            }
        }
    }
}

class ImageFormsTest : public ContextFixture {
protected:
    // Overwrites context->pixels without freeing the old block, so a test that calls this in a
    // loop calls ReleaseImage first. A failed size check returns from this helper only, not from
    // the test.
    void SetPixels(uint32_t width, uint32_t height, const Bytes& samples) {
        ASSERT_EQ(samples.size(), size_t{width} * height);
        context->pixels = static_cast<uint8_t*>(icons.FreeAlloc(freeList, width * height, 0));
        std::memcpy(context->pixels, samples.data(), samples.size());
        context->width = width;
        context->height = height;
        context->bytesPerPixel = 1;
    }
    Bytes Pixels() const {
        // Counting width * height bytes holds only for one byte per pixel, which SetPixels sets.
        return Bytes(context->pixels, context->pixels + context->width * context->height);
    }
    Bytes Palette() const { return Bytes(context->palette, context->palette + context->paletteCount * 3); }
};

// expectedIndex is the first entry with alpha 0, or -1 if there is none. In the first case entries
// 1 and 3 are clear, so each pixel of 3 becomes 1 and the index is 1.
struct MergeCase {
    const char* name;
    Bytes alpha;
    Bytes pixels;
    Bytes expectedPixels;
    int32_t expectedIndex;
};

TEST_F(ImageFormsTest, MergeTransparentEntries) {
    const MergeCase cases[] = {
        {"two transparent entries merge into the first",
         {255, 0, 255, 0},
         {0, 1, 2, 3, 3, 1},
         {0, 1, 2, 1, 1, 1},
         1},
        {"no transparent entry", {255, 255}, {0, 1, 2}, {0, 1, 2}, -1},
        {"empty table", {}, {0, 1}, {0, 1}, -1},
        {"index 0 keeps", {0, 255, 0, 0}, {3, 2, 1, 0}, {0, 0, 1, 0}, 0},
        {"indexes beyond the table stay", {255, 0}, {1, 5, 200}, {1, 5, 200}, 1},
        {"a second clear entry far along the table",
         {255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0},
         {11, 2, 3, 11},
         {2, 2, 3, 2},
         2},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseImage(context);
        SetPixels(static_cast<uint32_t>(c.pixels.size()), 1, c.pixels);
        MergeTransparentEntries(context, c.alpha.data(), static_cast<uint32_t>(c.alpha.size()));
        EXPECT_EQ(Pixels(), c.expectedPixels);
        EXPECT_EQ(context->transparentIndex, c.expectedIndex);
    }
}

// transparentGrey is a grey level, while expectedIndex is a position in the palette. Samples {7,
// 200, 9, 7} give the palette 7, 9, 200, so level 200 is found at index 2; level 100 is in no
// sample and gives -1.
struct GreyCase {
    const char* name;
    Bytes samples;
    int32_t transparentGrey;
    Bytes expectedPalette;  // one level per entry
    Bytes expectedPixels;
    int32_t expectedIndex;
};

TEST_F(ImageFormsTest, BuildGreyPalette) {
    const GreyCase cases[] = {
        {"levels in increasing order, transparent level used",
         {7, 200, 9, 7},
         200,
         {7, 9, 200},
         {0, 2, 1, 0},
         2},
        {"transparent level not used", {7, 200, 9, 7}, 100, {7, 9, 200}, {0, 2, 1, 0}, -1},
        {"no transparent level", {255, 0}, -1, {0, 255}, {1, 0}, -1},
        {"one level", {128, 128, 128}, 128, {128}, {0, 0, 0}, 0},
        {"all 256 levels", {}, 255, {}, {}, 255},
    };
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseImage(context);
        Bytes samples = c.samples, levels = c.expectedPalette, indexes = c.expectedPixels;
        // Empty samples stand for the row of all 256 levels, fed from 255 down to 0. With no level
        // missing, each level's index equals the level itself, so the expected pixels are the
        // samples unchanged.
        if (samples.empty()) {
            for (int i = 255; i >= 0; --i) samples.push_back(static_cast<uint8_t>(i));
            for (int i = 0; i < 256; ++i) levels.push_back(static_cast<uint8_t>(i));
            indexes = samples;
        }
        SetPixels(static_cast<uint32_t>(samples.size()), 1, samples);
        BuildGreyPalette(context, c.transparentGrey);
        ASSERT_NE(context->palette, nullptr);
        Bytes palette;
        for (uint8_t level : levels) palette.insert(palette.end(), {level, level, level});
        EXPECT_EQ(Palette(), palette);
        EXPECT_EQ(Pixels(), indexes);
        EXPECT_EQ(context->transparentIndex, c.expectedIndex);
    }
}

// Rows of lengths on and around the marking loop's steps, against the plain
// way: each sample's index is the number of distinct levels below it; each
// clear entry after the first becomes the first.
TEST_F(ImageFormsTest, LongRowsMapAsOneByOne) {
    for (uint32_t length : {31u, 32u, 33u, 64u, 70u, 1024u}) {
        SCOPED_TRACE(length);
        Bytes samples(length);
        // 37 and 253 share no factor, so the first 253 samples are all different: 11, 48, 85 and
        // so on. Rows up to 70 leave gaps between levels that the ranks must close; the row of
        // 1024 uses every level from 0 to 252 and repeats them.
        for (uint32_t i = 0; i < length; ++i) samples[i] = static_cast<uint8_t>((i * 37 + 11) % 253);
        bool used[256] = {};
        for (uint8_t sample : samples) used[sample] = true;
        uint8_t rank[256] = {};
        for (int level = 0, next = 0; level < 256; ++level) {
            if (used[level]) rank[level] = static_cast<uint8_t>(next++);
        }
        Bytes ranks;
        for (uint8_t sample : samples) ranks.push_back(rank[sample]);
        ReleaseImage(context);
        SetPixels(length, 1, samples);
        BuildGreyPalette(context, -1);
        ASSERT_NE(context->palette, nullptr);
        EXPECT_EQ(Pixels(), ranks) << "grey levels";

        Bytes alpha(256, 255);
        // Entry 3 is the first clear one, so 40 and 252 must turn into 3. The samples first reach
        // 3 at position 75, 40 at 76 and 252 at 239, so the row of 1024 shows the merging and the
        // shorter rows must stay as they are.
        alpha[3] = alpha[40] = alpha[252] = 0;
        Bytes merged = samples;
        for (uint8_t& index : merged) index = alpha[index] == 0 ? 3 : index;
        // BuildGreyPalette has replaced the samples by their ranks in place, so the row is set up
        // afresh before the merge.
        ReleaseImage(context);
        SetPixels(length, 1, samples);
        MergeTransparentEntries(context, alpha.data(), static_cast<uint32_t>(alpha.size()));
        EXPECT_EQ(Pixels(), merged) << "clear entries";
    }
}

TEST_F(ImageFormsTest, GreyPaletteWithoutMemoryLeavesNoPalette) {
    SetPixels(2, 2, {1, 2, 3, 4});
    // Read after SetPixels, which allocates through icons too, so that the failure is set for the
    // next allocation, the one BuildGreyPalette makes.
    icons.fail_free_alloc_at = icons.free_alloc_calls + 1;
    BuildGreyPalette(context, 1);
    EXPECT_EQ(context->palette, nullptr);
    // The count must be 0 along with the null pointer, since Palette() takes its length from the
    // count alone.
    EXPECT_EQ(context->paletteCount, 0u);
}

}  // namespace
