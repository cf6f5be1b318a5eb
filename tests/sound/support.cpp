/*
 * Gives tests sound files to write and read back, and child processes to run and watch. ReadWav
 * loads the samples that VolumeRuns turns into volume steps. A Process forks a program while two
 * threads gather its output and errors under one mutex, and a condition variable wakes
 * WaitForOutput as text arrives. WaitExit reaps the child and joins both threads, so the collected
 * text is whole once it returns; RunProgram relies on that order.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace warbler::test {

bool MakeSquareWave(const std::string& path, int frames, int rate, int channels, double peak, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    // Four frames high, then four low: frames 0 to 3 hold peak and 4 to 7 hold -peak, the same in
    // each channel.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<float>((i / 4) % 2 == 0 ? peak : -peak);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return written == frames;
}

bool ReadWav(const std::string& path, Wav& wav) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.samples.assign(static_cast<std::size_t>(info.frames) * info.channels, 0);
    const sf_count_t got = sf_readf_short(file, wav.samples.data(), info.frames);
    sf_close(file);
    // The format is tested last, so wav may already be filled when this gives false.
    return got == info.frames && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
           (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

std::vector<int> VolumeRuns(const Wav& wav, double peak) {
    std::vector<int> runs;
    const double full = peak * 32767.0;
    for (std::int16_t sample : wav.samples) {
        // Dropping the sign gives both halves of the wave one volume. With peak 0.5, full is
        // 16383.5, so a sample of 15360 gives 60.002, rounded to 60.
        const int volume = static_cast<int>(std::lround(std::abs(sample) * 64.0 / full));
        if (runs.empty() || runs.back() != volume) runs.push_back(volume);
    }
    return runs;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warbler-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, so the copy has to come after the
    // call.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    chmod(path_.c_str(), 0700);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        // An entry in env replaces the inherited variable of the same name; names are compared up
        // to the '='.
        for (const auto& o : env) replaced = replaced || o.substr(0, o.find('=')) == key;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    // These pointers borrow from argv and environment, which must stay unchanged until execve.
    // Both lists are built before the fork because the child of a threaded process should not
    // allocate: another thread may have held the heap lock.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    int errorFds[2];
    // The pipe ends close on exec, while the copies dup2 makes on 1 and 2 stay open in the
    // program.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    if (pipe2(errorFds, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(fds[1], 1);
        dup2(errorFds[1], 2);
        // A test runner may have SIGINT ignored; the player must see the default.
        signal(SIGINT, SIG_DFL);
        execve(args[0], args.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(127);
    }
    // Were the parent to keep the write ends, the readers would never see end of file and joining
    // them would hang.
    close(fds[1]);
    close(errorFds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        close(errorFds[0]);
        return;
    }
    reader_ = std::thread([this, fd = fds[0]] { ReadLoop(fd, output_, eof_); });
    errorsReader_ = std::thread([this, fd = errorFds[0]] { ReadLoop(fd, errors_, errorsEof_); });
}

Process::~Process() {
    if (pid_ > 0 && !exited_) {
        // A child still running is killed and reaped first, which lets the readers reach end of
        // file before they are joined.
        kill(pid_, SIGKILL);
        WaitExit(10s);
    }
    if (reader_.joinable()) reader_.join();
    if (errorsReader_.joinable()) errorsReader_.join();
}

void Process::ReadLoop(int fd, std::string& into, bool& eof) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // The lock is taken after the blocking read, so Output and Errors need not wait for a
        // silent child.
        std::lock_guard lock(mutex_);
        if (got <= 0) {
            eof = true;
            changed_.notify_all();
            break;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
    }
    close(fd);
}

bool Process::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout, int times) {
    std::unique_lock lock(mutex_);
    // End of file also ends the wait, so the count is taken again to tell success from a child
    // that stopped early. It covers the output since the start, not since the last call.
    return changed_.wait_for(lock, timeout, [&] {
        return CountOf(output_, text) >= static_cast<std::size_t>(times) || eof_;
    }) && CountOf(output_, text) >= static_cast<std::size_t>(times);
}

std::string Process::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

std::string Process::Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
}

// The status is kept once the child is reaped, so later calls don't wait for the pid again. A call
// that times out returns -1; the next one reports the stored status, 137 for a child ended by
// SIGKILL (128 + 9).
int Process::WaitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    if (!exited_) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const pid_t done = waitpid(pid_, &status_, WNOHANG);
            if (done == pid_) break;
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                exited_ = true;
                if (reader_.joinable()) reader_.join();
                if (errorsReader_.joinable()) errorsReader_.join();
                return -1;
            }
            std::this_thread::sleep_for(2ms);
        }
        exited_ = true;
    }
    // All output is in once the child is gone.
    if (reader_.joinable()) reader_.join();
    if (errorsReader_.joinable()) errorsReader_.join();
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

void Process::Kill(int sig) {
    // A reaped pid may be reused by the system, hence the test of exited_.
    if (pid_ > 0 && !exited_) kill(pid_, sig);
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds timeout) {
    Process process(argv, env);
    RunResult result;
    result.code = process.WaitExit(timeout);
    result.output = process.Output();
    result.errors = process.Errors();
    return result;
}

// Matches don't overlap: "aa" is found once in "aaa". The needle must not be empty, as the search
// advances by its length.
std::size_t CountOf(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

int SendAsOtherUser(const std::string& path, const std::string& packet) {
    const pid_t child = fork();
    if (child == 0) {
        // The ids change in a forked child, so the caller keeps its own. This comes before
        // connect, when the peer credentials are recorded.
        if (seteuid(65534) != 0) _exit(kNoSecondUser);
        setfsuid(0);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte stays free for the terminating zero, which the zeroed address supplies.
        if (path.size() >= sizeof address.sun_path) _exit(kConnectRefused);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(kConnectRefused);
        // Without MSG_NOSIGNAL a closed peer could end the child by SIGPIPE, and the caller would
        // get -1 instead of kSendRefused.
        if (send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size())) {
            _exit(kSendRefused);
        }
        _exit(kSentAsOtherUser);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace warbler::test
