// The remote control's steps, against a fake exec.

#include <gtest/gtest.h>

#include "platform/fake_exec.h"
#include "support.h"
#include "sound/remote/remote.h"

namespace warbler::test {
namespace {

// Drives RunWarblerBreak with made-up argument lists and checks its exit code, both output streams
// and the calls it makes on a fake exec. Every test goes through Send, which builds a new FakeExec
// and two captures for each run and copies what they saw into a Sent, so no state passes from one
// run to the next. The tests then compare whole strings and whole call lists, which pins wording
// and order as well as effect. A usage error still exits with 0, while a port that can't be
// reached exits with 20.
constexpr char kUsage[] = "Usage : 'Warbler_Break UP/DOWN/STOP num_Msg_Port [debug]'.\n";

struct Sent {
    // Starts at a value that no test expects, so it can't pass for a real exit code.
    int code = -1;
    std::string output;
    std::string errors;
    std::vector<std::string> sent;
    CallLog ledger;
    std::string foundName;
    bool putOutsideForbid = false;
};

// The two flags choose how the exec fails: portFound false makes the lookup fail, putFails lets
// the lookup succeed and the put fail. The fake exec writes its log straight into result.ledger,
// so result is declared first and outlives exec.
Sent Send(Args args, bool portFound = true, bool putFails = false) {
    Sent result;
    FakeExec exec;
    exec.log = &result.ledger;
    exec.port_found = portFound;
    exec.put_fails = putFails;
    Capture out;
    Capture err;
    result.code = RunWarblerBreak(args.Count(), args.Get(), exec, out.File(), err.File());
    // Checked on every run, failing ones included: each Forbid must have been matched by a Permit
    // when the command returns.
    EXPECT_EQ(exec.forbid_depth, 0);
    result.output = out.Text();
    result.errors = err.Text();
    result.sent = exec.sent;
    result.foundName = exec.found_name;
    result.putOutsideForbid = exec.put_outside_forbid;
    return result;
}

TEST(RemoteTest, CommandWordsInAnyCaseSendTheirText) {
    struct Case {
        const char* word;
        const char* text;
    };
    for (const Case& c :
         {Case{"up", "Monte le son"}, Case{"Up", "Monte le son"}, Case{"UP", "Monte le son"},
          Case{"down", "Baisse le son"}, Case{"dOwN", "Baisse le son"}, Case{"stop", "Coupe moi ce son!"},
          Case{"Stop", "Coupe moi ce son!"}, Case{"STOP", "Coupe moi ce son!"}}) {
        SCOPED_TRACE(c.word);
        const Sent s = Send({"Warbler_Break", c.word, "7"});
        EXPECT_EQ(s.code, 0);
        EXPECT_EQ(s.output, "");
        EXPECT_EQ(s.errors, "");
        EXPECT_EQ(s.sent, std::vector<std::string>{c.text});
        EXPECT_EQ(s.foundName, "Warbler_Port_7");
        EXPECT_FALSE(s.putOutsideForbid);
        // The exact list matters: lookup and put both lie inside one Forbid/Permit pair, so the
        // port found can't go away before the message is put.
        EXPECT_EQ(s.ledger, (CallLog{"Forbid", "FindPort Warbler_Port_7", "PutMsg", "Permit"}));
    }
}

TEST(RemoteTest, OtherWordsPrintTheUsageAndSendNothing) {
    // "UPS" and "U" catch a comparison by prefix, "St0p" has a zero for the letter, and the last
    // word starts with two bytes above 0x7f, which case folding must cope with.
    for (const char* word : {"UPS", "U", "", "louder", "St0p", "\xc3\xbcp"}) {
        SCOPED_TRACE(word);
        const Sent s = Send({"Warbler_Break", word, "7"});
        EXPECT_EQ(s.code, 0);
        EXPECT_EQ(s.output, kUsage);
        EXPECT_EQ(s.errors, "");
        // Not even Forbid was called, so the word is refused before the exec is touched.
        EXPECT_TRUE(s.ledger.empty());
    }
}

TEST(RemoteTest, TooFewArgumentsPrintTheUsage) {
    EXPECT_EQ(Send({"Warbler_Break"}).output, kUsage);
    EXPECT_EQ(Send({"Warbler_Break"}).code, 0);
    EXPECT_EQ(Send({"Warbler_Break", "STOP"}).output, kUsage);
    EXPECT_TRUE(Send({"Warbler_Break", "STOP"}).ledger.empty());
}

TEST(RemoteTest, DebugLinesComeInOrder) {
    // The word after "debug" has no effect on the output.
    EXPECT_EQ(Send({"Warbler_Break", "stop", "7", "debug", "ignored"}).output,
              "STOP\n"
              "Message port name = Warbler_Port_7\n"
              "Warblermsg->soundMessage = Coupe moi ce son!\n"
              "Searching for Message port 'Warbler_Port_7'\n"
              "Message sent to Message port : 'Warbler_Port_7'\n");
    // The port number is handled as text: "07" keeps its leading zero and names another port than
    // "7" would.
    EXPECT_EQ(Send({"Warbler_Break", "up", "07", "DeBuG"}, false).output,
              "UP\n"
              "Message port name = Warbler_Port_07\n"
              "Warblermsg->soundMessage = Monte le son\n"
              "Searching for Message port 'Warbler_Port_07'\n"
              "Message port 'Warbler_Port_07' not found\n");
    // A port that went away between lookup and put counts as not found.
    EXPECT_NE(Send({"Warbler_Break", "down", "7", "debug"}, true, true)
                  .output.find("Message port 'Warbler_Port_7' not found\n"),
              std::string::npos);
    // Only the word "debug", in any case, turns the lines on; another fourth word is accepted
    // silently.
    EXPECT_EQ(Send({"Warbler_Break", "down", "7", "verbose"}).output, "");
}

TEST(RemoteTest, NoPlayerMeansNothingSentOneLineOnStandardErrorAndCode20) {
    struct Case {
        std::vector<std::string> args;
        bool found;  // FindPort finds the port
        bool putFails;
        std::string output;  // standard output, as without the failure
        std::string errors;
    };
    const std::string said = "Warbler_Break: no player listens on the message port \"Warbler_Port_7\"\n";
    // In the last row the port number holds the control bytes 0x1b and 0x9b. The error line must
    // show them as the visible text \x1b and \x9b, so that a terminal doesn't act on them.
    const Case cases[] = {
        {{"STOP", "7"}, false, false, "", said},
        {{"up", "7"}, true, true, "", said},  // gone between the lookup and the put
        {{"down", "7", "debug"},
         false,
         false,
         "DOWN\nMessage port name = Warbler_Port_7\nWarblermsg->soundMessage = Baisse le son\n"
         "Searching for Message port 'Warbler_Port_7'\nMessage port 'Warbler_Port_7' not found\n",
         said},
        {{"stop", "\x1b[2J\x9b"},
         false,
         false,
         "",
         "Warbler_Break: no player listens on the message port \"Warbler_Port_\\x1b[2J\\x9b\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        // Rows without a third word pass "quiet", which isn't "debug", so their standard output
        // stays empty.
        const Sent s = Send({"Warbler_Break", c.args[0], c.args[1], c.args.size() > 2 ? c.args[2] : "quiet"},
                            c.found, c.putFails);
        EXPECT_EQ(s.code, 20);
        EXPECT_EQ(s.output, c.output);
        EXPECT_EQ(s.errors, c.errors);
        EXPECT_TRUE(s.sent.empty());
        // The failure paths must leave the forbidden section too, whether the lookup or the put
        // failed.
        EXPECT_EQ(s.ledger.back(), "Permit");
    }
}

// Nine digits pass whole, the tenth is dropped without an error, and an empty number leaves the
// bare prefix as the port name.
TEST(RemoteTest, PortNumberIsCutToNineCharacters) {
    EXPECT_EQ(Send({"Warbler_Break", "UP", "123456789"}).foundName, "Warbler_Port_123456789");
    EXPECT_EQ(Send({"Warbler_Break", "UP", "1234567890"}).foundName, "Warbler_Port_123456789");
    EXPECT_EQ(Send({"Warbler_Break", "UP", ""}).foundName, "Warbler_Port_");
}

}  // namespace
}  // namespace warbler::test
