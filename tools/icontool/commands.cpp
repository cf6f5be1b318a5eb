/*
 * Keeps one table that ties each command word to a short description and the function that runs
 * it.
 */
#include "commands.h"

namespace {

constexpr Command kCommands[] = {
    {"info", "Show what icons hold: attributes, images, kept chunks", RunInfo},
    {"export", "Write an icon's image as an ordinary RGBA PNG file", RunExport},
    {"create", "Make a new icon from ordinary PNG files", RunCreate},
    {"set", "Change an icon's attributes, keeping its images and chunks", RunSet},
    {"move", "Store only an icon's position", RunMove},
    {"gallery", "Write one HTML page that shows icons, their images and drawers", RunGallery},
};

}  // namespace

// The table has static storage, so pointers into it, such as Options::command, stay valid.
std::span<const Command> Commands() { return kCommands; }
