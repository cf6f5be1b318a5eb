// Errors in words a Linux user knows: the platform's number and name, then
// the cause; and the command line's own help.
#include <unistd.h>

#include <filesystem>

#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

using Messages = ToolFixture;

// Builds a PNG of colour type 6 (RGBA) at 16 bits a sample. Four samples of two bytes make 8 bytes
// a pixel, so an 8 x 8 picture has 8 rows of 64 bytes, and the 8 given to ImageData is that same
// pixel size. Depth and row length must change together.
Bytes Rgba16(uint32_t width, uint32_t height) {
    std::vector<Bytes> rows(height, Bytes(width * 8, 0x40));
    return testpng::PngStream().Header(width, height, 16, 6).ImageData(rows, 8).End();
}

// Each file made here sets up one or more of the failures below: a PNG under its own name, a plain
// file that is also used as if it were a directory, and two icons whose pictures are refused for
// depth or size. Scratch("Work") is not made, which is what the first case relies on.
TEST_F(Messages, LoadFailuresSayWhy) {
    WriteFile(Scratch("picture.png"), ReadFile(Example("png/Tool.png")));
    WriteFile(Scratch("notes.txt"), {'h', 'i'});
    WriteFile(Scratch("deep.info"), Rgba16(8, 8));
    // Colour type 0 at 8 bits is one grey byte a pixel, hence rows of 300 bytes and a pixel size
    // of 1. Only the width passes the limit of 256; two rows are enough.
    std::vector<Bytes> wide(2, Bytes(300, 0));
    WriteFile(Scratch("wide.info"), testpng::PngStream().Header(300, 2, 8, 0).ImageData(wide, 1).End());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The messages are compared whole, so a changed word, path or line end in the tool's output
    // fails the case.
    const std::vector<Case> cases = {
        {{"info", Scratch("Work/Viewer")},
         Scratch("Work/Viewer.info") + ": error 205 (object not found): directory " + Scratch("Work") +
             " does not exist\n"},
        {{"info", Scratch("notes.txt/x")},
         Scratch("notes.txt/x.info") + ": error 204 (directory not found): " + Scratch("notes.txt") +
             " is not a directory\n"},
        {{"info", Scratch("picture.png")},
         Scratch("picture.png") + ": is a PNG file, not an icon; icons are named " + Scratch("picture") +
             " or " + Scratch("picture") + ".info\n"},
        {{"set", Scratch("notes.txt"), "--stack", "8192"},
         Scratch("notes.txt.info") + ": error 205 (object not found): no such icon; " + Scratch("notes.txt") +
             " is a file, its icon would be " + Scratch("notes.txt.info") + "\n"},
        {{"info", "--read-mode", "custom", Scratch("deep")},
         Scratch("deep.info") +
             ": error 212 (object wrong type): the CUSTOM read mode does not take 16-bit images "
             "(this one is 16-bit RGBA); the STANDARD read mode does: --read-mode standard\n"},
        {{"export", Scratch("wide"), "-o", Scratch("wide.png")},
         Scratch("wide.info") +
             ": error 207 (object too large): the image is 300 x 2; icons are at most 256 x 256 "
             "pixels\n"},
    };
    for (const Case& test : cases) {
        ToolRun run = Run(test.args);
        EXPECT_EQ(run.status, 2) << test.args[1];
        EXPECT_EQ(run.err, test.err);
    }
    // The STANDARD read mode takes what the CUSTOM one does not.
    EXPECT_EQ(Run({"info", "--read-mode", "standard", Scratch("deep")}).status, 0);
}

// Neither failing command may leave damage: the missing directory is reported in the same words as
// when loading, and the icon that could not be saved must keep its old bytes.
TEST_F(Messages, SaveFailuresSayWhatTheFileSystemSaid) {
    WriteFile(Scratch("Tool.info"), ReadFile(Example("Tool.info")));
    ToolRun missing = Run({"create", Scratch("Work/Viewer"), "--image", Example("png/Tool.png")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, Scratch("Work/Viewer.info") + ": error 205 (object not found): directory " +
                               Scratch("Work") + " does not exist\n");

    // A file-size limit fails the module's write; its generic 212 is told
    // apart by what the file system said.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", Scratch("Tool"), "--stack", "9000"},
          std::vector<std::string>{"export", Scratch("Tool"), "-o", Scratch("big.png")}}) {
        // The limit has to stay below what either command writes, or the run would succeed and the
        // case would test nothing.
        ToolRun limited = Run(args, RunLimits{.fileSizeLimit = 100});
        EXPECT_EQ(limited.status, 2);
        // The message names the file being written: for set that is the icon itself, for export
        // the PNG after -o and not the icon it was read from.
        std::string file = args[0] == "set" ? Scratch("Tool.info") : Scratch("big.png");
        EXPECT_EQ(limited.err, file + ": error 207 (object too large): file too large\n");
    }
    EXPECT_EQ(ReadFile(Scratch("Tool.info")), ReadFile(Example("Tool.info")));
}

TEST_F(Messages, AReadOnlyDirectoryTakesNoNewIconAndChangesAnIconInPlace) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into every directory";
    fs::create_directory(Scratch("locked"));
    WriteFile(Scratch("locked/Tool.info"), ReadFile(Example("Tool.info")));
    // Without write permission no entry can be added to the directory, while the execute bit still
    // lets Tool.info be reached by name and opened.
    fs::permissions(Scratch("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // A new icon needs the directory; an existing one that may be written
    // is changed in place.
    ToolRun locked = Run({"create", Scratch("locked/New"), "--image", Example("png/Tool.png")});
    ToolRun inPlace = Run({"set", Scratch("locked/Tool"), "--stack", "9000"});
    // Write permission comes back before anything is checked, since the files in the directory
    // cannot be removed without it, whatever the checks find.
    fs::permissions(Scratch("locked"), fs::perms::owner_all);
    EXPECT_EQ(locked.status, 2);
    EXPECT_EQ(locked.err, Scratch("locked/New.info") +
                              ": error 224 (file is read protected): permission denied; "
                              "cannot write in directory " +
                              Scratch("locked") + "\n");
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    ToolRun info = Run({"info", "--json", Scratch("locked/Tool")});
    EXPECT_EQ(JsonLines(info.out).at(0)["stackSize"], 9000);
}

// What may reach a terminal: UTF-8 with no control character but the
// line end (no C0, DEL or C1, whether as a raw byte or UTF-8 encoded).
::testing::AssertionResult TerminalSafe(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte asks for: none for 'a', one for 0xc3, two
        // for 0xe2, three for 0xf0.
        size_t follow = c < 0x80                 ? 0
                        : c >= 0xc2 && c <= 0xdf ? 1
                        : c >= 0xe0 && c <= 0xef ? 2
                        : c >= 0xf0 && c <= 0xf4 ? 3
                                                 : 9;
        // The subtraction cannot wrap, as i is below the size. It gives the bytes left after this
        // one, so a 0xc3 ending the text (1 > 0) is refused here, and the reads of text[i + k]
        // below stay inside the string.
        if ((c < 0x20 && c != '\n') || c == 0x7f || follow > text.size() - i - 1) {
            return ::testing::AssertionFailure() << "byte " << int{c} << " at " << i << " of " << text;
        }
        for (size_t k = 1; k <= follow; ++k) {
            // Continuation bytes have the top bits 10: 0xa9 >> 6 is 2, while 'a' (0x61) gives 1.
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return ::testing::AssertionFailure() << "not UTF-8 at " << i << " of " << text;
            }
        }
        // U+0080 to U+009F are encoded as 0xc2 followed by 0x80 to 0x9f, so the CSI U+009B is c2
        // 9b. From 0xa0 on the characters are printable Latin-1 ones. The second byte exists, as
        // the length check has passed.
        if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            return ::testing::AssertionFailure() << "C1 character at " << i << " of " << text;
        }
        // Skips the continuation bytes; the loop's own step then passes the lead byte.
        i += follow;
    }
    return ::testing::AssertionSuccess();
}

// Arguments and file names reach standard error and output escaped, as the
// strings of icons do: ESC and the one-byte CSI alike; a file name that is
// not UTF-8 keeps its bytes, as \xNN escapes.
TEST_F(Messages, NamesAndArgumentsArePrintedEscaped) {
    const std::string latin = Scratch("caf\xe9\x9b");  // ISO-8859-1: "café" and a CSI
    WriteFile(latin + ".info", ReadFile(Example("Tool.info")));
    // The literal is split because a \x escape takes every hex digit that follows: "\x9b1m" in one
    // piece would read as \x9b1.
    const std::string hostile =
        "x\x1b[2J\x9b"
        "1m";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string shown;  // what stands for the hostile text
    };
    // Status 1 goes with a command line that is refused, 2 with a file that fails. The character
    // U+009B, given as the two bytes c2 9b, is shown as the single escape \x9b, like the raw byte.
    // Checking Scratch("") finds the oddly named icon by listing the directory, so that name is
    // escaped too.
    const Case cases[] = {
        {{"move", Scratch("Tool"), hostile}, 1, "POSITION: not a position: x\\x1b[2J\\x9b1m"},
        {{"move", Scratch("Tool"), "1,2\xc2\x9b"}, 1, "not a position: 1,2\\x9b"},
        {{"move", Scratch("Tool"), "1,2", hostile}, 1, "x\\x1b[2J\\x9b1m"},
        {{"set", Scratch("Tool"), "--stack", hostile}, 1, "not a stack size: x\\x1b[2J\\x9b1m"},
        {{"info", Example("Tool"), "--" + hostile}, 1, "not expected: --x\\x1b[2J\\x9b1m"},
        {{hostile}, 1, "unknown command 'x\\x1b[2J\\x9b1m'"},
        {{"check", hostile}, 2, "x\\x1b[2J\\x9b1m.info: error: "},
        {{"check", latin}, 0, Scratch("caf\\xe9\\x9b.info: ok\n")},
        {{"check", Scratch("")}, 0, Scratch("caf\\xe9\\x9b.info: ok\n")},
        {{"info", "--brief", latin}, 0, Scratch("caf\\xe9\\x9b.info PNG tool")},
        {{"set", latin + "/x", "--stack", "9000"},
         2,
         "directory " + Scratch("caf\\xe9\\x9b") + " does not exist"},
    };
    for (const Case& test : cases) {
        ToolRun run = Run(test.args);
        SCOPED_TRACE(test.args.back());
        EXPECT_EQ(run.status, test.status) << run.err;
        // The two streams are joined because the expected text may be on either, a result or an
        // error.
        EXPECT_NE((run.out + run.err).find(test.shown), std::string::npos) << run.out << run.err;
        EXPECT_TRUE(TerminalSafe(run.out));
        EXPECT_TRUE(TerminalSafe(run.err));
    }
}

TEST_F(Messages, UnknownCommandsHelpAndVersion) {
    ToolRun unknown = Run({"frobnicate"});
    EXPECT_EQ(unknown.status, 1);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // text after the command list free.
    EXPECT_EQ(
        unknown.err.rfind("icontool: unknown command 'frobnicate'\n"
                          "Commands: info, export, create, set, move, check, gallery, thumbnail, help\n",
                          0),
        0u)
        << unknown.err;
    EXPECT_EQ(unknown.out, "");

    ToolRun version = Run({"-V"});
    EXPECT_EQ(version.status, 0);
    // Compared exactly, so this line has to change along with the tool's version.
    EXPECT_EQ(version.out, "icontool 53.1\n");

    for (const char* command : {"info", "export", "create", "set", "move", "check"}) {
        ToolRun help = Run({"help", command});
        ToolRun option = Run({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        // Both ways of asking must print the same text, so a command's help cannot drift apart
        // between them.
        EXPECT_EQ(help.out, option.out) << command;
        EXPECT_NE(help.out.find(std::string("Usage: icontool ") + command), std::string::npos) << help.out;
    }
    ToolRun top = Run({"help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("check"), std::string::npos);
    ToolRun nothing = Run({"help", "frobnicate"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("unknown command 'frobnicate'"), std::string::npos);
}

}  // namespace
