// The manual page and the bash completion against what the tool itself
// shows: every command and option in `icontool --help` and
// `icontool COMMAND --help` must appear in both.
#include <fstream>
#include <iterator>
#include <sstream>

#include "tool_fixture.h"

namespace {

// A file that cannot be opened gives an empty string here, not an error, so the test checks both
// texts for content before it searches them.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blank lines are kept as empty strings, and SectionEntries relies on them to see where a section
// of the help ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The first words of the lines in one section of CLI11's help
/// ("Options:", "Subcommands:").
std::vector<std::string> SectionEntries(const std::string& help, const std::string& heading) {
    std::vector<std::string> entries;
    bool inside = false;
    for (const std::string& line : Lines(help)) {
        if (line == heading) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        // The section ends at the first blank or unindented line, so a blank line straight after
        // the heading would give no entries at all.
        if (line.empty() || line[0] != ' ') break;
        size_t start = line.find_first_not_of(' ');
        if (start != 2) continue;  // a description's continuation line
        // Two spaces in a row separate an entry from its description: "  -o,--output OUT.png
        // Write" gives "-o,--output OUT.png". When no description follows, find returns npos and
        // the length is still larger than what is left, so substr takes the rest of the line.
        entries.push_back(line.substr(start, line.find("  ", start) - start));
    }
    return entries;
}

/// The option names of an "Options:" entry: "-o,--output OUT.png" gives
/// -o and --output, "--frameless,--no-frameless{false}" both flags.
bool IsNameCharacter(char c) {
    // The hyphen counts as part of a name. HasWord depends on this to tell an option from a longer
    // one that contains it.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::vector<std::string> OptionNames(const std::string& help) {
    std::vector<std::string> names;
    for (const std::string& entry : SectionEntries(help, "Options:")) {
        std::istringstream parts(entry);
        // The comma also splits a value such as "X,Y". The piece "Y" does not start with a hyphen,
        // so the check below drops it.
        for (std::string part; std::getline(parts, part, ',');) {
            size_t end = 0;
            while (end < part.size() && IsNameCharacter(part[end])) ++end;
            // Cutting at the first character outside a name removes the value or "{false}" after
            // the option. A length above 1 keeps a lone "-" from passing as an option.
            if (end > 1 && part[0] == '-') names.push_back(part.substr(0, end));
        }
    }
    return names;
}

/// The manual page's text with roff's escaped hyphens made plain.
std::string ManText() {
    std::string text = ReadText(TOOL_MAN_PAGE_SOURCE);
    // Only the backslash is erased, so `at` then points to the hyphen and the search goes on from
    // there: "\-\-stack" becomes "--stack".
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

/// One part of the page: from the line starting with `start` to the next
/// .SS or .SH line.
std::string ManPart(const std::string& man, const std::string& start) {
    std::string part;
    bool inside = false;
    for (const std::string& line : Lines(man)) {
        // This test has to come before the one for `start`. The starting line is itself a .SS or
        // .SH line, and in the other order it would end the part at once.
        if (inside && (line.rfind(".SS", 0) == 0 || line.rfind(".SH", 0) == 0)) break;
        if (line.rfind(start, 0) == 0) inside = true;
        if (inside) part += line + "\n";
    }
    return part;
}

bool HasWord(const std::string& text, const std::string& word) {
    // A hit inside a longer name does not count, and the search resumes one character later.
    // Looking for "-o" in "--output" finds it at index 1, but the hyphen before it is a name
    // character, so that hit is refused.
    for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) {
        size_t after = at + word.size();
        if ((at == 0 || !IsNameCharacter(text[at - 1])) &&
            (after == text.size() || !IsNameCharacter(text[after]))) {
            return true;
        }
    }
    return false;
}

/// The quoted word list the completion assigns after `prefix`, e.g.
/// "commands=" or "info) options=".
std::string CompletionList(const std::string& completion, const std::string& prefix) {
    for (const std::string& line : Lines(completion)) {
        size_t at = line.find(prefix + "'");
        // Nothing but spaces may stand before the prefix, so callers pass the full start of the
        // statement: "commands=" alone would not match a line that begins with "local commands=".
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        size_t open = at + prefix.size() + 1;
        // The list runs to the closing quote, or to the end of the line if there is none. The
        // first matching line wins, and an empty result means either no such line or an empty
        // list.
        return line.substr(open, line.find('\'', open) - open);
    }
    return "";
}

class Documentation : public ToolFixture {};

// The check goes one way, from the help to the two documents, so an option they describe but the
// help lacks is not reported. Missing names use EXPECT, which lets one run list them all, while
// ASSERT guards the inputs that the later steps need.
TEST_F(Documentation, EveryCommandAndOptionOfTheHelpIsInTheManPageAndTheCompletion) {
    const std::string man = ManText();
    const std::string completion = ReadText(TOOL_COMPLETION_SOURCE);
    ASSERT_FALSE(man.empty()) << TOOL_MAN_PAGE_SOURCE;
    ASSERT_FALSE(completion.empty()) << TOOL_COMPLETION_SOURCE;

    ToolRun top = Run({"--help"});
    ASSERT_EQ(top.status, 0) << top.err;
    const std::string manOptions = ManPart(man, ".SH OPTIONS");
    const std::string globalOptions = CompletionList(completion, "local global_options=");
    for (const std::string& option : OptionNames(top.out)) {
        EXPECT_TRUE(HasWord(manOptions, option))
            << "icontool " << option << ": missing from OPTIONS in " << TOOL_MAN_PAGE_SOURCE;
        EXPECT_TRUE(HasWord(globalOptions, option))
            << "icontool " << option << ": missing from global_options in " << TOOL_COMPLETION_SOURCE;
    }

    const std::vector<std::string> commands = SectionEntries(top.out, "Subcommands:");
    // With no commands the loop below would not run, and the test would pass without having looked
    // at a single one.
    ASSERT_FALSE(commands.empty()) << top.out;
    const std::string commandList = CompletionList(completion, "local commands=");
    for (const std::string& command : commands) {
        // The quote after .SS is left open because the heading goes on with the command's
        // arguments before it closes.
        const std::string section = ManPart(man, ".SS \"" + command);
        EXPECT_FALSE(section.empty()) << "icontool " << command << ": no section .SS \"" << command
                                      << " ...\" under COMMANDS in " << TOOL_MAN_PAGE_SOURCE;
        EXPECT_TRUE(HasWord(commandList, command))
            << "icontool " << command << ": missing from commands in " << TOOL_COMPLETION_SOURCE;
        ToolRun help = Run({command, "--help"});
        ASSERT_EQ(help.status, 0) << command << ": " << help.err;
        const std::string options = CompletionList(completion, command + ") options=");
        EXPECT_FALSE(options.empty()) << "icontool " << command << ": no line \"" << command
                                      << ") options='...'\" in " << TOOL_COMPLETION_SOURCE;
        const std::vector<std::string> names = OptionNames(help.out);
        // An empty list would skip the loop below, so a change in the help's layout that
        // SectionEntries cannot read shows up here.
        EXPECT_FALSE(names.empty()) << help.out;
        for (const std::string& option : names) {
            EXPECT_TRUE(HasWord(section, option))
                << "icontool " << command << " " << option << ": missing from the section of " << command
                << " in " << TOOL_MAN_PAGE_SOURCE;
            EXPECT_TRUE(HasWord(options, option))
                << "icontool " << command << " " << option << ": missing from \"" << command
                << ") options=\" in " << TOOL_COMPLETION_SOURCE;
        }
    }
}

}  // namespace
