// The two read modes on the same bytes: where both load an icon, every image
// both of them hold must be the same, pixels, palette, palette size and
// transparent index, apart from what the module's own decoder does
// differently by design:
//  - a palette image whose transparency has partial alpha stays palette-mapped,
//    with no transparent index, where the library's pass gives direct colour;
//  - a fully transparent pixel of an image with alpha loses its colour;
//  - it checks no CRC and takes the last transparency chunk wherever it
//    stands, so where a datastream's transparency is not one chunk that the
//    library takes as it stands, only what does not depend on it is compared.
// Which files each mode refuses differs by design as well (the module's own
// decoder takes only 8-bit, non-interlaced images of colour types 0, 2, 3
// and 6), so a refusal by either is not compared. An input is a PNG file,
// whose CRCs are set right first, or the description of an image that the
// target makes into a datastream with valid image data (DescribedImage), so
// that the row filters and pixel forms are compared on every kind of row.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "format/icon_file.h"
#include "format/read_mode_agreement.h"
#include "fuzz_support.h"
#include "support/png_builder.h"

namespace {

using fuzz::Expect;
using fuzz::ImageSnapshot;

// PNG colour types (PNG standard, 11.2.2).
constexpr uint8_t kGrey = 0;
constexpr uint8_t kRgb = 2;
constexpr uint8_t kPalette = 3;
constexpr uint8_t kRgbAlpha = 6;

fuzz::HostHarness& TheHarness() {
    static fuzz::HostHarness harness;
    return harness;
}

uint32_t ReadBE32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

/// True when both passes see the same transparency in the datastream: none,
/// or one tRNS chunk with a good CRC after every PLTE and before the image
/// data, of a length the colour type allows (PNG standard, 11.3.2.1); for a
/// palette image any length, as both passes drop a table that is empty or
/// has more entries than the palette.
bool TransparencyAgrees(const fuzz::Datastream& stream, uint8_t colourType) {
    if (colourType == kRgbAlpha) return true;  // both passes ignore it
    int chunks = 0;
    bool regular = true;
    bool dataSeen = false, paletteSeen = false, transparencySeen = false;
    for (const fuzz::Chunk& chunk : stream.chunks) {
        if (chunk.Is("IDAT")) {
            dataSeen = true;
        } else if (chunk.Is("PLTE") && !dataSeen) {
            paletteSeen = true;
            if (transparencySeen) regular = false;  // the library drops a tRNS before PLTE
        } else if (chunk.Is("tRNS")) {
            ++chunks;
            transparencySeen = true;
            uint32_t n = chunk.length;
            bool length = colourType == kGrey  ? n == 2
                          : colourType == kRgb ? n == 6
                          // any length: both passes drop a table that is empty
                          // or longer than the palette
                          : colourType == kPalette ? paletteSeen
                                                   : false;
            regular = regular && chunk.crcOk && !dataSeen && length;
        }
    }
    return chunks == 0 || (chunks == 1 && regular);
}

const fuzz::Chunk* LastHeader(const fuzz::Datastream& stream) {
    const fuzz::Chunk* header = nullptr;
    for (const fuzz::Chunk& chunk : stream.chunks) {
        if (chunk.Is("IHDR") && chunk.length >= 13) header = &chunk;
    }
    return header;
}

bool SameColour(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

/// standard and custom: the same image of the datastream, as each mode gave it.
void Compare(const ImageSnapshot& standard, const ImageSnapshot& custom, const uint8_t* data,
             const fuzz::Datastream& stream) {
    Expect(standard.width == custom.width && standard.height == custom.height,
           "both modes give the image one size");
    const fuzz::Chunk* header = LastHeader(stream);
    Expect(header != nullptr, "an image has a header");
    Expect(ReadBE32(data + header->DataOffset()) == custom.width, "the width is the header's");
    uint8_t colourType = data[header->DataOffset() + 9];
    bool agrees = TransparencyAgrees(stream, colourType);
    size_t count = size_t{custom.width} * custom.height;

    switch (colourType) {
        case kRgbAlpha:
            Expect(standard.format == IDFMT_DIRECTMAPPED && custom.format == IDFMT_DIRECTMAPPED,
                   "RGB with alpha is direct colour in both modes");
            Expect(fuzz::ClearedTransparentColours(standard).pixels == custom.pixels,
                   "RGB with alpha: the same pixels, clear ones without colour");
            break;
        case kRgb:
            Expect(standard.format == IDFMT_DIRECTMAPPED && custom.format == IDFMT_DIRECTMAPPED,
                   "RGB is direct colour in both modes");
            if (agrees) {
                Expect(standard.pixels == custom.pixels, "RGB: the same pixels");
            } else {
                for (size_t p = 0; p < count; ++p) {
                    Expect(SameColour(&standard.pixels[4 * p + 1], &custom.pixels[4 * p + 1]),
                           "RGB: the same colours");
                }
            }
            break;
        case kGrey:
            Expect(standard.format == IDFMT_PALETTEMAPPED && custom.format == IDFMT_PALETTEMAPPED,
                   "8-bit grey is palette-mapped in both modes");
            Expect(standard.pixels == custom.pixels, "grey: the same indexes");
            Expect(standard.palette == custom.palette && standard.paletteSize == custom.paletteSize,
                   "grey: the same levels");
            Expect(!agrees || standard.transparent == custom.transparent, "grey: the same transparent level");
            break;
        case kPalette:
            Expect(custom.format == IDFMT_PALETTEMAPPED, "the module's decoder keeps palette images mapped");
            if (standard.format == IDFMT_DIRECTMAPPED) {
                // Partial alpha: each index's colour must be the library's pixel.
                Expect(!agrees || custom.transparent == -1, "partial alpha gives no transparent index");
                for (size_t p = 0; p < count; ++p) {
                    uint32_t index = custom.pixels[p];
                    if (index >= custom.paletteSize || static_cast<int32_t>(index) == custom.transparent) {
                        continue;
                    }
                    Expect(SameColour(&custom.palette[3 * index], &standard.pixels[4 * p + 1]),
                           "partial alpha: each index has the colour of the library's pixel");
                }
                break;
            }
            Expect(standard.palette == custom.palette && standard.paletteSize == custom.paletteSize,
                   "palette: the same palette");
            if (agrees) {
                Expect(standard.pixels == custom.pixels, "palette: the same indexes");
                Expect(standard.transparent == custom.transparent, "palette: the same transparent index");
            } else {
                for (size_t p = 0; p < count; ++p) {
                    int32_t s = standard.pixels[p], c = custom.pixels[p];
                    if (s == standard.transparent || c == custom.transparent) continue;
                    Expect(s == c, "palette: the same opaque indexes");
                }
            }
            break;
        default:
            fuzz::Fail("the module's decoder took a colour type it does not know");
    }
}

void AddChunk(fuzz::Bytes& out, const char* type, const fuzz::Bytes& data) {
    fuzz::Bytes chunk = testpng::Chunk(type, data);
    out.insert(out.end(), chunk.begin(), chunk.end());
}

/// The input's bytes from `at` on, as many as asked for, starting over at
/// `at` when they run out (zeros when there are none).
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t next;

    uint8_t Take() {
        if (size <= at) return 0;
        if (next >= size) next = at;
        return data[next++];
    }
};

/// An input that is no PNG file describes an 8-bit, non-interlaced image,
/// which is made into a datastream with correct CRCs and image data:
///   byte 0: width - 1; byte 1: height - 1, modulo 64;
///   byte 2: bits 0-1 the colour type (grey, RGB, palette, RGB with alpha),
///           bit 2 a tRNS chunk, bit 3 a PLTE chunk also for RGB and grey,
///           bit 4 the image data in three chunks, bit 5 stored uncompressed,
///           bit 6 the datastream twice (a selected image);
///   byte 3: palette entries - 1; byte 4: palette tRNS entries - 1, modulo
///           the palette entries;
///   then the palette, the tRNS data and the rows, each a filter type
///   (modulo 5, but 250 to 255 are kept as invalid ones) and its samples.
fuzz::Bytes DescribedImage(const uint8_t* data, size_t size) {
    static const uint8_t kTypes[] = {kGrey, kRgb, kPalette, kRgbAlpha};
    auto byte = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    uint32_t width = 1u + byte(0);
    uint32_t height = 1u + byte(1) % 64;
    uint8_t flags = byte(2);
    uint8_t colourType = kTypes[flags & 3];
    uint32_t entries = 1u + byte(3);
    ByteSource source{data, size, 5, 5};

    fuzz::Bytes header;
    testpng::AppendBE32(header, width);
    testpng::AppendBE32(header, height);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    fuzz::Bytes stream = testpng::Signature();
    AddChunk(stream, "IHDR", header);
    if (colourType == kPalette || (flags & 0x08) != 0) {
        fuzz::Bytes palette(entries * 3);
        for (uint8_t& b : palette) b = source.Take();
        AddChunk(stream, "PLTE", palette);
    }
    if ((flags & 0x04) != 0 && colourType != kRgbAlpha) {
        size_t length = colourType == kGrey ? 2 : colourType == kRgb ? 6 : 1 + byte(4) % entries;
        fuzz::Bytes transparency(length);
        for (uint8_t& b : transparency) b = source.Take();
        AddChunk(stream, "tRNS", transparency);
    }
    size_t channels = colourType == kRgb ? 3 : colourType == kRgbAlpha ? 4 : 1;
    fuzz::Bytes rows;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t filter = source.Take();
        rows.push_back(filter >= 250 ? filter : filter % 5);
        for (size_t i = 0; i < width * channels; ++i) rows.push_back(source.Take());
    }
    uLongf packedSize = compressBound(rows.size());
    fuzz::Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), rows.size(), (flags & 0x20) != 0 ? 0 : 6);
    packed.resize(packedSize);
    size_t parts = (flags & 0x10) != 0 ? 3 : 1;
    size_t piece = (packed.size() + parts - 1) / parts;
    for (size_t from = 0; from < packed.size(); from += piece) {
        size_t to = std::min(packed.size(), from + piece);
        AddChunk(
            stream, "IDAT",
            fuzz::Bytes(packed.begin() + static_cast<long>(from), packed.begin() + static_cast<long>(to)));
    }
    AddChunk(stream, "IEND", {});
    if ((flags & 0x40) != 0) {
        fuzz::Bytes once = stream;
        stream.insert(stream.end(), once.begin(), once.end());
    }
    return stream;
}

bool IsPngFile(const uint8_t* data, size_t size) {
    return size <= UINT32_MAX && IsPngSignature(data, static_cast<uint32_t>(size));
}

}  // namespace

size_t fuzz_accepted_inputs = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    fuzz::HostHarness& h = TheHarness();
    fuzz::EndOfRun endOfRun(h.system);
    // A PNG file has its CRCs set right: the module's decoder checks none, so
    // the library's pass must not stop at the chunks that changed.
    fuzz::Bytes bytes = IsPngFile(input, inputSize) ? fuzz::WithCorrectCrcs(input, inputSize)
                                                    : DescribedImage(input, inputSize);
    const uint8_t* data = bytes.data();
    size_t size = bytes.size();
    std::string path = h.Path("input.info");
    fuzz::WriteFile(path, data, size);
    int32_t error = 0;
    DiskObject* standard = h.Load(path, READMODE_STANDARD, &error);
    DiskObject* custom = h.Load(path, READMODE_CUSTOM, &error);
    // Where the rule by which check decodes once takes the file, the CUSTOM
    // load stands for both: the STANDARD one must load it too, alike.
    if (custom != nullptr && ReadModesTakeAlike(data, static_cast<uint32_t>(size), h.Base()->chunkLimit)) {
        Expect(standard != nullptr, "a file both read modes take alike loads in the STANDARD mode");
        Expect(standard == nullptr || !h.Icons().HasImage2(custom) || h.Icons().HasImage2(standard),
               "a selected image of its own in both");
    }
    if (standard == nullptr || custom == nullptr) {
        if (standard != nullptr) h.Icons().FreeIcon(standard);
        if (custom != nullptr) h.Icons().FreeIcon(custom);
        return 0;
    }
    ++fuzz_accepted_inputs;

    fuzz::Datastream first = fuzz::WalkDatastream(data, size, 0);
    Compare(fuzz::TakeImage(h.Icons(), standard, 1), fuzz::TakeImage(h.Icons(), custom, 1), data, first);
    ImageSnapshot standardSecond = fuzz::TakeImage(h.Icons(), standard, 2);
    ImageSnapshot customSecond = fuzz::TakeImage(h.Icons(), custom, 2);
    if (standardSecond.present && customSecond.present && first.ended) {
        Compare(standardSecond, customSecond, data, fuzz::WalkDatastream(data, size, first.end));
    }
    h.Icons().FreeIcon(custom);
    h.Icons().FreeIcon(standard);
    return 0;
}
