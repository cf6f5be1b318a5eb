// The icon file's own datastreams on the page: where a browser shows one
// with exactly the pixels the module decoded from it, the page carries the
// file's own image chunks, pixel data unchanged, instead of compressing
// the module's pixels again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// An image as the module decoded it, as the icon library holds it.
struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool direct = false;               // alpha, red, green, blue per pixel; else palette indexes
    const uint8_t* pixels = nullptr;   // one byte per pixel when not direct
    const uint8_t* palette = nullptr;  // red, green, blue of each entry
    uint32_t paletteSize = 0;
    int32_t transparentColor = -1;  // the index shown fully transparent, or -1
};

/// The datastream of image `which` (1: normal, 2: selected) of the icon
/// file, rebuilt from the file's own signature, IHDR, PLTE, tRNS, IDAT and
/// IEND chunks, every other chunk left out; a palette image's palette and
/// transparency cut to the entries its pixels reach, each entry it shows
/// fully transparent black, as the page showed it before. Empty
/// when the page must encode the decoded pixels instead: a chunk whose CRC
/// does not hold, a form a browser shows other than the module decodes it
/// (16-bit samples, a palette or transparency the
/// module read differently, indexes past the palette), a chunk the rules
/// cannot vouch for (an unknown critical one, frames of an animation, the
/// chunks out of their order), or pixel data barely compressed.
std::string CarriedDatastream(const uint8_t* file, size_t size, int which, const DecodedImage& decoded);
