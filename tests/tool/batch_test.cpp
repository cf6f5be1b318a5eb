// Batches: directories given as icons, -r, the order of the output, and
// the same results on one thread as on many.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

// Lays out small trees of icons under the scratch directory, runs the tool over them, and compares
// exit status, standard error and the order of the output with what each tree should give. SetUp
// reads one example icon into tool_ and Icon plants copies of it, so a test builds its tree before
// it calls Run. Files reduces the output of --brief to its paths, which makes order and selection
// comparable in one step.
class Batch : public ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        tool_ = ReadFile(Example("Tool.info"));
    }
    // The path is relative to the scratch directory. Its parent directories are made as well, so a
    // test may name a nested icon without calling Directory first.
    void Icon(const std::string& path) {
        fs::create_directories(fs::path(Scratch(path)).parent_path());
        WriteFile(Scratch(path), tool_);
    }
    void Directory(const std::string& path) { fs::create_directories(Scratch(path)); }
    /// The first word of every line of --brief: the icon files, in order.
    static std::vector<std::string> Files(const std::string& out) {
        // A line without a space is kept whole, because find then gives npos. The paths themselves
        // must hold no space, or they would be cut at it.
        std::vector<std::string> files;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) files.push_back(line.substr(0, line.find(' ')));
        return files;
    }

    Bytes tool_;
};

TEST_F(Batch, DirectoriesStandForTheirIconsInNameOrder) {
    // Drawer has an icon of its own beside it; Plain has none.
    Icon("Drawer.info");
    // Created out of name order (b before a, z before y), so the sorted lists expected below
    // cannot come from the order of creation.
    for (const char* name : {"Drawer/b.info", "Drawer/a.info", "Drawer/C.INFO", "Drawer/sub/d.info",
                             "Drawer/sub/deeper/e.info", "Plain/z.info", "Plain/y.info"}) {
        Icon(name);
    }
    WriteFile(Scratch("Drawer/notes.txt"), {'x'});
    Directory("Drawer/folder.info");  // a directory is never an icon
    // If -r followed this link, the icons of sub would be listed a second time under Drawer/link;
    // the expected lists name them once.
    fs::create_directory_symlink(Scratch("Drawer/sub"), Scratch("Drawer/link"));
    // A link to a regular file does count as an icon, under the link's own name: x.info heads the
    // lists for Plain.
    fs::create_symlink(Scratch("Drawer/a.info"), Scratch("Plain/x.info"));
    // Named as icons, but no icon files: a link to nothing, a link to a
    // directory, a pipe.
    fs::create_symlink(Scratch("absent.info"), Scratch("Plain/gone.info"));
    fs::create_directory_symlink(Scratch("Drawer/sub"), Scratch("Plain/w.info"));
    // A plain open of a pipe for reading waits for a writer, so a tool that opened this one would
    // hang instead of failing.
    ASSERT_EQ(::mkfifo(Scratch("Plain/v.info").c_str(), 0600), 0);

    std::string d = Scratch("Drawer");
    std::string p = Scratch("Plain");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    // Without a slash, d means the icon beside the directory, Drawer.info; with a slash or -r it
    // means the contents. Plain has no icon beside it, so p alone already gives its contents.
    // C.INFO shows that the suffix matches in capitals too, and it precedes a.info because
    // capitals come first in byte order.
    const Case cases[] = {
        {{d}, {d + ".info"}},
        {{d + ".info"}, {d + ".info"}},
        {{d + "/"}, {d + "/C.INFO", d + "/a.info", d + "/b.info"}},
        {{"-r", d},
         {d + "/C.INFO", d + "/a.info", d + "/b.info", d + "/sub/d.info", d + "/sub/deeper/e.info"}},
        {{"-r", d + "/sub/"}, {d + "/sub/d.info", d + "/sub/deeper/e.info"}},
        {{p}, {p + "/x.info", p + "/y.info", p + "/z.info"}},
        {{"-r", p}, {p + "/x.info", p + "/y.info", p + "/z.info"}},
        {{p + "/z.info", d, p + "/y"}, {p + "/z.info", d + ".info", p + "/y.info"}},
    };
    for (const Case& test : cases) {
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> args = {"info", "--brief", "-j", jobs};
            args.insert(args.end(), test.args.begin(), test.args.end());
            ToolRun run = Run(args);
            SCOPED_TRACE(test.args.back() + " -j " + jobs);
            EXPECT_EQ(run.status, 0) << run.err;
            // The entries that are no icons are passed over without a message.
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(Files(run.out), test.files);
        }
    }
}

TEST_F(Batch, ArgumentsWithoutIconsFailAndTheOthersAreStillRead) {
    Directory("Empty");
    // Directories nested in directories with no file at all, so -r has to go down to the end
    // before it can say there is nothing.
    Directory("Tree/only/below");
    Icon("Tool.info");
    WriteFile(Scratch("file"), {'x'});
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int32_t code;
    };
    const Case cases[] = {
        {{Scratch("Empty")}, Scratch("Empty") + ": no icons in this directory\n", 205},
        {{Scratch("Empty/")}, Scratch("Empty/") + ": no icons in this directory\n", 205},
        {{"-r", Scratch("Tree")}, Scratch("Tree") + ": no icons in this directory or below it\n", 205},
        {{Scratch("absent/")},
         Scratch("absent/") + ": error 205 (object not found): no such directory\n",
         205},
        {{Scratch("file/")}, Scratch("file/") + ": error 204 (directory not found): not a directory\n", 204},
    };
    for (const Case& test : cases) {
        std::vector<std::string> args = {"info", "--json"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        // A readable icon follows the failing argument in every run; its line of output shows that
        // the failure did not end the batch.
        args.push_back(Scratch("Tool"));
        ToolRun run = Run(args);
        SCOPED_TRACE(test.args.back());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, test.err);
        std::vector<Json> lines = JsonLines(run.out);
        ASSERT_EQ(lines.size(), 2u);
        // The argument is reported as it was typed, with its closing slash if it had one.
        EXPECT_EQ(lines[0]["file"], test.args.back());
        EXPECT_EQ(lines[0]["error"]["code"], test.code);
        EXPECT_TRUE(lines[0]["error"]["cause"].is_string());
        EXPECT_TRUE(lines[1]["error"].is_null());
    }
}

TEST_F(Batch, UnreadableDirectoryIsNamedAndTheRestOfTheTreeIsRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    Icon("Tree/a.info");
    Icon("Tree/locked/b.info");
    Icon("Tree/open/c.info");
    fs::permissions(Scratch("Tree/locked"), fs::perms::none);
    ToolRun run = Run({"info", "--brief", "-r", Scratch("Tree")});
    // Restored before the first check, so that a failed check cannot leave behind a directory that
    // its owner is unable to list or empty.
    fs::permissions(Scratch("Tree/locked"), fs::perms::owner_all);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, Scratch("Tree/locked/") + ": error 224 (file is read protected): permission denied\n");
    EXPECT_EQ(Files(run.out),
              (std::vector<std::string>{Scratch("Tree/a.info"), Scratch("Tree/open/c.info")}));
}

TEST_F(Batch, ManyThreadsGiveWhatOneGives) {
    // Icons of every example, some broken, so that the order of failures
    // between reports is checked too.
    std::vector<std::string> args = {"info", "--json", Scratch("Many")};
    Directory("Many");
    Bytes cut(tool_.begin(), tool_.begin() + static_cast<long>(tool_.size() / 2));
    // Every 37th icon from 005 on (005, 042, 079 up to 264) is the half file, eight in all; the
    // others go round the examples.
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // Three digits keep name order the same as number order: 010 sorts after 009, where an
        // unpadded 10 would sort before 9.
        std::snprintf(name, sizeof name, "Many/%03d.info", i);
        const std::vector<ExampleIcon>& examples = ExampleIcons();
        WriteFile(Scratch(name), i % 37 == 5 ? cut : ReadFile(Example(examples[i % examples.size()].file)));
    }
    // Placed after "info", which makes args[2] the number of jobs; the loop below overwrites just
    // that element.
    args.insert(args.begin() + 1, {"-j", "1"});
    ToolRun one = Run(args);
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(JsonLines(one.out).size(), 300u);
    // With two jobs fewer items may wait ahead than the batch has, so the
    // places where outcomes wait are used again and again.
    for (const char* jobs : {"8", "2"}) {
        args[2] = jobs;
        ToolRun many = Run(args);
        EXPECT_EQ(many.status, 2) << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(many.err, one.err) << jobs;
    }
}

}  // namespace
