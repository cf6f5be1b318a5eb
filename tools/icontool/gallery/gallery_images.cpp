#include "gallery/gallery_images.h"

#include <array>

#include "images/icon_pictures.h"

namespace {

/// The 2-bit pixels of eight 1-bit ones, each in the low bit of its pair:
/// byte b of a plane spreads to a 16-bit big-endian pair of pen bytes.
constexpr std::array<uint16_t, 256> SpreadBits() {
    std::array<uint16_t, 256> spread{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte & (0x80u >> bit)) spread[byte] |= static_cast<uint16_t>(1u << (14 - 2 * bit));
    return spread;
}

constexpr std::array<uint16_t, 256> kSpread = SpreadBits();

void AppendBE32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

}  // namespace

std::string PenRows(const Image* image) {
    auto width = static_cast<uint32_t>(image->Width);
    auto height = static_cast<uint32_t>(image->Height);
    size_t planeRowBytes = (width + 15) / 16 * 2;
    size_t planeBytes = planeRowBytes * height;
    const auto* planes = reinterpret_cast<const uint8_t*>(image->ImageData);
    bool second = image->Depth >= 2;
    size_t rowBytes = PenRowBytes(width);
    size_t usedPlaneBytes = (width + 7) / 8;
    std::string rows(height * (rowBytes + 1), '\0');
    for (uint32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint8_t*>(&rows[y * (rowBytes + 1) + 1]);
        const uint8_t* low = planes + y * planeRowBytes;
        const uint8_t* high = second ? low + planeBytes : nullptr;
        for (size_t i = 0; i < usedPlaneBytes; ++i) {
            auto pair =
                static_cast<uint16_t>(kSpread[low[i]] | (high != nullptr ? kSpread[high[i]] << 1 : 0));
            out[2 * i] = static_cast<uint8_t>(pair >> 8);
            if (2 * i + 1 < rowBytes) out[2 * i + 1] = static_cast<uint8_t>(pair);
        }
        // The planes' bits past the width are no pixels: the row's last
        // byte keeps only the pixels it has.
        if (unsigned spare = static_cast<unsigned>(rowBytes * 4 - width); spare != 0)
            out[rowBytes - 1] &= static_cast<uint8_t>(0xff << (2 * spare));
    }
    return rows;
}

GalleryImage PlanarEncodes::Encode(const Image* image) {
    if (!UsablePlanes(image)) return {};
    auto width = static_cast<uint32_t>(image->Width);
    auto height = static_cast<uint32_t>(image->Height);
    std::string key;
    AppendBE32(key, width);
    AppendBE32(key, height);
    key += PenRows(image);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto found = done_.find(key); found != done_.end()) return {found->second, width, height};
    }
    // Compressed outside the lock; a thread that meets the same image
    // meanwhile compresses it too, to the same bytes.
    std::string pens = PensPixelData(compressors_, key.substr(8));
    if (pens.empty()) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    done_.try_emplace(std::move(key), pens);
    return {std::move(pens), width, height};
}

std::string PlanarStore::Add(const GalleryImage& image) {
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
