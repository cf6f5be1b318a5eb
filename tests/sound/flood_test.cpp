// Many remote controls at once: every message is handled and the player's
// memory stays flat.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/linux_exec.h"
#include "support.h"

namespace warbler::test {
namespace {

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

TEST(FloodTest, TenThousandMessagesFromSeveralSendersAreAllHandled) {
    TempDir runtime;
    TempDir dir;
    const std::string sample = dir.File("square.wav");
    ASSERT_TRUE(MakeSquareWave(sample, 8000));
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    Process player({WARBLER_BIN, sample, "0", "32", "1", "11", "debug"},
                   {"XDG_RUNTIME_DIR=" + runtime.Path(), "WARBLER_AUDIO=silent"});
    ASSERT_TRUE(player.WaitForOutput("Waiting for messages or CTRL-C"));

    constexpr int kSenders = 4;
    constexpr int kEach = 2500;
    std::atomic<int> failed{0};
    auto flood = [&](int count) {
        std::vector<std::thread> senders;
        for (int s = 0; s < kSenders; ++s) {
            senders.emplace_back([&, s] {
                LinuxExec exec;
                for (int i = 0; i < count; ++i) {
                    TextMessage msg;
                    msg.tm_Text = (i + s) % 2 == 0 ? "Monte le son" : "Baisse le son";
                    exec.Forbid();
                    MsgPort* port = exec.FindPort("Warbler_Port_11");
                    if (port == nullptr || !exec.PutMsg(port, &msg.tm_Message)) ++failed;
                    exec.Permit();
                }
            });
        }
        for (auto& t : senders) t.join();
    };

    // A first round settles the player's allocations; the second must not add to them.
    constexpr int kWarmUp = 250;
    flood(kWarmUp);
    ASSERT_TRUE(player.WaitForOutput("Volume is now at", 60s, kSenders * kWarmUp));
    const long before = ResidentKiB(player.Pid());
    // The programs themselves join in, beside the library senders.
    constexpr int kProgramPairs = 10;
    std::thread programs([&] {
        for (int i = 0; i < kProgramPairs; ++i)
            for (const char* word : {"up", "down"})
                if (RunProgram({WARBLER_BREAK_BIN, word, "11"}, {"XDG_RUNTIME_DIR=" + runtime.Path()}).code !=
                    0)
                    ++failed;
    });
    flood(kEach - kWarmUp);
    programs.join();
    EXPECT_EQ(failed.load(), 0);
    const int total = kSenders * kEach + 2 * kProgramPairs;
    ASSERT_TRUE(player.WaitForOutput("Volume is now at", 120s, total));
    const long after = ResidentKiB(player.Pid());
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 2048) << before << " KiB before, " << after << " KiB after";

    const std::string out = player.Output();
    EXPECT_EQ(CountOf(out, "I received the message"), static_cast<std::size_t>(total));
    // Every sender alternates UP and DOWN an even number of times and the
    // volume never comes near a limit, so it ends where it began.
    EXPECT_EQ(out.substr(out.rfind("Volume is now at")), "Volume is now at 32\n");
    const RunResult stop =
        RunProgram({WARBLER_BREAK_BIN, "STOP", "11"}, {"XDG_RUNTIME_DIR=" + runtime.Path()});
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(player.WaitExit(), 0);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace warbler::test
