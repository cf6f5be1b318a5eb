// icontool check on icons at the line where the two read modes part: check
// decodes an icon once where both modes take it alike, and each finding
// must still be the one both decodes give.
#include <set>

#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

using namespace testpng;

// Four entries of three bytes, red, green, blue: black, white, a red and a blue. The pixel values
// 0 to 3 from IndexRows each have an entry here.
const Bytes kPalette = {0, 0, 0, 255, 255, 255, 200, 0, 0, 0, 0, 200};

/// Rows of palette indexes (or grey levels) 0 to 3.
std::vector<Bytes> IndexRows(uint32_t size) {
    // Each row starts one step further on: row 0 is 0, 1, 2, 3, 0 and so on, row 1 begins with 1.
    // All four values therefore occur from a size of 2 by 3 pixels up, and in every 8 x 8 image
    // used here.
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < size; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < size; ++x) row.push_back(static_cast<uint8_t>((x + y) % 4));
        rows.push_back(row);
    }
    return rows;
}

Bytes ToolAttributes() { return Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_CurrentX, 10); }

// Gives an unfinished stream: an 8 x 8 header with 8 bits per sample and colour type 3 (palette),
// then the palette. The caller adds the remaining chunks in the order its case is about, and must
// close with image data and End.
PngStream PaletteStart() {
    PngStream png;
    png.Header(8, 8, 8, 3).Palette(kPalette);
    return png;
}

// Passing {} leaves the icOn chunk without attributes, which is how the second images below are
// made.
Bytes PaletteIcon(const Bytes& attributes = ToolAttributes()) {
    return PaletteStart().Add("icOn", attributes).ImageData(IndexRows(8), 1).End();
}

/// Identical rows of RGBA pixels 64 wide: deflate finds each row one row
/// (257 bytes) back, past a window of 256 bytes.
Bytes FarBackImageData(uint8_t windowCode) {
    // The leading 0 is the row's filter type, none. With 64 pixels of 4 bytes it makes the 257
    // bytes that separate a row from its repeat.
    Bytes row = {0};
    for (uint32_t x = 0; x < 64; ++x) row.insert(row.end(), {static_cast<uint8_t>(x * 3), 9, 200, 255});
    Bytes raw;
    for (int y = 0; y < 64; ++y) raw.insert(raw.end(), row.begin(), row.end());
    Bytes z = Deflate(raw);
    // The first zlib byte holds the window code in its upper half and method 8, deflate, in its
    // lower. The window is 2 to the power of code + 8 bytes: code 0 declares 256, one byte less
    // than a row, and code 7 declares 32768. The compressed data stays as it was.
    z[0] = static_cast<uint8_t>(windowCode << 4 | 8);
    // Clears the five check bits and keeps the three above them, the preset dictionary flag and
    // the level.
    z[1] = static_cast<uint8_t>(z[1] & 0xE0);
    // zlib requires the two header bytes, read as one big-endian number, to be a multiple of 31.
    // For 0x08 0x80 that is 2176, remainder 6, so 25 is added and the byte becomes 0x99 (2201 = 71
    // * 31). The outer % 31 turns 31 into 0 when the remainder is already 0, so the sum stays
    // within the five bits. Without this step the header would be refused before the window
    // mattered.
    z[1] = static_cast<uint8_t>(z[1] + (31 - (z[0] * 256 + z[1]) % 31) % 31);
    return z;
}

Bytes FarBackIcon(uint8_t windowCode) {
    return PngStream()
        .Header(64, 64, 8, 6)
        .Add("icOn", ToolAttributes())
        .CompressedData(FarBackImageData(windowCode))
        .End();
}

/// The stream with the stored CRC of its image data spoiled, the data intact.
Bytes WithImageDataCrcSpoiled(Bytes stream) {
    for (const ParsedChunk& chunk : ParseChunks(stream)) {
        if (chunk.type == "IDAT") {
            // A chunk is four bytes of length, four of type, the data, then the CRC. For a chunk
            // at offset 33 with 20 bytes of data, the byte changed is 61, the first of the CRC.
            stream[chunk.offset + 8 + chunk.data.size()] ^= 0x01;
            break;
        }
    }
    return stream;
}

// Runs check on one icon in a chosen read mode and hands back its JSON line, so that a case can be
// compared with the findings it should have and the line of one mode with that of the other.
class CheckReadModes : public ToolFixture {
protected:
    // Every call writes the same scratch file, so the path in the output is equal between calls
    // and whole lines can be compared. With no output it records a failure and returns a null
    // value instead of indexing an empty list.
    Json Findings(const Bytes& file, const std::string& readMode) {
        WriteFile(Scratch("icon.info"), file);
        ToolRun run = Run({"check", "--json", "--read-mode", readMode, Scratch("icon")});
        std::vector<Json> lines = JsonLines(run.out);
        EXPECT_EQ(lines.size(), 1u) << run.out << run.err;
        return lines.empty() ? Json() : lines[0];
    }
};

TEST_F(CheckReadModes, FindingsAreThoseOfBothDecodes) {
    // The string alone takes 90 bytes. Together with a tEXt chunk of 60 that is past a budget of
    // 128, while the 60 bytes fit when they come first.
    Bytes longAttributes =
        Attributes().Number(ICONATTR_Type, 3).String(ICONATTR_DefaultTool, std::string(90, 'd'));
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> present;  // "code: words in its message"
        std::vector<std::string> absent;   // "code", or "code: words" for such a finding
    };
    // Several cases come in pairs that differ in one point: alpha 255 against 128, the attribute
    // chunk first or last, window code 0 or 7. Palette entries beyond the transparency list are
    // opaque, so {0, 255} leaves colour 0 as the one transparent entry. The lone distance code
    // case inflates to 9 * 8 bytes: eight rows of a filter byte and eight grey pixels.
    const std::vector<Case> cases = {
        {"palette, clear and opaque entries only",
         PaletteStart().Transparency({0, 255}).Add("icOn", ToolAttributes()).ImageData(IndexRows(8), 1).End(),
         {"read-modes: both", "written-form: palette of 4 colours, colour 0 transparent"},
         {}},
        {"palette with partial alpha: the library's mode makes it direct colour",
         PaletteStart().Transparency({0, 128}).Add("icOn", ToolAttributes()).ImageData(IndexRows(8), 1).End(),
         {"read-modes: both", "written-form: as 8-bit RGBA"},
         {}},
        {"palette transparency after the image data, which the library's mode ignores",
         PaletteStart().Add("icOn", ToolAttributes()).ImageData(IndexRows(8), 1).Transparency({0}).End(),
         {"written-form: palette of 4 colours"},
         {"chunk-dropped", "written-form: transparent"}},
        {"grey with a transparent level",
         PngStream()
             .Header(8, 8, 8, 0)
             .Transparency({0, 2})
             .Add("icOn", ToolAttributes())
             .ImageData(IndexRows(8), 1)
             .End(),
         {"read-modes: both", "written-form: transparent"},
         {}},
        {"an empty ancillary chunk, which only the library's mode keeps",
         PaletteStart().Add("tEXt", {}).Add("icOn", ToolAttributes()).ImageData(IndexRows(8), 1).End(),
         {"read-modes: both"},
         {"chunk-dropped"}},
        {"an attribute chunk first, and a chunk that fits the budget only without it",
         PaletteStart()
             .Add("icOn", longAttributes)
             .Add("tEXt", Bytes(60, 'x'))
             .ImageData(IndexRows(8), 1)
             .End(),
         {"read-modes: both", "chunk-dropped: tEXt (60 bytes"},
         {}},
        {"the same chunks, the attribute chunk last",
         PaletteStart()
             .Add("tEXt", Bytes(60, 'x'))
             .ImageData(IndexRows(8), 1)
             .Add("icOn", longAttributes)
             .End(),
         {"read-modes: both"},
         {"chunk-dropped"}},
        {"image data reaching back past the window its header declares",
         FarBackIcon(0),
         {"standard-read: "},
         {"read-modes", "custom-read"}},
        {"the same image data with the whole window",
         FarBackIcon(7),
         {"read-modes: both"},
         {"standard-read"}},
        {"image data whose one distance code is written with the bit the code does not use",
         PngStream()
             .Header(8, 8, 8, 0)
             .Add("icOn", ToolAttributes())
             .CompressedData(ZerosWithLoneDistanceCode(9 * 8))
             .End(),
         {"standard-read: "},
         {"read-modes", "custom-read"}},
        {"a selected image of its own",
         IconFile(PaletteIcon(), PaletteIcon({})),
         {"read-modes: both", "selected-image: 8 x 8"},
         {"second-image"}},
        {"a selected image whose image data CRC does not hold",
         IconFile(PaletteIcon(), WithImageDataCrcSpoiled(PaletteIcon({}))),
         {"crc: IDAT chunk", "second-image: does not decode"},
         {"selected-image"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Json line = Findings(test.file, "standard");
        for (const std::string& expected : test.present) {
            std::string code = expected.substr(0, expected.find(':'));
            // Skips the colon and the space, so each entry of present must have both. Empty words,
            // as in "standard-read: ", are found in every message, and then the code alone
            // decides.
            std::string words = expected.substr(code.size() + 2);
            bool found = false;
            for (const Json& finding : line["findings"]) {
                // A code may occur in several findings, so all are looked at before the case
                // fails.
                found = found || (finding["code"] == code &&
                                  finding["message"].get<std::string>().find(words) != std::string::npos);
            }
            EXPECT_TRUE(found) << expected << "\n" << line.dump(1);
        }
        for (const std::string& unexpected : test.absent) {
            std::string code = unexpected.substr(0, unexpected.find(':'));
            // A bare code such as "chunk-dropped" gives empty words, which match any message: no
            // finding with that code may appear at all.
            std::string words = code.size() < unexpected.size() ? unexpected.substr(code.size() + 2) : "";
            for (const Json& finding : line["findings"]) {
                EXPECT_FALSE(finding["code"] == code &&
                             finding["message"].get<std::string>().find(words) != std::string::npos)
                    << unexpected << "\n"
                    << line.dump(1);
            }
        }
        // Whichever mode the run takes, check loads in both: the same findings.
        EXPECT_EQ(Findings(test.file, "custom"), line);
    }
}

}  // namespace
