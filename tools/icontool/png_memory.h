// Pictures as PNG datastreams in memory: an exported image before it is
// written, the gallery's images before they are embedded in its page.
#pragma once

#include <cstdint>
#include <vector>

#include "icon_pictures.h"

/// An 8-bit RGBA PNG datastream of the picture; empty when the picture is
/// empty or the encoder failed.
std::vector<uint8_t> EncodeRgbaPng(const Picture& picture);

/// A 2-bit palette PNG datastream of a planar image's pens, in the grey
/// levels `export --planar` draws them with (pen 0 transparent): the same
/// pixels as the RGBA picture, a fraction of its size and encoding time.
std::vector<uint8_t> EncodePensPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens);
