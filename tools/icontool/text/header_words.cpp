/*
 * Turns the numeric fields of an image header into phrases for messages. FindHeaderFault alone
 * decides whether a header is invalid and why; HeaderDefect words that verdict around the
 * offending value. ImageFormText checks nothing, so a colour type without a name appears there as
 * its number.
 */
#include "text/header_words.h"

std::string ColourTypeName(uint8_t colourType) {
    const char* words = ColourTypeWords(colourType);
    return words != nullptr ? words : "colour type " + std::to_string(colourType);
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
            // Both sizes are given, so that the reader sees which one is at fault.
            return "the image is " + std::to_string(header.width) + " x " + std::to_string(header.height);
        case HeaderFault::Compression:
            return undefined("compression method", header.compression);
        case HeaderFault::Filter:
            return undefined("filter method", header.filter);
        case HeaderFault::Interlace:
            return undefined("interlace method", header.interlace);
    }
    // Reached only for a value outside the cases above, so that every path returns a string.
    return "";
}
