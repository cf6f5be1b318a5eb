// The gallery's pictures as PNG datastreams in memory, to embed in its page.
#pragma once

#include <cstdint>
#include <vector>

#include "icon_pictures.h"

/// An 8-bit RGBA PNG datastream of the picture; empty when the picture is
/// empty or the encoder failed.
std::vector<uint8_t> EncodePngInMemory(const Picture& picture);
