// The command line: what was asked for, parsed and checked before anything
// is loaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/icon_edit.h"
#include "files/icon_lock.h"
#include "run/tool_session.h"

struct Command;

enum class ExportImages { Normal, Selected, Both };

struct Options {
    const Command* command = nullptr;
    ReadModeChoice readMode = ReadModeChoice::UserSetting;
    bool json = false;
    bool brief = false;                                // info
    bool notes = false;                                // check: show notes too
    bool galleryCheck = false;                         // gallery --check: findings as badges
    std::vector<std::string> icons;                    // info, export, check, gallery
    bool recursive = false;                            // batch commands: -r
    unsigned jobs = 0;                                 // batch commands: -j; 0 means one per CPU
    bool quiet = false;                                // batch commands: no progress line
    std::string icon;                                  // export, create, set, move
    ExportImages exportImages = ExportImages::Normal;  // export
    bool planar = false;                               // export
    std::string output;                                // export -o ("-" standard output), gallery -o
    std::string outputDirectory;                       // export -d, create --from -d
    std::vector<std::string> fromPngs;                 // create --from
    std::string normalPng;                             // create
    std::string selectedPng;                           // create; empty: none
    AttributeEdits edits;                              // create, set
    IconPosition position;                             // move

    /// create, set, move: --wait, how long the icon's lock is waited for.
    std::chrono::milliseconds lockWait = kDefaultLockWait;
    uint32_t thumbnailSize = 128;    // thumbnail --size: the box's side in pixels
    bool thumbnailSelected = false;  // thumbnail --selected
};

struct ParsedCommandLine {
    Options options;
    std::optional<int> exitNow;  // set when nothing is left to run (help, version, usage error)
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);

/// "X,Y" with both in the 32-bit range, or "none" when allowNone.
std::optional<IconPosition> ParsePosition(const std::string& text, bool allowNone);
