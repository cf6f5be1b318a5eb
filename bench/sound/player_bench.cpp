// How much the player costs: CPU while it waits on the paced silent sink,
// and one message through a port.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux_exec.h"

namespace {

using namespace std::chrono_literals;

std::string MakeRuntimeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warbler-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

bool MakeSample(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<short> frames(44100 * 2, 1000);
    sf_writef_short(file, frames.data(), 44100);
    sf_close(file);
    return true;
}

/// User plus system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // After the name: state is field 3, utime 14 and stime 15 of the whole line.
    if (fields.size() < 13) return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

// A player looping a one-second sound into the paced silent sink; the CPU it
// takes over each second of wall time is the counter.
void BM_PlayerWaitingCpu(benchmark::State& state) {
    const std::string runtime = MakeRuntimeDirectory();
    const std::string sample = runtime + "/second.wav";
    if (runtime.empty() || !MakeSample(sample)) {
        state.SkipWithError("cannot make the sample");
        return;
    }
    const pid_t player = fork();
    if (player == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("WARBLER_AUDIO", "silent", 1);
        execl(WARBLER_BIN, WARBLER_BIN, sample.c_str(), "0", "64", "1", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(300ms);  // let it start
    const long tick = sysconf(_SC_CLK_TCK);
    double cpuSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        const long before = CpuTicks(player);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        const long after = CpuTicks(player);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        cpuSeconds += static_cast<double>(after - before) / tick;
        wallSeconds += wall;
    }
    state.counters["cpu_per_wall_second"] = cpuSeconds / wallSeconds;
    kill(player, SIGINT);
    waitpid(player, nullptr, 0);
    std::filesystem::remove_all(runtime);
}
BENCHMARK(BM_PlayerWaitingCpu)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One message from a sender to a port and out again, in one process.
void BM_MessageThroughPort(benchmark::State& state) {
    const std::string runtime = MakeRuntimeDirectory();
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    LinuxExec receiver;
    LinuxExec sender;
    MsgPort* port = receiver.AllocPort("Warbler_Port_bench");
    if (port == nullptr) {
        state.SkipWithError("no port");
        return;
    }
    const uint32_t mask = uint32_t{1} << port->mp_SigBit;
    TextMessage msg;
    msg.tm_Text = "Monte le son";
    for (auto _ : state) {
        sender.Forbid();
        sender.PutMsg(sender.FindPort("Warbler_Port_bench"), &msg.tm_Message);
        sender.Permit();
        receiver.Wait(mask);
        while (Message* got = receiver.GetMsg(port)) benchmark::DoNotOptimize(got);
    }
    receiver.FreePort(port);
    std::filesystem::remove_all(runtime);
}
BENCHMARK(BM_MessageThroughPort);

}  // namespace

BENCHMARK_MAIN();
