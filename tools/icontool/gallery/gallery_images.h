// The planar images of a page: each different one compressed once, while
// the icons load, and held once, in a store at the end of the page that
// the script draws them from.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "gallery/gallery_html.h"
#include "gallery/gallery_icon.h"
#include "gallery/gallery_png.h"

struct Image;

/// The compressed pens of each different planar image of a batch, made
/// once: icons of a set often share their planar images, and an icon's
/// selected one is often its normal one. Shared by the batch's threads.
class PlanarEncodes {
public:
    explicit PlanarEncodes(PngCompressors& compressors) : compressors_(compressors) {}

    /// The planar image as the page carries it; none when it cannot be
    /// encoded.
    GalleryImage Encode(const Image* image);

private:
    PngCompressors& compressors_;
    std::mutex mutex_;
    // The rows after the width and height (4 bytes each) -> the compressed
    // pens. The rows are a quarter of the pixels' count in bytes.
    std::unordered_map<std::string, std::string> done_;
};

class PlanarStore {
public:
    /// The id under which this planar image is drawn; the same picture
    /// gets the same id.
    std::string Add(const GalleryImage& image);

    /// The store's entries, hidden: "W H BASE64" in each one's value.
    Markup Entries() const;

private:
    std::map<std::tuple<uint32_t, uint32_t, std::string>, std::string> ids_;  // width, height, pens -> id
    Markup entries_;
};
