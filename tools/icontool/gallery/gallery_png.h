// The gallery's PNG datastreams: the same pixels as the pictures `export`
// writes, in the smallest form libpng writes cheaply, since the page
// carries each of them as base64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// width x height RGBA pixels as a PNG datastream: a palette of 1, 2, 4 or
/// 8 bits when there are at most 256 colours (alpha included), else RGB
/// when every pixel is opaque, else RGBA; maximum compression. Empty when
/// libpng fails.
std::string CompactRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

/// The compressed pixel data (the IDAT payload) of a planar image's pens
/// (0 to 3, one a byte) as a 2-bit palette PNG: what the page's script
/// needs, with the width and height, to rebuild the whole datastream, whose
/// other chunks are the same for every planar image. Empty when libpng
/// fails.
std::string PensPixelData(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens);
