// icontool export: the image as RGBA, the planar image in grey levels.
#include <filesystem>
#include <set>

#include "png_bytes.h"
#include "tool_fixture.h"

namespace {

using Export = ToolFixture;

/// The example's image as RGBA: palette colours with entry 0 transparent,
/// or the direct colour's bytes moved to red, green, blue, alpha.
Bytes ExpectedRgba(const ExampleIcon& icon, int which) {
    Bytes pixels = ExamplePixels(icon, which);
    Bytes palette = ExamplePalette(icon);
    Bytes rgba;
    // The cast makes the multiplication happen in size_t, not in the type of the two fields.
    size_t count = static_cast<size_t>(icon.width) * icon.height;
    for (size_t i = 0; i < count; ++i) {
        if (icon.palette) {
            uint8_t index = pixels[i];
            if (index == 0) {
                // The colour bytes are zero too, not just the alpha, so the export must not carry
                // over the colour of palette entry 0.
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            } else {
                rgba.insert(rgba.end(),
                            {palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2], 255});
            }
        } else {
            // The stored order is alpha, red, green, blue. Pixel 2 starts at byte 8, so its alpha
            // is byte 8 and moves behind bytes 9, 10 and 11.
            rgba.insert(rgba.end(), {pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3], pixels[i * 4]});
        }
    }
    return rgba;
}

TEST_F(Export, WritesTheImageAsAnOrdinaryRgbaPng) {
    for (const ExampleIcon& icon : ExampleIcons()) {
        // Image 2 is the selected one, and it is asked for only where the example has it.
        for (int which = 1; which <= icon.images; ++which) {
            SCOPED_TRACE(std::string(icon.file) + (which == 2 ? " selected" : ""));
            std::string out = Scratch("out.png");
            ToolRun run =
                Run({"export", Example(icon.file), "--image", which == 2 ? "selected" : "normal", "-o", out});
            ASSERT_EQ(run.status, 0) << run.err;
            RgbaImage image;
            ASSERT_TRUE(ReadRgbaPng(out, &image));
            EXPECT_EQ(image.width, icon.width);
            EXPECT_EQ(image.height, icon.height);
            EXPECT_EQ(image.pixels, ExpectedRgba(icon, which));
        }
    }
}

/// The pen a grey level of the planar export stands for.
int PenOf(uint8_t grey) {
    // Pens n and 3 - n have inverted greys: 0 and 3 are 0xaa and 0x55, 1 and 2 are 0x00 and 0xff.
    // Another grey gives -1, which the test reports.
    switch (grey) {
        case 0xaa:
            return 0;
        case 0x00:
            return 1;
        case 0xff:
            return 2;
        case 0x55:
            return 3;
        default:
            return -1;
    }
}

TEST_F(Export, PlanarImageInFourGreysWithPenZeroTransparent) {
    for (const ExampleIcon& icon : ExampleIcons()) {
        SCOPED_TRACE(icon.file);
        RgbaImage normal, selected;
        ASSERT_EQ(Run({"export", Example(icon.file), "--planar", "-o", Scratch("n.png")}).status, 0);
        ASSERT_EQ(
            Run({"export", Example(icon.file), "--planar", "--image", "selected", "-o", Scratch("s.png")})
                .status,
            0);
        ASSERT_TRUE(ReadRgbaPng(Scratch("n.png"), &normal));
        ASSERT_TRUE(ReadRgbaPng(Scratch("s.png"), &selected));
        // The loop below indexes both pictures with one counter, so they must be equally long.
        ASSERT_EQ(normal.pixels.size(), selected.pixels.size());
        // Pairs from both pictures go into one set, which the checks after the loop use to tie
        // each grey to a single alpha.
        std::set<std::pair<uint8_t, uint8_t>> levels;  // grey, alpha
        for (size_t i = 0; i < normal.pixels.size(); i += 4) {
            EXPECT_EQ(normal.pixels[i], normal.pixels[i + 1]);
            EXPECT_EQ(normal.pixels[i], normal.pixels[i + 2]);
            levels.insert({normal.pixels[i], normal.pixels[i + 3]});
            EXPECT_NE(PenOf(normal.pixels[i]), -1);
            EXPECT_EQ(normal.pixels[i + 3], PenOf(normal.pixels[i]) == 0 ? 0 : 255);
            levels.insert({selected.pixels[i], selected.pixels[i + 3]});
            // With one image the selected picture is the normal one with its
            // pens inverted; only a transparent pixel keeps pen 0 in both.
            if (icon.images == 1) {
                int n = PenOf(normal.pixels[i]);
                int s = PenOf(selected.pixels[i]);
                // Pen 1 must become 2 and pen 2 must become 1. Pen 0 may become 3 or stay 0.
                EXPECT_TRUE(s == 3 - n || (n == 0 && s == 0)) << n << " " << s;
            }
        }
        EXPECT_LE(levels.size(), 4u);
        EXPECT_GE(levels.size(), 2u);
        std::set<uint8_t> greys;
        for (const auto& level : levels) greys.insert(level.first);
        // If one grey appeared with two alphas, in either picture or between them, there would be
        // more pairs than greys.
        EXPECT_EQ(greys.size(), levels.size()) << "each pen has a grey of its own";
    }
}

TEST_F(Export, NothingIsWrittenWhenThereIsNoSuchImage) {
    std::string out = Scratch("out.png");
    ToolRun run = Run({"export", Example("Tool"), "--image", "selected", "-o", out});
    EXPECT_EQ(run.status, 2);
    // The icon was given as "Tool", but the message names the file with its suffix.
    EXPECT_EQ(run.err.rfind(Example("Tool.info") + ": error 205 (object not found)", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // The same must hold when the icon itself is missing: status 2 and no output file.
    ToolRun broken = Run({"export", Scratch("absent"), "-o", out});
    EXPECT_EQ(broken.status, 2);
    EXPECT_FALSE(std::filesystem::exists(out));

    ToolRun nowhere = Run({"export", Example("Tool"), "-o", Scratch("no/such/dir/out.png")});
    EXPECT_EQ(nowhere.status, 2);
    // When the output cannot be written, the error names the output path and not the icon.
    EXPECT_EQ(nowhere.err.rfind(Scratch("no/such/dir/out.png") + ": error ", 0), 0u) << nowhere.err;
}

}  // namespace
