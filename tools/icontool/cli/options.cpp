/*
 * Turns the command line into an Options record with the command to run, or into an exit status
 * when the run ends here. ParseCommandLine names the commands to CLI11, has DefineOptions describe
 * the options of the one asked for, and parses. Flags and plain texts reach Options during the
 * parse; numbers, types and positions wait in ValueParsers until it is over, and CheckCombination
 * then compares the options with each other. Failures of all three steps arrive as CLI::ParseError
 * at one catch, which prints the message and a usage line.
 */
#include "cli/options.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "cli/cli11.h"
#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/until_exit.h"
#include "text/icon_names.h"

namespace {

/// More threads than this would only cost memory.
constexpr unsigned kMostJobs = 1024;
/// A thumbnail's box: four times the largest size thumbnail services ask
/// for, and a bounded 64 MiB of pixels.
constexpr uint32_t kLargestThumbnail = 4096;

/// The options whose text needs parsing. CLI11 hands each its text during
/// the parse; the parsing waits until CLI11 has checked the command line's
/// shape (help, required arguments, exclusions), so a missing argument is
/// told before a bad value, and then runs in the order the options are
/// defined.
class ValueParsers {
public:
    /// An option that takes one text; `parse` stores what it means in the
    /// options or throws CLI::ValidationError.
    CLI::Option* Add(CLI::App* sub, const std::string& name, const std::string& help,
                     std::function<void(const std::string&)> parse) {
        // The callback keeps this, so the ValueParsers object must stay where it is until the
        // parse is over.
        return sub->add_option_function<std::string>(
            name,
            [this, parse = std::move(parse)](const std::string& text) {
                // Both the parser and the text are copied, because the reference to the text is
                // good only during this call. Nothing is checked yet, so a bad value cannot fail
                // here.
                pending_.push_back([parse, text] { parse(text); });
            },
            help);
    }
    // Runs the waiting parsers in the order they were queued. The first that throws ends the loop,
    // so one bad value is reported even when several were given.
    void RunAll() {
        for (const auto& parse : pending_) parse();
        pending_.clear();
    }

private:
    // One entry for each option that was given; an option left out adds nothing, and its field in
    // Options keeps its default.
    std::vector<std::function<void()>> pending_;
};

/// Where the options of the one subcommand that runs are defined into.
struct Definer {
    CLI::App* sub;
    // The callbacks go on using both references after the Definer itself, a temporary, is gone.
    // What they refer to must therefore outlive the parse and RunAll.
    Options& options;
    ValueParsers& parsers;
};

// Reads the whole text as one number or gives nothing. from_chars skips no spaces, takes no minus
// sign for an unsigned type and reports a value out of range as an error, so " 5", "-1" for
// unsigned and "40000" for int16_t all fail.
template <typename Int>
std::optional<Int> ParseNumber(const std::string& text) {
    Int value{};
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over to let "+5" mean 5.
    if (begin != end && *begin == '+') ++begin;
    auto [stop, error] = std::from_chars(begin, end, value);
    // The test of stop refuses a number with something after it: "12px" stops at the p, not at the
    // end.
    if (begin == end || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Cuts at each comma and keeps empty parts, so the count is always the number of commas plus one:
// "1,,2" gives "1", "" and "2", and an empty text gives one empty part. Callers rely on this to
// refuse missing or extra values.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // Without a further comma the count is huge, and substr then takes all that is left.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// Needs exactly four numbers that fit in 16 bits: "-5,10,320,200" becomes left -5, top 10, width
// 320 and height 200.
std::optional<DrawerBox> ParseDrawerBox(const std::string& text) {
    std::vector<std::string> parts = SplitCommas(text);
    if (parts.size() != 4) return std::nullopt;
    std::optional<int16_t> values[4];
    for (size_t i = 0; i < 4; ++i) {
        values[i] = ParseNumber<int16_t>(parts[i]);
        if (!values[i]) return std::nullopt;
    }
    // Left and top may be zero or negative, but a box without width or height is refused.
    if (*values[2] < 1 || *values[3] < 1) return std::nullopt;
    return DrawerBox{*values[0], *values[1], *values[2], *values[3]};
}

// Tells whether the option stood on the command line, whatever its text, so an empty value counts
// as given. A name the command does not define gives false instead of throwing.
bool Given(const CLI::App* sub, const char* name) {
    const CLI::Option* option = sub->get_option_no_throw(name);
    return option != nullptr && option->count() > 0;
}

void AddReadMode(const Definer& d) {
    Options& options = d.options;
    d.sub
        ->add_option_function<std::string>(
            "--read-mode",
            [&options](const std::string& mode) {
                // IsMember has already refused other words by the time this runs, so whatever is
                // not custom must be standard.
                options.readMode = strcasecmp(mode.c_str(), "custom") == 0 ? ReadModeChoice::Custom
                                                                           : ReadModeChoice::Standard;
            },
            "Read icons in this mode for this run only (default: the user's setting)")
        ->transform(CLI::IsMember({"standard", "custom"}, CLI::ignore_case).description(""))
        ->type_name("standard|custom");
}

/// -r, -j and --quiet, as every command that works on many icons takes them.
void AddBatchOptions(const Definer& d) {
    Options& options = d.options;
    d.sub->add_flag("-r,--recursive", options.recursive,
                    "Directories mean the icons inside them and in their subdirectories");
    d.parsers
        .Add(d.sub, "-j,--jobs", "Work on N icons at once (default: one per CPU)",
             [&options](const std::string& text) {
                 auto jobs = ParseNumber<unsigned>(text);
                 // Zero is refused instead of being read as a request for the default; leaving the
                 // option out is how to get that. 1024 is the last number taken.
                 if (!jobs || *jobs == 0 || *jobs > kMostJobs) {
                     throw CLI::ValidationError(
                         "--jobs", "not a number of jobs (1 to " + std::to_string(kMostJobs) + "): " + text);
                 }
                 options.jobs = *jobs;
             })
        ->type_name("N");
    d.sub->add_flag("-q,--quiet", options.quiet, "Show no progress on a terminal");
}

/// --wait, for the commands that take an icon's lock: seconds, a fraction
/// allowed.
void AddLockWait(const Definer& d) {
    Options& options = d.options;
    d.parsers
        .Add(d.sub, "--wait",
             "Wait at most this long for the icon's lock while another process holds it; 0 fails at "
             "once (default: " +
                 std::to_string(kDefaultLockWait.count() / 1000) + ")",
             [&options](const std::string& text) {
                 constexpr double kMostSeconds = 1e6;
                 std::optional<double> seconds = ParseNumber<double>(text);
                 // from_chars reads "inf" and "nan" as numbers. A NaN would pass both range
                 // comparisons, since each is false for it, so isfinite has to catch it.
                 if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kMostSeconds) {
                     throw CLI::ValidationError("--wait", "not a number of seconds (0 to 1000000): " + text);
                 }
                 // Rounds to the nearest millisecond: 0.25 becomes 250, and 0.0004 becomes 0, the
                 // same as not waiting. The limit above keeps the product at 1000000000 at most,
                 // well within what llround returns.
                 options.lockWait = std::chrono::milliseconds(std::llround(*seconds * 1000));
             })
        ->type_name("SECONDS");
}

/// An option that keeps its text, empty included, as given.
CLI::Option* AddText(CLI::App* sub, const std::string& name, std::optional<std::string>& text,
                     const std::string& help) {
    // The optional is set even for an empty text, which keeps "given as empty" apart from "not
    // given". The field is held by reference and must outlive the parse.
    return sub->add_option_function<std::string>(
        name, [&text](const std::string& given) { text = given; }, help);
}

// Defines the attribute options that create and set share. With editing, for set, the help tells
// how to remove a value, the position may be none, and options that take away from an existing
// icon are added.
void AddAttributes(const Definer& d, bool editing) {
    CLI::App* sub = d.sub;
    AttributeEdits& edits = d.options.edits;
    d.parsers
        .Add(sub, "--type", "Icon type: disk, drawer, tool, project, trashcan, device, kickstart, or 1 to 7",
             [&edits](const std::string& text) {
                 // The result is stored before it is tested. A failed parse leaves the field
                 // empty, but the exception ends the run, so no command sees it.
                 edits.type = ParseIconType(text);
                 if (!edits.type) throw CLI::ValidationError("--type", "not an icon type: " + text);
             })
        ->type_name("NAME|N");
    AddText(sub, "--default-tool", edits.defaultTool,
            editing ? "Default tool of a project (empty removes it)" : "Default tool of a project")
        ->type_name("T");
    // An option bound to a list would by default take every word up to the next option, the icon's
    // name too. expected(1) limits each use to one value, and TakeAll lets the option be repeated
    // and gathers the values.
    sub->add_option("--tooltype", edits.addToolTypes, "Append a tool type (repeatable)")
        ->type_name("T")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    AddText(sub, "--tool-window", edits.toolWindow,
            editing ? "Tool window (empty removes it)" : "Tool window")
        ->type_name("T");
    d.parsers
        .Add(sub, "--stack", "Stack size in bytes (at least 4096 is stored)",
             [&edits](const std::string& text) {
                 edits.stackSize = ParseNumber<int32_t>(text);
                 // 0 is accepted here; negative numbers and those beyond 32 bits are not.
                 if (!edits.stackSize || *edits.stackSize < 0) {
                     throw CLI::ValidationError("--stack", "not a stack size: " + text);
                 }
             })
        ->type_name("N");
    d.parsers
        .Add(sub, "--position", editing ? "Position in the drawer, or none" : "Position in the drawer",
             [&edits, editing](const std::string& text) {
                 // For set, "none" gives a default IconPosition, which still fills the optional:
                 // the edit is then "remove the position", not "leave it alone".
                 edits.position = ParsePosition(text, editing);
                 if (!edits.position) throw CLI::ValidationError("--position", "not a position: " + text);
             })
        ->type_name(editing ? "X,Y|none" : "X,Y");
    d.parsers
        .Add(sub, "--drawer", "Drawer window box: left, top, width, height",
             [&edits](const std::string& text) {
                 edits.drawer = ParseDrawerBox(text);
                 if (!edits.drawer) {
                     throw CLI::ValidationError("--drawer",
                                                "not a window box (left,top,width,height; width and height "
                                                "1 to 32767): " +
                                                    text);
                 }
             })
        ->type_name("L,T,W,H");
    if (editing) {
        // The exclamation mark makes --no-frameless store the opposite value in the same field.
        sub->add_flag("--frameless,!--no-frameless", edits.frameless,
                      "Draw the icon without a frame, or with one");
        sub->add_flag("--clear-tooltypes", edits.clearToolTypes, "Remove every tool type first");
        // Takes one key at each use, for the same reason as --tooltype.
        sub->add_option("--remove-tooltype", edits.removeToolTypes,
                        "Remove the tool types with this key, in any case (repeatable)")
            ->type_name("KEY")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
        // A new icon has no earlier setting to undo, so the negative form is left out.
        sub->add_flag("--frameless", edits.frameless, "Draw the icon without a frame");
    }
}

// Picks the options by the command's name. A command added to the table needs a branch here, or it
// gets --read-mode alone. Rules between two options are given to CLI11 where excludes, needs or
// required can say them; the rest is left to CheckCombination.
void DefineOptions(const Command& command, const Definer& d) {
    CLI::App* sub = d.sub;
    Options& options = d.options;
    std::string name = command.name;
    if (name == "info") {
        // The handle is kept for --brief below: excludes works both ways, so either order of the
        // two flags is refused.
        CLI::Option* json = sub->add_flag("--json", options.json, "One JSON object per icon, one per line");
        sub->add_flag("--brief", options.brief,
                      "One line per icon: name, type, size, image form, images, position, "
                      "kept chunks")
            ->excludes(json);
        sub->add_option(
               "ICON", options.icons,
               "Icons or directories of icons, by object name or icon file name; - for standard input")
            ->required();
        AddBatchOptions(d);
    } else if (name == "check") {
        sub->add_flag("--json", options.json,
                      "One JSON object per icon, one per line, every finding with it");
        sub->add_flag("-v,--notes", options.notes, "Show the notes too, not only errors and warnings");
        sub->add_option("ICON", options.icons, "Icons or directories of icons; - for standard input")
            ->required();
        AddBatchOptions(d);
        sub->footer(
            "Exit status: 0 every icon sound (notes at most), 1 usage error, 2 an icon with an error, "
            "3 warnings but no error.");
    } else if (name == "export") {
        sub->add_option("ICON", options.icons, "Icons or directories of icons; with -o, - for standard input")
            ->required();
        sub->add_option_function<std::string>(
               "--image",
               [&options](const std::string& image) {
                   // The check below lets only the three words through, in lower case, so the last
                   // branch can only be "normal".
                   options.exportImages = image == "selected" ? ExportImages::Selected
                                          : image == "both"   ? ExportImages::Both
                                                              : ExportImages::Normal;
               },
               "Which image to write (both: one file each)")
            ->check(CLI::IsMember({"normal", "selected", "both"}).description(""))
            ->type_name("normal|selected|both");
        sub->add_flag("--planar", options.planar, "Write the four-pen planar image in grey levels");
        CLI::Option* output = sub->add_option("-o,--output", options.output,
                                              "The PNG file to write for one icon; - for standard output")
                                  ->type_name("OUT.png|-");
        sub->add_option("-d,--directory", options.outputDirectory,
                        "Write every icon's images into DIR as NAME.png, NAME-selected.png, NAME-planar.png, "
                        "NAME-planar-selected.png")
            ->type_name("DIR")
            ->excludes(output);
        AddBatchOptions(d);
    } else if (name == "create") {
        // Neither ICON nor --image is marked as required, because --from replaces both.
        // CheckCreateSources asks for them when --from is absent.
        CLI::Option* icon = sub->add_option("ICON", options.icon, "The icon to make");
        CLI::Option* image =
            sub->add_option("--image", options.normalPng, "The normal image; - for standard input")
                ->type_name("PNG|-");
        sub->add_option("--selected", options.selectedPng, "The selected image")
            ->type_name("PNG")
            ->needs(image);
        CLI::Option* from =
            sub->add_option("--from", options.fromPngs,
                            "Make one icon of each PNG file, named after it, in the directory of -d; a "
                            "directory means its PNG files (with -r those below it too, in the same "
                            "subdirectories under -d)")
                ->type_name("PNG|DIR...")
                ->expected(1, -1)
                ->excludes(icon)
                ->excludes(image);
        // A directory without --from is refused here; --from without a directory is found later,
        // by CheckCreateSources.
        sub->add_option("-d,--directory", options.outputDirectory, "Where the icons of --from go")
            ->type_name("DIR")
            ->needs(from);
        AddAttributes(d, false);
        AddBatchOptions(d);
        AddLockWait(d);
        sub->footer(
            "Exit status: 0 success, 1 usage error, 2 when a picture or icon failed or --from made no icon, "
            "3 when --from skipped pictures too large for an icon and made the rest.");
    } else if (name == "set") {
        sub->add_option("ICON", options.icon, "The icon to change")->required();
        AddAttributes(d, true);
        AddLockWait(d);
    } else if (name == "gallery") {
        sub->add_option(
               "ICON", options.icons,
               "Icons or directories of icons, by object name or icon file name; - for standard input")
            ->required();
        sub->add_option("-o,--output", options.output, "The HTML file to write; - for standard output")
            ->required()
            ->type_name("OUT.html|-");
        sub->add_flag("--check", options.galleryCheck, "Show the findings of check on each card");
        AddBatchOptions(d);
    } else if (name == "thumbnail") {
        // Positional arguments are filled in the order of definition, so ICON must be defined
        // before OUTPUT.
        sub->add_option("ICON", options.icon, "The icon; - for standard input")->required();
        sub->add_option("OUTPUT", options.output, "The PNG file to write; - for standard output")
            ->required()
            ->type_name("OUT.png|-");
        d.parsers
            .Add(sub, "-s,--size",
                 "Fit the image into N x N pixels (default 128): enlarged only by whole "
                 "factors, shrunk by averaging",
                 [&options](const std::string& text) {
                     auto size = ParseNumber<uint32_t>(text);
                     // Both ends count: 1 and 4096 are accepted, 0 and 4097 are not.
                     if (!size || *size == 0 || *size > kLargestThumbnail) {
                         throw CLI::ValidationError("--size", "not a thumbnail size (1 to " +
                                                                  std::to_string(kLargestThumbnail) +
                                                                  "): " + text);
                     }
                     options.thumbnailSize = *size;
                 })
            ->type_name("N");
        sub->add_flag("--selected", options.thumbnailSelected,
                      "Show the selected image instead of the normal one");
    } else if (name == "move") {
        sub->add_option("ICON", options.icon, "The icon")->required();
        d.parsers
            .Add(sub, "POSITION", "The new position, or none",
                 [&options](const std::string& text) {
                     // The local optional is tested before it is copied, so options.position
                     // changes only for a valid text.
                     auto position = ParsePosition(text, true);
                     if (!position) throw CLI::ValidationError("POSITION", "not a position: " + text);
                     options.position = *position;
                 })
            ->required()
            ->type_name("X,Y|none");
        AddLockWait(d);
    }
    // Added last and outside the branches, so every command takes it.
    AddReadMode(d);
}

// Makes sure there is somewhere to write and that one output file gets one image. -o together with
// -d was already refused by the parser.
void CheckExportTargets(const Options& options) {
    if (options.output.empty() && options.outputDirectory.empty()) {
        throw CLI::ValidationError("export", "give -o OUT.png for one icon or -d DIR for many");
    }
    // Counts the arguments as typed, before directories are opened up: one directory passes this
    // test, two icons do not.
    if (!options.output.empty() && options.icons.size() != 1) {
        throw CLI::ValidationError("-o", "writes one icon's image; for many icons give -d DIR");
    }
    if (!options.output.empty() && options.exportImages == ExportImages::Both) {
        throw CLI::ValidationError("--image both", "writes two files: give -d DIR");
    }
}

// Checks create's two forms: without --from it needs an icon name and a normal image, with --from
// it needs a directory. The parser has already refused mixtures of the two.
void CheckCreateSources(const CLI::App* sub, const Options& options) {
    if (options.fromPngs.empty()) {
        if (options.icon.empty())
            throw CLI::ValidationError("ICON", "give the icon to make, or --from PNG... -d DIR");
        if (!Given(sub, "--image"))
            throw CLI::ValidationError("--image", "give the PNG file of the normal image");
        return;
    }
    if (options.outputDirectory.empty())
        throw CLI::ValidationError("--from", "needs -d DIR, where the icons go");
    // Every entry is looked at, since "-" could stand among ordinary file names.
    for (const std::string& png : options.fromPngs) {
        if (png == "-")
            throw CLI::ValidationError("--from", "reads files; for standard input use ICON --image -");
    }
}

/// What no one option can tell: how the options given go together.
void CheckCombination(const Command& command, const CLI::App* sub, const Options& options) {
    std::string name = command.name;
    if (name == "export") CheckExportTargets(options);
    if (name == "create") CheckCreateSources(sub, options);
    // The type is filled in by ValueParsers, so this test means something only after RunAll.
    // Without --type there is nothing to compare the other edits with here.
    if ((name == "create" || name == "set") && options.edits.type) {
        std::string lost = EditsLostFor(*options.edits.type, options.edits);
        if (!lost.empty()) throw CLI::ValidationError(lost);
    }
}

// Cuts the usage line out of the full help text. A command's help is given the program's name as
// prefix, so its line reads "icontool set ..." and not just "set ...". Without a "Usage:" in the
// text the result is empty.
std::string UsageLine(const CLI::App* app, bool top) {
    std::string help = app->help(top ? "" : "icontool");
    size_t start = help.find("Usage:");
    if (start == std::string::npos) return {};
    size_t end = help.find('\n', start);
    // When the usage is the last line and has no line break, everything to the end is taken.
    return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

/// "info, export, create, set, move, check".
std::string CommandList() {
    std::string list;
    for (const Command& command : Commands()) list += (list.empty() ? "" : ", ") + std::string(command.name);
    return list;
}

// Matches the exact name, case included. The result points into the static table, so callers may
// keep it and compare addresses; "help" is not in the table and gives null.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

/// The parser's --help, as it would define it for every command.
constexpr const char* kHelpFlag = "-h,--help";
constexpr const char* kHelpText = "Print this help message and exit";

/// The parser without the --help it defines at once: the command line
/// decides which level takes it.
class ToolApp : public CLI::App {
public:
    // The public constructor of CLI::App defines a help flag at once. This protected one, with no
    // parent, does not.
    ToolApp(std::string description, std::string name)
        : CLI::App(std::move(description), std::move(name), nullptr) {}
};

/// What the parser's own exit() prints for a parse that ends the run without
/// an error (help, version), written to standard output through stdio.
int PrintParserExit(const CLI::App& app, const CLI::ParseError& error) {
    // The kind of ending is told by the error's name. help() passes the request on to the
    // subcommand that was parsed, so "icontool set --help" prints the help of set.
    std::string name = error.get_name();
    std::string text = name == "CallForHelp"      ? app.help()
                       : name == "CallForAllHelp" ? app.help("", CLI::AppFormatMode::All)
                       : name == "CallForVersion" ? std::string(error.what()) + "\n"
                                                  : std::string();
    std::fputs(text.c_str(), stdout);
    return error.get_exit_code();
}

/// The first word names no command: say so and list them, as git does.
void ReportUnknownCommand(const CLI::App& app, const std::string& word) {
    // "help" is added by hand because ParseCommandLine handles it without a table entry. The
    // unknown word goes through Printable, since it may hold any bytes.
    std::fprintf(stderr,
                 "icontool: unknown command '%s'\nCommands: %s, help\n%s\nRun 'icontool --help' for more.\n",
                 Printable(word).c_str(), CommandList().c_str(), UsageLine(&app, true).c_str());
}

}  // namespace

// Reads "X,Y" as two 32-bit numbers, negative ones allowed: "10,-20" gives 10 and -20. Where none
// is not allowed, that word falls through to the split, makes one part and is refused like any
// other text.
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

// Either sets exitNow, with everything already printed, or fills in options and the command. The
// caller must test exitNow first, because command may not be set otherwise.
ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    // Taking the parser down option by option costs about a tenth of the
    // parse; the end of the process frees it at once.
    KeptUntilExit<ToolApp> kept(
        new ToolApp{"Reads, writes and inspects PNG icons through the tessel icon module.", "icontool"});
    CLI::App& app = *kept;
    // Exactly one subcommand: none at all is a parse error as well.
    app.require_subcommand(1);
    // Command help shows this footer under its own.
    app.footer(
        "Exit status: 0 success, 1 usage error, 2 when any icon or file failed.\n"
        "Run 'icontool help COMMAND' or 'icontool COMMAND --help' for the options of a command.");
    // The parser's callbacks refer to these two locals, while the parser itself is kept until
    // exit. It must not be used again after this function returns.
    ParsedCommandLine result;
    ValueParsers parsers;
    std::vector<std::string> words(argv + 1, argv + argc);
    // Defining every command and its options costs more than the rest of a
    // short run. One command runs at a time, so only the options of the
    // first command named (the first word, or after "help" or -h) are
    // defined. The others are named only, which is all that --help and
    // errors show of them; when the first word is the command, not even
    // that, and a lone --version needs none.
    bool onlyVersion = words.size() == 1 && (words[0] == "--version" || words[0] == "-V");
    const Command* named = nullptr;
    // The first word that matches wins, wherever it stands. For "help set" that is set, though it
    // is not the first word, so all commands are named and only set gets its options.
    for (const std::string& word : words) {
        if ((named = FindCommand(word)) != nullptr) break;
    }
    bool namedFirst = named != nullptr && words[0] == named->name;
    // Once the first word is the command, the words after it are the
    // command's, so the top level's --help and --version cannot be reached;
    // the command takes its own --help (which it would otherwise inherit).
    if (!namedFirst) {
        // Must come before the subcommands are added: each copies the help flag from its parent at
        // the moment it is made.
        app.set_help_flag(kHelpFlag, kHelpText);
        app.set_version_flag("-V,--version", std::string("icontool ") + TESSEL_VERSION_TEXT);
    }
    for (const Command& command : Commands()) {
        if (onlyVersion) break;
        if (namedFirst && named != &command) continue;
        CLI::App* sub = app.add_subcommand(command.name, command.help);
        if (namedFirst) sub->set_help_flag(kHelpFlag, kHelpText);
        if (named == &command) DefineOptions(command, Definer{sub, result.options, parsers});
    }

    // "help" and "help COMMAND" print what --help prints.
    if (!words.empty() && words[0] == "help") {
        if (words.size() == 1) {
            std::fputs(app.help().c_str(), stdout);
            result.exitNow = kExitSuccess;
        } else if (const Command* command = FindCommand(words[1]); command != nullptr && words.size() == 2) {
            // Nothing has been parsed at this point, so app.help() would print the top level's
            // help; the command is asked directly, with the program's name as prefix.
            std::fputs(app.get_subcommand(command->name)->help("icontool").c_str(), stdout);
            result.exitNow = kExitSuccess;
        } else {
            ReportUnknownCommand(app, words[1]);
            result.exitNow = kExitUsage;
        }
        return result;
    }
    // Caught before the parse to give the list of commands instead of the parser's own message.
    // Words that start with a dash, and an empty first word, are left to the parser.
    if (!words.empty() && !words[0].empty() && words[0][0] != '-' && FindCommand(words[0]) == nullptr) {
        ReportUnknownCommand(app, words[0]);
        result.exitNow = kExitUsage;
        return result;
    }
    // RunAll and CheckCombination stand inside the try because they throw CLI::ValidationError, a
    // kind of ParseError, and so get the same report as the parser's own errors.
    try {
        app.parse(argc, argv);
        // Holds only the subcommands that were parsed, here the single one that require_subcommand
        // allows.
        for (CLI::App* sub : app.get_subcommands()) {
            if (const Command* command = FindCommand(sub->get_name()); command != nullptr) {
                result.options.command = command;
                // Must run before CheckCombination, which reads values that are stored only now.
                parsers.RunAll();
                CheckCombination(*command, sub, result.options);
            }
        }
    } catch (const CLI::ParseError& error) {
        // Help and version requests also leave the parse as exceptions, but with exit code 0; they
        // print to standard output and are no failure.
        if (error.get_exit_code() == 0) {
            result.exitNow = PrintParserExit(app, error);
            return result;
        }
        const CLI::App* scope = &app;
        // Ends at the parsed subcommand, if there is one, so the usage line and the hint fit the
        // command; an error before any command keeps the top level.
        for (const CLI::App* sub : app.get_subcommands()) scope = sub;
        std::string program = scope == &app ? "icontool" : "icontool " + scope->get_name();
        // The message quotes the arguments: escaped, as every name the tool prints.
        std::fprintf(stderr, "icontool: %s\n%s\nRun '%s --help' for more.\n", Printable(error.what()).c_str(),
                     UsageLine(scope, scope == &app).c_str(), program.c_str());
        result.exitNow = kExitUsage;
    }
    return result;
}
