/*
 * Builds icon files in memory for measuring: one or two PNG datastreams laid end to end, with
 * pixels computed from the class, the variant and the selected flag alone. MakeIcon draws the
 * plain image and encodes it with an attribute chunk, then for a two-image icon appends a second
 * stream in the selected look, without that chunk. Draw yields palette indexes or direct samples
 * to suit the class, and Encode passes them to libpng, whose output is gathered in a vector. Icons
 * point back into the class table instead of copying their class.
 */
#include "icon_corpus.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "example_set.h"
#include "tessel/icon_attributes.h"

namespace bench {
namespace {

// Palette classes need 2 to 256 colours: DrawIndexes takes a remainder by colours - 1 and stores
// each index in one byte.
const std::vector<ImageClass> kClasses = {
    {"rgba256", 256, 256, PNG_COLOR_TYPE_RGBA, 8, false, 0, false},
    {"rgba64", 64, 64, PNG_COLOR_TYPE_RGBA, 8, false, 0, false},
    {"rgba48", 48, 48, PNG_COLOR_TYPE_RGBA, 8, false, 0, false},
    {"rgba16", 16, 16, PNG_COLOR_TYPE_RGBA, 8, false, 0, false},
    {"pal16", 46, 46, PNG_COLOR_TYPE_PALETTE, 8, false, 16, false},
    {"pal16-trns", 46, 46, PNG_COLOR_TYPE_PALETTE, 8, false, 16, true},
    {"pal16-16x16", 16, 16, PNG_COLOR_TYPE_PALETTE, 8, false, 16, true},
    {"pal256", 46, 46, PNG_COLOR_TYPE_PALETTE, 8, false, 256, false},
    {"pal256-trns", 46, 46, PNG_COLOR_TYPE_PALETTE, 8, false, 256, true},
    {"grey32", 32, 32, PNG_COLOR_TYPE_GRAY, 8, false, 0, false},
    {"rgba48-interlaced", 48, 48, PNG_COLOR_TYPE_RGBA, 8, true, 0, false},
    {"pal256-interlaced", 46, 46, PNG_COLOR_TYPE_PALETTE, 8, true, 256, true},
    {"rgba48-16bit", 48, 48, PNG_COLOR_TYPE_RGBA, 16, false, 0, false},
};

/// How far a pixel lies inside the rounded shape: below 0 outside, 0..1
/// across the soft edge, above 1 inside.
double Coverage(const ImageClass& c, uint32_t x, uint32_t y, uint32_t variant) {
    // The centre moves by 0 to 2 pixels across and 0 to 2 down in half steps, so the outline
    // repeats every 15 variants.
    double cx = c.width / 2.0 + (variant % 3), cy = c.height / 2.0 + (variant % 5) * 0.5;
    double radius = 0.45 * std::min(c.width, c.height);
    double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
    // The soft edge is 1.5 pixels wide. For a 48x48 image the radius is 21.6: a distance of 21.6
    // gives 0, and 20.1 gives 1.
    return (radius - d) / 1.5;
}

/// Smooth shading with a clear outside and a soft edge, in RGBA of the
/// class's depth (16-bit samples big-endian).
std::vector<uint8_t> DrawDirect(const ImageClass& c, uint32_t variant, bool selected) {
    uint32_t sampleBytes = c.bitDepth / 8;
    uint32_t channels = c.colourType == PNG_COLOR_TYPE_GRAY ? 1 : 4;
    std::vector<uint8_t> out(size_t{c.width} * c.height * channels * sampleBytes);
    size_t at = 0;
    auto put = [&](double value) {  // value in 0..1
        // Values are scaled to 16 bits for both depths, and 8-bit output keeps the high byte: 0.5
        // becomes 32768, written as 128 or as the bytes 128, 0.
        uint32_t v = static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
        if (sampleBytes == 2) {
            out[at++] = static_cast<uint8_t>(v >> 8);
            out[at++] = static_cast<uint8_t>(v);
        } else {
            out[at++] = static_cast<uint8_t>(v >> 8);
        }
    };
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            double fx = double(x) / c.width, fy = double(y) / c.height;
            double shade = 0.5 + 0.5 * std::sin(3.0 * fx + 2.0 * fy + variant * 0.1);
            double light = selected ? 0.6 : 1.0;
            // Grey has no alpha channel, so the shading fills the whole square and Coverage is not
            // consulted.
            if (channels == 1) {
                put(light * (0.2 + 0.7 * fx * fy + 0.1 * shade));
                continue;
            }
            double cover = Coverage(c, x, y, variant);
            double alpha = cover <= 0 ? 0.0 : std::min(cover, 1.0);
            // Clear pixels get zero colour too, in both the plain and the selected image. Edge
            // pixels keep their full colour, not multiplied by alpha.
            put(alpha == 0 ? 0 : light * (0.3 + 0.6 * fx));
            put(alpha == 0 ? 0 : light * (0.2 + 0.7 * fy));
            put(alpha == 0 ? 0 : light * shade);
            put(alpha);
        }
    }
    return out;
}

/// Bands of palette indexes following the shading, entry 0 outside the shape.
std::vector<uint8_t> DrawIndexes(const ImageClass& c, uint32_t variant, bool selected) {
    std::vector<uint8_t> out(size_t{c.width} * c.height);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            if (Coverage(c, x, y, variant) <= 0) {
                out[size_t{y} * c.width + x] = 0;
                continue;
            }
            double f = (x + 0.7 * y + variant + (selected ? c.width / 3.0 : 0)) / (1.7 * c.width);
            // The remainder wraps large variants and the 1 keeps index 0 for the outside. With 16
            // colours, width 46, variant 0 and x = y = 23, f is 0.5, 7.5 truncates to 7, and the
            // index is 8.
            uint32_t index = 1 + static_cast<uint32_t>(f * (c.colours - 1)) % (c.colours - 1);
            out[size_t{y} * c.width + x] = static_cast<uint8_t>(index);
        }
    }
    return out;
}

std::vector<png_color> Palette(const ImageClass& c) {
    std::vector<png_color> palette(c.colours);
    for (uint32_t i = 0; i < c.colours; ++i) {
        double f = double(i) / c.colours;
        // As f stays below 1, red runs from 40 to under 240, green from 200 down to above 50, and
        // blue stays within 28 to 228, so each fits a byte.
        palette[i] = {static_cast<png_byte>(40 + 200 * f), static_cast<png_byte>(200 - 150 * f),
                      static_cast<png_byte>(128 + 100 * std::sin(6.0 * f))};
    }
    return palette;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t size) {
    // The pointer is the vector given to png_set_write_fn; libpng calls this many times per
    // stream, so each piece is appended.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// Passing null instead would make libpng fall back to its own flush, which treats the I/O pointer
// as a FILE*.
void NoFlush(png_structp) {}

/// One datastream, written by libpng with its defaults; the attribute chunk
/// (when given) stands after the image data, where the module writes it.
std::vector<uint8_t> Encode(const ImageClass& c, const std::vector<uint8_t>& pixels,
                            const std::vector<uint8_t>* attributes) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, NoFlush);
    png_set_IHDR(png, info, c.width, c.height, c.bitDepth, c.colourType,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
        palette = Palette(c);
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (c.transparency) {
            // Only entry 0, the outside of the shape, becomes clear. Without a tRNS chunk the
            // outside is drawn as an opaque colour.
            alpha.assign(c.colours, 255);
            alpha[0] = 0;
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    }
    png_unknown_chunk chunk{};
    if (attributes != nullptr) {
        // Five bytes are the four letters of the chunk type and the closing zero.
        std::memcpy(chunk.name, ICON_ATTRIBUTE_CHUNK, 5);
        chunk.data = const_cast<png_bytep>(attributes->data());
        chunk.size = attributes->size();
        chunk.location = PNG_AFTER_IDAT;
        // Without this, libpng drops an unknown chunk on writing unless its name marks it safe to
        // copy.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, &chunk, 1);
    }
    png_write_info(png, info);
    // Rows are packed without padding, so the division holds for every depth and channel count:
    // 48x48 RGBA at 16 bits gives 18432 / 48 = 384.
    size_t rowBytes = pixels.size() / c.height;
    std::vector<png_bytep> rows(c.height);
    for (uint32_t y = 0; y < c.height; ++y) rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
    // Takes all rows at once because an interlaced image is written in several passes over them.
    png_write_image(png, rows.data());
    // Chunks placed after the image data are written here, so info must be passed again.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> Attributes(uint32_t variant) {
    ExampleIcon icon{};
    icon.type = 3;  // a tool
    // Position and tool type vary with the variant: 205 gives x = 15, y = 75 and SIZE=13.
    icon.x = static_cast<int32_t>(10 + variant % 200);
    icon.y = static_cast<int32_t>(20 + variant % 150);
    icon.stackSize = 8192;
    icon.toolTypes = {"DONOTWAIT", "SIZE=" + std::to_string(12 + variant % 4)};
    return ExampleAttributes(icon);
}

std::vector<uint8_t> Draw(const ImageClass& c, uint32_t variant, bool selected) {
    return c.colourType == PNG_COLOR_TYPE_PALETTE ? DrawIndexes(c, variant, selected)
                                                  : DrawDirect(c, variant, selected);
}

}  // namespace

std::string CorpusIcon::Label() const { return std::string(imageClass->name) + (twoImages ? " x2" : ""); }

const std::vector<ImageClass>& ImageClasses() { return kClasses; }

// Turns away the two interlaced classes and the 16-bit one, leaving 10 of the 13.
bool CustomReadable(const ImageClass& c) { return c.bitDepth == 8 && !c.interlaced; }

CorpusIcon MakeIcon(const ImageClass& c, bool twoImages, uint32_t variant) {
    // The icon keeps the address of c, so the class must outlive it; entries of kClasses do.
    CorpusIcon icon{&c, twoImages, {}, {}};
    std::vector<uint8_t> attributes = Attributes(variant);
    icon.file = Encode(c, Draw(c, variant, false), &attributes);
    icon.streams.push_back({0, icon.file.size()});
    if (twoImages) {
        std::vector<uint8_t> second = Encode(c, Draw(c, variant, true), nullptr);
        // The offset must be taken before the insert below, while the file's size is still the end
        // of the first stream.
        icon.streams.push_back({icon.file.size(), second.size()});
        icon.file.insert(icon.file.end(), second.begin(), second.end());
    }
    return icon;
}

std::vector<CorpusIcon> MakeIconCorpus() {
    std::vector<CorpusIcon> corpus;
    for (const ImageClass& c : kClasses) corpus.push_back(MakeIcon(c, false));
    for (const ImageClass& c : kClasses) corpus.push_back(MakeIcon(c, true));
    return corpus;
}

}  // namespace bench
