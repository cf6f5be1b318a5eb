// The image header (IHDR) of a PNG datastream, the colour types it may
// name, and what of it an icon and each read mode take. The decoders, the
// save and icontool's check all ask these rules.
#pragma once

#include <cstddef>
#include <cstdint>

/// An icon's image is at most this many pixels wide and high.
constexpr uint32_t kMaxImageSide = 256;

/// Bytes of IHDR's data (PNG standard, 11.2.2).
constexpr uint32_t kImageHeaderDataSize = 13;
/// Bytes of the whole first chunk without its CRC: length, type, data.
constexpr size_t kImageHeaderBytes = 8 + kImageHeaderDataSize;

/// A palette holds 1 to 256 entries of red, green and blue (PNG standard,
/// 11.2.3).
constexpr uint32_t kMaxPaletteEntries = 256;
constexpr uint32_t kPaletteEntryBytes = 3;

// PNG colour types (PNG standard, 11.2.2).
constexpr uint8_t kColourGrey = 0;
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourPalette = 3;
constexpr uint8_t kColourGreyAlpha = 4;
constexpr uint8_t kColourRgbAlpha = 6;

/// One colour type PNG defines: its samples per pixel and the bit depths
/// it allows (bit N set: depth N, for N up to 16).
struct ColourType {
    uint8_t type;
    uint8_t channels;
    uint32_t depths;
    const char* name;  // in words: "grey", "RGB", "palette", ...
};

/// The entry of the colour type, or null for one PNG does not define.
const ColourType* FindColourType(uint8_t colourType);
/// The colour type in words, or null for one PNG does not define.
const char* ColourTypeWords(uint8_t colourType);
/// Samples per pixel; 0 for a colour type PNG does not define.
uint32_t ColourChannels(uint8_t colourType);
/// Bytes of one unfiltered row; 0 for a colour type PNG does not define.
size_t ImageRowBytes(uint32_t width, uint8_t depth, uint8_t colourType);

struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t depth = 0;
    uint8_t colourType = 0;
    uint8_t compression = 0;
    uint8_t filter = 0;
    uint8_t interlace = 0;
};

/// The header held in IHDR's data; the data must be at least 13 bytes.
ImageHeader ParseImageHeader(const uint8_t* data);
/// The header of a datastream's first chunk (bytes just past the
/// signature); false when that chunk is not a 13-byte IHDR wholly in size.
bool ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header);

/// What makes a header one no PNG decoder takes.
enum class HeaderFault : uint8_t {
    None,
    ColourType,   // a colour type PNG does not define
    BitDepth,     // a depth the colour type does not allow
    Empty,        // a width or height of 0
    Compression,  // a compression method other than 0
    Filter,       // a filter method other than 0
    Interlace,    // an interlace method other than 0 and 1
};

/// The first fault of the header in that order; None when it is valid.
HeaderFault FindHeaderFault(const ImageHeader& header);

/// Whether the image is wider or higher than an icon's image may be.
constexpr bool ExceedsImageSide(const ImageHeader& header) {
    return header.width > kMaxImageSide || header.height > kMaxImageSide;
}

/// Why the built-in (CUSTOM) read mode refuses an image of a header. It
/// takes 8-bit grey, RGB, palette and RGBA images, not interlaced.
enum class CustomRefusal : uint8_t {
    None,
    Invalid,         // the header has a fault: no read mode takes it
    SixteenBit,      // 16-bit samples
    FewerThan8Bits,  // 1, 2 or 4 bits per sample
    GreyAlpha,       // grey with alpha
    Interlaced,
};

/// The first reason in that order; None when the mode takes the image.
CustomRefusal FindCustomRefusal(const ImageHeader& header);
