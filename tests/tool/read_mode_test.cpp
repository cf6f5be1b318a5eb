// --read-mode: the module's setting for one run, and the user's setting
// without it.
#include <filesystem>

#include "tool_fixture.h"

namespace {

class ReadMode : public ToolFixture {
protected:
    // A run that exits nonzero is recorded here but does not stop the test. If it printed nothing,
    // the vector is empty and the callers' at(0) throws, which ends that test as failed.
    std::vector<Json> Reports(const ToolRun& run) {
        EXPECT_EQ(run.status, 0) << run.err;
        return JsonLines(run.out);
    }
};

TEST_F(ReadMode, CustomReportsCustomAndTheSamePixels) {
    for (const ExampleIcon& icon : ExampleIcons()) {
        // The module's own reader clears the colour of fully transparent
        // direct-colour pixels; 8-bit palette images come out the same.
        if (!icon.palette) continue;
        SCOPED_TRACE(icon.file);
        Json standard = Reports(Run({"info", "--json", "--read-mode", "standard", Example(icon.file)})).at(0);
        // The value is given in capitals here and in small letters in the other runs, so this also
        // checks that its case does not matter.
        Json custom = Reports(Run({"info", "--json", "--read-mode", "CUSTOM", Example(icon.file)})).at(0);
        EXPECT_EQ(standard["readMode"], "STANDARD");
        EXPECT_EQ(custom["readMode"], "CUSTOM");
        EXPECT_EQ(custom["images"], standard["images"]);
        EXPECT_EQ(custom["planar"], standard["planar"]);
        EXPECT_EQ(custom["toolTypes"], standard["toolTypes"]);
        EXPECT_EQ(custom["drawer"], standard["drawer"]);
    }
}

TEST_F(ReadMode, TheUsersSettingStandsWithoutTheOption) {
    std::filesystem::create_directory(EnvDirectory() + "/DadeZorodis");
    std::string variable = EnvDirectory() + "/DadeZorodis/tessel";
    Bytes setting = {'R', 'E', 'A', 'D', 'M', 'O', 'D', 'E', '=', 'C', 'U', 'S', 'T', 'O', 'M', '\n'};
    // The setting goes into the fixture's private ENV directory, which the tool is pointed to
    // through its environment, so the ENV of whoever runs the tests is not touched.
    WriteFile(variable, setting);

    struct Case {
        std::vector<std::string> options;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "CUSTOM"},
        {{"--read-mode", "standard"}, "STANDARD"},
        {{"--read-mode", "custom"}, "CUSTOM"},
    };
    // The first case shows the file's setting taking effect, the other two that an option wins
    // over it for that run. After each run the file must be byte for byte what was written.
    for (const Case& test : cases) {
        std::vector<std::string> args = {"info", "--json"};
        args.insert(args.end(), test.options.begin(), test.options.end());
        args.push_back(Example("Project"));
        EXPECT_EQ(Reports(Run(args)).at(0)["readMode"], test.expected);
        EXPECT_EQ(ReadFile(variable), setting);
        EXPECT_TRUE(std::filesystem::is_empty(TempDirectory()))
            << "the private ENV directory was left behind";
    }
    std::filesystem::remove(variable);
    // With the file gone the same command answers STANDARD, so the CUSTOM of the first case did
    // come from the file.
    EXPECT_EQ(Reports(Run({"info", "--json", Example("Project")})).at(0)["readMode"], "STANDARD");
}

TEST_F(ReadMode, WritingCommandsTakeItToo) {
    std::string icon = CopyExample("Project.info");
    ToolRun run = Run({"set", icon, "--read-mode", "custom", "--stack", "12000"});
    ASSERT_EQ(run.status, 0) << run.err;
    Json report = Reports(Run({"info", "--json", icon})).at(0);
    EXPECT_EQ(report["stackSize"], 12000);
    // Project.info is a palette image, so its pixels can be compared directly with the generator's
    // first image even though the change ran in custom mode.
    EXPECT_EQ(report["images"][0]["pixelsSha256"], Sha256(ExamplePixels(ExampleNamed("Project.info"), 1)));
}

}  // namespace
