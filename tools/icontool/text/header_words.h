// The image header (IHDR) of a PNG datastream in words: its form, what makes
// it invalid and why the CUSTOM read mode refuses it. The rules are the
// format's (format/image_header.h); both the error messages and `check`
// say them in these words.
#pragma once

#include <cstdint>
#include <string>

#include "format/image_header.h"

/// "grey", "RGB", "palette", "grey with alpha", "RGBA", or "colour type N".
std::string ColourTypeName(uint8_t colourType);
/// "8-bit palette", "16-bit RGBA, interlaced": the image form in words.
std::string ImageFormText(const ImageHeader& header);

/// What makes the header one no PNG decoder takes (FindHeaderFault); empty
/// when it is valid.
std::string HeaderDefect(const ImageHeader& header);
