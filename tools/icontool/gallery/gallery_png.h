// The gallery's PNG datastreams: the same pixels as the pictures `export`
// writes, in a small form found at a bounded cost, since the page carries
// each of them as base64. Written here rather than through libpng: the
// pixel data is compressed in one call, into one IDAT chunk.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct libdeflate_compressor;

/// How hard a compression tries: what the kind of data it is given buys
/// from a longer search (measured on theme and generated icons).
enum class Effort : uint8_t {
    Probe,    // only to compare two filterings of the same image
    Pens,     // a planar image's pens: long runs that a short search finds
    Palette,  // palette indexes: little is gained past this
    Colour,   // filtered colour samples: gradients gain much from a long search
    kCount,
};

/// The compressors of a batch's encodes, shared by its threads: making one
/// costs more than compressing a small image, so each encode takes an idle
/// one of the effort it needs (or makes one) and gives it back.
class PngCompressors {
public:
    PngCompressors() = default;
    PngCompressors(const PngCompressors&) = delete;
    PngCompressors& operator=(const PngCompressors&) = delete;
    ~PngCompressors();

    /// An idle compressor, or a new one; null when memory ran out.
    libdeflate_compressor* Take(Effort effort);
    void GiveBack(Effort effort, libdeflate_compressor* compressor);

private:
    std::mutex mutex_;
    std::array<std::vector<libdeflate_compressor*>, static_cast<size_t>(Effort::kCount)> idle_;
};

/// width x height RGBA pixels as a PNG datastream: a palette of 1, 2, 4 or
/// 8 bits when there are at most 256 colours (alpha included), else RGB
/// when every pixel is opaque, else RGBA. Empty when it cannot be encoded.
std::string CompactRgbaPng(PngCompressors& compressors, uint32_t width, uint32_t height,
                           const std::vector<uint8_t>& rgba);

/// The rows of pens of a planar image for PensPixelData: pen 0 to 3 from
/// its first two planes (of depth, at least 1), as `export` draws them.
/// Each plane holds height rows of whole 16-bit words, the first pixel in
/// the high bit of the first byte.
std::string PenRows(uint32_t width, uint32_t height, int depth, const uint8_t* planes);

/// The compressed pixel data (the IDAT payload) of a planar image as a
/// 2-bit palette PNG, from its rows of pens (the first pixel in the high
/// bits, each row after a filter type byte of 0; see PenRows): what
/// the page's script needs, with the width and height, to rebuild the whole
/// datastream, whose other chunks are the same for every planar image.
/// Empty when it cannot be encoded.
std::string PensPixelData(PngCompressors& compressors, const std::string& rows);
