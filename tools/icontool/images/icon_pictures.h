// An icon's images as plain RGBA pictures, as `export` writes them and the
// gallery shows them: the real images in their colours, the planar images
// in grey levels.
#pragma once

#include <cstdint>
#include <vector>

#include "iconhost/icon_library.h"

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // red, green, blue, alpha; rows without gaps
};

/// Image 1 (normal) or 2 (selected) of a loaded icon. Palette indexes past
/// the palette and the transparent index come out fully transparent.
Picture PictureOfImage(IconLibrary& icons, DiskObject* icon, int which);

/// True when a gadget image has planes that can be drawn.
bool UsablePlanes(const Image* image);

/// The pens (0 to 3) of a four-pen planar image, one byte per pixel in row
/// order. image must be usable.
std::vector<uint8_t> PensOfPlanes(const Image* image);

/// The grey level of a pen as a planar image is drawn (pen 0 is also fully
/// transparent).
uint8_t PenGrey(unsigned pen);

/// A four-pen planar image in grey levels: pen 0 0xAA and fully
/// transparent, pen 1 0x00, pen 2 0xFF, pen 3 0x55. image must be usable.
Picture PictureOfPlanes(const Image* image);
