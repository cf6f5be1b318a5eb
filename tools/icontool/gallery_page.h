// The gallery page: one self-contained HTML file with a grid view of cards
// and a drawer view, readable without its script.
#pragma once

#include <string>
#include <vector>

#include "gallery_drawer.h"
#include "gallery_icon.h"

/// The whole page. Its content security policy lets only its own inline
/// style and script (by hash) and data: images in; nothing is fetched.
std::string GalleryPage(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows);
