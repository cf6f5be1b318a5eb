// Fitting a picture into a square box of pixels, as a thumbnail shows it:
// small icons are enlarged by whole factors only, so their pixels stay
// sharp squares; large ones are shrunk by averaging the area each new pixel
// covers.
#pragma once

#include <cstdint>

#include "images/icon_pictures.h"

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

/// The size a width x height picture (both at least 1) gets in a box x box
/// square (box at least 1). One that fits is enlarged by the largest whole
/// factor that still fits (1 when none does); one that does not is shrunk
/// to box on its longer side, the shorter in proportion (rounded, at
/// least 1).
PictureSize FittedSize(uint32_t width, uint32_t height, uint32_t box);

/// The picture at size. A whole multiple of its size on both sides repeats
/// every pixel; any other size averages, per new pixel, the part of the
/// picture it covers, weighted by the area, with the colours multiplied by
/// their alpha first so that transparent pixels lend no colour.
Picture ScalePicture(const Picture& picture, PictureSize size);
