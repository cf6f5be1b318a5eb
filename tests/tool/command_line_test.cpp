// Plain `info` and `move` lines are read by a short path of their own; the
// same request in a spelling only the general parser takes (--jobs=2, -rq,
// "--" before the names) must come out the same, byte for byte, whether it
// runs, fails on a value, or breaks a rule of the command line.
#include "tool_fixture.h"

namespace {

using CommandLine = ToolFixture;

struct Spellings {
    std::vector<std::string> plain;
    std::vector<std::string> general;
};

TEST_F(CommandLine, PlainLinesMeanWhatTheGeneralParserReads) {
    WriteFile(Scratch("Tool.info"), ReadFile(Example("Tool.info")));
    WriteFile(Scratch("Drawer.info"), ReadFile(Example("Drawer.info")));
    const std::string tool = Scratch("Tool");
    const std::string drawer = Scratch("Drawer.info");
    const std::vector<Spellings> cases = {
        // Taken by the short path.
        {{"info", tool}, {"info", "--", tool}},
        {{"info", "--json", tool, drawer}, {"info", "--json=true", tool, drawer}},
        {{"info", "--brief", "-j", "2", "-r", "-q", tool}, {"info", "--brief", "-j2", "-rq", tool}},
        {{"info", "--jobs", "+2", "--recursive", "--quiet", drawer},
         {"info", "--jobs=+2", "--recursive", "--quiet", drawer}},
        {{"info", "--read-mode", "Custom", tool}, {"info", "--read-mode=Custom", tool}},
        {{"info", Scratch("")}, {"info", "--", Scratch("")}},
        {{"move", tool, "5,6", "--wait", "2.5"}, {"move", tool, "5,6", "--wait=2.5"}},
        {{"move", drawer, "NONE", "--read-mode", "standard"},
         {"move", "--read-mode=standard", drawer, "NONE"}},
        // Left to the general parser: bad values, rules, names it may read
        // as commands, repeated options.
        {{"info", "-j", "0", tool}, {"info", "--jobs=0", tool}},
        {{"info", "-j", "1025", tool}, {"info", "-j1025", tool}},
        {{"info", "--read-mode", "cus", tool}, {"info", "--read-mode=cus", tool}},
        {{"info", "--read-mode"}, {"info", "--read-mode="}},
        {{"info", "--json", "--brief", tool}, {"info", "--json", "--brief", "--", tool}},
        {{"info", "--json", "--json", tool}, {"info", "--json", "--json", "--", tool}},
        {{"info", tool, "move"}, {"info", "--", tool, "move"}},
        {{"info", "-"}, {"info", "--", "-"}},
        {{"info"}, {"info", "--"}},
        {{"move", tool}, {"move", "--", tool}},
        {{"move", tool, "5,6,7"}, {"move", "--", tool, "5,6,7"}},
        {{"move", tool, "1,1", "--wait", "-1"}, {"move", tool, "1,1", "--wait=-1"}},
        {{"move", tool, "1,1", "--wait", "1e7"}, {"move", tool, "1,1", "--wait=1e7"}},
    };
    for (const Spellings& test : cases) {
        ToolRun plain = Run(test.plain);
        ToolRun general = Run(test.general);
        std::string line;
        for (const std::string& word : test.plain) line += word + " ";
        EXPECT_EQ(plain.status, general.status) << line;
        EXPECT_EQ(plain.out, general.out) << line;
        EXPECT_EQ(plain.err, general.err) << line;
    }
    // The moves above stored positions; the file says which came last.
    EXPECT_NE(Run({"info", tool}).out.find("position:       5, 6"), std::string::npos);
}

}  // namespace
