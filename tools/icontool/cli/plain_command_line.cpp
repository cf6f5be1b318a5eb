#include "cli/plain_command_line.h"

#include <string_view>

#include "cli/commands.h"

namespace {

const Command* CommandNamed(std::string_view name) {
    for (const Command& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

/// Whether the general parser takes the word as a plain value: not an
/// option, not "-" or "--", and no command's name, which it might take as a
/// command.
bool PlainValue(const char* word) {
    return word[0] != '\0' && word[0] != '-' && CommandNamed(word) == nullptr;
}

/// Walks the words after the command. Each option may come once; an option
/// with its value joined (--jobs=8, -j8), flags grouped (-rq), "--" and
/// anything unknown make the line not plain.
class Words {
public:
    Words(int argc, char** argv) : argc_(argc), argv_(argv) {}

    bool Done() const { return next_ >= argc_; }
    const char* Take() { return argv_[next_++]; }
    /// The value after an option, when it is a plain one.
    const char* TakeValue() {
        if (Done() || !PlainValue(argv_[next_])) return nullptr;
        return Take();
    }

private:
    int argc_;
    char** argv_;
    int next_ = 2;
};

/// Marks an option seen; false when it was already.
bool FirstTime(bool& seen) {
    if (seen) return false;
    seen = true;
    return true;
}

bool TakeReadMode(Words& words, bool& seen, Options& options) {
    const char* value = words.TakeValue();
    if (value == nullptr || !FirstTime(seen)) return false;
    std::optional<ReadModeChoice> mode = ParseReadMode(value);
    if (!mode) return false;
    options.readMode = *mode;
    return true;
}

bool ReadInfo(Words& words, Options& options) {
    bool json = false, brief = false, recursive = false, quiet = false, jobs = false, readMode = false;
    while (!words.Done()) {
        std::string_view word = words.Take();
        if (PlainValue(word.data())) {
            options.icons.emplace_back(word);
        } else if (word == "--json") {
            if (!FirstTime(json)) return false;
        } else if (word == "--brief") {
            if (!FirstTime(brief)) return false;
        } else if (word == "-r" || word == "--recursive") {
            if (!FirstTime(recursive)) return false;
        } else if (word == "-q" || word == "--quiet") {
            if (!FirstTime(quiet)) return false;
        } else if (word == "-j" || word == "--jobs") {
            const char* value = words.TakeValue();
            if (value == nullptr || !FirstTime(jobs)) return false;
            std::optional<unsigned> count = ParseJobs(value);
            if (!count) return false;
            options.jobs = *count;
        } else if (word == "--read-mode") {
            if (!TakeReadMode(words, readMode, options)) return false;
        } else {
            return false;
        }
    }
    // --json and --brief exclude each other; at least one icon is needed.
    if ((json && brief) || options.icons.empty()) return false;
    options.json = json;
    options.brief = brief;
    options.recursive = recursive;
    options.quiet = quiet;
    return true;
}

bool ReadMove(Words& words, Options& options) {
    bool wait = false, readMode = false;
    int values = 0;
    while (!words.Done()) {
        std::string_view word = words.Take();
        if (PlainValue(word.data())) {
            if (values == 0) {
                options.icon = word;
            } else if (values == 1) {
                std::optional<IconPosition> position = ParsePosition(std::string(word), true);
                if (!position) return false;
                options.position = *position;
            } else {
                return false;
            }
            ++values;
        } else if (word == "--wait") {
            const char* value = words.TakeValue();
            if (value == nullptr || !FirstTime(wait)) return false;
            std::optional<std::chrono::milliseconds> time = ParseLockWait(value);
            if (!time) return false;
            options.lockWait = *time;
        } else if (word == "--read-mode") {
            if (!TakeReadMode(words, readMode, options)) return false;
        } else {
            return false;
        }
    }
    return values == 2;
}

}  // namespace

std::optional<Options> ParsePlainCommandLine(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    std::string_view name = argv[1];
    if (name != "info" && name != "move") return std::nullopt;
    Options options;
    options.command = CommandNamed(name);
    Words words(argc, argv);
    bool plain = name == "info" ? ReadInfo(words, options) : ReadMove(words, options);
    if (!plain) return std::nullopt;
    return options;
}
