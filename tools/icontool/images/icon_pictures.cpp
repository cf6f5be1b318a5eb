/*
 * Converts an icon's images to RGBA bytes, four per pixel, row by row from the top. PictureOfImage
 * handles the palette and direct formats, while PictureOfPlanes first gathers bitplanes into pen
 * numbers and then maps those to greys. UsablePlanes must hold before an Image goes to either
 * plane function, as they use its pointer and sizes untested.
 */
#include "images/icon_pictures.h"

namespace {

/// Grey levels of the four pens; pen 0 is also fully transparent.
constexpr uint8_t kPenGrey[4] = {0xaa, 0x00, 0xff, 0x55};

}  // namespace

Picture PictureOfImage(IconLibrary& icons, DiskObject* icon, int which) {
    Picture picture{icons.Width(icon), icons.Height(icon), {}};
    IconImage image = icons.Image(icon, which);
    size_t count = static_cast<size_t>(picture.width) * picture.height;
    // The new bytes are zero, so if the image has no pixels the loop does not run and the picture
    // stays fully transparent.
    picture.rgba.resize(count * 4);
    bool direct = icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED;
    for (size_t i = 0; i < count && image.pixels != nullptr; ++i) {
        uint8_t* out = &picture.rgba[i * 4];
        if (direct) {
            // Direct pixels are stored alpha first: 80 11 22 33 becomes 11 22 33 80.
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

std::vector<uint8_t> PensOfPlanes(const Image* image) {
    auto width = static_cast<uint32_t>(image->Width);
    auto height = static_cast<uint32_t>(image->Height);
    size_t rowBytes = (width + 15) / 16 * 2;
    size_t planeBytes = rowBytes * height;
    const auto* planes = reinterpret_cast<const uint8_t*>(image->ImageData);
    // At most two planes are read, so a pen is never above 3 and fits kPenGrey. Deeper planes are
    // ignored.
    int depth = image->Depth < 2 ? image->Depth : 2;
    std::vector<uint8_t> pens(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            unsigned pen = 0;
            for (int plane = 0; plane < depth; ++plane) {
                // Planes are stored one after another, each with rows padded to 16-bit words. At
                // width 20 a row is 4 bytes, and x = 9 is bit 6 of byte 1.
                uint8_t byte = planes[plane * planeBytes + y * rowBytes + x / 8];
                pen |= ((byte >> (7 - x % 8)) & 1u) << plane;
            }
            pens[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(pen);
        }
    }
    return pens;
}

// The mask keeps any argument inside the table, so pen 5 gives the grey of pen 1.
uint8_t PenGrey(unsigned pen) { return kPenGrey[pen & 3]; }

Picture PictureOfPlanes(const Image* image) {
    Picture picture{static_cast<uint32_t>(image->Width), static_cast<uint32_t>(image->Height), {}};
    std::vector<uint8_t> pens = PensOfPlanes(image);
    picture.rgba.resize(pens.size() * 4);
    for (size_t i = 0; i < pens.size(); ++i) {
        uint8_t* out = &picture.rgba[i * 4];
        out[0] = out[1] = out[2] = kPenGrey[pens[i]];
        out[3] = pens[i] == 0 ? 0 : 0xff;
    }
    return picture;
}

// Width and height are signed, and a negative one would turn into a huge unsigned size in
// PensOfPlanes.
bool UsablePlanes(const Image* image) {
    return image != nullptr && image->ImageData != nullptr && image->Width > 0 && image->Height > 0 &&
           image->Depth > 0;
}
