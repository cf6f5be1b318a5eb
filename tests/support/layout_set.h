// Test helper: small PNG datastreams of every colour type and bit depth,
// each carrying the chunks whose layout follows the image's form (bKGD, sBIT,
// hIST) beside gAMA, cHRM and tEXt, all valid for that form.
#pragma once

#include <string>
#include <vector>

#include "support/png_builder.h"

namespace testpng {

struct LayoutImage {
    std::string label;  // e.g. "grey-16-trns"
    uint8_t colourType;
    uint8_t depth;
    Bytes png;
};

/// Every colour type at every depth it allows, with and without tRNS (for
/// palettes: none, all-or-nothing and partial alpha), and an RGB image with
/// a suggested palette and its histogram. 5 x 3 pixels each.
std::vector<LayoutImage> LayoutImages();

}  // namespace testpng
