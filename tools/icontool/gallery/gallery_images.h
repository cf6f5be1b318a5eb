// The planar images of a page: each different one once, in a store at the
// end of the page that the script draws them from.
#pragma once

#include <map>
#include <string>

#include "gallery/gallery_html.h"
#include "gallery/gallery_icon.h"

class PlanarStore {
public:
    /// The id under which this planar image is drawn; the same picture
    /// gets the same id.
    std::string Add(const GalleryImage& image);

    /// The store's entries, hidden: "W H BASE64" in each one's value.
    Markup Entries() const;

private:
    std::map<std::string, std::string> ids_;  // "W H BASE64" -> id
    Markup entries_;
};
