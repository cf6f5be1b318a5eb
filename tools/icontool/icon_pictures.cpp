/*
 * Brings both kinds of icon image to one form, four RGBA bytes per pixel with no padding between
 * rows. PictureOfImage reads whole bytes per pixel as the icon library hands them out, while
 * PictureOfPlanes gathers each pixel's pen from separate bit planes. The latter checks nothing
 * itself, so UsablePlanes must have accepted the image first.
 */
#include "icon_pictures.h"

namespace {

/// Grey levels of the four pens; pen 0 is also fully transparent.
constexpr uint8_t kPenGrey[4] = {0xaa, 0x00, 0xff, 0x55};

}  // namespace

Picture PictureOfImage(IconLibrary& icons, DiskObject* icon, int which) {
    Picture picture{icons.Width(icon), icons.Height(icon), {}};
    IconImage image = icons.Image(icon, which);
    size_t count = static_cast<size_t>(picture.width) * picture.height;
    // The new bytes are zero, so an image without pixels gives a fully transparent picture of the
    // icon's size.
    picture.rgba.resize(count * 4);
    bool direct = icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED;
    for (size_t i = 0; i < count && image.pixels != nullptr; ++i) {
        uint8_t* out = &picture.rgba[i * 4];
        if (direct) {
            const uint8_t* argb = image.pixels + i * 4;
            out[0] = argb[1];
            out[1] = argb[2];
            out[2] = argb[3];
            out[3] = argb[0];
            continue;
        }
        uint8_t index = image.pixels[i];
        // An index past the palette has no colour: shown as transparent.
        if (image.palette == nullptr || index >= image.paletteSize ||
            static_cast<int32_t>(index) == image.transparentColor) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        out[0] = image.palette[index * 3];
        out[1] = image.palette[index * 3 + 1];
        out[2] = image.palette[index * 3 + 2];
        out[3] = 0xff;
    }
    return picture;
}

Picture PictureOfPlanes(const Image* image) {
    Picture picture{static_cast<uint32_t>(image->Width), static_cast<uint32_t>(image->Height), {}};
    // Each row fills whole 16-bit words: 17 pixels take 4 bytes.
    size_t rowBytes = (picture.width + 15) / 16 * 2;
    size_t planeBytes = rowBytes * picture.height;
    const auto* planes = reinterpret_cast<const uint8_t*>(image->ImageData);
    // Planes past the second are ignored, which keeps pen within the four entries of kPenGrey.
    int depth = image->Depth < 2 ? image->Depth : 2;
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            unsigned pen = 0;
            for (int plane = 0; plane < depth; ++plane) {
                uint8_t byte = planes[plane * planeBytes + y * rowBytes + x / 8];
                // Pixel 10 is bit 5 of byte 1; set in both planes it gives pen 3.
                pen |= ((byte >> (7 - x % 8)) & 1u) << plane;
            }
            uint8_t* out = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            out[0] = out[1] = out[2] = kPenGrey[pen];
            out[3] = pen == 0 ? 0 : 0xff;
        }
    }
    return picture;
}

// Sizes must be positive because PictureOfPlanes casts them to unsigned, where a negative one
// would become huge.
bool UsablePlanes(const Image* image) {
    return image != nullptr && image->ImageData != nullptr && image->Width > 0 && image->Height > 0 &&
           image->Depth > 0;
}
