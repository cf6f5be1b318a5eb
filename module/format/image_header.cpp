/*
 * Answers questions about a PNG image header from one table that holds the channels and allowed
 * depths of each colour type. ReadImageHeader checks the length and type of the first chunk before
 * it parses the fields; FindHeaderFault then judges those fields, and FindCustomRefusal builds on
 * its verdict. Parsing alone validates no field, so a header can come back filled and still be
 * faulty.
 */
#include "format/image_header.h"

#include <cstring>
#include <initializer_list>

#include "format/big_endian.h"

namespace {

// Sets bit N for each depth N, so {8, 16} gives 0x10100.
constexpr uint32_t Depths(std::initializer_list<int> depths) {
    uint32_t bits = 0;
    for (int depth : depths) bits |= 1u << depth;
    return bits;
}

constexpr ColourType kColourTypes[] = {
    {kColourGrey, 1, Depths({1, 2, 4, 8, 16}), "grey"},
    {kColourRgb, 3, Depths({8, 16}), "RGB"},
    {kColourPalette, 1, Depths({1, 2, 4, 8}), "palette"},
    {kColourGreyAlpha, 2, Depths({8, 16}), "grey with alpha"},
    {kColourRgbAlpha, 4, Depths({8, 16}), "RGBA"},
};

}  // namespace

const ColourType* FindColourType(uint8_t colourType) {
    for (const ColourType& entry : kColourTypes) {
        if (entry.type == colourType) return &entry;
    }
    return nullptr;
}

const char* ColourTypeWords(uint8_t colourType) {
    const ColourType* entry = FindColourType(colourType);
    return entry != nullptr ? entry->name : nullptr;
}

uint32_t ColourChannels(uint8_t colourType) {
    const ColourType* entry = FindColourType(colourType);
    return entry != nullptr ? entry->channels : 0;
}

size_t ImageRowBytes(uint32_t width, uint8_t depth, uint8_t colourType) {
    // Adding 7 rounds up to whole bytes: 5 palette pixels of 1 bit take (5 + 7) / 8 = 1 byte.
    return (static_cast<size_t>(width) * ColourChannels(colourType) * depth + 7) / 8;
}

ImageHeader ParseImageHeader(const uint8_t* data) {
    return {ReadBE32(data), ReadBE32(data + 4), data[8], data[9], data[10], data[11], data[12]};
}

bool ReadImageHeader(const uint8_t* bytes, size_t size, ImageHeader* header) {
    // The size test must stay first: it keeps the reads below within the buffer.
    if (size < kImageHeaderBytes || ReadBE32(bytes) != kImageHeaderDataSize ||
        std::memcmp(bytes + 4, "IHDR", 4) != 0) {
        return false;
    }
    *header = ParseImageHeader(bytes + 8);
    return true;
}

HeaderFault FindHeaderFault(const ImageHeader& header) {
    const ColourType* entry = FindColourType(header.colourType);
    if (entry == nullptr) return HeaderFault::ColourType;
    // The comparison with 16 must come before the shift, which is undefined for a depth of 32 or
    // more.
    if (header.depth > 16 || (entry->depths & (1u << header.depth)) == 0) return HeaderFault::BitDepth;
    if (header.width == 0 || header.height == 0) return HeaderFault::Empty;
    if (header.compression != 0) return HeaderFault::Compression;
    if (header.filter != 0) return HeaderFault::Filter;
    if (header.interlace > 1) return HeaderFault::Interlace;
    return HeaderFault::None;
}

CustomRefusal FindCustomRefusal(const ImageHeader& header) {
    if (FindHeaderFault(header) != HeaderFault::None) return CustomRefusal::Invalid;
    if (header.depth == 16) return CustomRefusal::SixteenBit;
    // A valid depth is 1, 2, 4, 8 or 16, so past this line only 8 is left.
    if (header.depth < 8) return CustomRefusal::FewerThan8Bits;
    if (header.colourType == kColourGreyAlpha) return CustomRefusal::GreyAlpha;
    if (header.interlace != 0) return CustomRefusal::Interlaced;
    return CustomRefusal::None;
}
