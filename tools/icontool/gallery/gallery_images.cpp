/*
 * Packs planar images into pen rows and compresses them, then gathers the different ones as hidden
 * page entries. Encode may run on several threads and guards its map with a mutex. PlanarStore
 * takes no lock, and Entries holds only what was added before it is called, so GalleryPage builds
 * the cards first.
 */
#include "gallery/gallery_images.h"

#include "images/icon_pictures.h"

namespace {

void AppendBE32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

}  // namespace

GalleryImage PlanarEncodes::Encode(const Image* image) {
    if (!UsablePlanes(image)) return {};
    auto width = static_cast<uint32_t>(image->Width);
    auto height = static_cast<uint32_t>(image->Height);
    std::string key;
    // Widths 3 and 4 both pack to one byte a row, so equal rows alone would not tell such pictures
    // apart.
    AppendBE32(key, width);
    AppendBE32(key, height);
    key += PenRows(width, height, image->Depth, reinterpret_cast<const uint8_t*>(image->ImageData));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto found = done_.find(key); found != done_.end()) return {found->second, width, height};
    }
    // Compressed outside the lock; a thread that meets the same image
    // meanwhile compresses it too, to the same bytes.
    std::string pens = PensPixelData(compressors_, key.substr(8));
    if (pens.empty()) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    // An entry another thread stored first stays; pens is copied here because the return moves it.
    done_.try_emplace(std::move(key), pens);
    return {std::move(pens), width, height};
}

std::string PlanarStore::Add(const GalleryImage& image) {
    // The size is read before the insertion, so ids run q0, q1 and on without gaps.
    auto [entry, added] = ids_.try_emplace(std::make_tuple(image.width, image.height, image.bytes),
                                           "q" + std::to_string(ids_.size()));
    if (added) {
        std::string value =
            std::to_string(image.width) + " " + std::to_string(image.height) + " " + Base64(image.bytes);
        entries_ += Element("data").Attr("id", entry->second).Attr("value", value).Done();
    }
    return entry->second;
}

Markup PlanarStore::Entries() const {
    return Element("div").Attr("id", "planes").Flag("hidden").Add(entries_).Done();
}
