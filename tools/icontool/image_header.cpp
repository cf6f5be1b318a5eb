/*
 * Reads the fields of a PNG image header and puts into words what the image is and why it may be
 * refused. ReadImageHeader checks only that the chunk is an IHDR of the right length; whether the
 * values make sense is left to HeaderDefect. CustomReadModeRefusal builds on HeaderDefect and
 * judges only headers that pass it.
 */
#include "image_header.h"

#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The bytes 00 00 01 40 give 320.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    // The size is tested first, which keeps the later reads within the 21 bytes. On failure
    // *header is left as it was.
    if (size < kImageHeaderBytes || BigEndian32(bytes) != 13 || std::memcmp(bytes + 4, "IHDR", 4) != 0) {
        return false;
    }
    // Skips the four length bytes and the four type bytes, so data[12] is the last of the 21.
    const uint8_t* data = bytes + 8;
    *header =
        ImageHeader{BigEndian32(data), BigEndian32(data + 4), data[8], data[9], data[10], data[11], data[12]};
    return true;
}

std::string ColourTypeName(uint8_t colourType) {
    switch (colourType) {
        case 0:
            return "grey";
        case 2:
            return "RGB";
        case 3:
            return "palette";
        case 4:
            return "grey with alpha";
        case 6:
            return "RGBA";
        default:
            return "colour type " + std::to_string(colourType);
    }
}

std::string ImageFormText(const ImageHeader& header) {
    std::string text = std::to_string(header.depth) + "-bit " + ColourTypeName(header.colourType);
    if (header.interlace != 0) text += ", interlaced";
    return text;
}

// Reports the first defect found. The colour type comes first because the allowed depths depend on
// it.
std::string HeaderDefect(const ImageHeader& header) {
    bool depthAllowed = false;
    switch (header.colourType) {
        case 0:
            depthAllowed = header.depth == 1 || header.depth == 2 || header.depth == 4 || header.depth == 8 ||
                           header.depth == 16;
            break;
        case 3:
            depthAllowed = header.depth == 1 || header.depth == 2 || header.depth == 4 || header.depth == 8;
            break;
        case 2:
        case 4:
        case 6:
            depthAllowed = header.depth == 8 || header.depth == 16;
            break;
        default:
            return "colour type " + std::to_string(header.colourType) + " is none PNG defines";
    }
    if (!depthAllowed) {
        return ColourTypeName(header.colourType) + " images cannot have " + std::to_string(header.depth) +
               " bits per sample";
    }
    if (header.width == 0 || header.height == 0)
        return "the image is " + std::to_string(header.width) + " x " + std::to_string(header.height);
    if (header.compression != 0)
        return "compression method " + std::to_string(header.compression) + " is none PNG defines";
    if (header.filter != 0) return "filter method " + std::to_string(header.filter) + " is none PNG defines";
    if (header.interlace > 1)
        return "interlace method " + std::to_string(header.interlace) + " is none PNG defines";
    return "";
}

std::string CustomReadModeRefusal(const ImageHeader& header) {
    // An invalid header also gives an empty answer, so a caller needs HeaderDefect to tell it from
    // an accepted one.
    if (!HeaderDefect(header).empty()) return "";
    std::string form;
    // The first match names the reason: a 4-bit interlaced palette image is refused for its depth,
    // and the bracketed form still mentions the interlacing. Past the two depth tests the depth is
    // 8.
    if (header.depth == 16) {
        form = "16-bit images";
    } else if (header.depth < 8) {
        form = "images of fewer than 8 bits per sample";
    } else if (header.colourType == 4) {
        form = "grey images with alpha";
    } else if (header.interlace != 0) {
        form = "interlaced images";
    } else {
        return "";
    }
    return "the CUSTOM read mode does not take " + form + " (this one is " + ImageFormText(header) +
           "); the STANDARD read mode does: --read-mode standard";
}
