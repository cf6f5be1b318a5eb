// The icons a command's arguments stand for: an argument names one icon, or
// a directory whose icons are meant. Every batch command (info, check,
// export, ...) expands its arguments here, so all of them read a directory
// the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One item of a batch, in the order the command works and reports: an
/// icon to work on, or an argument that stands for none.
struct BatchItem {
    /// The icon's name as the module takes it (an object name or an icon
    /// file name); for a failed argument, the argument as given.
    std::string name;
    /// 0 for an icon; else the platform error number of the argument.
    int32_t error = 0;
    /// For a failed argument, why, in words ("no icons in this directory").
    std::string cause;
    /// The cause says it all ("Drawer/: no icons in this directory"): it is
    /// shown without the error number, which only JSON carries.
    bool causeAlone = false;
    /// For an icon found in a directory given as an argument, where in name
    /// its path below that directory starts (see Relative); else 0. An
    /// offset rather than a second string: a batch of a large directory
    /// holds one item per icon for its whole run.
    uint32_t relativeAt = 0;
    /// The argument "-": the icon read from standard input. Its output
    /// names it "-", its messages "standard input" (see StandardInputIcon).
    bool standardInput = false;

    bool IsIcon() const { return error == 0; }
    /// For an icon found in a directory given as an argument, its path
    /// below that directory ("sub/Tool.info"); else empty.
    std::string_view Relative() const {
        return relativeAt == 0 ? std::string_view() : std::string_view(name).substr(relativeAt);
    }
    /// The icon file as output names it.
    std::string File() const;
    /// The name messages give the icon file: "standard input" for "-".
    std::string MessageFile() const;
};

struct BatchRules {
    /// -r: every directory means the icons inside it and inside its
    /// subdirectories, even one with an icon of its own beside it.
    bool recursive = false;
};

/// The items of the arguments, argument by argument:
/// - a directory given with a trailing slash, or any directory under -r:
///   the icons inside it (regular files whose names end in ".info" in any
///   case), in byte order of their names; under -r then the icons of each
///   subdirectory in the same order, subdirectories in name order (links to
///   directories are not followed, so a tree with a loop still ends);
/// - a directory without an icon of its own (no "NAME.info" file beside
///   it): the icons inside it, as above but without subdirectories;
/// - "-": the icon on standard input (StandardInputIcon reads it);
/// - anything else: the one icon the argument names, as today, even when
///   the icon file does not exist (the load then says why).
/// A directory that holds no icon, or cannot be read, gives one failed item.
std::vector<BatchItem> ExpandIconArguments(const std::vector<std::string>& arguments,
                                           const BatchRules& rules);

/// The PNG files of create --from's arguments, argument by argument: a
/// directory stands for the files in it whose names end in ".png" (any
/// case), found and ordered as the icons of a directory are (under -r its
/// subdirectories' too, each item's relative path below it set); anything
/// else for itself. A directory without PNG files gives one failed item.
std::vector<BatchItem> ExpandPngArguments(const std::vector<std::string>& arguments, const BatchRules& rules);
