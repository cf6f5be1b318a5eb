// The image header (IHDR) of a PNG datastream, and what of it the CUSTOM
// read mode does not take: both the error messages and `check` say it in
// words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Bytes of the first chunk, IHDR, without its CRC: length, type, 13 bytes.
constexpr size_t kImageHeaderBytes = 8 + 13;

struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colourType = 0;
    uint8_t compression = 0;
    uint8_t filter = 0;
    uint8_t interlace = 0;
};

/// Reads the IHDR chunk at bytes (just past the signature); false when the
/// first chunk is not a 13-byte IHDR.
bool ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header);

/// "grey", "RGB", "palette", "grey with alpha", "RGBA", or "colour type N".
std::string ColourTypeName(uint8_t colourType);
/// "8-bit palette", "16-bit RGBA, interlaced": the image form in words.
std::string ImageFormText(const ImageHeader& header);

/// What makes the header one no PNG decoder takes (PNG 11.2.2: the allowed
/// pairs of colour type and bit depth, methods 0, interlace 0 or 1, no
/// zero size); empty when it is valid.
std::string HeaderDefect(const ImageHeader& header);

/// Why the CUSTOM read mode refuses an image of this header, with what to
/// do ("the CUSTOM read mode does not take interlaced images ...; the
/// STANDARD read mode does: --read-mode standard"); empty when it takes it,
/// or when the header is invalid (then no read mode takes it). The mode
/// takes 8-bit grey, RGB, palette and RGBA images, not interlaced.
std::string CustomReadModeRefusal(const ImageHeader& header);
