// The player's steps, against the doubles of exec and datatypes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "platform/fake_sound_system.h"
#include "support.h"
#include "sound/common/warblermsg.h"
#include "sound/player/player.h"

namespace warbler::test {
namespace {

// Drives the whole player in process through RunWarbler, with doubles for the system beneath it. A
// test scripts what each wake of the player's wait brings, as a list of message texts and a signal
// mask, and then runs the player to its end. The doubles write their calls to one shared ledger,
// so a test can check order across libraries, sound object and port. They also count what is still
// held, which shows whether each way out gives everything back. Tests that loop over cases build
// their own set of doubles, so counts and scripts start afresh.
class PlayerTest : public ::testing::Test {
protected:
    // Declared first because system is built with its address and the references below point into
    // system. Members are initialised in declaration order.
    CallLog ledger;
    FakeSoundSystem system{&ledger};
    FakeExec& exec = system.exec;
    FakeDataTypes& dt = system.datatypes;
    Capture out;
    Capture err;

    /// The return code; whatever the way out, everything taken is given back.
    int Run(Args&& args) {
        // The arguments must be writable, since the player upper-cases the debug word in place.
        const int code = RunWarbler(args.Count(), args.Get(), exec, out.File(), err.File());
        EXPECT_EQ(exec.open_libraries, 0);
        EXPECT_EQ(exec.held_interfaces, 0);
        EXPECT_EQ(dt.live, 0);
        return code;
    }
    /// A run that ends as asked: return code 0 and nothing on standard error.
    std::string Play(Args args) {
        EXPECT_EQ(Run(std::move(args)), 0);  // the same object: Args holds pointers into itself
        EXPECT_EQ(err.Text(), "");
        return out.Text();
    }
    // Returns the ledger from the first matching call to the end, that call included, so index 1
    // is the call right after it. The result is empty when the call was not made, so a caller that
    // indexes into it relies on the call being there.
    std::vector<std::string> After(const std::string& first) {
        auto at = std::find(ledger.begin(), ledger.end(), first);
        return {at, ledger.end()};
    }
    // Seven arguments with the program name, on port 7. The last one turns the debug lines on.
    static Args Debug(const std::string& cycles, const std::string& volume, const std::string& increment) {
        return {"Warbler", "a.wav", cycles, volume, increment, "7", "debug"};
    }
    uint32_t End() const { return kEndOfSampleSignal; }
};

/// Fails the failAt-th of the six acquisitions below, counted from 1.
void FailAcquisition(FakeExec& exec, int failAt) {
    const char* libraries[] = {"graphics.library", "intuition.library", "datatypes.library"};
    // Values 1 to 3 fail the opening of a library and 4 to 6 fail its interface. With 5 the index
    // is 5 - 4 = 1, the interface of intuition.library.
    if (failAt <= 3) {
        exec.fail_open_library.insert(libraries[failAt - 1]);
    } else {
        exec.fail_get_interface.insert(libraries[failAt - 4]);
    }
}

// The order the player must follow: every library is opened before the first interface is asked
// for. Only the datatypes library needs a minimum version.
const std::vector<std::string> kAcquire = {
    "OpenLibrary graphics.library 0",        "OpenLibrary intuition.library 0",
    "OpenLibrary datatypes.library 39",      "GetInterface graphics.library main 1",
    "GetInterface intuition.library main 1", "GetInterface datatypes.library main 1",
};

TEST_F(PlayerTest, EachFailedAcquisitionEndsWithCode20AfterReleasingWhatWasTaken) {
    for (int failAt = 1; failAt <= 6; ++failAt) {
        SCOPED_TRACE(failAt);
        CallLog l;
        FakeSoundSystem s(&l);
        FailAcquisition(s.exec, failAt);
        Capture c;
        Capture e;
        Args args = Debug("1", "64", "1");
        EXPECT_EQ(RunWarbler(args.Count(), args.Get(), s.exec, c.File(), e.File()), 20);
        // The arguments ask for debug, yet nothing is printed: the libraries are taken before the
        // arguments are echoed.
        EXPECT_EQ(c.Text(), "");
        EXPECT_EQ(CountOf(e.Text(), "\n"), 1u) << e.Text();
        EXPECT_EQ(s.exec.open_libraries, 0);
        EXPECT_EQ(s.exec.held_interfaces, 0);
        const std::vector<std::string> tried(kAcquire.begin(), kAcquire.begin() + failAt);
        // The failing attempt is logged as well. With failAt 4 the ledger begins with three opens
        // and one GetInterface. What comes after that is release.
        EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + failAt), tried);
        // No sound object may be attempted once a library or an interface is missing.
        EXPECT_EQ(std::count_if(l.begin(), l.end(), [](auto& e) { return e.rfind("NewDTObject", 0) == 0; }),
                  0);
    }
}

TEST_F(PlayerTest, FewerThanFiveArgumentsPrintTheUsageOnly) {
    EXPECT_EQ(
        Play({"Warbler", "a.wav", "1", "64", "1"}),
        "Usage : 'Warbler RAM:Test.wav number_of_cycles volume volume_increment num_msg_port [debug]'.\n");
    // The six releases are three interfaces and three libraries. The usage is thus printed with
    // the libraries held, but without a sound object or a port ever being made.
    EXPECT_EQ(After("GetInterface datatypes.library main 1").size(), 7u);  // itself and six releases
}

TEST_F(PlayerTest, CountThreeRunsThreePlaysAndEndsInOrder) {
    // Three wakes, each with no message and only the end-of-sample signal. Each one uses up one
    // play of the count.
    exec.passes = {{{}, End()}, {{}, End()}, {{}, End()}};
    const std::string text = Play(Debug("3", "60", "10"));
    EXPECT_EQ(text,
              "0 argv[Warbler]\n1 argv[a.wav]\n2 argv[3]\n3 argv[60]\n4 argv[10]\n5 argv[7]\n6 argv[DEBUG]\n"
              "Number of cycle(s) 3\nVolume 60\nVolume increment 10\n"
              "Message Port Name = Warbler_Port_7\n"
              "Message port 'Warbler_Port_7' created\n"
              "Waiting for messages or CTRL-C on message port Warbler_Port_7\n"
              "'Sample n\u00b03 is over' received on message port 'Warbler_Port_7'\n"
              "'Sample n\u00b02 is over' received on message port 'Warbler_Port_7'\n"
              "'Sample n\u00b01 is over' received on message port 'Warbler_Port_7'\n"
              "Cycle number : 3\n"
              "Message port 'Warbler_Port_7' will be freed\n"
              "Finish !\n");
    // One play to start with and two restarts. The third end of sample brings the count to zero
    // and does not start the sound again.
    EXPECT_EQ(dt.plays, 3);
    EXPECT_EQ(After("Wait").back(), "CloseLibrary datatypes.library");
    // The port goes first and the sound next, while the interfaces that serve them are still held.
    // All interfaces are dropped before the first library is closed.
    const std::vector<std::string> ending = {
        "FreePort",
        "DisposeDTObject",
        "DropInterface graphics.library",
        "DropInterface intuition.library",
        "DropInterface datatypes.library",
        "CloseLibrary graphics.library",
        "CloseLibrary intuition.library",
        "CloseLibrary datatypes.library",
    };
    EXPECT_EQ(After("FreePort"), ending);
    // An entry left over would mean that the player stopped waiting before its count was used up.
    EXPECT_TRUE(exec.passes.empty());
}

TEST_F(PlayerTest, CreationTagsFollowTheCount) {
    struct Case {
        std::string cycles;
        std::string volume;
        std::uintptr_t repeat;
        std::int32_t volumeTag;
    };
    // Only a count of 0 sets the repeat tag, and abc reads as 0 too, while 2x reads as 2. The
    // volume is wrapped to 16 bits but not limited here: 70000 - 65536 = 4464 and 65600 - 65536 =
    // 64, while 100 and -5 pass unchanged.
    for (const Case& c : {Case{"0", "20", 1, 20}, Case{"3", "65600", 0, 64}, Case{"-1", "-5", 0, -5},
                          Case{"abc", "100", 1, 100}, Case{"2x", "70000", 0, 4464}}) {
        SCOPED_TRACE(c.cycles + " " + c.volume);
        CallLog l;
        FakeSoundSystem s(&l);
        FakeExec& e = s.exec;
        FakeDataTypes& d = s.datatypes;
        Args args{"Warbler", "a.wav", c.cycles, c.volume, "1", "7"};
        EXPECT_EQ(RunWarbler(args.Count(), args.Get(), e, out.File(), err.File()), 0);
        // The tags are checked by position, so adding or moving one in the player means
        // renumbering the checks below.
        ASSERT_EQ(d.creation_tags.size(), 6u);
        EXPECT_EQ(d.creation_tags[0].ti_Tag, DTA_GroupID);
        EXPECT_EQ(d.creation_tags[0].ti_Data, GID_SOUND);
        EXPECT_EQ(d.creation_tags[1].ti_Tag, SDTA_Volume);
        // Tag data is an unsigned word. Narrowing it to 32 signed bits brings back a negative
        // volume such as -5.
        EXPECT_EQ(static_cast<std::int32_t>(d.creation_tags[1].ti_Data), c.volumeTag);
        EXPECT_EQ(d.creation_tags[2].ti_Tag, DTA_Repeat);
        EXPECT_EQ(d.creation_tags[2].ti_Data, c.repeat);
        EXPECT_EQ(d.creation_tags[3].ti_Tag, SDTA_Pan);
        EXPECT_EQ(d.creation_tags[3].ti_Data, 0u);
        EXPECT_EQ(d.creation_tags[4].ti_Tag, SDTA_SignalTask);
        // The signal must go to the player's own task, the one that waits for it.
        EXPECT_EQ(d.creation_tags[4].ti_Data, reinterpret_cast<std::uintptr_t>(e.FindTask(nullptr)));
        EXPECT_EQ(d.creation_tags[5].ti_Tag, SDTA_SignalBit);
        // The value is a mask with bit 19 set, 1 << 19 = 0x80000, not the number 19.
        EXPECT_EQ(d.creation_tags[5].ti_Data, 0x80000u);
    }
    EXPECT_EQ(out.Text(), "");  // no debug, no output
    EXPECT_EQ(err.Text(), "");
}

// Each command adds or subtracts the increment and then applies one limit: going up stops at 64,
// going down stops at 0. The other limit is not looked at, so lowering 100 by 5 gives 95.
TEST_F(PlayerTest, VolumeSteps) {
    struct Case {
        std::string volume;
        std::string increment;
        std::vector<const char*> texts;
        std::vector<long> expected;
    };
    // A negative increment turns the directions round while the limit still goes with the command:
    // 10 up by -20 is -10, then down gives 10, 30, 50 and 70. Wrapping comes before the limit:
    // -32768 - 1 wraps to 32767, which is over 64, so up gives 64. An increment of 65537 is itself
    // wrapped to 1.
    const std::vector<Case> cases = {
        {"60", "10", {kUpText, kDownText}, {64, 54}},
        {"5", "10", {kDownText}, {0}},
        {"100", "5", {kUpText}, {64}},
        {"100", "5", {kDownText}, {95}},
        {"30", "0", {kUpText, kDownText}, {30, 30}},
        {"10", "-20", {kUpText, kDownText, kDownText, kDownText, kDownText}, {-10, 10, 30, 50, 70}},
        {"60", "-20", {kDownText, kUpText}, {80, 60}},
        // 16-bit two's complement: the sum wraps first, then the one limit applies.
        {"32767", "1", {kUpText}, {-32768}},
        {"-32768", "1", {kDownText}, {32767}},
        {"-32768", "-1", {kUpText}, {64}},
        {"32767", "-1", {kDownText}, {0}},
        {"1", "65537", {kUpText}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume + " " + c.increment);
        CallLog l;
        FakeSoundSystem s(&l);
        FakeExec& e = s.exec;
        FakeDataTypes& d = s.datatypes;
        Capture o;
        // One text per wake, so each step is complete before the next one arrives.
        for (const char* t : c.texts) e.passes.push_back({{t}, e.PortSignal()});
        Args args{"Warbler", "a.wav", "0", c.volume, c.increment, "7", "DEBUG"};
        RunWarbler(args.Count(), args.Get(), e, o.File(), err.File());
        const std::vector<long>& expected = c.expected;
        // The list holds the volumes set after creation, so the starting volume is not in it.
        EXPECT_EQ(d.volumes, expected);
        const std::string text = o.Text();
        for (long v : expected)
            EXPECT_NE(text.find("Volume is now at " + std::to_string(v) + "\n"), std::string::npos);
    }
}

TEST_F(PlayerTest, EveryQueuedMessageIsTakenOnOneWake) {
    // Four messages arrive under one signal. A signal does not count its messages, so a player
    // that took just one per wake would leave the other three waiting.
    exec.passes = {{{kUpText, "nonsense", kDownText, kDownText}, exec.PortSignal()},
                   {{kStopText}, exec.PortSignal()}};
    const std::string text = Play(Debug("0", "40", "4"));
    // 40 + 4 = 44, then 40, then 36. The unknown text between them sets nothing.
    EXPECT_EQ(dt.volumes, (std::vector<long>{44, 40, 36}));
    EXPECT_NE(text.find("I received the message nonsense\nI received the message Baisse le son\n"),
              std::string::npos);
    EXPECT_NE(text.find("'Coupe moi ce son!' is the stop message => Abort \n"), std::string::npos);
    // One wait for the four messages and one for the stop.
    EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "Wait"), 2);
}

TEST_F(PlayerTest, AllThreeSourcesAreHandledOnOnePassAndDoneIsTestedAfter) {
    // Stop text, end of sample and CTRL-C all arrive in one wake. The stop must not cut the pass
    // short: the other two are still handled.
    exec.passes = {{{kStopText}, exec.PortSignal() | End() | SIGBREAKF_CTRL_C}};
    const std::string text = Play(Debug("5", "40", "4"));
    const auto stop = text.find("is the stop message");
    const auto end = text.find("'Sample n\u00b05 is over'");
    const auto ctrlC = text.find("CTRL-C received on message port 'Warbler_Port_7'\n");
    ASSERT_NE(stop, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(ctrlC, std::string::npos);
    // The order within a pass is fixed: messages first, then the end of sample, then CTRL-C.
    EXPECT_LT(stop, end);
    EXPECT_LT(end, ctrlC);
    EXPECT_EQ(dt.plays, 2);  // the end of sample still starts the sound again
    EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "Wait"), 1);
}

TEST_F(PlayerTest, PortSignalWithoutMessagesAndUnknownTextsChangeNothing) {
    // The first wake has the port's signal but an empty queue, which must be harmless. The next
    // three carry texts that differ from a command in punctuation, case or by being empty. CTRL-C
    // ends the run.
    exec.passes = {{{}, exec.PortSignal()},
                   {{"Monte le son!"}, exec.PortSignal()},
                   {{"monte le son"}, exec.PortSignal()},
                   {{""}, exec.PortSignal()},
                   {{}, SIGBREAKF_CTRL_C}};
    const std::string text = Play(Debug("-1", "40", "4"));
    EXPECT_TRUE(dt.volumes.empty());
    // Three texts were received. The wake without a message adds no line.
    EXPECT_EQ(CountOf(text, "I received the message"), 3u);
    EXPECT_NE(text.find("I received the message \n"), std::string::npos);
    EXPECT_NE(text.find("CTRL-C received"), std::string::npos);
}

TEST_F(PlayerTest, NegativeAndRepeatCountsNeverReachZero) {
    for (const char* cycles : {"0", "-1"}) {
        SCOPED_TRACE(cycles);
        CallLog l;
        FakeSoundSystem s(&l);
        FakeExec& e = s.exec;
        FakeDataTypes& d = s.datatypes;
        Capture o;
        // Five ends of sample are sent for the count 0 as well, to show that the player itself
        // does not take zero as the end.
        for (int i = 0; i < 5; ++i) e.passes.push_back({{}, kEndOfSampleSignal});
        e.passes.push_back({{kStopText}, e.PortSignal()});
        Args args{"Warbler", "a.wav", cycles, "64", "1", "7", "debug"};
        EXPECT_EQ(RunWarbler(args.Count(), args.Get(), e, o.File(), err.File()), 0);
        // The first play and five restarts.
        EXPECT_EQ(d.plays, 6);
        const std::string text = o.Text();
        const int first = std::atoi(cycles);
        // The labels go down from the starting count: 0 to -4 in one round, -1 to -5 in the other.
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(text.find("'Sample n\u00b0" + std::to_string(first - i) + " is over'"),
                      std::string::npos);
        EXPECT_EQ(text.find("Cycle number"), std::string::npos);
    }
}

TEST_F(PlayerTest, SixthArgumentSwitchesDebugOnlyWhenItIsDebug) {
    struct Case {
        std::string word;
        bool debug;
    };
    // Case is ignored but the whole word must match, so debugs does not count and neither does an
    // empty word.
    for (const Case& c : {Case{"debug", true}, Case{"DeBuG", true}, Case{"DEBUG", true},
                          Case{"verbose", false}, Case{"debugs", false}, Case{"", false}}) {
        SCOPED_TRACE(c.word);
        CallLog l;
        FakeSoundSystem s(&l);
        FakeExec& e = s.exec;
        Capture o;
        Args args{"Warbler", "a.wav", "1", "64", "1", "7", c.word, "extra"};
        e.passes.push_back({{}, kEndOfSampleSignal});
        EXPECT_EQ(RunWarbler(args.Count(), args.Get(), e, o.File(), err.File()), 0);
        const std::string text = o.Text();
        EXPECT_EQ(!text.empty(), c.debug);
        if (c.debug) {
            // The debug word is echoed upper-cased because the match rewrote it. Further arguments
            // are accepted and echoed as they are.
            EXPECT_NE(text.find("6 argv[DEBUG]\n7 argv[extra]\n"), std::string::npos);
        }
    }
}

TEST_F(PlayerTest, NotASoundEndsAfterReleasingTheLibraries) {
    dt.fail_new = true;
    EXPECT_EQ(Run(Debug("1", "64", "1")), 20);
    EXPECT_EQ(out.Text().substr(out.Text().find("6 argv")),
              "6 argv[DEBUG]\nKO, is it really a sound file ?\n");
    // The port is not even asked for when the sound cannot be made, so a bad file does not occupy
    // a port number.
    EXPECT_EQ(
        std::count_if(ledger.begin(), ledger.end(), [](auto& e) { return e.rfind("AllocPort", 0) == 0; }), 0);
}

TEST_F(PlayerTest, FailedPortDisposesOfTheSoundAndSaysFinish) {
    exec.fail_alloc_port = true;
    EXPECT_EQ(Run(Debug("1", "64", "1")), 20);
    const std::string text = out.Text();
    EXPECT_NE(text.find("Message Port Name = Warbler_Port_7\nFinish !\n"), std::string::npos);
    // Index 1 is the call right after the failed allocation. It is the disposal of the sound, so
    // no FreePort is made for a port that was never had.
    EXPECT_EQ(After("AllocPort Warbler_Port_7")[1], "DisposeDTObject");
    // The sound starts only once the port exists.
    EXPECT_EQ(dt.plays, 0);
}

TEST(PlayerFailureTest, EachFailureIsOneLineOnStandardErrorAndCode20) {
    // In the order in which the player meets them. Each fault presumes that the steps before it
    // succeed.
    enum Fault { kNoLibrary, kNoInterface, kNoSound, kNoPort };
    struct Case {
        Fault fault;
        int error;         // errno the double leaves
        std::string file;  // argument 1
        std::string port;  // argument 5
        std::string said;  // the whole of standard error
    };
    // An errno of 0 leaves the parentheses out altogether. EADDRINUSE gets wording of its own
    // about another player, and the other errors use the system's text.
    const Case cases[] = {
        {kNoLibrary, 0, "a.wav", "7", "Warbler: cannot open \"intuition.library\" version 0\n"},
        {kNoInterface, 0, "a.wav", "7", "Warbler: cannot get the main interface of \"datatypes.library\"\n"},
        {kNoSound, 0, "notes.txt", "7", "Warbler: cannot read \"notes.txt\" as a sound\n"},
        {kNoSound, ENOENT, "missing.wav", "7",
         "Warbler: cannot read \"missing.wav\" as a sound (No such file or directory)\n"},
        {kNoSound, EISDIR, "RAM:", "7", "Warbler: cannot read \"RAM:\" as a sound (Is a directory)\n"},
        // A name cannot drive the terminal it is shown on.
        {kNoSound, 0, "a\x1b]0;x\x07\n\x7f.wav", "7",
         "Warbler: cannot read \"a\\x1b]0;x\\x07\\x0a\\x7f.wav\" as a sound\n"},
        {kNoSound, 0, "\xc3\xa9t\xc3\xa9\xc2\x9b.wav", "7",
         "Warbler: cannot read \"\xc3\xa9t\xc3\xa9\\x9b.wav\" as a sound\n"},
        {kNoSound, 0, "caf\xe9\x9b.wav", "7", "Warbler: cannot read \"caf\xe9\\x9b.wav\" as a sound\n"},
        {kNoPort, EADDRINUSE, "a.wav", "7",
         "Warbler: cannot create the message port \"Warbler_Port_7\" (another player holds that port "
         "number)\n"},
        {kNoPort, EACCES, "a.wav", "7",
         "Warbler: cannot create the message port \"Warbler_Port_7\" (Permission denied)\n"},
        {kNoPort, 0, "a.wav", "\x1b[2J",
         "Warbler: cannot create the message port \"Warbler_Port_\\x1b[2J\"\n"},
    };
    for (const Case& c : cases) {
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(c.said + (debug ? " debug" : ""));
            FakeSoundSystem s;
            switch (c.fault) {
                case kNoLibrary:
                    s.exec.fail_open_library.insert("intuition.library");
                    break;
                case kNoInterface:
                    s.exec.fail_get_interface.insert("datatypes.library");
                    break;
                case kNoSound:
                    s.datatypes.fail_new = true;
                    s.datatypes.new_errno = c.error;
                    break;
                case kNoPort:
                    s.exec.fail_alloc_port = true;
                    s.exec.alloc_port_errno = c.error;
                    break;
            }
            Capture out;
            Capture err;
            // The word quiet stands in the place of debug, so both rounds have the same number of
            // arguments and differ only in the switch.
            Args args{"Warbler", c.file, "1", "64", "1", c.port, debug ? "debug" : "quiet"};
            EXPECT_EQ(RunWarbler(args.Count(), args.Get(), s.exec, out.File(), err.File()), 20);
            EXPECT_EQ(err.Text(), c.said);
            // Standard output stays as it was: nothing without debug, the debug
            // lines up to the failure with it.
            const std::string text = out.Text();
            // Library and interface failures come before the arguments are echoed, so even debug
            // has nothing to show for them.
            if (!debug || c.fault == kNoLibrary || c.fault == kNoInterface) {
                EXPECT_EQ(text, "");
            } else if (c.fault == kNoSound) {
                EXPECT_EQ(text.substr(text.find("6 argv")),
                          "6 argv[DEBUG]\nKO, is it really a sound file ?\n");
            } else {
                // The port numbers in the table are shorter than nine characters, so the name can
                // be compared without cutting it.
                EXPECT_EQ(text.substr(text.find("Message Port Name")),
                          "Message Port Name = Warbler_Port_" + c.port + "\nFinish !\n");
            }
            EXPECT_EQ(s.exec.open_libraries, 0);
            EXPECT_EQ(s.datatypes.live, 0);
        }
    }
}

TEST(PlayerFailureTest, UsageAndEveryWayOfEndingAPlayKeepCode0AndSayNothingOnStandardError) {
    // The last counted play, the stop text, CTRL-C.
    for (int ending = 0; ending < 3; ++ending) {
        SCOPED_TRACE(ending);
        FakeSoundSystem s;
        // The play count is 1, so the first entry ends the run by itself. The other two end it
        // before any end of sample has arrived.
        const FakeExec::Pass passes[] = {
            {{}, kEndOfSampleSignal}, {{kStopText}, s.exec.PortSignal()}, {{}, SIGBREAKF_CTRL_C}};
        s.exec.passes = {passes[ending]};
        Capture out;
        Capture err;
        Args args{"Warbler", "a.wav", "1", "64", "1", "7", "debug"};
        EXPECT_EQ(RunWarbler(args.Count(), args.Get(), s.exec, out.File(), err.File()), 0);
        EXPECT_EQ(err.Text(), "");
        EXPECT_NE(out.Text().find("Finish !\n"), std::string::npos);
    }
    FakeSoundSystem s;
    Capture out;
    Capture err;
    // Two arguments are too few, so this run ends at the usage text and needs no scripted wake.
    Args usage{"Warbler", "a.wav"};
    EXPECT_EQ(RunWarbler(usage.Count(), usage.Get(), s.exec, out.File(), err.File()), 0);
    EXPECT_EQ(err.Text(), "");
}

TEST_F(PlayerTest, PortNumberIsCutToNineCharacters) {
    Args args{"Warbler", "a.wav", "1", "64", "1", "1234567890abc"};
    // With a count of 1, one end of sample is enough to finish the run.
    exec.passes.push_back({{}, kEndOfSampleSignal});
    RunWarbler(args.Count(), args.Get(), exec, out.File(), err.File());
    // The name is checked as it reached AllocPort, so the cut happens before the port is made and
    // not just in what is printed.
    EXPECT_EQ(exec.allocated_name, "Warbler_Port_123456789");
}

}  // namespace
}  // namespace warbler::test
