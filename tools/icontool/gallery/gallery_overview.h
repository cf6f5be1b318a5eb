// The overview: every icon's normal image with its name under it, many to
// a screen, each a link to its card. It holds the normal images' data and
// what the script sorts and filters by.
#pragma once

#include "gallery/gallery_html.h"
#include "gallery/gallery_icon.h"

/// The name shown under an icon: its file name without ".info".
std::string ShownName(const std::string& file);

/// The overview entry of the icon at this place in the batch.
Markup OverviewEntry(const GalleryIcon& icon, size_t index);
