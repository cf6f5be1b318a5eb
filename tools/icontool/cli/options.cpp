#include "cli/options.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "run/exit_status.h"
#include "text/icon_names.h"

namespace {

/// More threads than this would only cost memory.
constexpr unsigned kMostJobs = 1024;
/// A thumbnail's box: four times the largest size thumbnail services ask
/// for, and a bounded 64 MiB of pixels.
constexpr uint32_t kLargestThumbnail = 4096;

/// What CLI11 fills in, before the values are checked and converted.
struct RawOptions {
    std::string readMode;
    bool json = false;
    bool brief = false;
    bool notes = false;
    bool galleryCheck = false;
    std::vector<std::string> icons;
    bool recursive = false;
    std::string jobs;
    bool quiet = false;
    std::string icon;
    std::string image = "normal";
    bool planar = false;
    std::string output;
    std::string outputDirectory;
    std::vector<std::string> fromPngs;
    std::string normalPng;
    std::string selectedPng;
    std::string type;
    std::string defaultTool;
    std::string toolWindow;
    std::vector<std::string> toolTypes;
    std::vector<std::string> removeToolTypes;
    bool clearToolTypes = false;
    std::string stack;
    std::string position;
    std::string drawer;
    bool frameless = false;
    std::string movePosition;
    std::string wait;
    std::string thumbnailSize;
    bool thumbnailSelected = false;
};

/// The options given to the one subcommand that runs, to tell "not given"
/// from "given empty".
struct Given {
    CLI::App* app = nullptr;
    bool Has(const char* name) const {
        const CLI::Option* option = app->get_option_no_throw(name);
        return option != nullptr && option->count() > 0;
    }
};

template <typename Int>
std::optional<Int> ParseNumber(const std::string& text) {
    Int value{};
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

std::optional<DrawerBox> ParseDrawerBox(const std::string& text) {
    std::vector<std::string> parts = SplitCommas(text);
    if (parts.size() != 4) return std::nullopt;
    std::optional<int16_t> values[4];
    for (size_t i = 0; i < 4; ++i) {
        values[i] = ParseNumber<int16_t>(parts[i]);
        if (!values[i]) return std::nullopt;
    }
    if (*values[2] < 1 || *values[3] < 1) return std::nullopt;
    return DrawerBox{*values[0], *values[1], *values[2], *values[3]};
}

void AddReadMode(CLI::App* sub, RawOptions& raw) {
    sub->add_option("--read-mode", raw.readMode,
                    "Read icons in this mode for this run only (default: the user's setting)")
        ->transform(CLI::IsMember({"standard", "custom"}, CLI::ignore_case).description(""))
        ->type_name("standard|custom");
}

/// -r, -j and --quiet, as every command that works on many icons takes them.
void AddBatchOptions(CLI::App* sub, RawOptions& raw) {
    sub->add_flag("-r,--recursive", raw.recursive,
                  "Directories mean the icons inside them and in their subdirectories");
    sub->add_option("-j,--jobs", raw.jobs, "Work on N icons at once (default: one per CPU)")->type_name("N");
    sub->add_flag("-q,--quiet", raw.quiet, "Show no progress on a terminal");
}

/// --wait, for the commands that take an icon's lock.
void AddLockWait(CLI::App* sub, RawOptions& raw) {
    sub->add_option("--wait", raw.wait,
                    "Wait at most this long for the icon's lock while another process holds it; 0 fails at "
                    "once (default: " +
                        std::to_string(kDefaultLockWait.count() / 1000) + ")")
        ->type_name("SECONDS");
}

/// The --wait of the command line: seconds, a fraction allowed.
std::chrono::milliseconds ConvertLockWait(const std::string& text) {
    constexpr double kMostSeconds = 1e6;
    std::optional<double> seconds = ParseNumber<double>(text);
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kMostSeconds) {
        throw CLI::ValidationError("--wait", "not a number of seconds (0 to 1000000): " + text);
    }
    return std::chrono::milliseconds(std::llround(*seconds * 1000));
}

void AddAttributes(CLI::App* sub, RawOptions& raw, bool editing) {
    sub->add_option("--type", raw.type,
                    "Icon type: disk, drawer, tool, project, trashcan, device, kickstart, or 1 to 7")
        ->type_name("NAME|N");
    sub->add_option("--default-tool", raw.defaultTool,
                    editing ? "Default tool of a project (empty removes it)" : "Default tool of a project")
        ->type_name("T");
    sub->add_option("--tooltype", raw.toolTypes, "Append a tool type (repeatable)")
        ->type_name("T")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    sub->add_option("--tool-window", raw.toolWindow,
                    editing ? "Tool window (empty removes it)" : "Tool window")
        ->type_name("T");
    sub->add_option("--stack", raw.stack, "Stack size in bytes (at least 4096 is stored)")->type_name("N");
    sub->add_option("--position", raw.position,
                    editing ? "Position in the drawer, or none" : "Position in the drawer")
        ->type_name(editing ? "X,Y|none" : "X,Y");
    sub->add_option("--drawer", raw.drawer, "Drawer window box: left, top, width, height")
        ->type_name("L,T,W,H");
    if (editing) {
        sub->add_flag("--frameless,!--no-frameless", raw.frameless,
                      "Draw the icon without a frame, or with one");
        sub->add_flag("--clear-tooltypes", raw.clearToolTypes, "Remove every tool type first");
        sub->add_option("--remove-tooltype", raw.removeToolTypes,
                        "Remove the tool types with this key, in any case (repeatable)")
            ->type_name("KEY")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
        sub->add_flag("--frameless", raw.frameless, "Draw the icon without a frame");
    }
}

void DefineOptions(const Command& command, CLI::App* sub, RawOptions& raw) {
    std::string name = command.name;
    if (name == "info") {
        CLI::Option* json = sub->add_flag("--json", raw.json, "One JSON object per icon, one per line");
        sub->add_flag("--brief", raw.brief,
                      "One line per icon: name, type, size, image form, images, position, "
                      "kept chunks")
            ->excludes(json);
        sub->add_option(
               "ICON", raw.icons,
               "Icons or directories of icons, by object name or icon file name; - for standard input")
            ->required();
        AddBatchOptions(sub, raw);
    } else if (name == "check") {
        sub->add_flag("--json", raw.json, "One JSON object per icon, one per line, every finding with it");
        sub->add_flag("-v,--notes", raw.notes, "Show the notes too, not only errors and warnings");
        sub->add_option("ICON", raw.icons, "Icons or directories of icons; - for standard input")->required();
        AddBatchOptions(sub, raw);
        sub->footer(
            "Exit status: 0 every icon sound (notes at most), 1 usage error, 2 an icon with an error, "
            "3 warnings but no error.");
    } else if (name == "export") {
        sub->add_option("ICON", raw.icons, "Icons or directories of icons; with -o, - for standard input")
            ->required();
        sub->add_option("--image", raw.image, "Which image to write (both: one file each)")
            ->check(CLI::IsMember({"normal", "selected", "both"}).description(""))
            ->type_name("normal|selected|both");
        sub->add_flag("--planar", raw.planar, "Write the four-pen planar image in grey levels");
        CLI::Option* output = sub->add_option("-o,--output", raw.output,
                                              "The PNG file to write for one icon; - for standard output")
                                  ->type_name("OUT.png|-");
        sub->add_option("-d,--directory", raw.outputDirectory,
                        "Write every icon's images into DIR as NAME.png, NAME-selected.png, NAME-planar.png, "
                        "NAME-planar-selected.png")
            ->type_name("DIR")
            ->excludes(output);
        AddBatchOptions(sub, raw);
    } else if (name == "create") {
        CLI::Option* icon = sub->add_option("ICON", raw.icon, "The icon to make");
        CLI::Option* image =
            sub->add_option("--image", raw.normalPng, "The normal image; - for standard input")
                ->type_name("PNG|-");
        sub->add_option("--selected", raw.selectedPng, "The selected image")->type_name("PNG")->needs(image);
        CLI::Option* from =
            sub->add_option("--from", raw.fromPngs,
                            "Make one icon of each PNG file, named after it, in the directory of -d; a "
                            "directory means its PNG files (with -r those below it too, in the same "
                            "subdirectories under -d)")
                ->type_name("PNG|DIR...")
                ->expected(1, -1)
                ->excludes(icon)
                ->excludes(image);
        sub->add_option("-d,--directory", raw.outputDirectory, "Where the icons of --from go")
            ->type_name("DIR")
            ->needs(from);
        AddAttributes(sub, raw, false);
        AddBatchOptions(sub, raw);
        AddLockWait(sub, raw);
        sub->footer(
            "Exit status: 0 success, 1 usage error, 2 when a picture or icon failed or --from made no icon, "
            "3 when --from skipped pictures too large for an icon and made the rest.");
    } else if (name == "set") {
        sub->add_option("ICON", raw.icon, "The icon to change")->required();
        AddAttributes(sub, raw, true);
        AddLockWait(sub, raw);
    } else if (name == "gallery") {
        sub->add_option(
               "ICON", raw.icons,
               "Icons or directories of icons, by object name or icon file name; - for standard input")
            ->required();
        sub->add_option("-o,--output", raw.output, "The HTML file to write; - for standard output")
            ->required()
            ->type_name("OUT.html|-");
        sub->add_flag("--check", raw.galleryCheck, "Show the findings of check on each card");
        AddBatchOptions(sub, raw);
    } else if (name == "thumbnail") {
        sub->add_option("ICON", raw.icon, "The icon; - for standard input")->required();
        sub->add_option("OUTPUT", raw.output, "The PNG file to write; - for standard output")
            ->required()
            ->type_name("OUT.png|-");
        sub->add_option("-s,--size", raw.thumbnailSize,
                        "Fit the image into N x N pixels (default 128): enlarged only by whole "
                        "factors, shrunk by averaging")
            ->type_name("N");
        sub->add_flag("--selected", raw.thumbnailSelected,
                      "Show the selected image instead of the normal one");
    } else if (name == "move") {
        sub->add_option("ICON", raw.icon, "The icon")->required();
        sub->add_option("POSITION", raw.movePosition, "The new position, or none")
            ->required()
            ->type_name("X,Y|none");
        AddLockWait(sub, raw);
    }
    AddReadMode(sub, raw);
}

AttributeEdits ConvertAttributes(const Given& given, const RawOptions& raw) {
    AttributeEdits edits;
    if (given.Has("--type")) {
        edits.type = ParseIconType(raw.type);
        if (!edits.type) throw CLI::ValidationError("--type", "not an icon type: " + raw.type);
    }
    if (given.Has("--default-tool")) edits.defaultTool = raw.defaultTool;
    if (given.Has("--tool-window")) edits.toolWindow = raw.toolWindow;
    edits.addToolTypes = raw.toolTypes;
    edits.removeToolTypes = raw.removeToolTypes;
    edits.clearToolTypes = raw.clearToolTypes;
    if (given.Has("--stack")) {
        edits.stackSize = ParseNumber<int32_t>(raw.stack);
        if (!edits.stackSize || *edits.stackSize < 0) {
            throw CLI::ValidationError("--stack", "not a stack size: " + raw.stack);
        }
    }
    if (given.Has("--position")) {
        edits.position = ParsePosition(raw.position, given.app->get_name() == "set");
        if (!edits.position) throw CLI::ValidationError("--position", "not a position: " + raw.position);
    }
    if (given.Has("--drawer")) {
        edits.drawer = ParseDrawerBox(raw.drawer);
        if (!edits.drawer) {
            throw CLI::ValidationError("--drawer",
                                       "not a window box (left,top,width,height; width and height "
                                       "1 to 32767): " +
                                           raw.drawer);
        }
    }
    if (given.Has("--frameless") || given.Has("--no-frameless")) edits.frameless = raw.frameless;
    if (edits.type) {
        std::string lost = EditsLostFor(*edits.type, edits);
        if (!lost.empty()) throw CLI::ValidationError(lost);
    }
    return edits;
}

void CheckExportTargets(const Options& options) {
    if (options.output.empty() && options.outputDirectory.empty()) {
        throw CLI::ValidationError("export", "give -o OUT.png for one icon or -d DIR for many");
    }
    if (!options.output.empty() && options.icons.size() != 1) {
        throw CLI::ValidationError("-o", "writes one icon's image; for many icons give -d DIR");
    }
    if (!options.output.empty() && options.exportImages == ExportImages::Both) {
        throw CLI::ValidationError("--image both", "writes two files: give -d DIR");
    }
}

void CheckCreateSources(const Given& given, const Options& options) {
    if (options.fromPngs.empty()) {
        if (options.icon.empty())
            throw CLI::ValidationError("ICON", "give the icon to make, or --from PNG... -d DIR");
        if (!given.Has("--image"))
            throw CLI::ValidationError("--image", "give the PNG file of the normal image");
        return;
    }
    if (options.outputDirectory.empty())
        throw CLI::ValidationError("--from", "needs -d DIR, where the icons go");
    for (const std::string& png : options.fromPngs) {
        if (png == "-")
            throw CLI::ValidationError("--from", "reads files; for standard input use ICON --image -");
    }
}

/// Takes the argument lists out of raw (a batch may name thousands of icons).
Options Convert(const Command& command, CLI::App* sub, RawOptions& raw) {
    Given given{sub};
    Options options;
    options.command = &command;
    if (!raw.readMode.empty()) {
        options.readMode = strcasecmp(raw.readMode.c_str(), "custom") == 0 ? ReadModeChoice::Custom
                                                                           : ReadModeChoice::Standard;
    }
    options.json = raw.json;
    options.brief = raw.brief;
    options.notes = raw.notes;
    options.galleryCheck = raw.galleryCheck;
    options.icons = std::move(raw.icons);
    options.recursive = raw.recursive;
    options.quiet = raw.quiet;
    if (given.Has("--jobs")) {
        auto jobs = ParseNumber<unsigned>(raw.jobs);
        if (!jobs || *jobs == 0 || *jobs > kMostJobs) {
            throw CLI::ValidationError(
                "--jobs", "not a number of jobs (1 to " + std::to_string(kMostJobs) + "): " + raw.jobs);
        }
        options.jobs = *jobs;
    }
    options.icon = raw.icon;
    options.exportImages = raw.image == "selected" ? ExportImages::Selected
                           : raw.image == "both"   ? ExportImages::Both
                                                   : ExportImages::Normal;
    options.planar = raw.planar;
    options.output = raw.output;
    options.outputDirectory = raw.outputDirectory;
    options.fromPngs = std::move(raw.fromPngs);
    options.normalPng = raw.normalPng;
    options.selectedPng = raw.selectedPng;
    std::string name = command.name;
    if (name == "export") CheckExportTargets(options);
    if (name == "create") CheckCreateSources(given, options);
    if (name == "create" || name == "set") options.edits = ConvertAttributes(given, raw);
    if (given.Has("--wait")) options.lockWait = ConvertLockWait(raw.wait);
    if (name == "thumbnail") {
        options.thumbnailSelected = raw.thumbnailSelected;
        if (given.Has("--size")) {
            auto size = ParseNumber<uint32_t>(raw.thumbnailSize);
            if (!size || *size == 0 || *size > kLargestThumbnail) {
                throw CLI::ValidationError("--size", "not a thumbnail size (1 to " +
                                                         std::to_string(kLargestThumbnail) +
                                                         "): " + raw.thumbnailSize);
            }
            options.thumbnailSize = *size;
        }
    }
    if (name == "move") {
        auto position = ParsePosition(raw.movePosition, true);
        if (!position) throw CLI::ValidationError("POSITION", "not a position: " + raw.movePosition);
        options.position = *position;
    }
    return options;
}

std::string UsageLine(const CLI::App* app, bool top) {
    std::string help = app->help(top ? "" : "icontool");
    size_t start = help.find("Usage:");
    if (start == std::string::npos) return {};
    size_t end = help.find('\n', start);
    return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

/// "info, export, create, set, move, check".
std::string CommandList() {
    std::string list;
    for (const Command& command : Commands()) list += (list.empty() ? "" : ", ") + std::string(command.name);
    return list;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

/// The first word names no command: say so and list them, as git does.
void ReportUnknownCommand(const CLI::App& app, const std::string& word) {
    std::fprintf(stderr,
                 "icontool: unknown command '%s'\nCommands: %s, help\n%s\nRun 'icontool --help' for more.\n",
                 Printable(word).c_str(), CommandList().c_str(), UsageLine(&app, true).c_str());
}

}  // namespace

std::optional<IconPosition> ParsePosition(const std::string& text, bool allowNone) {
    if (allowNone && strcasecmp(text.c_str(), "none") == 0) return IconPosition{};
    std::vector<std::string> parts = SplitCommas(text);
    if (parts.size() != 2) return std::nullopt;
    auto x = ParseNumber<int32_t>(parts[0]);
    auto y = ParseNumber<int32_t>(parts[1]);
    // The lowest number is the record's mark for "no position".
    if (!x || !y || *x == NO_ICON_POSITION || *y == NO_ICON_POSITION) return std::nullopt;
    return IconPosition{*x, *y};
}

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    CLI::App app{"Reads, writes and inspects PNG icons through the tessel icon module.", "icontool"};
    app.set_version_flag("-V,--version", std::string("icontool ") + TESSEL_VERSION_TEXT);
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 success, 1 usage error, 2 when any icon or file failed.\n"
        "Run 'icontool help COMMAND' or 'icontool COMMAND --help' for the options of a command.");
    RawOptions raw;
    std::vector<std::string> words(argv + 1, argv + argc);
    // Defining every command and its options costs more than the rest of a
    // short run. One command runs at a time, so only the options of the
    // first command named (the first word, or after "help" or -h) are
    // defined. The others are named only, which is all that --help and
    // errors show of them; when the first word is the command, not even
    // that, and a lone --version needs none.
    bool onlyVersion = words.size() == 1 && (words[0] == "--version" || words[0] == "-V");
    const Command* named = nullptr;
    for (const std::string& word : words) {
        if ((named = FindCommand(word)) != nullptr) break;
    }
    bool namedFirst = named != nullptr && words[0] == named->name;
    for (const Command& command : Commands()) {
        if (onlyVersion) break;
        if (namedFirst && named != &command) continue;
        CLI::App* sub = app.add_subcommand(command.name, command.help);
        if (named == &command) DefineOptions(command, sub, raw);
    }

    ParsedCommandLine result;
    // "help" and "help COMMAND" print what --help prints.
    if (!words.empty() && words[0] == "help") {
        if (words.size() == 1) {
            std::fputs(app.help().c_str(), stdout);
            result.exitNow = kExitSuccess;
        } else if (const Command* command = FindCommand(words[1]); command != nullptr && words.size() == 2) {
            std::fputs(app.get_subcommand(command->name)->help("icontool").c_str(), stdout);
            result.exitNow = kExitSuccess;
        } else {
            ReportUnknownCommand(app, words[1]);
            result.exitNow = kExitUsage;
        }
        return result;
    }
    if (!words.empty() && !words[0].empty() && words[0][0] != '-' && FindCommand(words[0]) == nullptr) {
        ReportUnknownCommand(app, words[0]);
        result.exitNow = kExitUsage;
        return result;
    }
    try {
        app.parse(argc, argv);
        for (CLI::App* sub : app.get_subcommands()) {
            if (const Command* command = FindCommand(sub->get_name()); command != nullptr) {
                result.options = Convert(*command, sub, raw);
            }
        }
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            result.exitNow = app.exit(error);
            return result;
        }
        const CLI::App* scope = &app;
        for (const CLI::App* sub : app.get_subcommands()) scope = sub;
        std::string program = scope == &app ? "icontool" : "icontool " + scope->get_name();
        // The message quotes the arguments: escaped, as every name the tool prints.
        std::fprintf(stderr, "icontool: %s\n%s\nRun '%s --help' for more.\n", Printable(error.what()).c_str(),
                     UsageLine(scope, scope == &app).c_str(), program.c_str());
        result.exitNow = kExitUsage;
    }
    return result;
}
