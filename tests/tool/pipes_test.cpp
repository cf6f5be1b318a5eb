// The tool in pipes and scripts: "-" for standard input and output, file
// names printed in a form that maps back to their bytes, create --from over
// a tree of pictures, and messages that name what stops a command.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/png_builder.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

/// The bytes a name printed by the tool stands for: each "\xNN" one byte,
/// every other character itself.
std::string NameOf(const std::string& shown) {
    std::string name;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown.compare(i, 2, "\\x") == 0 && i + 4 <= shown.size()) {
            name += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            name += shown[i];
        }
    }
    return name;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

/// An RGBA picture of one colour.
Bytes Picture(uint32_t width, uint32_t height) {
    std::vector<Bytes> rows(height, Bytes(static_cast<size_t>(width) * 4, 0x80));
    return testpng::SimplePng(width, height, 8, 6, rows);
}

class Pipes : public ToolFixture {
protected:
    std::vector<std::string> FilesIn(const std::string& dir) {
        std::vector<std::string> files;
        if (!fs::exists(dir)) return files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Every name comes out of info (JSON, brief and text), check and the
// gallery in one form: UTF-8 as it is, everything else as \xNN, which reads
// back as the name's bytes and opens the file.
TEST_F(Pipes, FileNamesMapBackToTheirBytes) {
    struct Case {
        std::string name;   // bytes of the icon's name, without ".info"
        std::string shown;  // as messages, text and JSON print it
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays
        {"caf\xe9", "caf\\xe9"},         // ISO-8859-1: its byte, not a letter re-encoded
        {"My Tool", "My Tool"},
        {"back\\slash", "back\\x5cslash"},
        {"\\x41", "\\x5cx41"},  // looks like an escape, is none
        {"esc\x1b[2J", "esc\\x1b[2J"},
        {"line\nend\ttab", "line\\x0aend\\x09tab"},
        {"c1\xc2\x9b", "c1\\xc2\\x9b"},
        {"raw c1\x9b", "raw c1\\x9b"},
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
        {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        {"mixed\xc3\xa9\xe9", "mixed\xc3\xa9\\xe9"},
    };
    fs::create_directories(Scratch("names"));
    const Bytes icon = ReadFile(Example("Tool.info"));
    for (const Case& test : cases) WriteFile(Scratch("names/" + test.name + ".info"), icon);

    for (const Case& test : cases) {
        SCOPED_TRACE(test.shown);
        const std::string file = Scratch("names/" + test.name + ".info");
        const std::string shown = Scratch("names/" + test.shown + ".info");
        EXPECT_EQ(NameOf(shown), file);

        ToolRun json = Run({"info", "--json", file});
        ASSERT_EQ(json.status, 0) << json.err;
        std::vector<Json> lines = JsonLines(json.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["file"], shown);
        EXPECT_EQ(ReadFile(NameOf(lines[0]["file"].get<std::string>())), icon);

        // One line of eight words: a space in a name cannot split it.
        ToolRun brief = Run({"info", "--brief", file});
        ASSERT_EQ(brief.status, 0) << brief.err;
        std::vector<std::string> words = Words(brief.out);
        ASSERT_EQ(words.size(), 8u) << brief.out;
        EXPECT_EQ(words[0], Replaced(shown, " ", "\\x20"));
        EXPECT_EQ(NameOf(words[0]), file);

        ToolRun text = Run({"info", file});
        EXPECT_EQ(text.out.substr(0, text.out.find('\n')), shown);
        EXPECT_EQ(Run({"check", file}).out, shown + ": ok\n");
        ToolRun checkJson = Run({"check", "--json", file});
        ASSERT_EQ(JsonLines(checkJson.out).size(), 1u);
        EXPECT_EQ(JsonLines(checkJson.out)[0]["file"], shown);

        ToolRun missing = Run({"info", Scratch("names/" + test.name + "/x")});
        EXPECT_EQ(missing.err, Scratch("names/" + test.shown + "/x.info") +
                                   ": error 205 (object not found): directory " +
                                   Scratch("names/" + test.shown) + " does not exist\n");
    }

    // The whole directory through JSON and back: every name opens its file.
    ToolRun all = Run({"info", "--json", Scratch("names")});
    ASSERT_EQ(all.status, 0) << all.err;
    std::vector<Json> lines = JsonLines(all.out);
    ASSERT_EQ(lines.size(), std::size(cases));
    std::vector<std::string> opened;
    for (const Json& line : lines) {
        std::string name = NameOf(line["file"].get<std::string>());
        EXPECT_EQ(ReadFile(name), icon) << line["file"];
        opened.push_back(fs::path(name).filename().string());
    }
    std::vector<std::string> expected;
    for (const Case& test : cases) expected.push_back(test.name + ".info");
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);

    ToolRun gallery = Run({"gallery", Scratch("names"), "-o", "-"});
    ASSERT_EQ(gallery.status, 0) << gallery.err;
    for (const char* shown : {"caf\\xe9.info", "back\\x5cslash.info", "surrogate\\xed\\xa0\\x80.info"}) {
        EXPECT_NE(gallery.out.find(shown), std::string::npos) << shown;
    }
}

// "-" reads one icon from standard input: info, check and gallery say of it
// what they say of the same icon as a file, naming it "-" in their output
// and "standard input" in their messages.
TEST_F(Pipes, StandardInputIsTheIconOfDash) {
    const std::string twoImage = Example("TwoImage.info");
    struct Case {
        std::vector<std::string> args;  // "@" stands for the icon's file, "-" for standard input
    };
    const Case cases[] = {
        {{"info", "@"}},
        {{"info", "--brief", "@"}},
        {{"info", "--json", "@"}},
        {{"check", "-v", "@"}},
        {{"check", "--json", "-v", "@"}},
        {{"info", "--brief", Example("Tool"), "@", Example("Drawer")}},
        {{"export", "@", "--image", "selected", "-o", "-"}},
        {{"thumbnail", "--size", "64", "@", "-"}},
    };
    RunLimits fromFile;
    fromFile.input = twoImage;
    for (const Case& test : cases) {
        std::vector<std::string> byName = test.args;
        std::vector<std::string> byInput = test.args;
        std::replace(byName.begin(), byName.end(), std::string("@"), twoImage);
        std::replace(byInput.begin(), byInput.end(), std::string("@"), std::string("-"));
        SCOPED_TRACE(test.args[0] + " " + test.args[1]);
        ToolRun named = Run(byName);
        ToolRun input = Run(byInput, fromFile);
        ASSERT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(input.status, 0) << input.err;
        EXPECT_EQ(input.out, Replaced(named.out, twoImage, "-"));
        EXPECT_EQ(input.err, "");
    }

    RunLimits text;
    text.input = Scratch("text");
    WriteFile(text.input, Bytes{'h', 'i', '\n'});
    const std::vector<std::vector<std::string>> toOutput = {{"export", "-", "-o", "-"},
                                                            {"thumbnail", "-", "-"}};
    for (const std::vector<std::string>& args : toOutput) {
        ToolRun run = Run(args, text);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "standard input: error 212 (object wrong type): not a PNG file\n");
    }

    ToolRun page = Run({"gallery", "-", "-o", "-"}, fromFile);
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_FALSE(fs::exists(Scratch("-")));
    EXPECT_FALSE(fs::exists(Scratch("-.info")));
}

TEST_F(Pipes, StandardInputThatHoldsNoIconSaysWhy) {
    const Bytes icon = ReadFile(Example("Tool.info"));
    WriteFile(Scratch("text"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteFile(Scratch("empty"), Bytes{});
    WriteFile(Scratch("cut"), Bytes(icon.begin(), icon.begin() + 60));
    // Sparse: past the largest icon file without taking the disk.
    WriteFile(Scratch("huge"), Bytes{});
    fs::resize_file(Scratch("huge"), (64u << 20) + 1);
    struct Case {
        std::string input;
        std::vector<std::string> args;
        std::string err;
        std::string out;
    };
    const std::string notPng = "standard input: error 212 (object wrong type): not a PNG file\n";
    const std::string huge =
        "standard input: error 207 (object too large): more than 67108864 bytes; an icon file holds at most "
        "64 MiB\n";
    const Case cases[] = {
        {"text", {"info", "-"}, notPng, ""},
        {"text", {"info", "--brief", "-"}, notPng, ""},
        {"text", {"gallery", "-", "-o", Scratch("page.html")}, notPng, ""},
        {"cut",
         {"info", "-"},
         "standard input: error 212 (object wrong type): IDAT chunk at offset 49: the file ends inside the "
         "chunk\n",
         ""},
        {"empty", {"check", "-"}, "", "-: error: the file is empty [signature]\n"},
        {"huge", {"info", "-"}, huge, ""},
        {"huge",
         {"check", "-"},
         "",
         "-: error: error 207 (object too large): more than 67108864 "
         "bytes; an icon file holds at most 64 MiB [unreadable]\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.input + ": " + test.args[0]);
        RunLimits limits;
        limits.input = Scratch(test.input);
        ToolRun run = Run(test.args, limits);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(run.out, test.out);
    }
    RunLimits text;
    text.input = Scratch("text");
    std::vector<Json> lines = JsonLines(Run({"info", "--json", "-"}, text).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], "-");
    EXPECT_EQ(lines[0]["error"],
              Json({{"code", 212}, {"message", "object wrong type"}, {"cause", "not a PNG file"}}));
    // The gallery's card tells the same cause as its line.
    Run({"gallery", "-", "-o", Scratch("page.html")}, text);
    Bytes page = ReadFile(Scratch("page.html"));
    EXPECT_NE(std::string(page.begin(), page.end()).find("error 212 (object wrong type): not a PNG file"),
              std::string::npos);
}

// The gallery's lines and cards give the cause that info gives.
TEST_F(Pipes, GalleryFailuresSayWhatInfoSays) {
    const Bytes icon = ReadFile(Example("Tool.info"));
    WriteFile(Scratch("Text.info"), Bytes{'h', 'i', '\n'});
    WriteFile(Scratch("Cut.info"), Bytes(icon.begin(), icon.begin() + 60));
    WriteFile(Scratch("Picture.png"), ReadFile(Example("png/Tool.png")));
    for (const char* name : {"Text", "Cut", "Picture.png", "Absent", "Nowhere/Tool"}) {
        SCOPED_TRACE(name);
        ToolRun info = Run({"info", Scratch(name)});
        ToolRun gallery = Run({"gallery", Scratch(name), "-o", Scratch("page.html")});
        EXPECT_EQ(info.status, 2);
        EXPECT_EQ(gallery.status, 2);
        ASSERT_NE(info.err, "");
        EXPECT_EQ(gallery.err, info.err);
        // The cause, from after the error number, is on the card too.
        std::string cause = info.err.substr(info.err.rfind(": ") + 2);
        cause = cause.substr(0, cause.find_first_of("'\n"));
        Bytes page = ReadFile(Scratch("page.html"));
        EXPECT_NE(std::string(page.begin(), page.end()).find(cause), std::string::npos) << cause;
    }
}

// create --from DIR takes the PNG files in it, with -r those of its tree,
// mirrored under -d; a picture too large for an icon is skipped with a
// warning (3), and when nothing is made the run fails (2).
TEST_F(Pipes, CreateFromADirectoryTree) {
    fs::create_directories(Scratch("art/sub/deeper"));
    fs::create_directories(Scratch("art/empty"));
    WriteFile(Scratch("art/Tool.png"), ReadFile(Example("png/Tool.png")));
    WriteFile(Scratch("art/Big.png"), Picture(300, 20));
    WriteFile(Scratch("art/notes.txt"), Bytes{'x'});
    WriteFile(Scratch("art/sub/Drawer.png"), ReadFile(Example("png/Drawer.png")));
    WriteFile(Scratch("art/sub/Wide.png"), Picture(256, 256));
    WriteFile(Scratch("art/sub/deeper/Loud.PNG"), ReadFile(Example("png/Project.png")));
    const std::string skipped =
        Scratch("art/Big.png") +
        ": warning: skipped: the image is 300 x 20; icons are at most 256 x 256 pixels\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> made;
        std::string err;
    };
    const Case cases[] = {
        {{Scratch("art/Big.png")}, 2, {}, skipped},
        {{Scratch("art/empty")}, 2, {}, Scratch("art/empty") + ": no PNG files in this directory\n"},
        {{Scratch("art/empty"), "-r"},
         2,
         {},
         Scratch("art/empty") + ": no PNG files in this directory or below it\n"},
        {{Scratch("art/sub")}, 0, {"Drawer.info", "Wide.info"}, ""},
        {{Scratch("art/sub"), Scratch("art/Tool.png")}, 0, {"Drawer.info", "Tool.info", "Wide.info"}, ""},
        {{Scratch("art")}, 3, {"Tool.info"}, skipped},
        {{Scratch("art/"), "-r", "-j", "4"},
         3,
         {"Tool.info", "sub/Drawer.info", "sub/Wide.info", "sub/deeper/Loud.info"},
         skipped},
        {{Scratch("art"), "-r", "-j", "1"},  // the tree the checks below look at
         3,
         {"Tool.info", "sub/Drawer.info", "sub/Wide.info", "sub/deeper/Loud.info"},
         skipped},
    };
    for (const Case& test : cases) {
        fs::remove_all(Scratch("out"));
        fs::create_directory(Scratch("out"));
        std::vector<std::string> args = {"create", "--from"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        args.insert(args.end(), {"-d", Scratch("out"), "--type", "tool"});
        SCOPED_TRACE(test.args[0] + (test.args.size() > 1 ? " " + test.args[1] : ""));
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, test.status);
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(FilesIn(Scratch("out")), test.made);
    }

    // An icon made in the tree holds what create makes of the picture alone.
    ASSERT_EQ(
        Run({"create", Scratch("alone"), "--image", Scratch("art/sub/deeper/Loud.PNG"), "--type", "tool"})
            .status,
        0);
    std::vector<Json> alone = JsonLines(Run({"info", "--json", Scratch("alone")}).out);
    std::vector<Json> inTree = JsonLines(Run({"info", "--json", Scratch("out/sub/deeper/Loud")}).out);
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(inTree.size(), 1u);
    alone[0].erase("file");
    inTree[0].erase("file");
    EXPECT_EQ(inTree[0], alone[0]);

    ToolRun nowhere = Run({"create", "--from", Scratch("art/sub"), "-d", Scratch("nowhere")});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_NE(nowhere.err.find("directory " + Scratch("nowhere") + " does not exist"), std::string::npos)
        << nowhere.err;
}

// A write-protected icon in a directory that may be written: the file is
// named as what stops the save, and it stays as it was.
TEST_F(Pipes, AWriteProtectedIconIsNamedAsTheCause) {
    const std::string file = CopyExample("Tool.info");
    const Bytes before = ReadFile(file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string name = file.substr(0, file.size() - 5);
    const std::string expected = file +
                                 ": error 223 (file is write protected): permission denied; the file is "
                                 "write-protected (mode r--r--r--): 'chmod u+w " +
                                 file + "' lets it be saved\n";
    const std::vector<std::vector<std::string>> commands = {
        {"set", name, "--stack", "9000"},
        {"move", name, "1,2"},
        {"create", name, "--image", Example("png/Tool.png")},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(ReadFile(file), before);
    }
}

// What README says of other PNG tools, where they are installed: they see
// the first image only, and optipng -fix drops the selected one.
TEST_F(Pipes, OtherPngToolsSeeTheFirstImageOnly) {
    auto installed = [](const std::string& tool) {
        return std::system(("command -v " + tool + " > /dev/null").c_str()) == 0;
    };
    if (!installed("pngcheck") && !installed("optipng")) GTEST_SKIP() << "neither pngcheck nor optipng";
    // Status and what it said.
    auto shell = [&](const std::string& command) {
        int status = std::system((command + " > " + Scratch("said") + " 2>&1").c_str());
        Bytes said = ReadFile(Scratch("said"));
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                              std::string(said.begin(), said.end()));
    };
    const std::string twoImage = CopyExample("TwoImage.info");
    const std::string oneImage = CopyExample("Tool.info");
    const Bytes before = ReadFile(twoImage);
    if (installed("pngcheck")) {
        auto [status, said] = shell("pngcheck " + twoImage);
        EXPECT_EQ(status, 2);
        EXPECT_NE(said.find("additional data after IEND chunk"), std::string::npos) << said;
        EXPECT_EQ(shell("pngcheck " + oneImage).first, 0);
    }
    if (installed("optipng")) {
        EXPECT_NE(shell("optipng " + twoImage).first, 0);
        EXPECT_EQ(ReadFile(twoImage), before);
        EXPECT_EQ(shell("optipng -fix " + twoImage).first, 0);
        EXPECT_NE(Run({"info", "--brief", twoImage}).out.find(" images=1 "), std::string::npos);
        const std::string brief = Run({"info", "--brief", oneImage}).out;
        EXPECT_EQ(shell("optipng " + oneImage).first, 0);
        EXPECT_EQ(Run({"info", "--brief", oneImage}).out, brief);
    }
}

}  // namespace
