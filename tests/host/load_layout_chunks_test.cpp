// Kept chunks laid out by the image's form (bKGD, sBIT, hIST) come out of a
// load in the form of the image as loaded, with the same meaning, or not at
// all; a save writes them in the order the PNG standard asks, and a second
// load gives them back unchanged.
#include <algorithm>
#include <string>
#include <vector>

#include "support/module_fixture.h"
#include "support/png_builder.h"

namespace {

using testpng::Bytes;
using testpng::PngStream;

// One PNG chunk as type name and payload. The cases use it for the chunks put into a source image
// and for those expected back; equality covers name and bytes, so comparing two vectors of chunks
// also checks their order and number.
struct Chunk {
    std::string name;
    Bytes data;
    bool operator==(const Chunk&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it when a comparison fails. The cast
// to int prints numbers, since a uint8_t would go to the stream as a character.
void PrintTo(const Chunk& c, std::ostream* os) {
    *os << c.name << "{";
    for (uint8_t b : c.data) *os << " " << int(b);
    *os << " }";
}

/// A 3 x 2 image: samples of the six pixels, channels interleaved; chunks
/// before the palette and after it (right after the header for images
/// without one).
Bytes Image(uint8_t colourType, uint8_t depth, const std::vector<uint16_t>& samples,
            const std::vector<Chunk>& beforePalette, const Bytes& palette, const Bytes& alpha,
            const std::vector<Chunk>& afterPalette) {
    PngStream png;
    png.Header(3, 2, depth, colourType);
    for (const Chunk& c : beforePalette) png.Add(c.name, c.data);
    // Empty palette or alpha bytes mean the chunk is not written at all. tRNS goes in before the
    // chunks of afterPalette, and both lists end up ahead of the image data.
    if (!palette.empty()) png.Palette(palette);
    if (!alpha.empty()) png.Transparency(alpha);
    for (const Chunk& c : afterPalette) png.Add(c.name, c.data);
    // The image has two rows, so half of the samples make one row: 18 RGB samples give 9 per row,
    // which is 3 channels for each of the 3 pixels.
    size_t perRow = samples.size() / 2;
    std::vector<Bytes> rows = {testpng::PackRow({samples.begin(), samples.begin() + perRow}, depth),
                               testpng::PackRow({samples.begin() + perRow, samples.end()}, depth)};
    // Whole bytes per pixel, worked out from left to right: 16-bit RGB gives 9 / 3 * 16 / 8 = 6.
    // Depths below 8 come out as 0 (3 / 3 * 4 / 8) and are raised to 1, the smallest distance PNG
    // filtering uses.
    size_t bpp = std::max<size_t>(1, perRow / 3 * depth / 8);
    png.ImageData(rows, bpp);
    return png.End();
}

// Four entries with no component repeated, so a converted bKGD shows which entry it came from:
// index 2 must turn into 70, 80, 90.
const Bytes kPalette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
// Two entries only, so that a three-byte tRNS is longer than the palette.
const Bytes kPalette2 = {10, 20, 30, 40, 50, 60};

struct Case {
    const char* what;
    // Compared as text with the test parameter; a case whose mode is not among the instantiated
    // values would not run.
    const char* readMode;
    Bytes png;
    std::vector<Chunk> kept;  // the layout chunks the loaded icon holds, in order
};

std::vector<Case> Cases() {
    // The levels first appear as 7, 200, 9 but the expected palette is sorted, so a bKGD of 200
    // must become entry 2; numbering by first appearance would give 1. Level 100 does not occur
    // and so has no entry to point to.
    const std::vector<uint16_t> grey8 = {7, 200, 9, 7, 200, 9};  // grey palette 7, 9, 200
    // Uses all four entries of kPalette. With alpha 255, 0, 255, 0, entries 1 and 3 are both fully
    // transparent: their frequencies 4 and 6 add up to 10 at entry 1, and entry 3 drops to 0.
    const std::vector<uint16_t> palette6 = {0, 1, 2, 3, 0, 1};
    const std::vector<uint16_t> rgb16 = {0x1234, 0x5678, 0x9ABC, 1,  2,  3,  4,  5,  6,
                                         7,      8,      9,      10, 11, 12, 13, 14, 15};
    // Values in bKGD and hIST that take two bytes are big-endian. Narrow grey levels scale to the
    // full 8-bit range, so 4-bit level 5 becomes 5 * 17 = 85, while significant bits are capped at
    // 8: 12 becomes 8, and 7 stays 7.
    return {
        {"palette with partial alpha: direct colour takes the entry's colour",
         "STANDARD",
         Image(3, 8, palette6, {{"sBIT", {5, 6, 5}}}, kPalette, {255, 128},
               {{"bKGD", {2}}, {"hIST", {0, 1, 0, 2, 0, 3, 0, 4}}}),
         {{"sBIT", {5, 6, 5, 8}}, {"bKGD", {0, 70, 0, 80, 0, 90}}}},
        {"palette with all-or-nothing alpha: merged entries hand their frequencies on",
         "STANDARD",
         Image(3, 4, palette6, {{"sBIT", {5, 6, 5}}}, kPalette, {255, 0, 255, 0},
               {{"bKGD", {3}}, {"hIST", {0, 3, 0, 4, 0, 5, 0, 6}}}),
         {{"sBIT", {5, 6, 5}}, {"bKGD", {3}}, {"hIST", {0, 3, 0, 10, 0, 5, 0, 0}}}},
        {"all-or-nothing alpha, built-in reader: merged entries hand their frequencies on",
         "CUSTOM",
         Image(3, 8, palette6, {}, kPalette, {255, 0, 255, 0}, {{"hIST", {0, 3, 0, 4, 0, 5, 0, 6}}}),
         {{"hIST", {0, 3, 0, 10, 0, 5, 0, 0}}}},
        {"a tRNS longer than the palette merges nothing: the frequencies stay",
         "STANDARD",
         Image(3, 8, {0, 1, 1, 0, 1, 0}, {}, kPalette2, {0, 0, 0}, {{"hIST", {0x00, 0x0a, 0x00, 0x14}}}),
         {{"hIST", {0x00, 0x0a, 0x00, 0x14}}}},
        {"a tRNS longer than the palette merges nothing, built-in reader",
         "CUSTOM",
         Image(3, 8, {0, 1, 1, 0, 1, 0}, {}, kPalette2, {0, 0, 0}, {{"hIST", {0x00, 0x0a, 0x00, 0x14}}}),
         {{"hIST", {0x00, 0x0a, 0x00, 0x14}}}},
        {"palette with partial alpha stays a palette in the built-in reader",
         "CUSTOM",
         Image(3, 8, palette6, {{"sBIT", {5, 6, 5}}}, kPalette, {255, 128},
               {{"bKGD", {2}}, {"hIST", {0, 1, 0, 2, 0, 3, 0, 4}}}),
         {{"sBIT", {5, 6, 5}}, {"bKGD", {2}}, {"hIST", {0, 1, 0, 2, 0, 3, 0, 4}}}},
        {"grey level becomes its entry in the grey palette",
         "STANDARD",
         Image(0, 8, grey8, {{"sBIT", {5}}, {"bKGD", {0, 200}}}, {}, {}, {}),
         {{"sBIT", {5, 5, 5}}, {"bKGD", {2}}}},
        {"grey level, built-in reader",
         "CUSTOM",
         Image(0, 8, grey8, {{"sBIT", {5}}, {"bKGD", {0, 200}}}, {}, {}, {}),
         {{"sBIT", {5, 5, 5}}, {"bKGD", {2}}}},
        {"grey level the image does not use has no entry",
         "STANDARD",
         Image(0, 8, grey8, {{"bKGD", {0, 100}}}, {}, {}, {}),
         {}},
        {"16-bit grey: high byte; 12 significant bits of 16 are 8 of 8",
         "STANDARD",
         Image(0, 16, {0x0712, 0x8034, 0xFF00, 0x0712, 0x8034, 0xFF00},
               {{"sBIT", {12}}, {"bKGD", {0x80, 0x99}}}, {}, {}, {}),
         {{"sBIT", {8, 8, 8}}, {"bKGD", {1}}}},
        {"2-bit grey: the level scaled as the samples are",
         "STANDARD",
         Image(0, 2, {0, 1, 2, 3, 0, 1}, {{"sBIT", {2}}, {"bKGD", {0, 2}}}, {}, {}, {}),
         {{"sBIT", {2, 2, 2}}, {"bKGD", {2}}}},
        {"4-bit grey with tRNS is direct colour",
         "STANDARD",
         Image(0, 4, {0, 5, 15, 0, 5, 15}, {{"sBIT", {3}}, {"bKGD", {0, 5}}}, {}, {0, 15}, {}),
         {{"sBIT", {3, 3, 3, 8}}, {"bKGD", {0, 85, 0, 85, 0, 85}}}},
        {"16-bit grey with alpha",
         "STANDARD",
         Image(4, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {{"sBIT", {7, 9}}, {"bKGD", {0xAB, 0xCD}}}, {},
               {}, {}),
         {{"sBIT", {7, 7, 7, 8}}, {"bKGD", {0, 0xAB, 0, 0xAB, 0, 0xAB}}}},
        {"16-bit RGB: 8-bit values, opaque alpha of 8 bits",
         "STANDARD",
         Image(2, 16, rgb16, {{"sBIT", {12, 12, 12}}, {"bKGD", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}}, {}, {},
               {}),
         {{"sBIT", {8, 8, 8, 8}}, {"bKGD", {0, 0x12, 0, 0x56, 0, 0x9A}}}},
        {"8-bit RGBA as it is",
         "STANDARD",
         Image(6, 8, std::vector<uint16_t>(24, 9), {{"sBIT", {4, 5, 6, 7}}, {"bKGD", {0, 10, 0, 20, 0, 30}}},
               {}, {}, {}),
         {{"sBIT", {4, 5, 6, 7}}, {"bKGD", {0, 10, 0, 20, 0, 30}}}},
        {"RGB with a suggested palette: its histogram goes with it",
         "STANDARD",
         Image(2, 8, std::vector<uint16_t>(18, 9), {}, kPalette, {},
               {{"hIST", {0, 1, 0, 2, 0, 3, 0, 4}}, {"bKGD", {0, 1, 0, 2, 0, 3}}}),
         {{"bKGD", {0, 1, 0, 2, 0, 3}}}},
        {"grey profile left out, colour profile kept",
         "STANDARD",
         Image(0, 8, grey8, {{"iCCP", {'g', 0, 0, 1, 2}}}, {}, {}, {}),
         {}},
        {"colour profile kept",
         "STANDARD",
         Image(2, 8, std::vector<uint16_t>(18, 9), {{"iCCP", {'c', 0, 0, 1, 2}}}, {}, {}, {}),
         {{"iCCP", {'c', 0, 0, 1, 2}}}},
        {"chunks invalid in the source are left out",
         "STANDARD",
         Image(3, 8, palette6, {{"sBIT", {0, 6, 5}}}, kPalette, {}, {{"bKGD", {4}}, {"hIST", {0, 1, 0, 2}}}),
         {}},
        {"grey chunks of the wrong length or depth are left out",
         "STANDARD",
         Image(0, 8, grey8, {{"sBIT", {9}}, {"bKGD", {1, 7}}}, {}, {}, {}),
         {}},
        {"a palette bKGD of two bytes is left out",
         "STANDARD",
         Image(3, 8, palette6, {}, kPalette, {255, 128}, {{"bKGD", {0, 1}}}),
         {}},
    };
}

// The parameter is the READMODE value, so each mode is a test of its own that runs only its own
// cases.
class LoadLayoutChunksTest : public ModuleFixture, public ::testing::WithParamInterface<const char*> {
protected:
    /// The layout chunks of the icon's private record, in order.
    std::vector<Chunk> LayoutChunksOf(DiskObject* icon) {
        std::vector<Chunk> out;
        auto* record = static_cast<ModulePrivate*>(Icons().ModulePrivatePointer(icon));
        // An icon without a private record counts as holding no layout chunks, which satisfies a
        // case that expects none.
        if (record == nullptr) return out;
        for (uint32_t i = 0; i < record->chunkCount; ++i) {
            const SavedChunk& c = record->chunks[i];
            // The length is given because a chunk name is four bytes and need not end in a null.
            std::string name(reinterpret_cast<const char*>(c.name), 4);
            // Other kept chunks are skipped, so they cannot disturb the comparison with the
            // expected list.
            if (name != "bKGD" && name != "sBIT" && name != "hIST" && name != "iCCP") continue;
            // The bytes are copied, so the result stays valid after the icon is freed. An empty
            // chunk gets an empty vector without its data pointer being touched.
            out.push_back({name, c.size != 0 ? Bytes(c.data, c.data + c.size) : Bytes{}});
        }
        return out;
    }
};

TEST_P(LoadLayoutChunksTest, ComeInTheLoadedFormAndAreSavedWhereTheStandardWantsThem) {
    // Set before the module is loaded, so the mode is already in place whenever the module reads
    // it.
    SetVariable(std::string("READMODE=") + GetParam());
    LoadModule();
    for (const Case& c : Cases()) {
        if (std::string(c.readMode) != GetParam()) continue;
        SCOPED_TRACE(c.what);
        std::string source = Scratch("source.info");
        std::string saved = Scratch("saved.info");
        WriteFile(source, c.png);
        int32_t error = 0;
        DiskObject* icon = host->LoadIcon(source.c_str(), &error);
        // A null icon ends the whole test, later cases included, because the steps below use the
        // pointer; the EXPECT checks let the loop go on.
        ASSERT_NE(icon, nullptr) << error;
        EXPECT_EQ(LayoutChunksOf(icon), c.kept);
        ASSERT_TRUE(host->SaveIcon(saved.c_str(), icon, false, &error)) << error;
        Icons().FreeIcon(icon);

        // PNG standard 5.6: sBIT before PLTE, bKGD and hIST after it, all
        // before the first IDAT.
        std::vector<std::string> types;
        for (const testpng::ParsedChunk& p : testpng::ParseChunks(ReadFile(saved))) {
            types.push_back(p.type);
        }
        // Position of the first chunk of that type, or types.size() if there is none. A kept chunk
        // missing from the saved file therefore lands past IDAT and fails the check below.
        auto at = [&](const std::string& type) {
            return std::find(types.begin(), types.end(), type) - types.begin();
        };
        auto palette = at("PLTE");
        // Without a PLTE, as for direct colour, only the order relative to IDAT is checked.
        bool paletted = palette != static_cast<long>(types.size());
        for (const Chunk& k : c.kept) {
            auto where = at(k.name);
            EXPECT_LT(where, at("IDAT")) << k.name;
            if (!paletted) continue;
            if (k.name == "sBIT") {
                EXPECT_LT(where, palette);
            } else {
                EXPECT_GT(where, palette) << k.name;
            }
        }

        icon = host->LoadIcon(saved.c_str(), &error);
        ASSERT_NE(icon, nullptr) << error;
        // Compared with the same expected list as the first load, so a converted form must survive
        // another conversion: an sBIT of 8, 8, 8, 8 has to stay as it is.
        EXPECT_EQ(LayoutChunksOf(icon), c.kept) << "a second load changes nothing";
        Icons().FreeIcon(icon);
    }
}

// The mode becomes the suffix of the test name, so a failure shows which reader it belongs to.
INSTANTIATE_TEST_SUITE_P(ReadModes, LoadLayoutChunksTest, ::testing::Values("STANDARD", "CUSTOM"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
