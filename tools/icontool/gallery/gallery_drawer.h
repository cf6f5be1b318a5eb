// The drawer view: the icons of each directory at their stored positions,
// in a window of the size and scroll offset its drawer icon records. The
// page carries each window's facts; the script draws it when the view is
// first shown, since it fits windows and names to the screen.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery_html.h"
#include "gallery/gallery_icon.h"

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
    std::optional<DrawerFacts> window;
    std::vector<DrawerPlace> places;  // the icons with a position
    std::vector<size_t> unplaced;     // the others, in name order
};

/// The layout of every directory's icons, directories in the order they
/// first appear. Icons with a position stand at it less the scroll offset;
/// the others are to follow below them in rows, in name order. Icons that
/// failed to load are left out.
std::vector<DrawerLayout> LayOutDrawers(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows);

/// The drawer windows, their icons as data for the script: "INDEX LEFT
/// TOP" for each placed icon, the indexes of the others.
Markup DrawerViews(const std::vector<DrawerLayout>& layouts);
