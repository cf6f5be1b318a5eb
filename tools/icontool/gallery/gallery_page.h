// The gallery page: one self-contained HTML file with an overview of the
// icons, their cards and a drawer view; the overview and the cards read
// without its script.
#pragma once

#include <string>
#include <vector>

#include "gallery/gallery_drawer.h"
#include "gallery/gallery_icon.h"

/// From this many icons on, the page opens on the overview rather than
/// the cards.
constexpr size_t kOverviewFirstFrom = 25;

/// The whole page. Its content security policy lets only its own inline
/// style and script (by hash) and data: images in; nothing is fetched.
std::string GalleryPage(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows);
