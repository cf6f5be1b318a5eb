// Planar images as small PNG datastreams in memory, for the gallery's page
// (RGBA pictures go through EncodeRgbaPng of rgba_png.h).
#pragma once

#include <cstdint>
#include <vector>

/// A 2-bit palette PNG datastream of a planar image's pens, in the grey
/// levels `export --planar` draws them with (pen 0 transparent): the same
/// pixels as the RGBA picture, a fraction of its size and encoding time.
std::vector<uint8_t> EncodePensPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens);
