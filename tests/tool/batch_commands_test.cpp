// export and create over many icons and pictures, standard input and
// output, and the progress line on a terminal.
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "png_bytes.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool on copies of the example icons in a scratch directory and checks its status, its
// exact messages and the files it leaves.
class BatchCommands : public ToolFixture {
protected:
    /// The example icons copied into dir, the selected one in a subdirectory.
    void ExampleTree(const std::string& dir) {
        fs::create_directories(Scratch(dir + "/sub"));
        WriteFile(Scratch(dir + "/Tool.info"), ReadFile(Example("Tool.info")));
        WriteFile(Scratch(dir + "/Project.info"), ReadFile(Example("Project.info")));
        WriteFile(Scratch(dir + "/sub/TwoImage.info"), ReadFile(Example("TwoImage.info")));
    }
    // Gives paths relative to dir, without directories. Iteration order is unspecified, so the
    // list is sorted by byte: capitals come before sub/, and TwoImage-selected.png before
    // TwoImage.png because a hyphen sorts before a dot.
    static std::vector<std::string> FilesIn(const std::string& dir) {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(BatchCommands, ExportIntoADirectoryNamesEachImagesFile) {
    ExampleTree("icons");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> files;
    };
    // Without -r the icon in sub is passed over. Asking for both images adds a selected file just
    // for TwoImage, while with --planar all three icons give two files.
    const Case cases[] = {
        {{}, {"Project.png", "Tool.png"}},
        {{"--image", "both"}, {"Project.png", "Tool.png"}},
        {{"-r", "--image", "both"},
         {"Project.png", "Tool.png", "sub/TwoImage-selected.png", "sub/TwoImage.png"}},
        {{"-r", "--planar", "--image", "both"},
         {"Project-planar-selected.png", "Project-planar.png", "Tool-planar-selected.png", "Tool-planar.png",
          "sub/TwoImage-planar-selected.png", "sub/TwoImage-planar.png"}},
    };
    for (const Case& test : cases) {
        // Starting from an empty directory keeps the files of one case out of the next one's list.
        // It has to exist, as export doesn't create it.
        fs::remove_all(Scratch("out"));
        fs::create_directory(Scratch("out"));
        std::vector<std::string> args = {"export", Scratch("icons"), "-d", Scratch("out"), "-j", "3"};
        args.insert(args.end(), test.options.begin(), test.options.end());
        ToolRun run = Run(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FilesIn(Scratch("out")), test.files);
    }
    // Each file holds what export -o writes for that image.
    ASSERT_EQ(Run({"export", Example("TwoImage"), "--image", "selected", "-o", Scratch("one.png")}).status,
              0);
    fs::remove_all(Scratch("out"));
    fs::create_directory(Scratch("out"));
    ASSERT_EQ(Run({"export", Scratch("icons/sub/TwoImage"), "--image", "both", "-d", Scratch("out")}).status,
              0);
    // Comparing bytes shows that the -selected name holds the selected image and not the normal
    // one.
    EXPECT_EQ(ReadFile(Scratch("out/TwoImage-selected.png")), ReadFile(Scratch("one.png")));
}

TEST_F(BatchCommands, ExportOfTwoIconsOfOneNameWritesTheFirstAndFailsTheSecond) {
    fs::create_directories(Scratch("a"));
    fs::create_directories(Scratch("b"));
    fs::create_directories(Scratch("out"));
    WriteFile(Scratch("a/Tool.info"), ReadFile(Example("Tool.info")));
    // The second Tool.info holds another example's icon, though both would be exported as
    // Tool.png.
    WriteFile(Scratch("b/Tool.info"), ReadFile(Example("Project.info")));
    ToolRun run =
        Run({"export", Scratch("a/Tool"), Scratch("b/Tool"), Example("Drawer"), "-d", Scratch("out")});
    EXPECT_EQ(run.status, 2);
    // The whole error text is compared, so the two icons that succeed must add nothing to it.
    // Drawer comes after the failing icon and is still exported.
    EXPECT_EQ(run.err, Scratch("b/Tool.info") +
                           ": error 203 (object already exists): its images would overwrite those of " +
                           Scratch("a/Tool.info") + " in " + Scratch("out") + "\n");
    EXPECT_EQ(FilesIn(Scratch("out")), (std::vector<std::string>{"Drawer.png", "Tool.png"}));

    // A missing target directory is reported once, under its own name and not the icon's, and
    // isn't created.
    ToolRun nowhere = Run({"export", Example("Tool"), "-d", Scratch("none")});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_EQ(nowhere.err, Scratch("none") + ": error 205 (object not found): no such directory\n");
}

// Whatever the thread count, a file two icons would both write is written
// once, by the earlier icon in the order of the arguments, and the later
// icon fails naming both and writes none of its files.
TEST_F(BatchCommands, ExportNeverWritesOneFileTwice) {
    for (const char* tree : {"t1/sub", "t2/sub", "t3/sub"}) fs::create_directories(Scratch(tree));
    // A has two images, so its selected one would be written as A-selected.png, the very name that
    // A-selected.info gives its normal image. B turns this round: the icon with one image comes
    // first.
    WriteFile(Scratch("A.info"), ReadFile(Example("TwoImage.info")));
    WriteFile(Scratch("A-selected.info"), ReadFile(Example("Tool.info")));
    WriteFile(Scratch("B.info"), ReadFile(Example("Tool.info")));
    WriteFile(Scratch("B-selected.info"), ReadFile(Example("TwoImage.info")));
    WriteFile(Scratch("t1/sub/Tool.info"), ReadFile(Example("TwoImage.info")));
    WriteFile(Scratch("t2/sub/Tool.info"), ReadFile(Example("Project.info")));
    WriteFile(Scratch("t3/sub/A.info"), ReadFile(Example("TwoImage.info")));
    WriteFile(Scratch("t3/sub/A-selected.info"), ReadFile(Example("Project.info")));
    struct Case {
        std::vector<std::string> args;    // icons and options
        std::string later;                // the icon that fails
        std::string detail;               // after "error 203 (object already exists): "
        std::string kept;                 // a file of the earlier icon, below out
        std::vector<std::string> source;  // the export -o that writes the same bytes
        std::vector<std::string> files;
    };
    const std::string out = Scratch("out");
    // The cases cover clashes between a selected and a normal image, between whole icons of one
    // name, and between icons found by walking directories. Each expects exactly one icon to fail.
    const Case cases[] = {
        {{Scratch("A"), Scratch("A-selected"), "--image", "both"},
         "A-selected.info",
         "its image would overwrite " + out + "/A-selected.png, the file of " + Scratch("A.info") +
             "'s selected image",
         "A-selected.png",
         {Scratch("A"), "--image", "selected"},
         {"A-selected.png", "A.png"}},
        // The later one in the argument order fails, whichever image it is.
        {{Scratch("A-selected"), Scratch("A"), "--image", "both"},
         "A.info",
         "its selected image would overwrite " + out + "/A-selected.png, the file of " +
             Scratch("A-selected.info") + "'s image",
         "A-selected.png",
         {Scratch("A-selected")},
         {"A-selected.png"}},
        // The name is claimed even by an icon that has no selected image.
        {{Scratch("B"), Scratch("B-selected"), "--image", "both"},
         "B-selected.info",
         "its image would overwrite " + out + "/B-selected.png, the file of " + Scratch("B.info") +
             "'s selected image",
         "B.png",
         {Scratch("B")},
         {"B.png"}},
        {{Scratch("t1/sub/Tool"), Scratch("t2/sub/Tool"), "--planar", "--image", "both"},
         "t2/sub/Tool.info",
         "its images would overwrite those of " + Scratch("t1/sub/Tool.info") + " in " + out,
         "Tool-planar-selected.png",
         {Scratch("t1/sub/Tool"), "--planar", "--image", "selected"},
         {"Tool-planar-selected.png", "Tool-planar.png"}},
        {{Scratch("t1"), Scratch("t2"), "-r"},
         "t2/sub/Tool.info",
         "its images would overwrite those of " + Scratch("t1/sub/Tool.info") + " in " + out,
         "sub/Tool.png",
         {Scratch("t1/sub/Tool")},
         {"sub/Tool.png"}},
        // In a directory "A-selected.info" sorts before "A.info".
        {{Scratch("t3"), "-r", "--image", "both"},
         "t3/sub/A.info",
         "its selected image would overwrite " + out + "/sub/A-selected.png, the file of " +
             Scratch("t3/sub/A-selected.info") + "'s image",
         "sub/A-selected.png",
         {Scratch("t3/sub/A-selected")},
         {"sub/A-selected.png"}},
    };
    for (const Case& test : cases) {
        // Exports the earlier icon's image alone, to have bytes to compare with. A matching name
        // wouldn't show which of the two icons wrote the file.
        std::vector<std::string> reference = {"export"};
        reference.insert(reference.end(), test.source.begin(), test.source.end());
        reference.insert(reference.end(), {"-o", Scratch("reference.png")});
        ASSERT_EQ(Run(reference).status, 0) << test.later;
        // One thread and four must give the same message and files, so the winner can't depend on
        // which thread gets there first.
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(test.later + " -j " + jobs);
            fs::remove_all(out);
            fs::create_directory(out);
            std::vector<std::string> args = {"export", "-d", out, "-j", jobs};
            args.insert(args.end(), test.args.begin(), test.args.end());
            ToolRun run = Run(args);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err,
                      Scratch(test.later) + ": error 203 (object already exists): " + test.detail + "\n");
            // The failing icon leaves out even files that clash with nothing: when A comes after
            // A-selected, A.png is missing too.
            EXPECT_EQ(FilesIn(out), test.files);
            EXPECT_EQ(ReadFile(out + "/" + test.kept), ReadFile(Scratch("reference.png")));
        }
    }
}

TEST_F(BatchCommands, ExportToStandardOutputAndItsFailures) {
    ASSERT_EQ(Run({"export", Example("Project"), "-o", Scratch("file.png")}).status, 0);
    ToolRun out = Run({"export", Example("Project"), "-o", "-"});
    EXPECT_EQ(out.status, 0) << out.err;
    // The picture on standard output must equal the file byte for byte, so no other text may be
    // mixed into it.
    EXPECT_EQ(Bytes(out.out.begin(), out.out.end()), ReadFile(Scratch("file.png")));

    RunLimits full;
    // On Linux, writes to this device fail with the error for a full disk, so no real disk has to
    // be filled.
    full.output = "/dev/full";
    ToolRun fullDisk = Run({"export", Example("Project"), "-o", "-"}, full);
    EXPECT_EQ(fullDisk.status, 2);
    EXPECT_EQ(fullDisk.err, "icontool: cannot write to standard output: no space left on device\n");

    ToolRun infoFull = Run({"info", "--json", Example("Tool")}, full);
    EXPECT_EQ(infoFull.status, 2);
}

// Of four pictures two become icons: the second Viewer.png would make Viewer.info again, and
// absent.png doesn't exist. Both failures are reported in argument order despite the four threads,
// and neither stops the others.
TEST_F(BatchCommands, CreateFromManyPicturesWithTheSameAttributes) {
    fs::create_directories(Scratch("art/more"));
    fs::create_directories(Scratch("icons"));
    WriteFile(Scratch("art/Viewer.png"), ReadFile(Example("png/Tool.png")));
    WriteFile(Scratch("art/Palette.png"), ReadFile(Example("png/Project.png")));
    WriteFile(Scratch("art/more/Viewer.png"), ReadFile(Example("png/Drawer.png")));
    ToolRun run = Run({"create", "--from", Scratch("art/Viewer.png"), Scratch("art/Palette.png"),
                       Scratch("art/more/Viewer.png"), Scratch("art/absent.png"), "-d", Scratch("icons"),
                       "--default-tool", "Work/Ed", "--tooltype", "SIZE=12", "-j", "4"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, Scratch("art/more/Viewer.png") + ": error 203 (object already exists): its icon " +
                           Scratch("icons/Viewer.info") + " is made of " + Scratch("art/Viewer.png") +
                           " in this run\n" + Scratch("art/absent.png") +
                           ": error 205 (object not found): no such file or directory\n");
    ToolRun info = Run({"info", "--json", Scratch("icons")});
    ASSERT_EQ(info.status, 0) << info.err;
    std::vector<Json> lines = JsonLines(info.out);
    // An assertion that ends the test, because the lines below index both entries.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["file"], Scratch("icons/Palette.info"));
    EXPECT_EQ(lines[1]["file"], Scratch("icons/Viewer.info"));
    // The options apply to the whole run, so both icons must carry the same tool and tool type.
    for (const Json& line : lines) {
        EXPECT_EQ(line["typeName"], "project");
        EXPECT_EQ(line["defaultTool"], "Work/Ed");
        EXPECT_EQ(line["toolTypes"], Json({"SIZE=12"}));
    }
    EXPECT_EQ(lines[1]["imageFormat"], "direct");
    // Neither the successful nor the failed pictures may leave a temporary file.
    EXPECT_TRUE(fs::is_empty(TempDirectory()));
}

// Two pictures that make one icon: the earlier one's icon is made, the
// later fails naming both, with one thread or several.
TEST_F(BatchCommands, CreateFromNeverMakesOneIconTwice) {
    fs::create_directories(Scratch("art/more"));
    // x.png and x.info.png both make x.info: a name that already ends in .info gets no second one.
    // The pictures come from three different examples, so the icon's contents tell which was used.
    WriteFile(Scratch("art/x.png"), ReadFile(Example("png/Tool.png")));
    WriteFile(Scratch("art/x.info.png"), ReadFile(Example("png/Project.png")));
    WriteFile(Scratch("art/more/x.png"), ReadFile(Example("png/Drawer.png")));
    struct Case {
        std::string first;
        std::string later;
    };
    // The first two cases are one pair in both orders, which shows that the position in the
    // arguments decides and not the name.
    const Case cases[] = {
        {"art/x.png", "art/x.info.png"},
        {"art/x.info.png", "art/x.png"},
        {"art/x.png", "art/more/x.png"},
        {"art/more/x.png", "art/x.info.png"},
    };
    for (const Case& test : cases) {
        fs::remove_all(Scratch("alone"));
        fs::create_directory(Scratch("alone"));
        // The first picture's icon made in a run of its own is the reference for the runs with a
        // clash.
        ASSERT_EQ(Run({"create", "--from", Scratch(test.first), "-d", Scratch("alone")}).status, 0);
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(test.later + " after " + test.first + " -j " + jobs);
            fs::remove_all(Scratch("icons"));
            fs::create_directory(Scratch("icons"));
            ToolRun run = Run({"create", "--from", Scratch(test.first), Scratch(test.later), "-d",
                               Scratch("icons"), "-j", jobs});
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, Scratch(test.later) + ": error 203 (object already exists): its icon " +
                                   Scratch("icons/x.info") + " is made of " + Scratch(test.first) +
                                   " in this run\n");
            EXPECT_EQ(FilesIn(Scratch("icons")), std::vector<std::string>{"x.info"});
            // The later picture must not have altered the icon, whichever thread finished first.
            EXPECT_EQ(ReadFile(Scratch("icons/x.info")), ReadFile(Scratch("alone/x.info")));
        }
    }
}

TEST_F(BatchCommands, CreateReadsTheImageFromStandardInput) {
    RunLimits input;
    // The picture is fed to the tool as its standard input, which --image - reads.
    input.input = Example("png/Project.png");
    ToolRun run = Run({"create", Scratch("FromPipe"), "--image", "-", "--type", "tool"}, input);
    ASSERT_EQ(run.status, 0) << run.err;
    ToolRun made =
        Run({"create", Scratch("FromFile"), "--image", Example("png/Project.png"), "--type", "tool"});
    ASSERT_EQ(made.status, 0) << made.err;
    // Both ways must give the same bytes, so nothing about where the picture came from may end up
    // in the icon.
    EXPECT_EQ(ReadFile(Scratch("FromPipe.info")), ReadFile(Scratch("FromFile.info")));

    ToolRun nothing = Run({"create", Scratch("Empty"), "--image", "-"});
    EXPECT_EQ(nothing.status, 2);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(nothing.err.rfind("standard input: error 212", 0), 0u) << nothing.err;
    EXPECT_FALSE(fs::exists(Scratch("Empty.info")));
}

/// The lines a terminal shows for text written to it: a carriage return
/// goes back to the start of the line, ESC [ K erases to its end.
std::vector<std::string> ScreenLines(const std::string& text) {
    // Keeps the current line and a cursor column. Text after a carriage return overwrites and
    // doesn't erase: abcdef, a return and xy show as xycdef, and an erase right after xy would
    // leave xy.
    std::vector<std::string> lines;
    std::string line;
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\x1b' && text.compare(i, 3, "\x1b[K") == 0) {
            // column is at most the line's length, so this only shortens the line. With the loop's
            // own step, adding 2 skips the three bytes of the sequence.
            line.resize(column);
            i += 2;
        } else {
            // Behind the end of the line the cursor overwrites; at the end the line grows.
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    // Text without a final newline still counts as a line, but one that was erased completely
    // doesn't.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(BatchCommands, ProgressAndOutputOnOneTerminalNeverShareALine) {
    fs::create_directory(Scratch("many"));
    for (int i = 0; i < 300; ++i)
        WriteFile(Scratch("many/i" + std::to_string(i) + ".info"), ReadFile(Example("Tool.info")));
    RunLimits terminal;
    // With both streams on the terminal, the output lines are looked for in run.err, next to the
    // progress.
    terminal.errorOnTerminal = true;
    terminal.outputOnTerminal = true;
    // No delay before progress is drawn; the assertion below makes sure that it was, as the test
    // would otherwise prove nothing.
    terminal.env = {"ICONTOOL_PROGRESS_AFTER_MS=0"};
    for (const char* jobs : {"1", "4"}) {
        for (const char* command : {"check", "info"}) {
            ToolRun run = Run({command, "-j", jobs, Scratch("many")}, terminal);
            EXPECT_EQ(run.status, 0) << command;
            ASSERT_NE(run.err.find("/300 icons"), std::string::npos) << "no progress was drawn";
            size_t shown = 0;
            // The raw text may hold progress and output between two newlines, as progress ends
            // with a return and an erase. Only what stays on the screen counts.
            for (const std::string& line : ScreenLines(run.err)) {
                bool progress = line.find("/300 icons") != std::string::npos;
                bool output = line.find(Scratch("many/")) != std::string::npos;
                // A line with both marks means that output was written behind progress that hadn't
                // been erased.
                EXPECT_FALSE(progress && output) << command << " -j " << jobs << ": " << line;
                shown += output ? 1 : 0;
            }
            if (std::string(command) == "check") {
                // check prints one line for each icon, so a lower count means that progress
                // overwrote some of them.
                EXPECT_EQ(shown, 300u);
            }
        }
    }
}

TEST_F(BatchCommands, ABrokenPipeEndsTheCommandQuietly) {
    RunLimits closed;
    closed.outputPipeClosed = true;
    // Covers a picture, plain text, JSON from several threads and check, so each way of writing
    // output meets the closed pipe.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", Example("Project"), "-o", "-"},
          std::vector<std::string>{"info", Example("Project")},
          std::vector<std::string>{"info", "--json", "-j", "4", Example("Project"), Example("Tool")},
          std::vector<std::string>{"check", Example("Project")}}) {
        ToolRun pipe = Run(args, closed);
        // A shell reports a process ended by a signal as 128 plus its number, which for SIGPIPE
        // gives 128 + 13 = 141.
        EXPECT_EQ(pipe.status, 128 + SIGPIPE) << args[0];
        EXPECT_EQ(pipe.err, "") << args[0];
    }
}

TEST_F(BatchCommands, ProgressOnlyOnATerminalAndNeverWithQuiet) {
    fs::create_directory(Scratch("many"));
    for (int i = 0; i < 40; ++i)
        WriteFile(Scratch("many/i" + std::to_string(i) + ".info"), ReadFile(Example("Tool.info")));
    RunLimits terminal;
    // Only standard error is a terminal here, so shown.out holds the output alone and its lines
    // can be counted.
    terminal.errorOnTerminal = true;
    terminal.env = {"ICONTOOL_PROGRESS_AFTER_MS=0"};
    ToolRun shown = Run({"info", "--brief", "-j", "1", Scratch("many")}, terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("\ricontool info: "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("/40 icons, "), std::string::npos) << shown.err;
    // The line is taken off again before the tool ends.
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K");
    EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), 40);

    // The same terminal and delay as above, so --quiet is what silences the progress.
    ToolRun quiet = Run({"info", "--brief", "--quiet", Scratch("many")}, terminal);
    EXPECT_EQ(quiet.err, "");
    RunLimits file;
    // The delay of 0 is kept, so the missing progress comes from standard error not being a
    // terminal and not from a run too short to show it.
    file.env = terminal.env;
    ToolRun notTerminal = Run({"info", "--brief", Scratch("many")}, file);
    EXPECT_EQ(notTerminal.err, "");
}

}  // namespace
