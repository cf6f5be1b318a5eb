// icontool info: the example icons' reports, text mode, failures, usage.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "png_bytes.h"
#include "tool_fixture.h"

namespace {

using Info = ToolFixture;

// The keys of a report in the order the JSON line has to give them. The test compares them as a
// vector, so a key that is added, dropped or moved in the tool's output needs the same change
// here.
const char* const kKeys[] = {"file",      "format",      "readMode",  "type",     "typeName",   "defaultTool",
                             "toolTypes", "toolWindow",  "stackSize", "position", "drawer",     "frameless",
                             "gadget",    "imageFormat", "images",    "planar",   "keptChunks", "error"};

// The null check has to come before the conversion, as a JSON string can't be built from a null
// pointer. An empty string is not null and stays a string.
Json OrNull(const char* text) { return text ? Json(text) : Json(nullptr); }

// Each axis is turned on its own, so an icon with only one coordinate set is expected with a
// number for that one and null for the other.
Json Coordinate(int32_t value) { return value == NO_ICON_POSITION ? Json(nullptr) : Json(value); }

/// Where the module records a chunk: the header seen, the palette seen, and
/// after the image data both the data met and ended.
uint32_t ExpectedLocation(const ExampleIcon& icon, uint8_t written) {
    // The header comes first in every PNG, so its bit is set wherever the chunk was written.
    uint32_t location = 0x01;
    // Written at 0x02 the result is 3 for a palette icon but 1 for a direct one, which has no
    // palette to be seen. The comparison is >= because a chunk written at 0x08 lies behind the
    // palette as well.
    if (written >= 0x02 && icon.palette) location |= 0x02;
    // After the image data both bits are set together: 0x01 + 0x04 + 0x08 = 13 for a direct icon,
    // and 15 when the palette bit is added.
    if (written == 0x08) location |= 0x04 | 0x08;
    return location;
}

// Builds the list from the example's own chunks and the icOn chunk made of its attributes, sorted
// into the order they have in the file. The size counts the chunk's data alone, without its
// length, name and CRC.
Json ExpectedChunks(const ExampleIcon& icon) {
    std::vector<ExampleChunk> chunks = icon.chunks;
    std::vector<uint8_t> attributes = ExampleAttributes(icon);
    chunks.push_back({"icOn", std::string(attributes.begin(), attributes.end()), icon.attributeLocation});
    // The sort must be stable: chunks at the same location keep the order of the example's list,
    // and icOn, appended last, comes after the others at its location. With std::sort their order
    // would be open and the comparison could fail by chance.
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const ExampleChunk& a, const ExampleChunk& b) { return a.location < b.location; });
    Json list = Json::array();
    for (const ExampleChunk& chunk : chunks) {
        list.push_back({{"name", chunk.name},
                        {"size", chunk.data.size()},
                        {"location", ExpectedLocation(icon, chunk.location)}});
    }
    return list;
}

// All the examples go through a single run, and each line of its output is then held against the
// entry of the example table that the icon was made from.
TEST_F(Info, ExamplesReportWhatTheyHold) {
    std::vector<std::string> args = {"info", "--json"};
    for (const ExampleIcon& icon : ExampleIcons()) args.push_back(Example(icon.file));
    ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<Json> lines = JsonLines(run.out);
    // Reports are matched to icons by position alone. A differing count has to stop the test here,
    // since the loop below would otherwise index past the end of the example list or leave icons
    // unchecked.
    ASSERT_EQ(lines.size(), ExampleIcons().size());

    for (size_t i = 0; i < lines.size(); ++i) {
        const ExampleIcon& icon = ExampleIcons()[i];
        const Json& report = lines[i];
        SCOPED_TRACE(icon.file);
        std::vector<std::string> keys;
        for (const auto& item : report.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));

        EXPECT_EQ(report["file"], Example(icon.file));
        EXPECT_EQ(report["format"], "PNG");
        EXPECT_EQ(report["readMode"], "STANDARD");
        EXPECT_EQ(report["type"], icon.type);
        // Types count from 1 and the names from 0: type 3 takes index 2, "tool". An example with a
        // type outside 1 to 7 would index outside this list.
        EXPECT_EQ(report["typeName"],
                  Json(std::vector<std::string>{"disk", "drawer", "tool", "project", "trashcan", "device",
                                                "kickstart"}[icon.type - 1]));
        EXPECT_EQ(report["defaultTool"], OrNull(icon.defaultTool));
        EXPECT_EQ(report["toolTypes"], Json(icon.toolTypes));
        EXPECT_EQ(report["toolWindow"], OrNull(icon.toolWindow));
        EXPECT_EQ(report["stackSize"], icon.stackSize);
        EXPECT_EQ(report["position"], Json({{"x", Coordinate(icon.x)}, {"y", Coordinate(icon.y)}}));
        if (icon.drawer) {
            EXPECT_EQ(report["drawer"], Json({{"left", icon.box[0]},
                                              {"top", icon.box[1]},
                                              {"width", icon.box[2]},
                                              {"height", icon.box[3]},
                                              {"currentX", icon.scroll[0]},
                                              {"currentY", icon.scroll[1]},
                                              {"flags", icon.drawerFlags},
                                              {"viewModes", icon.viewModes}}));
        } else {
            EXPECT_TRUE(report["drawer"].is_null());
        }
        EXPECT_EQ(report["frameless"], icon.frameless);
        EXPECT_EQ(report["gadget"], Json({{"width", icon.width}, {"height", icon.height}, {"flags", 6}}));
        EXPECT_EQ(report["imageFormat"], icon.palette ? "palette" : "direct");

        // A fatal check, because the loop below indexes the array by the example's count of images
        // and not by what the report holds.
        ASSERT_EQ(report["images"].size(), static_cast<size_t>(icon.images));
        // ExamplePixels numbers the images from 1, the JSON array from 0, hence the which - 1
        // below.
        for (int which = 1; which <= icon.images; ++which) {
            const Json& image = report["images"][which - 1];
            EXPECT_EQ(image["width"], icon.width);
            EXPECT_EQ(image["height"], icon.height);
            // A palette image has one byte per pixel, an index, and colour 0 is its transparent
            // one. A direct image has four bytes per pixel, and its missing palette shows as a
            // count of 0, a transparent index of -1 and a null hash.
            EXPECT_EQ(image["bytesPerPixel"], icon.palette ? 1 : 4);
            EXPECT_EQ(image["paletteCount"], icon.palette ? icon.colours : 0);
            EXPECT_EQ(image["transparentIndex"], icon.palette ? 0 : -1);
            EXPECT_EQ(image["pixelsSha256"], Sha256(ExamplePixels(icon, which)));
            EXPECT_EQ(image["paletteSha256"],
                      icon.palette ? Json(Sha256(ExamplePalette(icon))) : Json(nullptr));
        }
        // One image: the selected planar image is the normal one inverted.
        EXPECT_TRUE(report["planar"]["normal"].is_string());
        EXPECT_TRUE(report["planar"]["selected"].is_string());
        EXPECT_NE(report["planar"]["normal"], report["planar"]["selected"]);
        EXPECT_EQ(report["keptChunks"], ExpectedChunks(icon));
        EXPECT_TRUE(report["error"].is_null());
    }
}

// An installed tool finds its module through the name of its own file, and
// a long name is read whole: here one past the first buffer it is read into.
TEST_F(Info, AnInstalledToolDeepInTheFileSystemFindsItsModule) {
    namespace fs = std::filesystem;
    fs::path deep = Scratch("deep");
    // Three names of 120 letters with their separators add 363 characters, enough to pass 256
    // wherever the scratch directory lies, while each name stays below the usual limit of 255
    // bytes for one file name.
    for (char letter : {'a', 'b', 'c'}) deep /= std::string(120, letter);
    fs::create_directories(deep);
    // Two levels up from the program is taken as the root of the installation: for a program at
    // prefix/bin/name that is prefix. The whole tree is copied, so that the copy has a module of
    // its own to find.
    fs::path installed = fs::path(TOOL_TEST_PROGRAM).parent_path().parent_path();
    // Links are copied as links, so a relative one inside the tree leads to a file of the copy.
    // Following them would turn each into a separate file.
    fs::copy(installed, deep / "prefix", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Works on the text of the paths only: prefix/bin/name relative to prefix is bin/name, which
    // is then looked up below the copy.
    fs::path program = deep / "prefix" / fs::path(TOOL_TEST_PROGRAM).lexically_relative(installed);
    // Guards the test's own premise: with a shorter path it would pass without ever reaching the
    // case it is about.
    ASSERT_GT(program.string().size(), 256u);

    // env -i empties the environment, so no variable of the test run can lead the copy to a
    // module; it gets just the three named here. Standard error joins the output, so a failure is
    // shown by the check below and a stray message breaks the comparison of the text.
    std::string command = "env -i PATH=/usr/bin:/bin HOME='" + Scratch("") + "' TESSEL_ENV_DIR='" +
                          EnvDirectory() + "' '" + program.string() + "' info --brief '" +
                          Example("Tool.info") + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads to the end before pclose. Closing the pipe early could kill the tool with SIGPIPE
    // while it still writes.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) out.append(buffer, got);
    // pclose returns a wait status, not the exit code: on Linux an exit code of 2 arrives as 512.
    // WIFEXITED has to hold before WEXITSTATUS means anything.
    int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, Run({"info", "--brief", Example("Tool.info")}).out);
}

TEST_F(Info, NameWithOrWithoutSuffixIsTheSameIcon) {
    ToolRun run = Run({"info", "--json", Example("Drawer"), Example("Drawer.info")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // The whole reports are compared, the "file" key included, so both spellings of the name must
    // be reported as the same file name.
    EXPECT_EQ(lines[0], lines[1]);
}

TEST_F(Info, TextSummaryShowsEveryAttribute) {
    struct Case {
        const char* icon;
        std::vector<std::string> lines;
    };
    // The locations are the sums that ExpectedLocation builds: 1 before the palette, 3 = 1 + 2
    // between palette and image data, 13 = 1 + 4 + 8 after the image data of an icon without a
    // palette.
    const Case cases[] = {
        {"Drawer",
         {"type:           drawer (2)", "position:       200, 8", "drawer window:  60, 40, 320 x 200",
          "scroll offset:  5, 7", "drawer flags:   2 (show all files)", "view mode:      2 (by name)",
          "normal image:   48 x 40, 1 byte per pixel, palette of 8, transparent index 0",
          "prVt  20 bytes, location 3 (before image data)"}},
        {"Project",
         {"type:           project (4)", "default tool:   Work:Tools/Viewer", "    PUBSCREEN=Desktop",
          "    (DONOTWAIT)", "stack size:     8192", "drawer:         none",
          "    tEXt  37 bytes, location 1 (before palette)"}},
        {"TwoImage",
         {"position:       none", "frameless:      yes", "image format:   direct, 2 images",
          "selected image: 32 x 32, 4 bytes per pixel", "gadget:         32 x 32, flags 6"}},
        {"Tool",
         {"tool window:    CON:0/0/640/200/Tool output", "tool types:     none",
          "icOn  64 bytes, location 13 (after image data)", "format:         PNG (read mode STANDARD)"}},
    };
    for (const Case& test : cases) {
        ToolRun run = Run({"info", Example(test.icon)});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& line : test.lines) {
            // The newline ties the expected text to the end of its line, so "stack size:     8192"
            // does not match 81920. The start is left free, which is why some entries can omit
            // their indentation.
            EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << test.icon << ": " << line << "\n"
                                                                    << run.out;
        }
    }
}

TEST_F(Info, FailedIconGivesItsErrorLineAndTheNextIsStillRead) {
    Bytes tool = ReadFile(Example("Tool.info"));
    struct Case {
        const char* name;
        Bytes bytes;  // empty: the file does not exist
        int32_t code;
        const char* message;
        std::string cause;  // "@" stands for the icon file
    };
    // The cut and its offset follow from the bytes of the example Tool.info, so a change to that
    // example can change the expected text. The signature case keeps exactly the 8 bytes every PNG
    // starts with.
    const Case cases[] = {
        {"text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n', '\n'}, 212, "object wrong type",
         "not a PNG file"},
        {"cut", Bytes(tool.begin(), tool.begin() + static_cast<long>(tool.size() / 2)), 212,
         "object wrong type", "IDAT chunk at offset 49: the file ends inside the chunk"},
        {"signature", Bytes(tool.begin(), tool.begin() + 8), 212, "object wrong type",
         "the file holds only 8 bytes, too few for a PNG datastream"},
        {"missing", Bytes{}, 205, "object not found", "no such file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string file = Scratch(std::string(test.name) + ".info");
        // Only the "missing" case has no bytes. Writing an empty file for it would test a
        // different failure than an absent file.
        if (!test.bytes.empty()) WriteFile(file, test.bytes);
        // The bad icon is named without its suffix while the messages must give the full file
        // name, and a good icon follows it to show that the run goes on.
        ToolRun run = Run({"info", "--json", Scratch(test.name), Example("Tool")});
        // One failed icon is enough for status 2, even though the other one is read.
        EXPECT_EQ(run.status, 2);
        std::string cause = test.cause;
        if (size_t at = cause.find('@'); at != std::string::npos) cause.replace(at, 1, file);
        std::string expected =
            file + ": error " + std::to_string(test.code) + " (" + test.message + "): " + cause + "\n";
        // Equality rather than a search: the good icon must add nothing to standard error.
        EXPECT_EQ(run.err, expected);
        std::vector<Json> lines = JsonLines(run.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["file"], file);
        EXPECT_EQ(lines[0]["error"],
                  Json({{"code", test.code}, {"message", test.message}, {"cause", cause}}));
        // Whatever other keys the failed icon's report carries must be null, so a reader of the
        // JSON never gets attributes of a half-read file.
        for (const auto& item : lines[0].items()) {
            if (item.key() != "file" && item.key() != "error") {
                EXPECT_TRUE(item.value().is_null()) << item.key();
            }
        }
        EXPECT_TRUE(lines[1]["error"].is_null());
        EXPECT_EQ(lines[1]["type"], 3);
    }
}

TEST_F(Info, FailedIconInTextModeStillShowsTheOthers) {
    ToolRun run = Run({"info", Scratch("absent"), Example("Project")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, Scratch("absent.info") + ": error 205 (object not found): no such file\n");
    EXPECT_NE(run.out.find("project (4)"), std::string::npos);
}

// Nothing from an icon reaches the terminal as a control character: C0,
// DEL and C1 (U+0080 to U+009F, the single-character CSI 0x9b among them),
// whether the string holds C1 as a raw byte (read as ISO-8859-1) or in UTF-8.
TEST_F(Info, ControlCharactersFromIconsAreEscapedInTextAndJson) {
    std::string icon = Scratch("Controls");
    // The literals are split after \x9b because a hex escape takes in every hex digit that
    // follows: "\x9b31m" would be read as the single escape \x9b31. "\x1b[2J" needs no split, as [
    // is no hex digit.
    ToolRun made = Run({"create", icon, "--image", Example("png/Project.png"), "--default-tool",
                        "Tool\x1b[2J", "--tooltype",
                        "raw=\x9b"
                        "31m",
                        "--tooltype",
                        "utf8=\xc2\x9b"
                        "31m",
                        "--tooltype", "latin=\xe9", "--tooltype", "del=\x7f", "--tooltype", "c1=\xc2\x85"});
    ASSERT_EQ(made.status, 0) << made.err;

    ToolRun text = Run({"info", icon});
    ASSERT_EQ(text.status, 0) << text.err;
    // The raw byte 0x9b and the UTF-8 pair c2 9b are the same character, U+009B, and must show
    // alike as \x9b. The raw 0xe9 is a printable letter, so it is not escaped but comes out as
    // UTF-8, c3 a9.
    for (const char* line : {"default tool:   Tool\\x1b[2J", "    raw=\\x9b31m", "    utf8=\\x9b31m",
                             "    latin=\xc3\xa9", "    del=\\x7f", "    c1=\\x85"}) {
        EXPECT_NE(text.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text.out;
    }
    for (size_t i = 0; i < text.out.size(); ++i) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the
        // test against 0x20.
        auto c = static_cast<unsigned char>(text.out[i]);
        EXPECT_TRUE((c >= 0x20 && c != 0x7f) || c == '\n') << "control byte " << int{c} << " at " << i;
        // In UTF-8 the C1 characters are c2 80 to c2 9f, so after a c2 only a0 and above may
        // follow. The check of single bytes above can't see this, since both bytes lie above 0x7f.
        if (c == 0xc2 && i + 1 < text.out.size()) {
            EXPECT_GE(static_cast<unsigned char>(text.out[i + 1]), 0xa0) << "C1 character at " << i;
        }
    }

    ToolRun json = Run({"info", "--json", icon});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(json.out.find('\x7f'), std::string::npos);
    EXPECT_NE(json.out.find("raw=\\u009b31m"), std::string::npos) << json.out;
    std::vector<Json> lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["defaultTool"], "Tool\x1b[2J");
    // Strings given as UTF-8 or ASCII come back as they were. The raw bytes 0x9b and 0xe9 come
    // back as c2 9b and c3 a9, because JSON text is UTF-8.
    EXPECT_EQ(lines[0]["toolTypes"], Json({"raw=\xc2\x9b"
                                           "31m",
                                           "utf8=\xc2\x9b"
                                           "31m",
                                           "latin=\xc3\xa9", "del=\x7f", "c1=\xc2\x85"}))
        << "the escapes are JSON's own: the strings read back unchanged";
}

// The JSON line's strings byte for byte: JSON's short escapes, \u00NN for
// the other controls, and a replacement character for each byte of a
// sequence that only looks like UTF-8 (a surrogate, an overlong form, a code
// point past U+10FFFF), in the line of the icon and of one without them.
TEST_F(Info, JsonStringsAreEscapedAndReplacedByteForByte) {
    struct Case {
        const char* toolType;
        const char* shown;  // between the quotes of the line
    };
    const std::string kReplacement = "\xef\xbf\xbd";
    // The C1 case takes both ends of the range, c2 80 and c2 9f, and the first character past it,
    // c2 a0, which stays as it is. In the last case e9 85 is no complete UTF-8 sequence, so each
    // byte is read as ISO-8859-1: a letter, kept, and the control U+0085, escaped.
    const Case cases[] = {
        {"Q=\"quoted\"", "Q=\\\"quoted\\\""},
        {"B=back\\slash", "B=back\\\\slash"},
        {"NL=a\nb\tc\rd\be\ff", "NL=a\\nb\\tc\\rd\\be\\ff"},
        {"U=\x1f\x01\x0b", "U=\\u001f\\u0001\\u000b"},
        {"DEL=\x7f", "DEL=\\u007f"},
        {"C1=\xc2\x80\xc2\x9f\xc2\xa0", "C1=\\u0080\\u009f\xc2\xa0"},
        {"LATIN=\xe9\x85", "LATIN=\xc3\xa9\\u0085"},
    };
    // One replacement per byte, not per sequence: the three bytes ed a0 80 give three, the four
    // bytes f4 90 80 80 give four.
    const std::string replaced[] = {
        "SUR=" + kReplacement + kReplacement + kReplacement,
        "OVER=" + kReplacement + kReplacement + kReplacement,
        "BIG=" + kReplacement + kReplacement + kReplacement + kReplacement,
    };
    std::vector<std::string> args = {"create", Scratch("Plain"), "--image", Example("png/Project.png")};
    for (const Case& c : cases) {
        args.push_back("--tooltype");
        args.push_back(c.toolType);
    }
    ASSERT_EQ(Run(args).status, 0);
    std::vector<std::string> odd = {
        "create",     Scratch("Odd"),        "--image",    Example("png/Project.png"),
        "--tooltype", "SUR=\xed\xa0\x80",    "--tooltype", "OVER=\xe0\x80\x80",
        "--tooltype", "BIG=\xf4\x90\x80\x80"};
    // The same cases again, behind the malformed strings: a bad sequence in one tool type must not
    // change how the icon's other strings are written.
    for (const Case& c : cases) {
        odd.push_back("--tooltype");
        odd.push_back(c.toolType);
    }
    ASSERT_EQ(Run(odd).status, 0);

    ToolRun json = Run({"info", "--json", Scratch("Plain"), Scratch("Odd")});
    ASSERT_EQ(json.status, 0) << json.err;
    // The raw text is searched, since parsing would undo the very escapes under test. Newlines
    // inside strings are escaped, so the first real one ends the line of the first icon.
    size_t newline = json.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::string lines[] = {json.out.substr(0, newline), json.out.substr(newline + 1)};
    for (const std::string& line : lines) {
        for (const Case& c : cases) {
            // With its quotes around it the text has to be the complete string; a byte too many at
            // either end fails.
            EXPECT_NE(line.find("\"" + std::string(c.shown) + "\""), std::string::npos) << c.shown << "\n"
                                                                                        << line;
        }
    }
    for (const std::string& shown : replaced) {
        EXPECT_NE(lines[1].find("\"" + shown + "\""), std::string::npos) << shown << "\n" << lines[1];
    }
    std::vector<Json> read = JsonLines(json.out);
    ASSERT_EQ(read.size(), 2u);
    // Index 2 is the third case above: the tool types come back in the order they were given.
    EXPECT_EQ(read[0]["toolTypes"][2], "NL=a\nb\tc\rd\be\ff") << "the escapes read back as the bytes";
}

// The open of a FIFO with no writer would block forever; run with a time
// limit, a hang fails the test (SIGALRM) instead of stalling the suite.
TEST_F(Info, FifosInPlaceOfTheIconOrTheSettingDoNotHang) {
    ASSERT_EQ(::mkfifo(Scratch("Pipe.info").c_str(), 0600), 0);
    ToolRun icon = Run({"info", Scratch("Pipe"), Example("Tool")}, RunLimits{.timeLimit = 60});
    EXPECT_EQ(icon.status, 2);
    EXPECT_EQ(icon.err, Scratch("Pipe.info") + ": error 212 (object wrong type): not a regular file\n");
    EXPECT_NE(icon.out.find("tool (3)"), std::string::npos) << "the next icon is read";

    // The second half puts a FIFO at the setting's path instead. Unlike one in the icon's place
    // this is no error: the run ends with 0 and the read mode is STANDARD.
    std::filesystem::create_directories(EnvDirectory() + "/DadeZorodis");
    ASSERT_EQ(::mkfifo((EnvDirectory() + "/DadeZorodis/tessel").c_str(), 0600), 0);
    ToolRun setting = Run({"info", "--json", Example("Tool")}, RunLimits{.timeLimit = 60});
    ASSERT_EQ(setting.status, 0) << setting.err;
    EXPECT_EQ(JsonLines(setting.out).at(0)["readMode"], "STANDARD") << "the setting counts as unset";
}

TEST_F(Info, UsageErrorsExitOneWithAUsageMessage) {
    // Each of these must end with 1, the status of a wrong command line, and not with the 2 of an
    // icon that failed. They cover missing arguments, unknown names, numbers that are malformed or
    // out of range, and options that don't go with the type.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"info", "--bogus", "x"},
        {"info", "--read-mode", "fast", "x"},
        {"export", "x"},
        {"export", "x", "-o", "y.png", "--image", "other"},
        {"move", "x"},
        {"move", "x", "1"},
        {"move", "x", "1,2,3"},
        {"move", "x", "-2147483648,0"},
        {"create", "x"},
        {"create", "x", "--image", "a.png", "--type", "8"},
        {"create", "x", "--image", "a.png", "--type", "tool", "--default-tool", "T"},
        {"create", "x", "--image", "a.png", "--type", "project", "--drawer", "1,2,3,4"},
        {"create", "x", "--image", "a.png", "--drawer", "1,2,0,4"},
        {"set", "x", "--stack", "-1"},
        {"set", "x", "--stack", "4k"},
        {"set", "x", "--position", "1,"},
        {"set", "x", "--drawer", "1,2,3"},
        {"set", "x", "--drawer", "1,2,3,40000"},
    };
    for (const auto& args : cases) {
        ToolRun run = Run(args);
        std::string shown;
        for (const auto& arg : args) shown += arg + " ";
        EXPECT_EQ(run.status, 1) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find("Usage: icontool"), std::string::npos) << shown << "\n" << run.err;
        // Nothing may reach standard output, so a script reading the output gets no usage text
        // mixed into its data.
        EXPECT_EQ(run.out, "") << shown;
    }
}

// A value is judged only once the command line's shape holds: --help and a
// missing argument win over a bad value.
TEST_F(Info, HelpAndMissingArgumentsComeBeforeBadValues) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string shown;  // on standard error, or on output for help
    };
    // Every entry has a value that is wrong by itself, such as the stack size "bad" or -j 0, next
    // to a fault of shape or a --help. The expected text names the latter, which shows the order
    // of the checks.
    const Case cases[] = {
        {{"set", "x", "--stack", "bad", "--help"}, 0, "Usage: icontool set"},
        {{"thumbnail", "-s", "0", "--help"}, 0, "Usage: icontool thumbnail"},
        {{"set", "--type", "bad"}, 1, "icontool: ICON is required\n"},
        {{"move", "x", "--wait", "bad"}, 1, "icontool: POSITION is required\n"},
        {{"info", "-j", "0", "--json", "--brief", "x"}, 1, "excludes"},
    };
    for (const Case& test : cases) {
        ToolRun run = Run(test.args);
        SCOPED_TRACE(test.args.at(1));
        EXPECT_EQ(run.status, test.status) << run.err;
        // Help that was asked for goes to standard output, a complaint to standard error, so the
        // stream to search follows from the expected status.
        EXPECT_NE((test.status == 0 ? run.out : run.err).find(test.shown), std::string::npos) << run.err;
    }
}

TEST_F(Info, SetOfAnAttributeTheTypeDropsIsAUsageError) {
    // Works on a copy, so that the shared example stays whole even if the command does write.
    std::string icon = CopyExample("Tool.info");
    Bytes before = ReadFile(icon);
    ToolRun run = Run({"set", icon, "--default-tool", "Work:Ed"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("only by project icons"), std::string::npos) << run.err;
    // The refusal must come before any write: the file has the same bytes as before, not just the
    // same attributes.
    EXPECT_EQ(ReadFile(icon), before);
}

TEST_F(Info, HelpAndVersion) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},           {"info", "--help"}, {"export", "--help"},
        {"create", "--help"}, {"set", "--help"},  {"move", "--help"},
    };
    for (const auto& args : cases) {
        ToolRun run = Run(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("Usage: icontool"), std::string::npos) << run.out;
        // Only the help of a single command has to list --read-mode; the general --help, the one
        // entry with a single argument, need not.
        if (args.size() > 1) {
            EXPECT_NE(run.out.find("--read-mode"), std::string::npos) << run.out;
        }
    }
    ToolRun version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The complete output is compared, so this line has to change along with the tool's version.
    EXPECT_EQ(version.out, "icontool 53.1\n");
}

// One process reads all the icons, so anything left over from one of them adds up a thousand
// times.
TEST_F(Info, ThousandIconsInOneRun) {
    Bytes tool = ReadFile(Example("Tool.info"));
    std::vector<std::string> args = {"info", "--json"};
    for (int i = 0; i < 1000; ++i) {
        std::string name = Scratch("icon" + std::to_string(i));
        WriteFile(name + ".info", tool);
        args.push_back(name);
    }
    ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1000u);
    // ASSERT stops at the first bad line, where EXPECT could print up to a thousand failures with
    // the same cause.
    for (const Json& line : lines) ASSERT_TRUE(line["error"].is_null());
}

}  // namespace
