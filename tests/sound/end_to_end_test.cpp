// Warbler and Warbler_Break as real processes, rendering to the file sink.

#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/linux_exec.h"
#include "platform/port_directory.h"
#include "platform/port_wire.h"
#include "support.h"

namespace warbler::test {
namespace {

namespace fs = std::filesystem;

// Starts the player and the remote control as separate processes with a private runtime directory,
// and judges them by exit code, printed text, rendered WAV file and what is left in the port
// directory. A typical test starts a player, waits until it says that it is listening, sends
// commands, then stops it and waits for its exit before reading the rendering. The waits matter
// because a command takes effect some time after its sender has ended. The test process uses the
// same runtime directory, so it can also send messages itself.
constexpr int kFrames = 800;  // 0.1 s at 8000 Hz
// 160 frames are 20 ms, so one play of the 800-frame sample spans five periods.
constexpr int kPeriod = 160;  // frames per output period at 8000 Hz

// Gives each test fresh directories for ports and for sound files, so neither a port nor a
// rendering carries over from one test to the next. Within a test, a loop that starts several
// players has to clear the rendering itself.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample = dir.File("square.wav");
        ASSERT_TRUE(MakeSquareWave(sample, kFrames));
        rendered = dir.File("out.wav");
        // Senders inside this test find ports where the programs do.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // A null result means the variable was unset, which is not the same as empty, hence the
        // separate flag. The value is copied before setenv, which may invalidate the pointer.
        hadRuntime = old != nullptr;
        if (hadRuntime) savedRuntime = old;
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    }
    // The environment belongs to the whole test process, so the variable is put back, or removed
    // if it was not there before.
    void TearDown() override {
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // An empty audio argument selects the file sink. A test that needs WARBLER_AUDIO itself to be
    // empty therefore has to build its own list.
    std::vector<std::string> Env(const std::string& audio = "") const {
        return {"XDG_RUNTIME_DIR=" + runtime.Path(),
                "WARBLER_AUDIO=" + (audio.empty() ? "file:" + rendered : audio)};
    }
    // Returns while the player is still starting. Callers wait for its ready line before they send
    // anything, since until then the port may not exist.
    std::unique_ptr<Process> StartPlayer(std::vector<std::string> args, const std::string& audio = "") {
        args.insert(args.begin(), WARBLER_BIN);
        auto player = std::make_unique<Process>(args, Env(audio));
        return player;
    }
    // Runs the remote control to its end. A code of 0 says that the message was sent, not that the
    // player has acted on it yet.
    RunResult Break(const std::vector<std::string>& args) {
        std::vector<std::string> argv{WARBLER_BREAK_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, Env());
    }
    // Works on a file that is still growing. It takes off the 44-byte header and counts two bytes
    // per mono 16-bit frame, so 1644 bytes are 800 frames. A missing file, or one with no more
    // than a header, counts as 0.
    std::size_t RenderedFrames() const {
        struct stat st {};
        return stat(rendered.c_str(), &st) == 0 && st.st_size > 44 ? (st.st_size - 44) / 2 : 0;
    }
    /// Lets the player render a few more periods, so that what it was told is heard.
    void LetItPlay(int periods = 3) {
        // The target is relative to what is already in the file: with 800 frames rendered, three
        // periods ask for 1280.
        const std::size_t target = RenderedFrames() + periods * kPeriod;
        // A failed assertion here leaves only this helper. The test is marked as failed but its
        // next line still runs.
        ASSERT_TRUE(Eventually([&] { return RenderedFrames() >= target; }));
    }
    // The player prints this line only in debug mode, so a test that calls this must pass debug as
    // the sixth argument.
    bool WaitForPlayer(Process& player) { return player.WaitForOutput("Waiting for messages or CTRL-C"); }
    // Only builds the path. The directory itself is made by the player, and some tests check that
    // it is absent.
    std::string PortsDir() const { return runtime.File("warbler"); }

    TempDir runtime;  // the programs' XDG_RUNTIME_DIR
    TempDir dir;      // samples and renderings
    std::string savedRuntime;
    bool hadRuntime = false;
    std::string sample;
    std::string rendered;
};

TEST_F(EndToEndTest, CountThreePlaysExactlyThreeTimes) {
    // The play labels count down from 3 to 1, while the closing line gives the count that was
    // asked for.
    auto player = StartPlayer({sample, "3", "64", "1", "7", "debug"});
    EXPECT_EQ(player->WaitExit(), 0);
    EXPECT_EQ(player->Errors(), "");
    const std::string out = player->Output();
    const std::string port = "Warbler_Port_7";
    EXPECT_NE(out.find("'Sample n\u00b03 is over' received on message port '" + port +
                       "'\n"
                       "'Sample n\u00b02 is over' received on message port '" +
                       port +
                       "'\n"
                       "'Sample n\u00b01 is over' received on message port '" +
                       port +
                       "'\n"
                       "Cycle number : 3\n"
                       "Message port '" +
                       port +
                       "' will be freed\n"
                       "Finish !\n"),
              std::string::npos)
        << out;
    Wav wav;
    ASSERT_TRUE(ReadWav(rendered, wav));
    EXPECT_EQ(wav.rate, 8000);
    EXPECT_EQ(wav.channels, 1);
    // Exactly 3 * 800 = 2400 frames: no gap is rendered between plays and no tail is lost at the
    // end.
    EXPECT_EQ(wav.Frames(), 3u * kFrames);
    // A single entry means that the volume stayed at 64 from the first frame to the last.
    EXPECT_EQ(VolumeRuns(wav), std::vector<int>{64});
    // The port's entry is gone after an orderly end, while the directory stays for the next
    // player.
    EXPECT_TRUE(fs::is_empty(PortsDir()));
}

// Both counts run without end, but in different ways. With 0 the sound object repeats by itself
// and reports no end of play; with -1 the player restarts it each time and counts on to -2, -3 and
// so on, away from zero.
TEST_F(EndToEndTest, RepeatAndNegativeCountsPlayUntilStopped) {
    for (const char* count : {"0", "-1"}) {
        SCOPED_TRACE(count);
        // A rendering left by the previous round would satisfy the frame count below before the
        // new player had played anything.
        fs::remove(rendered);
        auto player = StartPlayer({sample, count, "64", "1", "7", "debug"});
        ASSERT_TRUE(WaitForPlayer(*player));
        ASSERT_TRUE(Eventually([&] { return RenderedFrames() >= 3 * kFrames; }));
        const RunResult stop = Break({"STOP", "7"});
        EXPECT_EQ(stop.code, 0);
        // Without debug the remote control is silent on both streams when the send succeeds.
        EXPECT_EQ(stop.output + stop.errors, "");
        EXPECT_EQ(player->WaitExit(), 0);
        EXPECT_EQ(player->Errors(), "");
        const std::string out = player->Output();
        EXPECT_NE(out.find("'Coupe moi ce son!' is the stop message => Abort \n"), std::string::npos);
        EXPECT_EQ(out.find("Cycle number"), std::string::npos);
        if (std::string(count) == "-1") {
            EXPECT_NE(out.find("'Sample n\u00b0-1 is over'"), std::string::npos);
            EXPECT_NE(out.find("'Sample n\u00b0-2 is over'"), std::string::npos);
        } else {
            EXPECT_EQ(out.find("is over"), std::string::npos);  // the object loops by itself
        }
        Wav wav;
        ASSERT_TRUE(ReadWav(rendered, wav));
        EXPECT_GE(wav.Frames(), 3u * kFrames);
    }
}

TEST_F(EndToEndTest, RemoteCommandsChangeTheRenderedVolume) {
    struct Case {
        std::string volume;
        std::string increment;
        std::vector<std::string> commands;
        // These can differ from what is heard, because the printed value is the new setting while
        // the rendering also shows the volume the player started with.
        std::vector<std::string> said;  // "Volume is now at" values
        std::vector<int> heard;
    };
    // Going up stops at 64: 60 + 10 = 70 becomes 64. Going down stops at 0: 5 - 10 = -5 becomes 0.
    // A start of 100 already sounds like 64, so raising it adds no new run. 65600 wraps in 16 bits
    // to 65600 - 65536 = 64, and one step down gives 59.
    const Case cases[] = {
        {"60", "10", {"UP", "down"}, {"64", "54"}, {60, 64, 54}},
        {"5", "10", {"Down"}, {"0"}, {5, 0}},
        {"100", "5", {"up"}, {"64"}, {64}},
        {"65600", "5", {"DOWN"}, {"59"}, {64, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume + " " + c.increment);
        fs::remove(rendered);
        auto player = StartPlayer({sample, "0", c.volume, c.increment, "7", "debug"});
        ASSERT_TRUE(WaitForPlayer(*player));
        // The starting volume must reach the file before the first command, or its run would be
        // missing from the list.
        LetItPlay();
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(Break({c.commands[i], "7"}).output, "");
            // The remote control has ended by now but the player may not have read the message, so
            // its own report is awaited before more frames are counted.
            ASSERT_TRUE(player->WaitForOutput("Volume is now at " + c.said[i] + "\n"));
            LetItPlay();
        }
        Break({"STOP", "7"});
        EXPECT_EQ(player->WaitExit(), 0);
        Wav wav;
        ASSERT_TRUE(ReadWav(rendered, wav));
        EXPECT_EQ(VolumeRuns(wav), c.heard);
    }
}

TEST_F(EndToEndTest, CtrlCEndsInOrderWithAWholeFile) {
    auto player = StartPlayer({sample, "0", "32", "1", "7", "debug"});
    ASSERT_TRUE(WaitForPlayer(*player));
    LetItPlay();
    // SIGINT takes the player through its normal ending: it reports CTRL-C, frees the port and
    // exits with 0.
    player->Kill(SIGINT);
    EXPECT_EQ(player->WaitExit(), 0);
    const std::string out = player->Output();
    EXPECT_NE(out.find("CTRL-C received on message port 'Warbler_Port_7'\n"
                       "Message port 'Warbler_Port_7' will be freed\n"
                       "Finish !\n"),
              std::string::npos)
        << out;
    Wav wav;
    ASSERT_TRUE(ReadWav(rendered, wav));
    EXPECT_GE(wav.Frames(), 3u * kPeriod);
    EXPECT_EQ(VolumeRuns(wav), std::vector<int>{32});
    EXPECT_TRUE(fs::is_empty(PortsDir()));
}

TEST_F(EndToEndTest, AKilledPlayerStillLeavesAValidFile) {
    auto player = StartPlayer({sample, "0", "16", "1", "7", "debug"});
    ASSERT_TRUE(WaitForPlayer(*player));
    LetItPlay();
    // SIGKILL cannot be caught, so the player gets no chance to complete the file. What is on disk
    // at that moment must already read as a WAV file.
    player->Kill(SIGKILL);
    // The exit code is of no interest after a kill. The wait makes sure that nothing is still
    // writing when the file is read.
    player->WaitExit();
    Wav wav;
    ASSERT_TRUE(ReadWav(rendered, wav));
    EXPECT_GE(wav.Frames(), 3u * kPeriod);
    EXPECT_EQ(VolumeRuns(wav), std::vector<int>{16});
}

TEST_F(EndToEndTest, UnknownTextsAreReadAndIgnored) {
    auto player = StartPlayer({sample, "0", "40", "8", "7", "debug"});
    ASSERT_TRUE(WaitForPlayer(*player));
    LinuxExec sender;
    // Command texts must match exactly: a lower-case first letter, a trailing blank or an empty
    // text makes an unknown one.
    for (const char* text : {"Hello", "monte le son", "Monte le son ", ""}) {
        TextMessage msg;
        msg.tm_Text = text;
        // The sender runs in the test process and finds the port through the runtime directory
        // that SetUp put in the environment.
        MsgPort* port = sender.FindPort("Warbler_Port_7");
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(sender.PutMsg(port, &msg.tm_Message));
    }
    // All four messages have to be reported, the empty one included, before STOP is sent.
    ASSERT_TRUE(player->WaitForOutput("I received the message", 20s, 4));
    EXPECT_NE(player->Output().find("I received the message Hello\n"), std::string::npos);
    Break({"stop", "7"});
    EXPECT_EQ(player->WaitExit(), 0);
    EXPECT_EQ(player->Output().find("Volume is now"), std::string::npos);
}

TEST_F(EndToEndTest, PortNumbersAreTextCutToNine) {
    struct Case {
        std::string playerNumber;
        std::vector<std::string> missing;
        std::string reaching;
    };
    // Both sides cut the number to nine characters, so 1234567890 reaches a player started as
    // 123456789, and the other way round. Below that length each character counts: 1, 01, 001 and
    // 1 with a blank are four different ports.
    const Case cases[] = {
        {"1", {"01", "1 ", ""}, "1"},
        {"01", {"1", "001"}, "01"},
        {"123456789", {"12345678"}, "1234567890"},
        {"1234567890xyz", {"12345678"}, "123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerNumber);
        auto player = StartPlayer({sample, "0", "64", "1", c.playerNumber, "debug"}, "null");
        ASSERT_TRUE(WaitForPlayer(*player));
        for (const auto& number : c.missing) {
            const RunResult r = Break({"STOP", number, "debug"});
            EXPECT_EQ(r.code, 20);
            EXPECT_NE(r.output.find("not found"), std::string::npos) << number;
        }
        const RunResult r = Break({"STOP", c.reaching, "debug"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_NE(
            r.output.find("Message sent to Message port : 'Warbler_Port_" + c.reaching.substr(0, 9) + "'\n"),
            std::string::npos);
        EXPECT_EQ(player->WaitExit(), 0);
        // Only the last STOP arrived. The earlier ones ended at the sender, which found no port.
        EXPECT_EQ(CountOf(player->Output(), "I received the message"), 1u);
    }
}

TEST_F(EndToEndTest, CommandsSentBackToBackBothTakeEffect) {
    auto player = StartPlayer({sample, "0", "10", "3", "7", "debug"});
    ASSERT_TRUE(WaitForPlayer(*player));
    // Both queued before the player can wake: one connection each, no waiting between.
    LinuxExec sender;
    for (const char* text : {"Monte le son", "Monte le son"}) {
        TextMessage msg;
        msg.tm_Text = text;
        // Forbid and Permit bracket the lookup and the send, the exec way of keeping a found port
        // from going away before it is used.
        sender.Forbid();
        MsgPort* port = sender.FindPort("Warbler_Port_7");
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(sender.PutMsg(port, &msg.tm_Message));
        sender.Permit();
    }
    // 10 + 3 + 3 = 16. If one of the two messages were lost, the volume would stop at 13 and this
    // wait would fail.
    EXPECT_TRUE(player->WaitForOutput("Volume is now at 16\n"));
    Break({"UP", "7"});
    Break({"UP", "7"});
    // Two more steps of 3 from 16 give 22.
    EXPECT_TRUE(player->WaitForOutput("Volume is now at 22\n"));
    Break({"STOP", "7"});
    EXPECT_EQ(player->WaitExit(), 0);
}

TEST_F(EndToEndTest, NoPlayerRunningIsSaidOnStandardErrorWithCode20) {
    const std::string said = "Warbler_Break: no player listens on the message port \"Warbler_Port_42\"\n";
    const RunResult quiet = Break({"STOP", "42"});
    EXPECT_EQ(quiet.code, 20);
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(quiet.errors, said);
    // The keyword is given in lower case and echoed as STOP, because matching rewrites the
    // argument. Debug adds lines to standard output and leaves standard error as it was.
    const RunResult r = Break({"stop", "42", "debug"});
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.output,
              "STOP\nMessage port name = Warbler_Port_42\nWarblermsg->soundMessage = Coupe moi ce son!\n"
              "Searching for Message port 'Warbler_Port_42'\nMessage port 'Warbler_Port_42' not found\n");
    EXPECT_EQ(r.errors, said);
    EXPECT_FALSE(fs::exists(PortsDir()));  // the remote control creates nothing
}

TEST_F(EndToEndTest, WhatIsNotASoundIsSaidOnStandardErrorWithCode20) {
    struct Case {
        std::string file;
        std::string reason;  // after the name, to the end of the line
    };
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "not a sound\n";
    const std::string fifo = dir.File("fifo");
    // Nothing ever writes to this pipe, so a player that opened it for reading in the ordinary way
    // would block and not return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string hostile = dir.File("\x1b[31mred\x1b[0m.wav");  // missing, and a terminal escape
    // The reason in parentheses appears where the system gave an error for the path. A file that
    // can be reached but holds no sound has none.
    const Case cases[] = {
        {text, " as a sound\n"},
        {fifo, " as a sound\n"},
        {dir.File("missing.wav"), " as a sound (No such file or directory)\n"},
        {dir.Path(), " as a sound (Is a directory)\n"},
        {text + "/x.wav", " as a sound (Not a directory)\n"},
        {hostile, " as a sound (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string shown = c.file;
        // Only the complaint shows the escape character as \x1b; the argument passed to the player
        // is the raw name.
        if (c.file == hostile) shown = dir.File("\\x1b[31mred\\x1b[0m.wav");
        const std::string said = "Warbler: cannot read \"" + shown + "\"" + c.reason;
        const RunResult quiet = RunProgram({WARBLER_BIN, c.file, "1", "64", "1", "7"}, Env());
        EXPECT_EQ(quiet.code, 20);
        EXPECT_EQ(quiet.output, "");
        EXPECT_EQ(quiet.errors, said);
        const RunResult loud = RunProgram({WARBLER_BIN, c.file, "1", "64", "1", "7", "debug"}, Env());
        EXPECT_EQ(loud.code, 20);
        // The lines before this echo the other arguments and differ from case to case, so only the
        // tail is compared.
        EXPECT_EQ(loud.output.substr(loud.output.find("6 argv")),
                  "6 argv[DEBUG]\nKO, is it really a sound file ?\n");
        EXPECT_EQ(loud.errors, said);
    }
    // The sound is loaded before the port is made, so a bad file leaves no trace in the runtime
    // directory.
    EXPECT_FALSE(fs::exists(PortsDir()));  // no port was made
    // One argument too few. This prints the usage and counts as a normal end, code 0, unlike the
    // failures above.
    const RunResult usage = RunProgram({WARBLER_BIN, sample, "1", "64", "1"}, Env());
    EXPECT_EQ(usage.code, 0);
    EXPECT_EQ(usage.errors, "");
    EXPECT_EQ(
        usage.output,
        "Usage : 'Warbler RAM:Test.wav number_of_cycles volume volume_increment num_msg_port [debug]'.\n");
}

TEST_F(EndToEndTest, ASecondPlayerOnAHeldPortEndsAndACrashedOnesPortIsReclaimed) {
    auto first = StartPlayer({sample, "0", "64", "1", "5", "debug"}, "null");
    ASSERT_TRUE(WaitForPlayer(*first));
    // The second player uses the same number while the first is alive. It must give up without
    // disturbing the first one.
    const RunResult second = RunProgram({WARBLER_BIN, sample, "0", "64", "1", "5", "debug"}, Env("null"));
    EXPECT_EQ(second.code, 20);
    EXPECT_EQ(second.output.substr(second.output.find("Message Port Name")),
              "Message Port Name = Warbler_Port_5\nFinish !\n");
    EXPECT_EQ(second.errors,
              "Warbler: cannot create the message port \"Warbler_Port_5\" (another player holds that port "
              "number)\n");
    // A killed player cannot free its port, so whatever it left in the directory is still there
    // when the third one starts.
    first->Kill(SIGKILL);
    // Until the first process is really gone it still holds the port, and the third player would
    // be refused like the second.
    first->WaitExit();
    auto third = StartPlayer({sample, "0", "64", "1", "5", "debug"}, "null");
    ASSERT_TRUE(WaitForPlayer(*third));
    Break({"STOP", "5"});
    EXPECT_EQ(third->WaitExit(), 0);
}

TEST_F(EndToEndTest, HostilePortNumbersStayInsideThePortDirectory) {
    for (const std::string number : {"../../x", "..", "a/b", " a b ", "\xff\xfe\xc3\xa9", "%2F.", ".x"}) {
        SCOPED_TRACE(number);
        auto player = StartPlayer({sample, "0", "64", "1", number, "debug"}, "null");
        ASSERT_TRUE(WaitForPlayer(*player));
        // Everything below the runtime directory must be the port directory or lie directly in it.
        // A slash or dots taken literally would show up as an entry elsewhere or one level too
        // deep.
        for (const auto& entry : fs::recursive_directory_iterator(runtime.Path()))
            EXPECT_TRUE(entry.path() == PortsDir() || entry.path().parent_path() == PortsDir())
                << entry.path();
        // The same raw number goes to the remote control, so both programs must arrive at the same
        // file name.
        Break({"stop", number});
        EXPECT_EQ(player->WaitExit(), 0);
    }
    EXPECT_TRUE(fs::is_empty(PortsDir()));
}

TEST_F(EndToEndTest, APeerOfAnotherUserIsRefused) {
    // Only root can switch to another user for the send.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    auto player = StartPlayer({sample, "0", "64", "1", "3", "debug"}, "null");
    ASSERT_TRUE(WaitForPlayer(*player));
    std::string stop;
    ASSERT_TRUE(EncodeWireMessage("Warbler_Port_3", "Coupe moi ce son!", stop));
    const std::string path = PortsDir() + "/" + PortFileName(PortsDir(), "Warbler_Port_3");
    // A refused send: the player hung up on it before it could even send.
    const int sent = SendAsOtherUser(path, stop);
    // Either outcome is a refusal. Which one is seen depends on whether the player closes the
    // connection before or after the bytes are written.
    ASSERT_TRUE(sent == kSentAsOtherUser || sent == kSendRefused) << sent;
    Break({"UP", "3"});
    // The player is still answering, so the foreign stop did not end it. The volume reads 64
    // because 64 + 1 is held at the limit.
    ASSERT_TRUE(player->WaitForOutput("Volume is now at 64\n"));
    EXPECT_EQ(player->Output().find("Coupe moi"), std::string::npos);
    Break({"STOP", "3"});
    EXPECT_EQ(player->WaitExit(), 0);
}

TEST_F(EndToEndTest, APortDirectoryThatCannotBeUsedIsSaidWithCode20) {
    struct Case {
        std::string name;
        std::string reason;
    };
    for (const Case& c : {Case{"shared", "Permission denied"}, Case{"file", "Not a directory"}}) {
        SCOPED_TRACE(c.name);
        if (c.name == "shared") {
            ASSERT_EQ(mkdir(PortsDir().c_str(), 0755), 0);
            // The umask may take bits away from mkdir's mode, for example 0755 to 0700. chmod sets
            // the bits exactly, so the directory really is open to others.
            chmod(PortsDir().c_str(), 0755);
        } else {
            std::ofstream(PortsDir()).close();
        }
        const RunResult r = RunProgram({WARBLER_BIN, sample, "1", "64", "1", "7"}, Env("null"));
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errors,
                  "Warbler: cannot create the message port \"Warbler_Port_7\" (" + c.reason + ")\n");
        // The next case puts something else at the same path, and SetUp does not run between
        // cases.
        fs::remove(PortsDir());
    }
}

TEST_F(EndToEndTest, NoSoundDeviceIsSaidOnceAndThePlayerPlaysOnSilently) {
    // An empty ALSA configuration knows no "default": no sound device, on any machine.
    const std::string noAlsa = dir.File("empty-alsa.conf");
    std::ofstream(noAlsa).close();
    // An empty setting must behave like default, down to the device name in the complaint.
    for (const std::string audio : {"WARBLER_AUDIO=default", "WARBLER_AUDIO="}) {
        SCOPED_TRACE(audio);
        const RunResult r =
            RunProgram({WARBLER_BIN, sample, "2", "64", "1", "8", "debug"},
                       {"XDG_RUNTIME_DIR=" + runtime.Path(), audio, "ALSA_CONFIG_PATH=" + noAlsa});
        EXPECT_EQ(r.code, 0);
        // The text from ALSA in the middle is left open. This tests the start of the line, and the
        // check below tests its end.
        EXPECT_EQ(r.errors.rfind("Warbler: no sound device (the ALSA device \"default\": ", 0), 0u)
            << r.errors;
        // Two plays but one newline: the complaint is not repeated for the second play.
        EXPECT_EQ(CountOf(r.errors, "\n"), 1u) << r.errors;
        EXPECT_NE(r.errors.find("); playing silently\n"), std::string::npos) << r.errors;
        // Standard output is the normal run's.
        EXPECT_NE(r.output.find("Cycle number : 2\nMessage port 'Warbler_Port_8' will be freed\nFinish !\n"),
                  std::string::npos)
            << r.output;
    }
}

TEST_F(EndToEndTest, OutputsThatPlayAsAskedSayNothing) {
    for (const std::string& audio : {std::string("null"), std::string("silent"), "file:" + rendered}) {
        const RunResult r = RunProgram({WARBLER_BIN, sample, "1", "64", "1", "8"}, Env(audio));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output, "") << audio;
        EXPECT_EQ(r.errors, "") << audio;
    }
}

TEST_F(EndToEndTest, AnOutputThatCannotBeHadIsSaidOnceAndThePlayerPlaysOn) {
    struct Case {
        std::string audio;
        std::string line;  // what the player says on standard error, then nothing else
    };
    const std::string missing = dir.File("no-such-dir/out.wav");
    for (const Case& c :
         {Case{"alsa:no-such-device", "Warbler: cannot open the ALSA device \"no-such-device\" ("},
          Case{"file:" + missing, "Warbler: cannot create \"" + missing + "\" ("},
          Case{"speakers", "Warbler: WARBLER_AUDIO=\"speakers\" names no output"}}) {
        // Three plays, each reopening nothing: the line comes once.
        const RunResult r = RunProgram({WARBLER_BIN, sample, "3", "64", "1", "8"}, Env(c.audio));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output, "") << c.audio;
        EXPECT_EQ(r.errors.rfind(c.line, 0), 0u) << c.audio << ": " << r.errors;
        EXPECT_EQ(CountOf(r.errors, "\n"), 1u) << c.audio << ": " << r.errors;
        EXPECT_EQ(r.errors.back(), '\n') << c.audio;
    }
    // With the debug switch the player's own lines still go to standard output.
    const RunResult debug = RunProgram({WARBLER_BIN, sample, "1", "64", "1", "8", "debug"}, Env("speakers"));
    // The complaint goes to standard error with or without debug and is not repeated among the
    // debug lines.
    EXPECT_EQ(CountOf(debug.errors, "names no output"), 1u) << debug.errors;
    EXPECT_EQ(debug.output.find("names no output"), std::string::npos);
    EXPECT_NE(debug.output.find("Finish !"), std::string::npos) << debug.output;
}

TEST_F(EndToEndTest, TheBundledChimePlays) {
    const RunResult r = RunProgram({WARBLER_BIN, WARBLER_CHIME, "2", "64", "1", "8"}, Env());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "");
    Wav wav;
    ASSERT_TRUE(ReadWav(rendered, wav));
    EXPECT_EQ(wav.rate, 22050);
    // 13230 frames at 22050 Hz last 0.6 s, so two plays make 26460 frames. The rendering keeps the
    // rate of the sample.
    EXPECT_EQ(wav.Frames(), 2u * 13230);
}

}  // namespace
}  // namespace warbler::test
