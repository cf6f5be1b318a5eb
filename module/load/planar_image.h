// The four-colour planar images that the icon record's gadget carries.
#pragma once

#include "codec_context.h"

/// The pen (0 to 3) of a colour, from the top bits of its components.
uint8_t PenOfColour(uint8_t red, uint8_t green, uint8_t blue);

/// Builds a two-plane Image of the context's current image from freeList and
/// stores it in *destination; inverted turns each colour's pen p into 3 - p
/// (transparent pixels stay pen 0). False, with *destination untouched and
/// everything taken given back, when memory ran out.
bool BuildPlanarImage(CodecContext* context, void** destination, bool inverted);
