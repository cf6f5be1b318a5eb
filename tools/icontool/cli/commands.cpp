/*
 * Ties each subcommand's name and help text to the function that runs it, in the order in which
 * the parser's code goes through them.
 */
#include "cli/commands.h"

namespace {

// Parsed options keep a pointer to an entry, so the table needs static storage.
constexpr Command kCommands[] = {
    {"info", "Show what icons hold: attributes, images, kept chunks", RunInfo},
    {"export", "Write icons' images as ordinary RGBA PNG files", RunExport},
    {"create", "Make new icons from ordinary PNG files", RunCreate},
    {"set", "Change an icon's attributes, keeping its images and chunks", RunSet},
    {"move", "Store only an icon's position", RunMove},
    {"check", "Tell whether icons are sound and what a save would lose or change", RunCheck},
    {"gallery", "Write one HTML page that shows icons, their images and drawers", RunGallery},
    {"thumbnail", "Write an icon's image fitted into a square, as file managers show it", RunThumbnail},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }
