#pragma once
// Helpers shared by the sound tests: sample files, WAV reading, private
// directories, child processes, captured output and writable arguments.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace warbler::test {

using namespace std::chrono_literals;

/// A square wave of the given peak, which makes the rendered volume readable
/// from any single sample: |sample| = peak * volume / 64.
bool MakeSquareWave(const std::string& path, int frames, int rate = 8000, int channels = 1, double peak = 0.5,
                    int format = 0x010000 /* WAV */ | 0x0002 /* PCM 16 */);

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};
bool ReadWav(const std::string& path, Wav& wav);

/// The volume each run of samples was rendered at, runs merged, for a square
/// wave of the given peak. {60, 64, 54} means three stretches at those volumes.
std::vector<int> VolumeRuns(const Wav& wav, double peak = 0.5);

/// A fresh directory of mode 0700, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// A child process with its standard output and its standard error each read
/// into a string. It starts with no standard input, as in CI.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    /// True once the output holds `text` at least `times` times.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 20s, int times = 1);
    std::string Output();
    std::string Errors();  // complete once WaitExit has returned
    /// The exit code, or -1 after a timeout (the child is then killed).
    int WaitExit(std::chrono::milliseconds timeout = 30s);
    void Kill(int signal);

private:
    void ReadLoop(int fd, std::string& into, bool& eof);
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    std::string errors_;
    bool eof_ = false;
    bool errorsEof_ = false;
    std::thread reader_;
    std::thread errorsReader_;
};

struct RunResult {
    int code = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds timeout = 30s);

std::size_t CountOf(const std::string& haystack, const std::string& needle);

/// Exit codes of SendAsOtherUser's child.
constexpr int kSentAsOtherUser = 0;
constexpr int kNoSecondUser = 2;
constexpr int kConnectRefused = 3;
constexpr int kSendRefused = 4;

/// Connects to the socket at path as uid 65534 (as far as the peer
/// credentials go; the file system still lets it reach the private
/// directory) and sends the packet. Needs root; returns the child's exit code.
int SendAsOtherUser(const std::string& path, const std::string& packet);

/// Polls until the condition holds; false after the timeout.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// Captures what a program prints.
class Capture {
public:
    Capture() : file_(open_memstream(&buffer_, &size_)) {}
    ~Capture() {
        std::fclose(file_);
        std::free(buffer_);
    }
    std::FILE* File() { return file_; }
    std::string Text() {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

/// argv from literals, writable as the programs upper-case in place.
class Args {
public:
    Args(std::initializer_list<std::string> args) : strings_(args) {
        for (auto& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(strings_.size()); }
    char** Get() { return pointers_.data(); }
    const std::string& operator[](std::size_t i) const { return strings_[i]; }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace warbler::test
