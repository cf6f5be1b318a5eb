/*
 * Generates a fixed list of tiny PNG datastreams by running a table of colour type and depth pairs
 * through one builder. Pixel values come from a formula on the pixel index, and for non-palette
 * forms the background and transparent colours use the same formula, so they match real pixels.
 * The colour type decides which transparency variants are built. Nothing is random, so repeated
 * calls give equal lists.
 */
#include "support/layout_set.h"

#include <algorithm>

namespace testpng {

namespace {

// Five pixels leave the last byte of a row part filled below depth 8: they take 5, 10 and 20 bits
// at depths 1, 2 and 4.
constexpr uint32_t kWidth = 5;
constexpr uint32_t kHeight = 3;

struct Form {
    uint8_t colourType;
    uint8_t depth;
    const char* name;
};

constexpr Form kForms[] = {
    {0, 1, "grey"},    {0, 2, "grey"},       {0, 4, "grey"},        {0, 8, "grey"},    {0, 16, "grey"},
    {2, 8, "rgb"},     {2, 16, "rgb"},       {3, 1, "palette"},     {3, 2, "palette"}, {3, 4, "palette"},
    {3, 8, "palette"}, {4, 8, "grey-alpha"}, {4, 16, "grey-alpha"}, {6, 8, "rgba"},    {6, 16, "rgba"},
};

// Chunk is one transparent colour for grey or rgb; Binary and Partial are alpha per palette entry.
// The order must match kAlphaNames, which these values index.
enum class Alpha { None, Chunk, Binary, Partial };

void AppendBE16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

uint32_t Top(uint8_t depth) { return (1u << depth) - 1; }

// Gives 2, 4, 6 and 6 entries for depths 1, 2, 4 and 8, so an index of that depth can reach each
// entry.
uint32_t PaletteSize(uint8_t depth) { return std::min<uint32_t>(Top(depth) + 1, 6); }

/// Sample c (0 grey or red, 1 green, 2 blue, 3 alpha) of pixel i.
uint32_t Sample(const Form& form, uint32_t i, int c) {
    if (form.colourType == 3) return i % PaletteSize(form.depth);
    uint32_t top = Top(form.depth);
    uint32_t step = form.depth < 8 ? 1 : (form.depth == 8 ? 17 : 0x1111);
    // Channel 1 falls while the others rise, wrapping at the depth's range: pixel 3 of 8-bit rgb
    // is 51, 204, 153. The alpha of grey-alpha is channel 1 too, so it also falls.
    return c == 1 ? top - (i * step) % (top + 1) : (i * step * (c + 1)) % (top + 1);
}

int SampleCount(uint8_t colourType) { return Channels(colourType); }

std::vector<Bytes> Rows(const Form& form) {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        std::vector<uint16_t> samples;
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t i = y * kWidth + x;
            for (int c = 0; c < SampleCount(form.colourType); ++c) {
                samples.push_back(static_cast<uint16_t>(Sample(form, i, c)));
            }
        }
        rows.push_back(PackRow(samples, form.depth));
    }
    return rows;
}

/// One 16-bit value per colour channel of pixel i, as bKGD and tRNS hold them.
Bytes ColourOf(const Form& form, uint32_t i) {
    Bytes out;
    bool grey = form.colourType == 0 || form.colourType == 4;
    for (int c = 0; c < (grey ? 1 : 3); ++c) AppendBE16(out, Sample(form, i, c));
    return out;
}

Bytes SignificantBits(const Form& form) {
    // sBIT values must be above zero and at most the sample depth, so shallow forms use their own
    // depth. Palette entries are 8-bit rgb whatever the index depth, hence three fixed values.
    uint8_t bits = form.depth == 16 ? 12 : std::min<uint8_t>(form.depth, 5);
    if (form.colourType == 3) return {5, 6, 5};
    return Bytes(static_cast<size_t>(SampleCount(form.colourType)), bits);
}

Bytes Palette(uint32_t count) {
    Bytes rgb;
    for (uint32_t i = 0; i < count; ++i) {
        rgb.insert(rgb.end(), {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(250 - 30 * i),
                               static_cast<uint8_t>(7 + 11 * i)});
    }
    return rgb;
}

Bytes Histogram(uint32_t count) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) AppendBE16(out, 3 + i);
    return out;
}

Bytes PaletteAlpha(uint32_t count, Alpha alpha) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        if (alpha == Alpha::Binary) out.push_back(i % 2 == 0 ? 255 : 0);
        // The first entry is opaque, which also avoids dividing by zero; six entries give 255,
        // 128, 64, 42, 32, 25.
        if (alpha == Alpha::Partial) out.push_back(i == 0 ? 255 : static_cast<uint8_t>(128 / i));
    }
    return out;
}

LayoutImage Build(const Form& form, Alpha alpha, bool suggestedPalette) {
    static const Bytes kChromaticities = {0,    0,    0x7A, 0x26, 0,    0,    0x80, 0x84, 0,    0,   0xFA,
                                          0,    0,    0,    0x80, 0xE8, 0,    0,    0x75, 0x30, 0,   0,
                                          0xEA, 0x60, 0,    0,    0x3A, 0x98, 0,    0,    0x17, 0x6F};
    PngStream png;
    png.Header(kWidth, kHeight, form.depth, form.colourType);
    // PNG wants gAMA, cHRM and sBIT before PLTE, and tRNS, bKGD and hIST after it but before the
    // image data.
    png.Add("gAMA", {0, 0, 0xB1, 0x8F}).Add("cHRM", kChromaticities);
    png.Add("sBIT", SignificantBits(form));
    bool palette = form.colourType == 3 || suggestedPalette;
    uint32_t colours = form.colourType == 3 ? PaletteSize(form.depth) : 4;
    if (palette) png.Palette(Palette(colours));
    if (alpha == Alpha::Chunk) png.Transparency(ColourOf(form, 3));
    if (alpha == Alpha::Binary || alpha == Alpha::Partial) {
        png.Transparency(PaletteAlpha(colours, alpha));
    }
    png.Add("bKGD", form.colourType == 3 ? Bytes{1} : ColourOf(form, 2));
    if (palette) png.Add("hIST", Histogram(colours));
    size_t bpp = std::max<size_t>(1, static_cast<size_t>(SampleCount(form.colourType)) * form.depth / 8);
    png.ImageData(Rows(form), bpp);
    png.Add("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'l', 'a', 'y', 'o', 'u', 't'});
    png.End();

    static const char* const kAlphaNames[] = {"", "-trns", "-binary", "-partial"};
    std::string label = std::string(form.name) + "-" + std::to_string(form.depth) +
                        kAlphaNames[static_cast<int>(alpha)] + (suggestedPalette ? "-plte" : "");
    return {label, form.colourType, form.depth, png};
}

}  // namespace

// The 15 forms give a plain image each, 7 more with a transparent colour and 8 more with palette
// alpha; the suggested palette makes it 31. Types 4 and 6 get no tRNS, which PNG forbids beside an
// alpha channel.
std::vector<LayoutImage> LayoutImages() {
    std::vector<LayoutImage> images;
    for (const Form& form : kForms) {
        images.push_back(Build(form, Alpha::None, false));
        if (form.colourType == 0 || form.colourType == 2) {
            images.push_back(Build(form, Alpha::Chunk, false));
        }
        if (form.colourType == 3) {
            images.push_back(Build(form, Alpha::Binary, false));
            images.push_back(Build(form, Alpha::Partial, false));
        }
    }
    images.push_back(Build({2, 8, "rgb"}, Alpha::None, true));
    return images;
}

}  // namespace testpng
