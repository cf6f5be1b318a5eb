#include "gallery/gallery_images.h"

std::string PlanarStore::Add(const GalleryImage& image) {
    std::string value =
        std::to_string(image.width) + " " + std::to_string(image.height) + " " + Base64(image.bytes);
    auto [entry, added] = ids_.try_emplace(std::move(value), "q" + std::to_string(ids_.size()));
    if (added) entries_ += Element("data").Attr("id", entry->second).Attr("value", entry->first).Done();
    return entry->second;
}

Markup PlanarStore::Entries() const {
    return Element("div").Attr("id", "planes").Flag("hidden").Add(entries_).Done();
}
