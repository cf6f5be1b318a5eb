// icontool check: every finding on an icon made to show it, the PNG test
// suite's files, the exit statuses, and the text and JSON forms.
#include <filesystem>
#include <set>

#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testpng;

// Values stay within 0 to 3, so the same rows serve as grey levels and as indexes into the four
// entries of kPalette.
std::vector<Bytes> GreyRows(uint32_t width, uint32_t height, uint8_t seed = 0) {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < width; ++x) row.push_back(static_cast<uint8_t>((x * 16 + y * 8 + seed) % 4));
        rows.push_back(row);
    }
    return rows;
}

// Despite the name, the rows suit any image of whole-byte samples: 3 channels for RGB, 2 for grey
// with alpha, 1 channel of 2 bytes for 16-bit grey. The filter byte is not part of a row.
std::vector<Bytes> RgbaRows(uint32_t width, uint32_t height, int channels = 4, int bytesPerSample = 1) {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < height; ++y) {
        Bytes row;
        // x counts bytes and not pixels: 8 pixels of 4 channels at 2 bytes make a row of 64. The
        // cast lets the values wrap round at 256.
        for (uint32_t x = 0; x < width * channels * bytesPerSample; ++x)
            row.push_back(static_cast<uint8_t>(x * 9 + y));
        rows.push_back(row);
    }
    return rows;
}

// Black, white, a red and a blue, three bytes each; a save of these icons is reported as a palette
// of 4 colours.
const Bytes kPalette = {0, 0, 0, 255, 255, 255, 200, 0, 0, 0, 0, 200};

// Type 3 is a tool, with a position near the corner. These attributes are meant to draw no
// warning, so a case that wants one builds its own.
Bytes ToolAttributes() {
    return Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_CurrentX, 10).Number(ICONATTR_CurrentY, 20);
}

/// A sound palette icon: header, palette, the attribute chunk, image data.
Bytes SoundStream(const Bytes& attributes = ToolAttributes(), uint32_t size = 8) {
    // The palette has to come before the image data that uses it. Callers vary two things:
    // attributes, where {} leaves the icOn chunk empty for use in a second image, and size, where
    // 4 gives a second image that does not match an 8 x 8 first one.
    return PngStream()
        .Header(size, size, 8, 3)
        .Palette(kPalette)
        .Add("icOn", attributes)
        .ImageData(GreyRows(size, size), 1)
        .End();
}

// Colour type 6 with 4 bytes per pixel, so it decodes to direct colour. As a second image after a
// palette icon it draws a warning, and alone it shows the written form as RGBA.
Bytes RgbaStream(uint32_t width, uint32_t height) {
    return PngStream()
        .Header(width, height, 8, 6)
        .Add("icOn", ToolAttributes())
        .ImageData(RgbaRows(width, height), 4)
        .End();
}

// Flipping bits with a value other than 0 makes sure the byte differs from what it was. The
// position must lie inside the bytes; the caller's own copy stays unchanged.
Bytes WithByteChanged(Bytes bytes, size_t at) {
    bytes[at] ^= 0x55;
    return bytes;
}

// Gives the start of the first chunk of that type, which is its length field; the data begins 8
// bytes further on. 0 stands for no such chunk, as the PNG signature occupies that place.
size_t OffsetOf(const Bytes& file, const std::string& type) {
    for (const ParsedChunk& chunk : ParseChunks(file)) {
        if (chunk.type == type) return chunk.offset;
    }
    return 0;
}

// Turns a stream of bytes into the findings check reports on it. Findings writes the scratch icon,
// runs the tool and keeps the exit status in lastStatus_; FindingOf then picks a finding out of
// the returned line by its code.
class Check : public ToolFixture {
protected:
    /// The findings check gives for the icon file: one JSON line.
    Json Findings(const Bytes& file, const std::vector<std::string>& more = {}) {
        WriteFile(Scratch("icon.info"), file);
        std::vector<std::string> args = {"check", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        // The options in more go before the path, which comes last.
        args.push_back(Scratch("icon"));
        ToolRun run = Run(args);
        lastStatus_ = run.status;
        std::vector<Json> lines = JsonLines(run.out);
        EXPECT_EQ(lines.size(), 1u) << run.out << run.err;
        // A run without output has already failed the check above; the null value keeps the
        // indexing from going past the end of an empty list.
        return lines.empty() ? Json() : lines[0];
    }
    // Gives the first finding with the code, or null if there is none. The pointer leads into
    // line, so line must outlive it; that is why callers hold the result of Findings in a variable
    // of their own.
    static const Json* FindingOf(const Json& line, const std::string& code) {
        for (const Json& finding : line["findings"]) {
            if (finding["code"] == code) return &finding;
        }
        return nullptr;
    }

    // Belongs to the latest call of Findings, so read it before the next one. It is -1 until the
    // first.
    int lastStatus_ = -1;
};

TEST_F(Check, EveryFindingOnAnIconMadeToShowIt) {
    Bytes sound = SoundStream();
    Bytes rgba = RgbaStream(8, 8);
    // The start of the chunk. Adding 8 passes the length and the type, so the change below hits
    // the data and leaves the chunk's frame readable.
    size_t idat = OffsetOf(sound, "IDAT");
    Bytes badCrc = WithByteChanged(sound, idat + 8);  // a data byte: the stored CRC no longer fits
    // 200 bytes are more than the whole budget of 128, so this chunk is dropped whatever stands
    // beside it.
    Bytes text(200, 'x');
    Bytes pastBudget = PngStream()
                           .Header(8, 8, 8, 3)
                           .Palette(kPalette)
                           .Add("icOn", ToolAttributes())
                           .Add("tEXt", Bytes(text.begin(), text.end()))
                           .ImageData(GreyRows(8, 8), 1)
                           .End();
    // Each case names one finding that its file must show. Other findings on the same file are
    // allowed and are not looked at.
    struct Case {
        const char* code;
        const char* severity;
        Bytes file;
        const char* words;  // in the message
    };
    // Some numbers follow from the PNG layout. IEND takes 12 bytes, so cutting 12 removes exactly
    // that chunk, while cutting 20 also reaches 8 bytes into the chunk before it. The first chunk
    // after the header starts at 33: 8 bytes of signature and 25 of IHDR. The two attribute-cut
    // cases differ in the value that breaks off: a number with one byte left, and a string that
    // ends before its zero byte.
    const std::vector<Case> cases = {
        {"signature", "error", Bytes{'n', 'o', 't', ' ', 'P', 'N', 'G'}, "not a PNG file"},
        {"signature", "error", Bytes{}, "empty"},
        {"crc", "error", badCrc, "IDAT chunk at offset"},
        {"crc", "warning",
         PngStream()
             .Header(8, 8, 8, 3)
             .Palette(kPalette)
             .AddBadCrc("tEXt", Bytes{'a', 0, 'b'})
             .ImageData(GreyRows(8, 8), 1)
             .End(),
         "tEXt chunk"},
        {"chunk-type", "error",
         PngStream()
             .Header(8, 8, 8, 3)
             .Palette(kPalette)
             .Add("t3Xt", Bytes{'a'})
             .ImageData(GreyRows(8, 8), 1)
             .End(),
         "not four letters: t3Xt"},
        {"chunk-length", "error", Truncate(sound, sound.size() - 20), "cut short"},
        {"chunk-length", "error",
         PngStream().Header(8, 8, 8, 3).Palette(kPalette).AddRaw("tEXt", Bytes{'a'}, 5000, 0).End(),
         "5000 bytes"},
        {"no-iend", "error", Truncate(sound, sound.size() - 12), "without its IEND"},
        {"trailing-bytes", "warning", IconFile(sound, {}, Bytes{1, 2, 3, 4, 5}), "5 bytes from offset"},
        {"no-ihdr", "error",
         PngStream().Palette(kPalette).Header(8, 8, 8, 3).ImageData(GreyRows(8, 8), 1).End(), "IHDR"},
        {"header", "error", PngStream().Header(8, 8, 3, 2).ImageData(RgbaRows(8, 8, 3), 3).End(),
         "RGB images cannot have 3 bits"},
        {"header", "error", IconFile(PngStream().Add("IHDR", Bytes{}).End()), "not 13 bytes long"},
        {"size", "error", PngStream().Header(300, 2, 8, 0).ImageData(GreyRows(300, 2), 1).End(),
         "300 x 2; icons are at most 256 x 256"},
        {"no-idat", "error", PngStream().Header(8, 8, 8, 3).Palette(kPalette).End(), "no image data"},
        {"standard-read", "error",
         PngStream().Header(8, 8, 8, 2).ImageData(RgbaRows(8, 8, 3), 3, {0, 7, 0, 0, 0, 0, 0, 0}).End(),
         "IDAT chunk at offset 33: bad adaptive filter value"},
        {"custom-read", "warning", PngStream().Header(8, 8, 16, 6).ImageData(RgbaRows(8, 8, 4, 2), 8).End(),
         "does not take 16-bit images"},
        {"custom-read", "warning",
         PngStream().Header(8, 8, 4, 0).ImageData(std::vector<Bytes>(8, Bytes(4, 0x12)), 1).End(),
         "fewer than 8 bits per sample"},
        {"custom-read", "warning", PngStream().Header(8, 8, 8, 4).ImageData(RgbaRows(8, 8, 2), 2).End(),
         "grey images with alpha"},
        {"read-modes", "note", sound, "both read modes read it"},
        {"selected-image", "note", IconFile(sound, SoundStream({})), "is the selected image, 8 x 8"},
        {"second-image", "warning", IconFile(sound, SoundStream({}, 4)),
         "is 4 x 4 and the first image 8 x 8"},
        {"second-image", "warning", IconFile(sound, RgbaStream(8, 8)), "decodes to direct colour"},
        {"second-image", "warning",
         IconFile(sound, WithByteChanged(SoundStream({}), OffsetOf(SoundStream({}), "IDAT") + 9)),
         "does not decode"},
        {"second-stream-chunks", "warning", IconFile(sound, SoundStream(ToolAttributes())), "(icOn)"},
        {"no-attributes", "note",
         PngStream().Header(8, 8, 8, 3).Palette(kPalette).ImageData(GreyRows(8, 8), 1).End(),
         "default attributes"},
        {"several-attribute-chunks", "warning",
         PngStream()
             .Header(8, 8, 8, 3)
             .Palette(kPalette)
             .Add("icOn", ToolAttributes())
             .Add("icOn", Attributes().Number(ICONATTR_Type, 4))
             .ImageData(GreyRows(8, 8), 1)
             .End(),
         "2 icOn chunks"},
        {"attribute-cut", "warning",
         SoundStream(Attributes().Number(ICONATTR_Type, 3).Raw({0x80, 0x00, 0x10, 0x09, 0})), "cut short"},
        {"attribute-cut", "warning",
         SoundStream(Attributes().Number(ICONATTR_Type, 4).Raw({0x80, 0x00, 0x10, 0x0A, 'E', 'd'})),
         "no zero byte"},
        {"attribute-dropped", "warning",
         SoundStream(Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_DrawerLeft, 5)),
         "tool, whose type drops drawer window attributes"},
        {"attribute-dropped", "warning",
         SoundStream(Attributes().Number(ICONATTR_Type, 3).String(ICONATTR_DefaultTool, "Ed")),
         "a default tool"},
        {"attribute-unknown", "note",
         SoundStream(Attributes().Number(ICONATTR_Type, 3).Number(0x80001099, 1)), "0x80001099"},
        {"position-far", "warning",
         SoundStream(Attributes().Number(ICONATTR_Type, 3).Number(ICONATTR_CurrentX, 100000)), "100000,"},
        {"chunk-dropped", "warning", pastBudget, "tEXt (200 bytes"},
        {"chunk-dropped", "warning", pastBudget, "past the budget of 128 bytes"},  // the module's limit
        {"chunk-misfit", "warning",
         PngStream().Header(8, 8, 8, 2).Add("sBIT", Bytes{5, 6, 5}).ImageData(RgbaRows(8, 8, 3), 3).End(),
         "sBIT (3 bytes"},
        {"chunk-misfit", "warning",
         PngStream()
             .Header(8, 8, 16, 0)
             .Add("bKGD", Bytes{0x12, 0x34})
             .ImageData(RgbaRows(8, 8, 1, 2), 2)
             .End(),
         "16-bit grey"},
        {"written-form", "note", rgba, "as 8-bit RGBA"},
        {"written-form", "note", PngStream().Header(8, 8, 16, 6).ImageData(RgbaRows(8, 8, 4, 2), 8).End(),
         "where the file holds 16-bit RGBA"},
    };
    std::set<std::string> shown;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.code) + ": " + test.words);
        Json line = Findings(test.file);
        // Only the first finding with the code is compared, so the words of a case must belong to
        // that one.
        const Json* finding = FindingOf(line, test.code);
        // Stops the test here, because the next lines read through the pointer.
        ASSERT_NE(finding, nullptr) << line.dump(1);
        EXPECT_EQ((*finding)["severity"], test.severity);
        EXPECT_NE((*finding)["message"].get<std::string>().find(test.words), std::string::npos)
            << line.dump(1);
        shown.insert(test.code);
    }
    // The sound icon has nothing to say but notes.
    Json line = Findings(sound);
    EXPECT_EQ(line["status"], "ok") << line.dump(1);
    EXPECT_EQ(lastStatus_, 0);
    // Notes alone leave the status "ok" and the exit status 0.
    for (const Json& finding : line["findings"]) EXPECT_EQ(finding["severity"], "note") << finding.dump();
}

TEST_F(Check, ArgumentsThatAreNoIconsAreFindingsToo) {
    fs::create_directory(Scratch("Empty"));
    // Neither argument leads to an icon, yet each gets its own line, in the order given, with a
    // finding in place of a message on standard error.
    ToolRun run = Run({"check", "--json", Scratch("Empty"), Scratch("absent")});
    EXPECT_EQ(run.status, 2);
    std::vector<Json> lines = JsonLines(run.out);
    // The lines are indexed next, so a wrong count has to end the test.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["findings"][0]["code"], "no-icons");
    EXPECT_EQ(lines[1]["findings"][0]["code"], "unreadable");
    EXPECT_NE(lines[1]["findings"][0]["message"].get<std::string>().find("no such file"), std::string::npos);
}

TEST_F(Check, ExitStatusSaysTheWorstAndTextNamesEachFinding) {
    fs::create_directory(Scratch("icons"));
    WriteFile(Scratch("icons/ok.info"), SoundStream());
    // The empty second argument means no second image; the three bytes then follow the first
    // stream directly and are reported as trailing.
    WriteFile(Scratch("icons/warned.info"), IconFile(SoundStream(), {}, Bytes{1, 2, 3}));
    WriteFile(Scratch("icons/broken.info"), Bytes{'x'});
    struct Case {
        std::vector<std::string> icons;
        int status;
    };
    // Warnings give 3 and errors 2, so the worst finding is not the one with the highest number.
    // In the last case the broken icon stands in the middle, which shows that neither the first
    // nor the last icon settles the status.
    const Case cases[] = {
        {{"ok"}, 0},
        {{"ok", "warned"}, 3},
        {{"warned", "broken", "ok"}, 2},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args = {"check"};
        for (const std::string& icon : test.icons) args.push_back(Scratch("icons/" + icon));
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, test.status) << run.out;
    }
    // Given the directory, check reports the icons in name order (broken, ok, warned), although
    // they were written in another order.
    ToolRun text = Run({"check", Scratch("icons")});
    EXPECT_EQ(text.status, 2);
    // The whole text is compared. The sound icon has notes, but without --notes its line says just
    // ok. The offset in the warning is the length of the sound stream, as the extra bytes start
    // where it ends.
    EXPECT_EQ(text.out,
              Scratch("icons/broken.info") +
                  ": error: no PNG signature at the start: not a PNG file [signature]\n" +
                  Scratch("icons/ok.info") + ": ok\n" + Scratch("icons/warned.info") +
                  ": warning: 3 bytes from offset " + std::to_string(SoundStream().size()) +
                  " follow the last datastream and are no PNG datastream: a load ignores them and a save "
                  "drops them [trailing-bytes]\n");
    // The same icon as above, now with its notes shown.
    ToolRun notes = Run({"check", "--notes", Scratch("icons/ok")});
    EXPECT_NE(
        notes.out.find(": note: a save writes the image as 8-bit palette of 4 colours [written-form]\n"),
        std::string::npos)
        << notes.out;
}

TEST_F(Check, ThePngSuiteAndTheHostileFiles) {
    // The suite's files whose names start with x are broken on purpose;
    // every other one must load, so that check finds no error in it.
    fs::create_directory(Scratch("suite"));
    // Counts what is put into the directory, so that the number of output lines can be checked
    // without fixing the size of the suite here.
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(TOOL_TEST_PNGSUITE)) {
        if (entry.path().extension() != ".png") continue;
        // The suffix has to become .info, since check takes only icons from a directory. The stem
        // is kept because its first letter later tells which files are broken.
        fs::copy_file(entry.path(), Scratch("suite/" + entry.path().stem().string() + ".info"));
        ++files;
    }
    // Hostile files of other tests: cut at every tenth byte of a sound icon.
    Bytes sound = SoundStream();
    // The sizes are 0, 10, 20 and so on, below the full length, so even the longest piece lacks at
    // least the last byte. Size 0 gives an empty file. The names start with x and so join the
    // files that must show an error.
    for (size_t size = 0; size < sound.size(); size += 10) {
        WriteFile(Scratch("suite/xcut" + std::to_string(size) + ".info"), Truncate(sound, size));
        ++files;
    }
    ToolRun run = Run({"check", "--json", "-j", "4", Scratch("suite")});
    EXPECT_EQ(run.status, 2);
    // What is wrong with the icons is told on standard output, so standard error stays empty even
    // with broken files in the batch.
    EXPECT_EQ(run.err, "");
    std::vector<Json> lines = JsonLines(run.out);
    // One line for each file: a broken icon neither ends the batch nor goes missing from it.
    ASSERT_EQ(lines.size(), files);
    for (const Json& line : lines) {
        std::string name = fs::path(line["file"].get<std::string>()).filename().string();
        SCOPED_TRACE(name);
        // Even a file that loads without trouble has something reported, such as the note on the
        // read modes.
        ASSERT_FALSE(line["findings"].empty());
        if (name[0] == 'x') {
            EXPECT_EQ(line["status"], "error") << line.dump(1);
        } else {
            // Warnings are allowed here, since the suite has images, such as 16-bit ones, that one
            // of the read modes does not take.
            EXPECT_NE(line["status"], "error") << line.dump(1);
        }
        for (const Json& finding : line["findings"]) {
            EXPECT_FALSE(finding["message"].get<std::string>().empty());
            EXPECT_TRUE(finding["severity"] == "error" || finding["severity"] == "warning" ||
                        finding["severity"] == "note");
        }
    }
}

}  // namespace
