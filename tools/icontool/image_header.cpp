#include "image_header.h"

#include <cstring>

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

bool ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    if (size < kImageHeaderBytes || BigEndian32(bytes) != 13 || std::memcmp(bytes + 4, "IHDR", 4) != 0) {
        return false;
    }
    const uint8_t* data = bytes + 8;
    *header = ImageHeader{BigEndian32(data), BigEndian32(data + 4), data[8], data[9], data[10], data[11], data[12]};
    return true;
}

std::string ColourTypeName(uint8_t colourType) {
    switch (colourType) {
        case 0: return "grey";
        case 2: return "RGB";
        case 3: return "palette";
        case 4: return "grey with alpha";
        case 6: return "RGBA";
        default: return "colour type " + std::to_string(colourType);
    }
}

std::string ImageFormText(const ImageHeader& header) {
    std::string text = std::to_string(header.depth) + "-bit " + ColourTypeName(header.colourType);
    if (header.interlace != 0) text += ", interlaced";
    return text;
}

std::string CustomReadModeRefusal(const ImageHeader& header) {
    std::string form;
    if (header.depth == 16) {
        form = "16-bit images";
    } else if (header.depth < 8) {
        form = "images of fewer than 8 bits per sample";
    } else if (header.depth != 8) {
        form = std::to_string(header.depth) + "-bit images";
    } else if (header.colourType == 4) {
        form = "grey images with alpha";
    } else if (header.colourType != 0 && header.colourType != 2 && header.colourType != 3 &&
               header.colourType != 6) {
        form = "images of colour type " + std::to_string(header.colourType);
    } else if (header.interlace != 0) {
        form = "interlaced images";
    } else {
        return "";
    }
    return "the CUSTOM read mode does not take " + form + " (this one is " + ImageFormText(header) +
           "); the STANDARD read mode does: --read-mode standard";
}
