// The error lines of info, set, move, check and gallery carry the module's
// words for the fault: the damaged chunk and its offset, or the reason.
#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

using testpng::Attributes;
using testpng::PngStream;

using FailureCause = ToolFixture;

// An 8x8 icon of 8-bit RGBA: colour type 6 has four bytes a pixel, so each of the 8 rows is 32
// bytes. The attributes can be replaced to damage icOn alone.
Bytes GoodIcon(const Bytes& attributes = Attributes().Number(ICONATTR_Type, 3)) {
    return PngStream()
        .Header(8, 8, 8, 6)
        .Add("icOn", attributes)
        .ImageData(std::vector<Bytes>(8, Bytes(32, 0x80)), 4)
        .End();
}

TEST_F(FailureCause, EveryCommandsErrorLineNamesTheFault) {
    Bytes good = GoodIcon();
    Bytes badCrc = good;
    // Byte 29 is the first of the IHDR CRC: 8 bytes of signature, 4 of length, 4 of type and 13 of
    // data come before it.
    badCrc[29] ^= 0xFF;
    std::string idat = "IDAT chunk at offset " + std::to_string(testpng::ChunkOffset(good, "IDAT"));
    // Keeps 20 bytes of the chunk: its length and type take 8, so 12 bytes of data remain and the
    // file ends within them.
    Bytes cut = testpng::Truncate(good, testpng::ChunkOffset(good, "IDAT") + 20);
    // A zlib stream has 8 in the low four bits of its first byte; 0x55 has 5 there, so inflating
    // fails at the start.
    Bytes badZlib = PngStream().Header(8, 8, 8, 6).CompressedData(Bytes(40, 0x55)).End();
    Bytes deep = PngStream().Header(8, 8, 16, 6).ImageData(std::vector<Bytes>(8, Bytes(64, 1)), 8).End();
    Attributes many;
    // One more than the limit of 16,384 named in the expected message.
    for (int i = 0; i < 16385; ++i) many.String(ICONATTR_ToolType, "T");
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> options;  // before the icon
        int32_t code;
        std::string words;           // in the error line of each command
        bool moveReadsImage = true;  // else move rewrites the position alone, and succeeds
    };
    // The cut file appears twice because each read mode has its own words for the same damage.
    const Case cases[] = {
        {"IHDR CRC", badCrc, {}, 212, "IHDR chunk at offset 8: CRC error"},
        {"cut IDAT", cut, {}, 212, idat + ": the file ends inside the chunk"},
        {"cut IDAT, CUSTOM",
         cut,
         {"--read-mode", "custom"},
         212,
         "no image data (IDAT); the file ends inside the " + idat},
        {"bad zlib data, CUSTOM",
         badZlib,
         {"--read-mode", "custom"},
         212,
         "the image data (IDAT) does not inflate: it is no valid zlib stream",
         false},
        {"16-bit, CUSTOM",
         deep,
         {"--read-mode", "custom"},
         212,
         "the CUSTOM read mode does not take 16-bit images (this one is 16-bit RGBA); the STANDARD read mode "
         "does: --read-mode standard",
         false},
        {"16,385 tool types",
         GoodIcon(many),
         {},
         207,
         "its icOn chunk holds 16,385 tool types; an icon holds at most 16,384",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string icon = Scratch("Damaged");
        WriteFile(icon + ".info", c.file);
        std::string line = icon + ".info: error " + std::to_string(c.code);
        // Builds command, options, icon, then trailing arguments, such as move --read-mode custom,
        // the icon, 1,2. It takes args by value, so it extends its own copy.
        auto with = [&](std::vector<std::string> args, std::vector<std::string> after) {
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(icon);
            args.insert(args.end(), after.begin(), after.end());
            return args;
        };
        std::vector<std::vector<std::string>> commands = {with({"info"}, {}),
                                                          with({"set"}, {"--stack", "9000"}),
                                                          with({"gallery", "-o", Scratch("page.html")}, {})};
        // Left out where move would not fail, as the checks below expect status 2 from every
        // command in the list.
        if (c.moveReadsImage) commands.push_back(with({"move"}, {"1,2"}));
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args[0]);
            ToolRun run = Run(args);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
            // The colon before and the line end after make this the complete last part of the
            // message, not a piece of a longer one.
            EXPECT_NE(run.err.find(": " + c.words + "\n"), std::string::npos) << run.err;
        }
        EXPECT_TRUE(ReadFile(icon + ".info") == c.file) << "nothing was written";
    }
    // check names the read mode and gives the module's words after it.
    WriteFile(Scratch("Damaged.info"), badCrc);
    // No read mode is given, yet this file is reported for STANDARD and the next for CUSTOM. The
    // two outputs are joined, so it doesn't matter which one carries the words.
    ToolRun check = Run({"check", Scratch("Damaged")});
    EXPECT_NE((check.out + check.err)
                  .find("the STANDARD read mode cannot read it: error 212 (object wrong type): IHDR chunk at "
                        "offset 8: CRC error"),
              std::string::npos)
        << check.out << check.err;
    WriteFile(Scratch("Damaged.info"), deep);
    check = Run({"check", Scratch("Damaged")});
    EXPECT_NE(
        (check.out + check.err)
            .find("the CUSTOM read mode cannot read it: error 212 (object wrong type): it does not take "
                  "16-bit images"),
        std::string::npos)
        << check.out << check.err;
}

}  // namespace
