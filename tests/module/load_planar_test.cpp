// The four-colour planar images: pens by colour, the plane layout, inverted
// pens, transparency, indexes beyond the palette, the planes against pens
// written one by one through the graphics stand-in, and exhausted memory.
#include <cstring>
#include <vector>

#include "load/planar_image.h"
#include "module/custom_fixture.h"

namespace {

// Builds two-plane images from small tables or generated pixels and reads the pens back out of the
// planes. Describe puts pixels and palette on the free list and returns a CodecContext, the
// builders turn that into an Image, and Pen or a comparison of whole planes judges the result.
// BuildInvertedPlanarImage works from a KeptPens that the normal build has filled, so the normal
// build has to come first. Contexts go back through DisposeCodecContext, and the checks on live
// allocations rely on that.
class PlanarImage : public PartsFixture {
protected:
    /// A context describing an image whose pixels are copied onto the free list.
    CodecContext* Describe(uint32_t width, uint32_t height, int32_t bytesPerPixel,
                           const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette = {},
                           int32_t transparent = -1) {
        CodecContext* context = NewContext();
        context->width = width;
        context->height = height;
        context->bytesPerPixel = bytesPerPixel;
        // The block is exactly as long as the pixel data, so callers keep width * height *
        // bytesPerPixel equal to the vector's size: a 3 by 3 image with four bytes a pixel needs
        // 36.
        context->pixels =
            static_cast<uint8_t*>(icons.FreeAlloc(freeList, static_cast<uint32_t>(pixels.size()), MEMF_ANY));
        std::memcpy(context->pixels, pixels.data(), pixels.size());
        if (!palette.empty()) {
            // Exactly the palette's size, so that a read past it is caught.
            context->palette = static_cast<uint8_t*>(
                icons.FreeAlloc(freeList, static_cast<uint32_t>(palette.size()), MEMF_ANY));
            std::memcpy(context->palette, palette.data(), palette.size());
            // Counted in colours, not bytes: the 9 bytes used in PaletteIndexes give 3, which
            // makes 3 the first index beyond the palette.
            context->paletteCount = static_cast<uint32_t>(palette.size() / 3);
        }
        // The default of -1 equals no index byte, as those run from 0 to 255, so no pixel is clear
        // because of its index.
        context->transparentIndex = transparent;
        return context;
    }

    // Reads one pixel's pen, 0 to 3, by taking its bit from both planes: plane 0 adds 1 and plane
    // 1 adds 2. x and y must lie inside the image.
    static int Pen(const Image* image, uint32_t x, uint32_t y) {
        const auto* planes = reinterpret_cast<const uint8_t*>(image->ImageData);
        // Rows are padded to whole 16-bit words: 16 pixels give (31 / 16) * 2 = 2 bytes, 17 pixels
        // give (32 / 16) * 2 = 4.
        uint32_t rowBytes = ((image->Width + 15) / 16) * 2;
        // Plane 1 starts right behind the last row of plane 0, so this size is also the distance
        // in bytes between a pixel's two bits.
        size_t plane = static_cast<size_t>(rowBytes) * image->Height;
        size_t offset = static_cast<size_t>(y) * rowBytes + x / 8;
        // The leftmost pixel of a byte is its highest bit: x = 0 is bit 7 of byte 0, x = 17 is bit
        // 6 of byte 2.
        int bit = 7 - static_cast<int>(x % 8);
        return ((planes[offset] >> bit) & 1) | (((planes[plane + offset] >> bit) & 1) << 1);
    }
};

// Different colours share a pen: mid grey, red and green all give 3, and blue gives 1 like black.
// Two of the mixed colours give 0, the pen that clear pixels get too, so pen 0 alone does not tell
// that a pixel is clear.
TEST_F(PlanarImage, PensOfColours) {
    struct Case {
        uint8_t r, g, b;
        uint8_t pen;
    } cases[] = {
        {0, 0, 0, 1},          {255, 255, 255, 2}, {128, 128, 128, 3}, {255, 0, 0, 3},
        {0, 255, 0, 3},        {0, 0, 255, 1},     {0, 224, 128, 0},   {0xE0, 0xE0, 0x40, 2},
        {0xE0, 0xC0, 0x00, 0},  // red 7, green 6, blue 0: the odd digit of the last row
        {0x80, 0xE0, 0xC0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PenOfColour(c.r, c.g, c.b), c.pen) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST_F(PlanarImage, RecordAndPlaneLayout) {
    struct Case {
        uint32_t width, height;
        // Given as plain numbers, so that the byte checks below do not share Pen's arithmetic. 33
        // pixels need three words, hence 6 bytes.
        uint32_t rowBytes;
    } cases[] = {{1, 1, 2}, {16, 2, 2}, {17, 1, 4}, {33, 3, 6}, {256, 1, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Opaque white everywhere except black at the last pixel of each row.
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                // At width 1 the only pixel is also the last one, so that image is all black and
                // has no white pixel 0.
                uint8_t v = x + 1 == c.width ? 0 : 255;
                pixels.insert(pixels.end(), {255, v, v, v});
            }
        }
        CodecContext* context = Describe(c.width, c.height, 4, pixels);
        void* destination = nullptr;
        ASSERT_TRUE(BuildPlanarImage(context, &destination, false));
        auto* image = static_cast<Image*>(destination);
        EXPECT_EQ(image->LeftEdge, 0);
        EXPECT_EQ(image->TopEdge, 0);
        EXPECT_EQ(image->Width, static_cast<int16_t>(c.width));
        EXPECT_EQ(image->Height, static_cast<int16_t>(c.height));
        EXPECT_EQ(image->Depth, 2);
        // Bits 0 and 1 send the image's two planes to the first two bitplanes of the display.
        // PlaneOnOff settles what the bitplanes not picked receive, here zeros.
        EXPECT_EQ(image->PlanePick, 3);
        EXPECT_EQ(image->PlaneOnOff, 0);
        EXPECT_EQ(image->NextImage, nullptr);
        const auto* planes = reinterpret_cast<const uint8_t*>(image->ImageData);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                EXPECT_EQ(Pen(image, x, y), x + 1 == c.width ? 1 : 2) << x << "," << y;
            }
            // Pixel 0 is white, pen 2: plane 0's bit clear, plane 1's set.
            if (c.width > 1) {
                EXPECT_EQ(planes[y * c.rowBytes] & 0x80, 0);
                EXPECT_EQ(planes[c.rowBytes * c.height + y * c.rowBytes] & 0x80, 0x80);
            }
        }
        DisposeCodecContext(&base, context);
    }
}

// Alpha decides first: 128 is opaque and 127 is clear. An opaque pen p inverts to 3 - p, so black
// goes from 1 to 2, while a clear pixel stays 0 in both images. The last row is opaque with pen 0
// and must become 3, which an inversion looking at the pen alone would confuse with a clear pixel.
TEST_F(PlanarImage, DirectColourAlphaAndInversion) {
    struct Case {
        uint8_t a, r, g, b;
        int pen, inverted;
    } cases[] = {
        {200, 0, 0, 0, 1, 2},     {128, 0, 0, 0, 1, 2},       {127, 0, 0, 0, 0, 0},
        {0, 255, 255, 255, 0, 0}, {255, 255, 255, 255, 2, 1}, {255, 255, 0, 0, 3, 0},
        {255, 0, 224, 128, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.a));
        CodecContext* context = Describe(1, 1, 4, {c.a, c.r, c.g, c.b});
        void* plain = nullptr;
        void* inverted = nullptr;
        ASSERT_TRUE(BuildPlanarImage(context, &plain, false));
        // The same context serves both builds, so the first one must leave its pixels as they
        // were.
        ASSERT_TRUE(BuildPlanarImage(context, &inverted, true));
        EXPECT_EQ(Pen(static_cast<Image*>(plain), 0, 0), c.pen);
        EXPECT_EQ(Pen(static_cast<Image*>(inverted), 0, 0), c.inverted);
        DisposeCodecContext(&base, context);
    }
}

TEST_F(PlanarImage, PaletteIndexes) {
    // Index 0 black, 1 white (transparent), 2 red; 3 and 255 lie beyond.
    std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    CodecContext* context = Describe(5, 1, 1, {0, 1, 2, 3, 255}, palette, 1);
    void* plain = nullptr;
    void* inverted = nullptr;
    ASSERT_TRUE(BuildPlanarImage(context, &plain, false));
    ASSERT_TRUE(BuildPlanarImage(context, &inverted, true));
    // Index 1 is white but transparent, so it gives 0 instead of 2. Red's pen 3 inverts to 0,
    // while the zeros of indexes 1, 3 and 255 stay 0 because those pixels are clear.
    int want[] = {1, 0, 3, 0, 0};
    int wantInverted[] = {2, 0, 0, 0, 0};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(Pen(static_cast<Image*>(plain), x, 0), want[x]) << x;
        EXPECT_EQ(Pen(static_cast<Image*>(inverted), x, 0), wantInverted[x]) << x;
    }
    DisposeCodecContext(&base, context);
}

// The selected image of a one-image icon comes from the pens kept from the
// normal one; it must be the image built inverted from the pixels, on images
// wider than the vector steps, with clear pixels and indexes beyond the palette.
TEST_F(PlanarImage, InvertingKeptPensGivesTheInvertedImage) {
    // 37 pixels fill four plane bytes and five bits of a fifth, in rows of 6 bytes, so each row
    // also ends in a partly used byte and padding.
    const uint32_t width = 37, height = 3;
    std::vector<uint8_t> direct(width * height * 4), indexes(width * height);
    for (uint32_t i = 0; i < width * height; ++i) {
        direct[4 * i] = static_cast<uint8_t>(i * 37);  // alpha on both sides of 128
        direct[4 * i + 1] = static_cast<uint8_t>(i * 11);
        direct[4 * i + 2] = static_cast<uint8_t>(i * 53);
        direct[4 * i + 3] = static_cast<uint8_t>(i * 97);
        indexes[i] = static_cast<uint8_t>(i % 7);  // 5 and 6 beyond the palette
    }
    // Five colours with the pens 1, 2, 3, 0 and 3. Index 3 is opaque with pen 0 and inverts to 3,
    // whereas index 1 is transparent and stays 0; the kept pens have to carry that difference.
    std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 224, 128, 128, 128, 128};
    CodecContext* contexts[] = {Describe(width, height, 4, direct),
                                Describe(width, height, 1, indexes, palette, 1)};
    for (CodecContext* context : contexts) {
        SCOPED_TRACE(context->bytesPerPixel);
        KeptPens kept;
        void* plain = nullptr;
        void* fromPens = nullptr;
        void* inverted = nullptr;
        // This build fills kept as a side result, and the next one consumes it. The third build
        // works from the pixels alone and serves as the measure.
        ASSERT_TRUE(BuildPlanarImage(context, &plain, false, &kept));
        ASSERT_NE(kept.pens, nullptr);
        ASSERT_TRUE(BuildInvertedPlanarImage(context, &kept, &fromPens));
        EXPECT_EQ(kept.pens, nullptr) << "used up";
        ASSERT_TRUE(BuildPlanarImage(context, &inverted, true));
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                ASSERT_EQ(Pen(static_cast<Image*>(fromPens), x, y), Pen(static_cast<Image*>(inverted), x, y))
                    << x << "," << y;
            }
        }
        DisposeCodecContext(&base, context);
    }
    // Both contexts are disposed of by now, so anything still counted would be a block that a
    // build or the kept pens left behind.
    EXPECT_EQ(system.exec.LiveAllocations(), 0u);
}

// The planes drawn eight pixels at a time must be those of the plain way: one
// pen per pixel, written through the graphics stand-in into cleared planes,
// for row lengths on and around plane bytes and words, for both images, and
// for the inverted image copied from what the normal one's pass kept.
TEST_F(PlanarImage, OnePassMatchesPensWrittenOneByOne) {
    icons.poison_uncleared = true;  // bits past the width must be written, not found clear
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    std::vector<uint8_t> palette(200 * 3);  // indexes 200 to 255 lie beyond it
    for (uint8_t& component : palette) component = next();
    const uint8_t alphaEdges[] = {0, 127, 128, 255};

    enum Form { kPalette, kPaletteWithTransparency, kDirect };
    for (Form form : {kPalette, kPaletteWithTransparency, kDirect}) {
        for (uint32_t width : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 46u, 64u, 257u}) {
            for (uint32_t height : {1u, 3u, 46u}) {
                SCOPED_TRACE(testing::Message() << "form " << form << ", " << width << "x" << height);
                int32_t transparent = form == kPaletteWithTransparency ? 5 : -1;
                uint32_t count = width * height;
                std::vector<uint8_t> pixels(count * (form == kDirect ? 4 : 1));
                for (uint32_t i = 0; i < count; ++i) {
                    if (form == kDirect) {
                        pixels[4 * i] = i % 5 < 4 ? alphaEdges[i % 5] : next();
                        for (int c = 1; c < 4; ++c) pixels[4 * i + c] = next();
                    } else {
                        pixels[i] = i % 9 == 0 ? 5 : next();
                    }
                }
                CodecContext* context = form == kDirect
                                            ? Describe(width, height, 4, pixels)
                                            : Describe(width, height, 1, pixels, palette, transparent);

                auto reference = [&](bool inverted) {
                    std::vector<uint8_t> pens(count);
                    for (uint32_t i = 0; i < count; ++i) {
                        const uint8_t* colour = nullptr;
                        if (form == kDirect) {
                            if (pixels[4 * i] >= 128) colour = &pixels[4 * i + 1];
                        } else if (pixels[i] != transparent && pixels[i] < palette.size() / 3) {
                            colour = &palette[3 * pixels[i]];
                        }
                        uint8_t pen = colour == nullptr ? 0 : PenOfColour(colour[0], colour[1], colour[2]);
                        pens[i] = colour != nullptr && inverted ? 3 - pen : pen;
                    }
                    uint32_t rowBytes = ((width + 15) / 16) * 2;
                    std::vector<uint8_t> planes(2 * rowBytes * height, 0);
                    BitMap bitmap{};
                    system.graphics.InitBitMap(&bitmap, 2, static_cast<int32_t>(width),
                                               static_cast<int32_t>(height));
                    bitmap.Planes[0] = planes.data();
                    bitmap.Planes[1] = planes.data() + rowBytes * height;
                    RastPort port{};
                    system.graphics.InitRastPort(&port);
                    port.BitMap = &bitmap;
                    system.graphics.WriteChunkyPixels(&port, 0, 0, width - 1, height - 1, pens.data(),
                                                      static_cast<int32_t>(width));
                    return planes;
                };
                auto planesOf = [](void* image) {
                    auto* record = static_cast<Image*>(image);
                    const auto* bytes = reinterpret_cast<const uint8_t*>(record->ImageData);
                    size_t size = 2 * ((record->Width + 15) / 16) * 2 * static_cast<size_t>(record->Height);
                    return std::vector<uint8_t>(bytes, bytes + size);
                };

                const std::vector<uint8_t> normal = reference(false), inverted = reference(true);
                // Every pass this processor runs, not only the one a load takes.
                for (PlanePass pass : {PlanePass::Plain, PlanePass::Shuffles, PlanePass::ShufflesAvx}) {
                    if (!PlanePassRuns(pass)) continue;
                    SCOPED_TRACE(testing::Message() << "pass " << static_cast<int>(pass));
                    void* built = nullptr;
                    ASSERT_TRUE(BuildPlanarImage(context, &built, true, nullptr, pass));
                    EXPECT_EQ(planesOf(built), inverted) << "inverted";
                    KeptPens kept;
                    ASSERT_TRUE(BuildPlanarImage(context, &built, false, &kept, pass));
                    EXPECT_EQ(planesOf(built), normal) << "normal";
                    ASSERT_TRUE(BuildInvertedPlanarImage(context, &kept, &built));
                    EXPECT_EQ(planesOf(built), inverted) << "inverted from the kept planes";
                }
                DisposeCodecContext(&base, context);
            }
        }
    }
}

TEST_F(PlanarImage, ExhaustedMemoryTakesNothing) {
    CodecContext* context = Describe(3, 3, 4, std::vector<uint8_t>(36, 255));
    size_t blocks = icons.BlocksOn(freeList);
    void* sentinel = &blocks;
    void* destination = sentinel;

    system.exec.ResetCounts();
    {
        // Kept pens go to scratch memory when the free list has no room for
        // their record beside the image's; without either the build fails.
        KeptPens kept;
        icons.fail_free_alloc_at = icons.free_alloc_calls + 1;
        system.exec.fail_alloc_at = 1;
        EXPECT_FALSE(BuildPlanarImage(context, &destination, false, &kept));
        system.exec.fail_alloc_at = 0;
        icons.fail_free_alloc_at = 0;
        EXPECT_EQ(kept.pens, nullptr);
    }
    icons.fail_free_alloc_at = icons.free_alloc_calls + 1;  // the record with its planes
    EXPECT_FALSE(BuildPlanarImage(context, &destination, false));
    icons.fail_free_alloc_at = 0;
    EXPECT_EQ(destination, sentinel);
    EXPECT_EQ(icons.BlocksOn(freeList), blocks);
    EXPECT_EQ(system.exec.LiveAllocations(), 1u) << "only the context";
    DisposeCodecContext(&base, context);
}

}  // namespace
