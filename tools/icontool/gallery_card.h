// The grid view's card of one icon: its four pictures at 1x and 2x and
// everything `info` tells of it, or its error in place of the pictures.
#pragma once

#include <string>

#include "gallery_icon.h"

/// The id of the card of the icon at this place in the batch; its images
/// are the id with "n", "s", "pn" or "ps" after it.
std::string CardId(size_t index);

/// The id suffix of an image kind ("n", "s", "pn", "ps").
const char* ImageIdSuffix(GalleryImageKind kind);

/// Appends the card. Each image's data is in the page once, in the 1x
/// image inside the card's noscript body; the script's 2x copies and the
/// drawer view take it from there.
void AppendCard(std::string& html, const GalleryIcon& icon, size_t index);
