// icontool thumbnail, and the desktop files that make file managers use it:
// the MIME type a shared-mime-info database gives icon files, and the
// thumbnailer entry run as a thumbnail service runs it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "png_bytes.h"
#include "support/png_builder.h"
#include "tool_fixture.h"

namespace fs = std::filesystem;

namespace {

// Fixed when the tests are built; the thumbnailer entry and the MIME package are read from below
// this directory.
const std::string kInstalledData = TOOL_TEST_DATA_DIR;
const std::string kIconType = "image/x-tessel-icon";

// A file that cannot be opened reads as empty text, so callers notice it by what is then absent
// from the result.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

/// The entries of a desktop-entry style file's one group, by key.
std::map<std::string, std::string> EntryKeys(const std::string& text, const std::string& group) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            // Each header line decides anew, so keys of groups before or after the wanted one are
            // left out.
            inside = line == "[" + group + "]";
        } else if (inside && line.find('=') != std::string::npos) {
            // Split at the first '=', so a value may hold more of them. Spaces around it are kept,
            // and a key given twice keeps its last value.
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return keys;
}

/// An Exec line split into its arguments, each field code replaced as a
/// thumbnail service replaces it: after the split, so that a path with
/// spaces stays one argument.
std::vector<std::string> ExpandExec(const std::string& exec, const std::map<char, std::string>& fields) {
    std::vector<std::string> args;
    // Splits at white space alone; quotes in the Exec line have no special meaning here.
    std::istringstream words(exec);
    for (std::string word; words >> word;) {
        std::string arg;
        for (size_t i = 0; i < word.size(); ++i) {
            // A '%' that ends a word has no code after it and is kept as it is.
            if (word[i] != '%' || i + 1 == word.size()) {
                arg += word[i];
                continue;
            }
            // Steps over the code letter as well. With 's' mapped to 128, the word "%s" becomes
            // "128"; "%%" becomes a single '%'.
            char code = word[++i];
            if (code == '%') {
                arg += '%';
            } else if (auto it = fields.find(code); it != fields.end()) {
                arg += it->second;
            } else {
                // Marks the test as failed but goes on, with the unknown code dropped from the
                // argument.
                ADD_FAILURE() << "a field code no thumbnail service fills: %" << code << " in " << exec;
            }
        }
        args.push_back(arg);
    }
    return args;
}

/// The program a launcher runs for name with this PATH: the first
/// executable of that name in its directories.
std::string OnPath(const std::string& name, const std::string& path) {
    // posix_spawn, unlike posix_spawnp, does not search PATH, so the search is done here, against
    // the child's PATH and not that of the test itself.
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // Nothing found: the bare name goes to posix_spawn, which takes it as a path relative to the
    // working directory.
    return name;
}

// A status of -1 stays when no program was started, so a check for a given exit status fails then.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Offers two ways to a thumbnail: the inherited Run for the tool's own command line, and
// RunThumbnailer, which goes through the installed entry and RunProgram. Exported supplies the
// reference pixels that thumbnails are compared with.
class Thumbnail : public ToolFixture {
protected:
    /// Runs a program found on PATH, as a desktop does, with the tool's
    /// private settings directory and the installed tool first on PATH.
    ProgramRun RunProgram(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        // The child's environment is built from nothing: the caller's entries, these four
        // variables and the sanitizer options. Other settings of the session running the tests do
        // not reach it.
        const std::string path = fs::path(TOOL_TEST_PROGRAM).parent_path().string() + ":/usr/bin:/bin";
        env.push_back("PATH=" + path);
        env.push_back("HOME=" + Scratch(""));
        env.push_back("TESSEL_ENV_DIR=" + EnvDirectory());
        env.push_back("TMPDIR=" + TempDirectory());
        for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
        }
        // argv and envp hold pointers into args and env, so both must be complete by now and stay
        // unchanged until the spawn. The const_cast is there because posix_spawn takes char*
        // const[].
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string outPath = Scratch("program-out.txt");
        std::string errPath = Scratch("program-err.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is empty, so a program that reads it gets end of file instead of waiting.
        // Output goes to files rather than pipes, so a child that writes a lot cannot block before
        // Wait collects it; O_TRUNC clears what an earlier run left.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = -1;
        std::string program = OnPath(args[0], path);
        int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ProgramRun run;
        // posix_spawn returns its error number directly; there is no child to wait for in that
        // case.
        if (spawned != 0) {
            run.err = "cannot start " + args[0];
            return run;
        }
        run.status = Wait(child);
        run.out = ReadText(outPath);
        run.err = ReadText(errPath);
        return run;
    }

    /// The installed thumbnailer entry's Exec line run for input and
    /// output at size, as a thumbnail service runs it.
    ProgramRun RunThumbnailer(const std::string& input, const std::string& output, unsigned size) {
        auto keys = EntryKeys(ReadText(ThumbnailerFile()), "Thumbnailer Entry");
        std::vector<std::string> args =
            ExpandExec(keys["Exec"],
                       {{'s', std::to_string(size)}, {'i', input}, {'o', output}, {'u', "file://" + input}});
        // A missing entry file or Exec key leaves no arguments. The default status of -1 then
        // fails the caller's check, and RunProgram is not reached, where args[0] needs at least
        // one element.
        if (args.empty()) return {};
        return RunProgram(args);
    }

    static std::string ThumbnailerFile() { return kInstalledData + "/thumbnailers/icontool.thumbnailer"; }
    static std::string MimePackage() { return kInstalledData + "/mime/packages/tessel-icon.xml"; }

    /// export's RGBA pixels of an icon's image.
    RgbaImage Exported(const std::string& icon, bool selected) {
        // Each call overwrites the same exported.png, but the pixels are returned in memory, so
        // two results can be compared. The checks are EXPECT because ASSERT needs a function that
        // returns void.
        RgbaImage image;
        ToolRun run =
            Run({"export", icon, "--image", selected ? "selected" : "normal", "-o", Scratch("exported.png")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadRgbaPng(Scratch("exported.png"), &image));
        return image;
    }
};

/// Each pixel of image repeated factor x factor times.
Bytes Enlarged(const RgbaImage& image, uint32_t factor) {
    Bytes pixels;
    for (uint32_t y = 0; y < image.height * factor; ++y) {
        for (uint32_t x = 0; x < image.width * factor; ++x) {
            // Integer division maps factor neighbouring columns and rows to one source pixel. With
            // a width of 40 and a factor of 3, the pixel at x 5, y 4 comes from column 1, row 1:
            // (1 * 40 + 1) * 4 = byte 164.
            size_t at = (size_t{y / factor} * image.width + x / factor) * 4;
            pixels.insert(pixels.end(), image.pixels.begin() + at, image.pixels.begin() + at + 4);
        }
    }
    return pixels;
}

TEST_F(Thumbnail, TheMimeDatabaseNamesTheIconTypeForIconsOnly) {
    std::string data = Scratch("data");
    fs::create_directories(data + "/mime/packages");
    fs::copy_file(MimePackage(), data + "/mime/packages/tessel-icon.xml");
    // The package is installed into a scratch data directory, so the user's own MIME database is
    // neither read nor changed. /usr/share stays in the search for the system's types. xdg-mime
    // chooses how it queries by the desktop, which is therefore named here.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + data + ":/usr/share",
                                    "XDG_CURRENT_DESKTOP=GNOME"};
    // The queries below read the compiled database, so this has to run after the copy and before
    // them.
    ProgramRun update = RunProgram({"update-mime-database", data + "/mime"}, env);
    ASSERT_EQ(update.status, 0) << update.err;

    fs::create_directory(Scratch("files"));
    Bytes png = testpng::SimplePng(1, 1, 8, 6, {{1, 2, 3, 255}});
    struct Case {
        const char* file;
        Bytes bytes;
        bool icon;
    };
    // Name and content must both fit. The bytes of Tool.info count as an icon under that name but
    // not as Tool.png, and notes.info has the right ending without being a PNG. The ending matches
    // in upper, lower or mixed case.
    const Case cases[] = {
        {"Tool.info", ReadFile(Example("Tool.info")), true},
        {"TwoImage.INFO", ReadFile(Example("TwoImage.info")), true},
        {"Plain PNG.Info", png, true},
        {"notes.info", Bytes{'n', 'o', 't', 'e', 's', '\n'}, false},
        {"Tool.png", ReadFile(Example("Tool.info")), false},  // a PNG's own name keeps its type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = Scratch("files/") + c.file;
        WriteFile(path, c.bytes);
        ProgramRun query = RunProgram({"xdg-mime", "query", "filetype", path}, env);
        ASSERT_EQ(query.status, 0) << query.err;
        std::string type = Trimmed(query.out);
        // Without this, a query that printed nothing would pass the EXPECT_NE below.
        ASSERT_FALSE(type.empty()) << query.err;
        if (c.icon) {
            EXPECT_EQ(type, kIconType);
        } else {
            EXPECT_NE(type, kIconType);
        }
    }
    // Lists in desktop entries end each value with a semicolon, hence the one added to the type.
    EXPECT_EQ(EntryKeys(ReadText(ThumbnailerFile()), "Thumbnailer Entry")["MimeType"], kIconType + ";");
}

TEST_F(Thumbnail, TheThumbnailerEnlargesSmallIconsByWholeFactorsPixelForPixel) {
    // A path with spaces and a non-ASCII letter, as file managers hand over.
    fs::create_directory(Scratch("My Icons"));
    struct Case {
        const char* icon;
        unsigned size;
        uint32_t factor;
    };
    // The factor is the size divided by the longer side, rounded down: 128 / 48 gives 2, 128 / 40
    // gives 3 and 40 / 40 gives 1.
    const Case cases[] = {
        {"Drawer.info", 128, 2},    // 48x40
        {"Tool.info", 128, 3},      // 40x32
        {"Project.info", 128, 4},   // 32x32
        {"TwoImage.info", 256, 8},  // 32x32
        {"Tool.info", 40, 1},       // fits exactly: as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.icon) + " at " + std::to_string(c.size));
        std::string icon = Scratch("My Icons/Ikon ä ") + c.icon;
        // Tool.info occurs twice in the cases, so the second copy meets the first one's file.
        fs::copy_file(Example(c.icon), icon, fs::copy_options::overwrite_existing);
        std::string out = Scratch("thumbnail ") + std::to_string(c.size) + ".png";
        ProgramRun run = RunThumbnailer(icon, out, c.size);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        RgbaImage exported = Exported(icon, false);
        RgbaImage thumbnail;
        ASSERT_TRUE(ReadRgbaPng(out, &thumbnail));
        EXPECT_EQ(thumbnail.width, exported.width * c.factor);
        EXPECT_EQ(thumbnail.height, exported.height * c.factor);
        EXPECT_LE(std::max(thumbnail.width, thumbnail.height), c.size);
        // Exact equality rules out smoothing: each source pixel must appear as a plain block.
        EXPECT_EQ(thumbnail.pixels, Enlarged(exported, c.factor));
    }
}

TEST_F(Thumbnail, TheSelectedImageAndStandardOutput) {
    std::string two = Example("TwoImage.info");
    ASSERT_EQ(Run({"thumbnail", "--selected", two, Scratch("selected.png")}).status, 0);
    RgbaImage thumbnail;
    ASSERT_TRUE(ReadRgbaPng(Scratch("selected.png"), &thumbnail));
    RgbaImage selected = Exported(two, true);
    // No size is given here. A factor of 4 on a 32-pixel image means 128 pixels, so this also pins
    // the default to a size that yields 4.
    EXPECT_EQ(thumbnail.pixels, Enlarged(selected, 4));
    // Guards the check above: it would prove nothing if both images looked the same.
    EXPECT_NE(thumbnail.pixels, Enlarged(Exported(two, false), 4));

    // Also covers options after the file names and the short form -s, which must give the same
    // bytes as --size.
    ToolRun toOutput = Run({"thumbnail", two, "-", "-s", "64"});
    ASSERT_EQ(toOutput.status, 0) << toOutput.err;
    ASSERT_EQ(Run({"thumbnail", two, Scratch("64.png"), "--size", "64"}).status, 0);
    EXPECT_EQ(Bytes(toOutput.out.begin(), toOutput.out.end()), ReadFile(Scratch("64.png")));

    ToolRun none = Run({"thumbnail", "--selected", Example("Tool"), Scratch("none.png")});
    EXPECT_EQ(none.status, 2);
    // rfind from position 0 tests for a prefix. The icon was named without its ending, yet the
    // message carries the full file name.
    EXPECT_EQ(none.err.rfind(Example("Tool.info") + ": error 205 (object not found)", 0), 0u) << none.err;
    EXPECT_FALSE(fs::exists(Scratch("none.png")));
}

/// Pixels of one colour, red, green, blue, alpha.
Bytes Filled(size_t count, std::initializer_list<uint8_t> rgba) {
    Bytes pixels;
    for (size_t i = 0; i < count; ++i) pixels.insert(pixels.end(), rgba);
    return pixels;
}

// Shrinking averages the source area under each new pixel, with colours weighed by alpha. The
// expected bytes are exact, so they pin the rounding too.
TEST_F(Thumbnail, LargeImagesShrinkByAreaWithAlphaWeighedIn) {
    const Bytes red = {255, 0, 0, 255};
    const Bytes clearGreen = {0, 255, 0, 0};  // transparent, with a colour that must not show
    const Bytes black = {0, 0, 0, 255};
    const Bytes white = {255, 255, 255, 255};
    auto row = [](std::initializer_list<Bytes> pixels) {
        Bytes bytes;
        for (const Bytes& pixel : pixels) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
        return bytes;
    };
    struct Case {
        const char* what;
        uint32_t width;
        std::vector<Bytes> rows;
        // The limit for the longer side; the other side follows in proportion. A 6 x 3 image at
        // size 4 becomes 4 x 2.
        unsigned size;
        uint32_t thumbnailWidth;
        uint32_t thumbnailHeight;
        Bytes pixels;
    };
    // In the first case each 2 x 2 block holds two red and two clear pixels: alpha is 510 / 4 =
    // 127.5, rounded to 128, and red stays 255 because clear pixels weigh nothing. An unweighted
    // mean would mix in green. In the fourth, three pixels become two, so each covers one black
    // pixel and half the white one: 255 * 0.5 / 1.5 = 85. In the last, 1 * 2 / 5 would round to 0,
    // so the width is held at 1.
    const Case cases[] = {
        {"half covered: the colour stays, the alpha halves",
         4,
         {row({red, clearGreen, red, clearGreen}), row({clearGreen, red, clearGreen, red}),
          row({red, red, clearGreen, clearGreen}), row({clearGreen, clearGreen, red, red})},
         2,
         2,
         2,
         Filled(4, {255, 0, 0, 128})},
        {"one colour stays that colour at a factor of 2/3", 3,
         std::vector<Bytes>(3, row({{10, 200, 30, 77}, {10, 200, 30, 77}, {10, 200, 30, 77}})), 2, 2, 2,
         Filled(4, {10, 200, 30, 77})},
        {"each new pixel takes the area it covers, in place", 6,
         std::vector<Bytes>(3, row({black, black, black, white, white, white})), 4, 4, 2,
         row({black, black, white, white, black, black, white, white})},
        {"a pixel and a half: two parts black, one part white",
         3,
         {row({black, white, black})},
         2,
         2,
         1,
         Filled(2, {85, 85, 85, 255})},
        {"the shorter side keeps at least one pixel", 1, std::vector<Bytes>(5, row({{9, 8, 7, 255}})), 2, 1,
         2, Filled(2, {9, 8, 7, 255})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto height = static_cast<uint32_t>(c.rows.size());
        std::string icon = Scratch("Large.info");
        WriteFile(icon, testpng::IconFile(testpng::SimplePng(c.width, height, 8, 6, c.rows)));
        std::string out = Scratch("large.png");
        ToolRun run = Run({"thumbnail", icon, out, "--size", std::to_string(c.size)});
        ASSERT_EQ(run.status, 0) << run.err;
        RgbaImage thumbnail;
        ASSERT_TRUE(ReadRgbaPng(out, &thumbnail));
        EXPECT_EQ(thumbnail.width, c.thumbnailWidth);
        EXPECT_EQ(thumbnail.height, c.thumbnailHeight);
        EXPECT_EQ(thumbnail.pixels, c.pixels);
    }
}

TEST_F(Thumbnail, AFailureWritesNoThumbnailAndLeavesAnOldOneAsItWas) {
    Bytes icon = ReadFile(Example("Tool.info"));
    Bytes badCrc = icon;
    // The signature takes 8 bytes, then come length 4, type 4 and 13 bytes of IHDR data, so the
    // CRC starts at 29. Flipping all bits of a byte is sure to change it.
    badCrc[29] ^= 0xff;  // the header chunk's CRC
    struct Case {
        const char* what;
        Bytes bytes;  // empty: no such file
    };
    const Case cases[] = {
        {"cut short", testpng::Truncate(icon, icon.size() / 2)},
        {"a header that fails its CRC", badCrc},
        {"text", Bytes{'t', 'e', 'x', 't', '\n'}},
        {"an empty file", Bytes{}},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = Scratch("Damaged.info");
        WriteFile(damaged, c.bytes);
        std::string out = Scratch("damaged.png");
        // The previous case left its old thumbnail here, which would make the check for no file
        // fail.
        fs::remove(out);
        ProgramRun run = RunThumbnailer(damaged, out, 128);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.err.rfind(damaged + ": error ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(out));

        // Second half: a thumbnail from before must survive a failed run byte for byte, so the
        // output may not be opened for writing until the icon has been read.
        WriteFile(out, old);
        EXPECT_EQ(Run({"thumbnail", damaged, out}).status, 2);
        EXPECT_EQ(ReadFile(out), old);
    }
    ProgramRun absent = RunThumbnailer(Scratch("Absent.info"), Scratch("absent.png"), 128);
    EXPECT_EQ(absent.status, 2);
    EXPECT_FALSE(fs::exists(Scratch("absent.png")));
}

TEST_F(Thumbnail, ASizeOutsideOneTo4096IsAUsageError) {
    // Just outside both ends, a negative number, a number with text behind it, and no text at all.
    for (const char* size : {"0", "4097", "-1", "12px", ""}) {
        SCOPED_TRACE(size);
        ToolRun run = Run({"thumbnail", Example("Tool"), Scratch("out.png"), "--size", size});
        // Usage errors exit with 1, unlike the 2 that an icon that cannot be read gives.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("--size"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Scratch("out.png")));
    }
    ToolRun largest = Run({"thumbnail", Example("Tool"), Scratch("out.png"), "--size", "4096"});
    EXPECT_EQ(largest.status, 0) << largest.err;
    RgbaImage image;
    ASSERT_TRUE(ReadRgbaPng(Scratch("out.png"), &image));
    // The icon is 40 pixels wide, and 4096 / 40 rounds down to 102, so the width is 4080 and not
    // the full 4096.
    EXPECT_EQ(image.width, 40u * 102);
}

}  // namespace
