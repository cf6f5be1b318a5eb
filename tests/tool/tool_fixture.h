// Runs the installed icontool as a process in a scratch directory of its
// own, with a private ENV and temporary directory, and reads what it says.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "example_set.h"

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

struct ToolRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

/// How the tool runs besides its arguments: limits and where its standard
/// streams go.
struct RunLimits {
    long fileSizeLimit = -1;         // bytes the tool may write into one file; -1 no limit
    unsigned timeLimit = 0;          // seconds before the tool is killed (SIGALRM); 0 no limit
    std::string input{};             // a file as standard input; empty: none (/dev/null)
    std::string output{};            // a file as standard output (e.g. /dev/full); empty: captured in out
    bool outputPipeClosed = false;   // standard output is a pipe nobody reads
    bool errorOnTerminal = false;    // standard error is a terminal, captured in err
    bool outputOnTerminal = false;   // standard output goes to that terminal too (with errorOnTerminal)
    std::vector<std::string> env{};  // more NAME=VALUE entries
};

class ToolFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ToolRun Run(const std::vector<std::string>& args, const RunLimits& limits = {});
    /// Runs the tool with its output thrown away and answers the exit status
    /// (128 + signal); several threads may run it at once.
    int RunQuietly(const std::vector<std::string>& args) const;
    /// Starts the tool as RunQuietly does and answers its process id, or -1.
    pid_t StartQuietly(const std::vector<std::string>& args) const;
    /// Waits for a started run; the exit status, or 128 + signal.
    static int Wait(pid_t run);
    /// The tool's JSON Lines output, one object per line.
    static std::vector<Json> JsonLines(const std::string& out);

    std::string Scratch(const std::string& name) const { return (scratch_ / name).string(); }
    std::string EnvDirectory() const { return (scratch_ / "env").string(); }
    std::string TempDirectory() const { return (scratch_ / "tmp").string(); }
    static std::string Example(const std::string& name) {
        return std::string(TOOL_TEST_EXAMPLES) + "/" + name;
    }
    /// Copies an installed example into the scratch directory; returns the copy's path.
    std::string CopyExample(const std::string& name);

    static Bytes ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const Bytes& bytes);

    static const ExampleIcon& ExampleNamed(const std::string& file);

public:
    /// SHA-256 in lower-case hex, as sha256sum computes it.
    static std::string Sha256(const Bytes& bytes);

private:
    std::vector<std::string> ToolEnvironment() const;

    std::filesystem::path scratch_;
};
