/*
 * Starts the tool in one of two ways and gives tests the files and values to compare its results
 * with. Run forks, wires the standard streams as its limits ask, and collects the exit status and
 * output. StartQuietly spawns with the output discarded, and Wait turns that process into a
 * status. Both take their environment from ToolEnvironment, which points into the scratch
 * directory, so SetUp must have made that directory before anything is started. The static helpers
 * read, write, parse and hash without using the scratch directory.
 */
#include "tool_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void ToolFixture::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "icontool-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real name only after
    // this call. scratch_ is set afterwards and stays empty if the call fails, which is what
    // TearDown checks.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directory(scratch_ / "env");
    fs::create_directory(scratch_ / "tmp");
    ASSERT_TRUE(fs::exists(TOOL_TEST_PROGRAM)) << "the tool is not installed; run the tests through ctest";
}

void ToolFixture::TearDown() {
    // The error_code overload reports failure through its argument, so a leftover that cannot be
    // removed does not throw out of TearDown.
    std::error_code ignored;
    if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
}

// The list is built from nothing, so the caller's own settings do not reach the tool. Only the
// sanitizer options are handed on, and one that is unset is left out rather than passed empty.
std::vector<std::string> ToolFixture::ToolEnvironment() const {
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "HOME=" + scratch_.string(),
        "TESSEL_ENV_DIR=" + EnvDirectory(),
        "TMPDIR=" + TempDirectory(),
    };
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
    }
    return env;
}

pid_t ToolFixture::StartQuietly(const std::vector<std::string>& args) const {
    std::vector<std::string> env = ToolEnvironment();
    std::vector<char*> argv = {const_cast<char*>(TOOL_TEST_PROGRAM)};
    // The pointers refer to the caller's strings, which must stay alive and unchanged until the
    // process has been spawned.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno; a failed start becomes -1,
    // which Wait passes on as its own -1.
    return spawned == 0 ? child : -1;
}

int ToolFixture::Wait(pid_t run) {
    int status = 0;
    // The check for a negative id matters: waitpid(-1) waits for any child and could reap a run
    // that another thread is waiting for.
    if (run < 0 || ::waitpid(run, &status, 0) != run) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ToolFixture::RunQuietly(const std::vector<std::string>& args) const { return Wait(StartQuietly(args)); }

ToolRun ToolFixture::Run(const std::vector<std::string>& args, const RunLimits& limits) {
    std::vector<std::string> env = ToolEnvironment();
    // Extra entries go in before envp is filled, because growing env later could move its strings
    // and leave the pointers dangling.
    env.insert(env.end(), limits.env.begin(), limits.env.end());
    std::vector<char*> argv = {const_cast<char*>(TOOL_TEST_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Both paths are built before the fork, so the child need not allocate memory between fork and
    // execve. The names are the same for every run of a test, and each run truncates the files it
    // opens.
    std::string outPath = Scratch("stdout.txt");
    std::string errPath = Scratch("stderr.txt");

    // A terminal for standard error: the pseudo-terminal's other side is
    // read here while the tool runs.
    // The tool's side is opened before the fork, so that it is open before
    // this side reads.
    int terminal = -1;
    int terminalSide = -1;
    if (limits.errorOnTerminal) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The other side can be opened only after grantpt and unlockpt. A failure here returns a
        // default ToolRun, whose status is -1.
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return {};
        terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
        if (terminalSide < 0) return {};
    }
    int pipeEnds[2] = {-1, -1};
    if (limits.outputPipeClosed) {
        if (::pipe(pipeEnds) != 0) return {};
        // Nobody reads, from the start: the tool's first write fails, however
        // late this process would close its end after the fork.
        ::close(pipeEnds[0]);
        pipeEnds[0] = -1;
    }

    pid_t child = ::fork();
    if (child == 0) {
        // A closed pipe takes precedence over the terminal, and the terminal over a file.
        // outputOnTerminal without errorOnTerminal still ends in a file, since no terminal was
        // opened.
        int out = limits.outputPipeClosed ? pipeEnds[1]
                  : terminal >= 0 && limits.outputOnTerminal
                      ? ::dup(terminalSide)
                      : ::open(limits.output.empty() ? outPath.c_str() : limits.output.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = terminal >= 0 ? terminalSide : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open(limits.input.empty() ? "/dev/null" : limits.input.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0) {
            ::_exit(127);
        }
        if (limits.outputPipeClosed) {
            ::close(pipeEnds[1]);
        }
        if (terminal >= 0) {
            ::close(terminal);
            ::close(terminalSide);
        }
        // The ignored signal, the limit and the alarm below all survive execve. The limit covers
        // captured output files too, and 0 is a real limit: no file may grow at all.
        if (limits.fileSizeLimit >= 0) {
            // Writes past the limit fail with EFBIG instead of a signal.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(limits.fileSizeLimit),
                         static_cast<rlim_t>(limits.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A hang then ends the run, and the test, instead of the whole suite.
        if (limits.timeLimit != 0) ::alarm(limits.timeLimit);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (limits.outputPipeClosed) {
        ::close(pipeEnds[1]);
    }
    std::string terminalText;
    if (terminal >= 0) {
        ::close(terminalSide);
        // Read until the tool's side is closed (EIO once it has ended).
        char buffer[4096];
        // Reading comes before waitpid: a tool that fills the terminal's buffer would block, and
        // waiting for its exit first would then never end.
        while (true) {
            ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            terminalText.append(buffer, static_cast<size_t>(got));
        }
        ::close(terminal);
    }
    ToolRun run;
    int status = 0;
    // A failed fork leaves child at -1 and the status at -1. A run ended by the alarm gives 128 +
    // 14 = 142.
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // When output went elsewhere, stdout.txt may still hold an earlier run's text, so it is not
    // read.
    bool outputElsewhere = limits.outputPipeClosed || (terminal >= 0 && limits.outputOnTerminal);
    run.out = limits.output.empty() && !outputElsewhere ? Slurp(outPath) : "";
    run.err = terminal >= 0 ? terminalText : Slurp(errPath);
    return run;
}

// A final newline adds no element, so "{}\n{}\n" gives two. An empty or malformed line makes parse
// throw, which fails the test.
std::vector<Json> ToolFixture::JsonLines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(Json::parse(line));
    return lines;
}

std::string ToolFixture::CopyExample(const std::string& name) {
    std::string copy = Scratch(name);
    WriteFile(copy, ReadFile(Example(name)));
    return copy;
}

Bytes ToolFixture::ReadFile(const std::string& path) {
    std::string text = Slurp(path);
    return Bytes(text.begin(), text.end());
}

void ToolFixture::WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const ExampleIcon& ToolFixture::ExampleNamed(const std::string& file) {
    for (const ExampleIcon& icon : ExampleIcons()) {
        if (file == icon.file) return icon;
    }
    throw std::runtime_error("no example " + file);
}

std::string ToolFixture::Sha256(const Bytes& bytes) {
    // Computed by coreutils, not by the tool's own code, so that the two are
    // checked against each other.
    char path[] = "/tmp/tool-test-sha256-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("no temporary file for sha256sum");
    // A short write counts as failure: popen is skipped, hex stays empty, and the exception comes
    // only after the temporary file is unlinked.
    bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    std::string hex;
    if (FILE* pipe = written ? ::popen(("sha256sum " + std::string(path)).c_str(), "r") : nullptr) {
        // The digest is 64 characters; the 65th byte stays zero and ends the string.
        char line[65] = {};
        if (std::fread(line, 1, 64, pipe) == 64) hex = line;
        ::pclose(pipe);
    }
    ::unlink(path);
    if (hex.size() != 64) throw std::runtime_error("sha256sum said nothing");
    return hex;
}
