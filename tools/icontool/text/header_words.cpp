#include "text/header_words.h"

std::string ColourTypeName(uint8_t colourType) {
    switch (colourType) {
        case kColourGrey:
            return "grey";
        case kColourRgb:
            return "RGB";
        case kColourPalette:
            return "palette";
        case kColourGreyAlpha:
            return "grey with alpha";
        case kColourRgbAlpha:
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

std::string HeaderDefect(const ImageHeader& header) {
    auto undefined = [](const char* what, uint8_t method) {
        return std::string(what) + " " + std::to_string(method) + " is none PNG defines";
    };
    switch (FindHeaderFault(header)) {
        case HeaderFault::None:
            return "";
        case HeaderFault::ColourType:
            return undefined("colour type", header.colourType);
        case HeaderFault::BitDepth:
            return ColourTypeName(header.colourType) + " images cannot have " + std::to_string(header.depth) +
                   " bits per sample";
        case HeaderFault::Empty:
            return "the image is " + std::to_string(header.width) + " x " + std::to_string(header.height);
        case HeaderFault::Compression:
            return undefined("compression method", header.compression);
        case HeaderFault::Filter:
            return undefined("filter method", header.filter);
        case HeaderFault::Interlace:
            return undefined("interlace method", header.interlace);
    }
    return "";
}

std::string CustomReadModeRefusal(const ImageHeader& header) {
    const char* form = nullptr;
    switch (FindCustomRefusal(header)) {
        case CustomRefusal::None:
        case CustomRefusal::Invalid:
            return "";
        case CustomRefusal::SixteenBit:
            form = "16-bit images";
            break;
        case CustomRefusal::FewerThan8Bits:
            form = "images of fewer than 8 bits per sample";
            break;
        case CustomRefusal::GreyAlpha:
            form = "grey images with alpha";
            break;
        case CustomRefusal::Interlaced:
            form = "interlaced images";
            break;
    }
    return std::string("the CUSTOM read mode does not take ") + form + " (this one is " +
           ImageFormText(header) + "); the STANDARD read mode does: --read-mode standard";
}
