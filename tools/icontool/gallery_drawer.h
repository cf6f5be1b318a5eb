// The drawer view: the icons of each directory at their stored positions,
// in a window of the size and scroll offset its drawer icon records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gallery_icon.h"

/// The window of each directory, from its drawer icon; none when the
/// directory has no drawer icon or that icon no drawer window.
using DrawerWindows = std::map<std::string, std::optional<DrawerFacts>>;

/// Where one icon stands in its window's contents, in pixels from the
/// top left corner of the visible area at the stored scroll offset.
struct DrawerPlace {
    size_t index = 0;  // the icon's place in the batch
    int64_t left = 0;
    int64_t top = 0;
};

struct DrawerLayout {
    std::string directory;
    std::vector<DrawerPlace> places;
    int64_t innerWidth = 0;  // the visible area
    int64_t innerHeight = 0;
    int64_t contentWidth = 0;  // everything that can be scrolled to
    int64_t contentHeight = 0;
    bool fromDrawerIcon = false;
};

/// The layout of every directory's icons, directories in the order they
/// first appear. Icons with a position stand at it less the scroll offset;
/// the others follow below them in rows, in name order. Icons that failed
/// to load are left out.
std::vector<DrawerLayout> LayOutDrawers(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows);

/// Appends the drawer windows to html and the rules that size and place
/// them to css (the page's one style sheet; the policy forbids style
/// attributes).
void AppendDrawerViews(std::string& html, std::string& css, const std::vector<GalleryIcon>& icons,
                       const std::vector<DrawerLayout>& layouts);
