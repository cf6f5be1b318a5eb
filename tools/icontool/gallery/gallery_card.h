// The card of one icon: its four pictures at 1x and 2x and everything
// `info` tells of it, or its error in place of the pictures.
#pragma once

#include <string>

#include "gallery/gallery_html.h"
#include "gallery/gallery_icon.h"
#include "gallery/gallery_images.h"

/// The id of the card of the icon at this place in the batch.
std::string CardId(size_t index);

/// The id of the icon's normal image, which its overview entry holds.
std::string NormalImageId(size_t index);

/// The id of the icon's selected image: its own, or the normal image's when
/// both are the same picture or it has none.
std::string SelectedImageId(const GalleryIcon& icon, size_t index);

/// The card. Its normal image is the one its overview entry shows; its
/// selected image is in the card; the planar ones come from the store.
Markup Card(const GalleryIcon& icon, size_t index, PlanarStore& planes);
