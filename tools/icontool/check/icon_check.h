// `icontool check`: is an icon sound, and will a save keep everything? The
// findings of one icon, each with a severity, a code that stays the same
// from release to release, and a message; other commands (a gallery, for
// one) take them from here.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "run/tool_session.h"

enum class Severity {
    Error,    // the icon does not load, or its data is damaged
    Warning,  // it loads, but something is lost, ignored or will change
    Note,     // worth knowing: what a save writes, which image is selected
};

/// "error", "warning", "note".
const char* SeverityName(Severity severity);

struct Finding {
    Severity severity;
    std::string code;     // "crc", "chunk-dropped", ...: see README, "Checking icons"
    std::string message;  // one line, UTF-8, without the file's name
};

/// Checks icons with the module opened in both read modes: the session the
/// tool runs on, and a second one that Open makes in the other mode. Each
/// icon file is read once, and its bytes are handed to the loads; an icon
/// both modes take alike (ReadModesTakeAlike) is decoded once.
class IconChecker {
public:
    explicit IconChecker(ToolSession& session) : session_(session) {}
    IconChecker(const IconChecker&) = delete;
    IconChecker& operator=(const IconChecker&) = delete;

    /// Opens the module in the other read mode and a scratch directory;
    /// false with *error when either fails.
    bool Open(std::string* error);

    /// The findings for the icon name (an object or icon file name), errors
    /// first, each group in the order of the file. Safe to call from
    /// several threads at once.
    std::vector<Finding> Check(const std::string& name);

    /// The dos of both loaded modules, to serve an icon from memory to both.
    std::vector<ToolDOS*> Dos() { return {&session_.Dos(), &other_.Dos()}; }

private:
    ToolSession& Standard() { return session_.IsCustomReadMode() ? other_ : session_; }
    ToolSession& Custom() { return session_.IsCustomReadMode() ? session_ : other_; }

    ToolSession& session_;
    ToolSession other_;
    uint32_t chunkLimit_ = 0;  // both modules' bound on kept chunks; 0 when they differ
    std::atomic<uint64_t> copies_{0};
};
