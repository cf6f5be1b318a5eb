#include "gallery/gallery_png.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "format/big_endian.h"
#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/image_header.h"
#include "format/png_chunks.h"

namespace {

/// libdeflate's level for each effort. At 9 filtered colour samples come
/// out no larger than at zlib's maximum, in a third of its time; palette
/// indexes gain a fraction of a percent from the levels above 8, at two to
/// three times the cost. Pens are what every icon of a page pays for:
/// level 4 takes half the time of 8 for about 4 % more bytes (theme icons).
int LevelOf(Effort effort) {
    switch (effort) {
        case Effort::Probe:
            return 1;
        case Effort::Pens:
            return 4;
        case Effort::Palette:
            return 8;
        case Effort::Colour:
        case Effort::kCount:
            break;
    }
    return 9;
}

struct Form {
    uint8_t bitDepth = 8;
    uint8_t colourType = kColourRgbAlpha;
    std::string palette;  // red, green, blue of each entry
    std::string alpha;    // of the palette entries, trailing opaque ones left out
};

/// One compressor of the pool, for the length of an encode.
class Compressor {
public:
    Compressor(PngCompressors& from, Effort effort)
        : from_(from), effort_(effort), compressor_(from.Take(effort)) {}
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        if (compressor_ != nullptr) from_.GiveBack(effort_, compressor_);
    }

    /// The zlib stream of the bytes, or empty.
    std::string Zlib(const std::string& bytes) {
        if (compressor_ == nullptr) return {};
        std::string out(libdeflate_zlib_compress_bound(compressor_, bytes.size()), '\0');
        out.resize(libdeflate_zlib_compress(compressor_, bytes.data(), bytes.size(), out.data(), out.size()));
        return out;
    }

private:
    PngCompressors& from_;
    Effort effort_;
    libdeflate_compressor* compressor_;
};

std::string Compressed(PngCompressors& compressors, Effort effort, const std::string& bytes) {
    return Compressor(compressors, effort).Zlib(bytes);
}

void AppendBE32(std::string& out, uint32_t value) {
    uint8_t bytes[4];
    PutBE32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void AppendChunk(std::string& out, const char* type, const std::string& data) {
    AppendBE32(out, static_cast<uint32_t>(data.size()));
    size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    AppendBE32(out, libdeflate_crc32(0, out.data() + typeAt, 4 + data.size()));
}

std::string Datastream(uint32_t width, uint32_t height, const Form& form, const std::string& pixelData) {
    if (pixelData.empty()) return {};
    std::string png;
    png.reserve(kPngSignatureSize + 4 * kChunkOverhead + kImageHeaderDataSize + form.palette.size() +
                form.alpha.size() + pixelData.size());
    png.append(reinterpret_cast<const char*>(kPngSignature), kPngSignatureSize);
    std::string header;
    AppendBE32(header, width);
    AppendBE32(header, height);
    header += static_cast<char>(form.bitDepth);
    header += static_cast<char>(form.colourType);
    header.append(3, '\0');  // deflate, adaptive filters, not interlaced
    AppendChunk(png, kHeaderChunk, header);
    if (form.colourType == kColourPalette) {
        AppendChunk(png, kPaletteChunk, form.palette);
        if (!form.alpha.empty()) AppendChunk(png, kTransparencyChunk, form.alpha);
    }
    AppendChunk(png, kImageDataChunk, pixelData);
    AppendChunk(png, kEndChunk, {});
    return png;
}

/// Of left, up and up left the one nearest left + up - up left, in that
/// order when two are as near.
uint8_t Paeth(uint8_t left, uint8_t up, uint8_t upLeft) {
    int16_t toLeft = static_cast<int16_t>(std::abs(int16_t(up - upLeft)));
    int16_t toUp = static_cast<int16_t>(std::abs(int16_t(left - upLeft)));
    int16_t toUpLeft = static_cast<int16_t>(std::abs(int16_t(left + up - 2 * upLeft)));
    uint8_t nearer = toUp <= toUpLeft ? up : upLeft;
    return toLeft <= toUp && toLeft <= toUpLeft ? left : nearer;
}

// The loops below go in blocks of a fixed size, which the compiler turns
// into vector instructions; the rest of a row goes byte by byte.
constexpr size_t kBlock = 16;

/// The sum of the bytes read as signed: how far a filtered row lies from 0.
uint32_t Deviation(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        uint32_t block = 0;
        for (size_t j = 0; j < kBlock; ++j)
            block += static_cast<uint32_t>(std::abs(static_cast<int8_t>(bytes[i + j])));
        sum += block;
    }
    for (; i < size; ++i) sum += static_cast<uint32_t>(std::abs(static_cast<int8_t>(bytes[i])));
    return sum;
}

/// out[i] = row[i] - predict(left, up, up left), for each byte from lead
/// on, left being the byte pixelBytes before. A block goes through local
/// copies, so that the compiler need not fear the rows overlap.
template <typename Predict>
void FilterFrom(size_t lead, size_t size, size_t pixelBytes, const uint8_t* row, const uint8_t* up,
                uint8_t* out, Predict predict) {
    size_t i = lead;
    for (; i + kBlock <= size; i += kBlock) {
        uint8_t here[kBlock], left[kBlock], above[kBlock], aboveLeft[kBlock], filtered[kBlock];
        std::memcpy(here, row + i, kBlock);
        std::memcpy(left, row + i - pixelBytes, kBlock);
        std::memcpy(above, up + i, kBlock);
        std::memcpy(aboveLeft, up + i - pixelBytes, kBlock);
        for (size_t j = 0; j < kBlock; ++j)
            filtered[j] = static_cast<uint8_t>(here[j] - predict(left[j], above[j], aboveLeft[j]));
        std::memcpy(out + i, filtered, kBlock);
    }
    for (; i < size; ++i)
        out[i] = static_cast<uint8_t>(row[i] - predict(row[i - pixelBytes], up[i], up[i - pixelBytes]));
}

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilters };

/// The rows of 8-bit samples filtered two ways (PNG standard, 9.2): each
/// row by the filter whose bytes, read as signed, sum to the least (the
/// usual heuristic), and every row by Paeth, which smooth gradients often
/// compress better under.
struct Filterings {
    std::string byRow;
    std::string paeth;
    bool same = true;  // the heuristic chose Paeth for every row
};

Filterings FilteredRows(uint32_t height, const uint8_t* samples, size_t rowBytes, size_t pixelBytes) {
    Filterings out;
    out.byRow.resize(height * (rowBytes + 1));
    out.paeth.resize(height * (rowBytes + 1));
    std::vector<uint8_t> zeros(rowBytes, 0);
    // Sub, up and average of the row; Paeth goes straight into its own rows.
    std::vector<uint8_t> filtered(3 * rowBytes);
    size_t lead = std::min(pixelBytes, rowBytes);  // the bytes without a left neighbour
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = samples + y * rowBytes;
        const uint8_t* up = y == 0 ? zeros.data() : row - rowBytes;
        uint8_t* sub = &filtered[0];
        uint8_t* upped = &filtered[rowBytes];
        uint8_t* average = &filtered[2 * rowBytes];
        auto* paeth = reinterpret_cast<uint8_t*>(&out.paeth[y * (rowBytes + 1)]);
        *paeth++ = kPaeth;
        for (size_t i = 0; i < lead; ++i) {
            sub[i] = row[i];
            upped[i] = static_cast<uint8_t>(row[i] - up[i]);
            average[i] = static_cast<uint8_t>(row[i] - (up[i] >> 1));
            paeth[i] = static_cast<uint8_t>(row[i] - up[i]);  // Paeth of (0, up, 0) is up
        }
        FilterFrom(lead, rowBytes, pixelBytes, row, up, sub,
                   [](uint8_t left, uint8_t, uint8_t) { return left; });
        FilterFrom(lead, rowBytes, pixelBytes, row, up, upped,
                   [](uint8_t, uint8_t above, uint8_t) { return above; });
        FilterFrom(lead, rowBytes, pixelBytes, row, up, average, [](uint8_t left, uint8_t above, uint8_t) {
            return static_cast<uint8_t>((left + above) >> 1);
        });
        FilterFrom(lead, rowBytes, pixelBytes, row, up, paeth, Paeth);
        const uint8_t* rows[kFilters] = {row, sub, upped, average, paeth};
        size_t best = kNone;
        uint32_t least = Deviation(row, rowBytes);
        for (size_t f = kSub; f < kFilters; ++f) {
            uint32_t deviation = Deviation(rows[f], rowBytes);
            if (deviation < least) {
                least = deviation;
                best = f;
            }
        }
        out.same = out.same && best == kPaeth;
        char* byRow = &out.byRow[y * (rowBytes + 1)];
        byRow[0] = static_cast<char>(best);
        std::memcpy(byRow + 1, rows[best], rowBytes);
    }
    return out;
}

/// The compressed rows of colour samples, under whichever filtering a quick
/// compression finds the smaller.
std::string CompressedColour(PngCompressors& compressors, uint32_t height, const uint8_t* samples,
                             size_t rowBytes, size_t pixelBytes) {
    Filterings rows = FilteredRows(height, samples, rowBytes, pixelBytes);
    const std::string* chosen = &rows.byRow;
    if (!rows.same) {
        Compressor probe(compressors, Effort::Probe);
        if (probe.Zlib(rows.paeth).size() < probe.Zlib(rows.byRow).size()) chosen = &rows.paeth;
    }
    return Compressed(compressors, Effort::Colour, *chosen);
}

/// Rows of palette indexes, one a byte, packed to the bit depth (the first
/// pixel in the high bits), each unfiltered: a palette's rows are not
/// helped by filters.
std::string PackedRows(uint32_t width, uint32_t height, const uint8_t* indexes, unsigned bitDepth) {
    size_t rowBytes = (static_cast<size_t>(width) * bitDepth + 7) / 8;
    std::string out(height * (rowBytes + 1), '\0');
    if (bitDepth == 8) {
        for (uint32_t y = 0; y < height; ++y)
            std::copy_n(indexes + static_cast<size_t>(y) * width, width, &out[y * (rowBytes + 1) + 1]);
        return out;
    }
    unsigned perByte = 8 / bitDepth;
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(&out[y * (rowBytes + 1) + 1]);
        const uint8_t* in = indexes + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            unsigned shift = 8 - bitDepth * (x % perByte + 1);
            row[x / perByte] |= static_cast<uint8_t>(in[x] << shift);
        }
    }
    return out;
}

uint8_t BitsFor(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

uint32_t Pack(const uint8_t* pixel) {
    return uint32_t{pixel[0]} << 24 | uint32_t{pixel[1]} << 16 | uint32_t{pixel[2]} << 8 | pixel[3];
}

/// The different colours of a picture while there are at most 256 of them:
/// an open-addressed table, four times as large, so that probes stay short.
class ColourTable {
public:
    /// False once a 257th colour is met.
    bool Add(uint32_t colour) {
        size_t slot = Find(colour);
        if (used_[slot]) return true;
        if (count_ == kMaxColours) return false;
        used_[slot] = true;
        colours_[slot] = colour;
        ++count_;
        return true;
    }

    /// The colours, translucent ones first, each group in ascending order of
    /// red, green, blue, alpha, so that tRNS stays short.
    std::vector<uint32_t> Ordered() const {
        std::vector<uint32_t> order;
        order.reserve(count_);
        for (size_t slot = 0; slot < kSlots; ++slot)
            if (used_[slot]) order.push_back(colours_[slot]);
        std::sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) {
            bool aOpaque = (a & 0xff) == 0xff;
            bool bOpaque = (b & 0xff) == 0xff;
            return aOpaque != bOpaque ? bOpaque : a < b;
        });
        return order;
    }

    void SetIndex(uint32_t colour, uint8_t index) { indexes_[Find(colour)] = index; }
    /// The index of a colour the table holds.
    uint8_t IndexOf(uint32_t colour) const { return indexes_[Find(colour)]; }

private:
    static constexpr size_t kMaxColours = 256;
    static constexpr size_t kSlots = 1024;

    size_t Find(uint32_t colour) const {
        size_t slot = (colour * 0x9e3779b1u) >> 22;
        while (used_[slot] && colours_[slot] != colour) slot = (slot + 1) % kSlots;
        return slot;
    }

    std::array<bool, kSlots> used_{};
    std::array<uint32_t, kSlots> colours_{};
    std::array<uint8_t, kSlots> indexes_{};
    size_t count_ = 0;
};

/// The palette form of the pixels, or none when they have more than 256
/// colours.
bool PaletteForm(const std::vector<uint8_t>& rgba, size_t pixels, Form* form, std::vector<uint8_t>* indexes) {
    auto table = std::make_unique<ColourTable>();
    uint32_t last = 0;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t colour = Pack(&rgba[i * 4]);
        if ((i != 0 && colour == last) || table->Add(colour)) {
            last = colour;
            continue;
        }
        return false;
    }
    std::vector<uint32_t> order = table->Ordered();
    form->colourType = kColourPalette;
    form->bitDepth = BitsFor(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        uint32_t colour = order[i];
        table->SetIndex(colour, static_cast<uint8_t>(i));
        form->palette += static_cast<char>(colour >> 24);
        form->palette += static_cast<char>(colour >> 16);
        form->palette += static_cast<char>(colour >> 8);
        if ((colour & 0xff) != 0xff) form->alpha += static_cast<char>(colour);
    }
    indexes->resize(pixels);
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t colour = Pack(&rgba[i * 4]);
        if (i == 0 || colour != last) lastIndex = table->IndexOf(colour);
        last = colour;
        (*indexes)[i] = lastIndex;
    }
    return true;
}

/// The 2-bit pixels of eight 1-bit ones, each in the low bit of its pair:
/// a byte of a plane spreads to two bytes of pens.
constexpr std::array<uint16_t, 256> SpreadBits() {
    std::array<uint16_t, 256> spread{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte & (0x80u >> bit)) spread[byte] |= static_cast<uint16_t>(1u << (14 - 2 * bit));
    return spread;
}

constexpr std::array<uint16_t, 256> kSpread = SpreadBits();

}  // namespace

PngCompressors::~PngCompressors() {
    for (auto& idle : idle_)
        for (libdeflate_compressor* compressor : idle) libdeflate_free_compressor(compressor);
}

libdeflate_compressor* PngCompressors::Take(Effort effort) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& idle = idle_[static_cast<size_t>(effort)];
        if (!idle.empty()) {
            libdeflate_compressor* compressor = idle.back();
            idle.pop_back();
            return compressor;
        }
    }
    return libdeflate_alloc_compressor(LevelOf(effort));
}

void PngCompressors::GiveBack(Effort effort, libdeflate_compressor* compressor) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        idle_[static_cast<size_t>(effort)].push_back(compressor);
    } catch (const std::bad_alloc&) {
        libdeflate_free_compressor(compressor);
    }
}

std::string CompactRgbaPng(PngCompressors& compressors, uint32_t width, uint32_t height,
                           const std::vector<uint8_t>& rgba) {
    size_t pixels = static_cast<size_t>(width) * height;
    if (width == 0 || height == 0 || rgba.size() != pixels * 4) return {};
    Form form;
    std::vector<uint8_t> indexes;
    if (PaletteForm(rgba, pixels, &form, &indexes)) {
        return Datastream(width, height, form,
                          Compressed(compressors, Effort::Palette,
                                     PackedRows(width, height, indexes.data(), form.bitDepth)));
    }
    bool opaque = true;
    for (size_t i = 0; i < pixels && opaque; ++i) opaque = rgba[i * 4 + 3] == 0xff;
    if (!opaque) {
        return Datastream(
            width, height, form,
            CompressedColour(compressors, height, rgba.data(), static_cast<size_t>(width) * 4, 4));
    }
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
    form.colourType = kColourRgb;
    return Datastream(width, height, form,
                      CompressedColour(compressors, height, rgb.data(), static_cast<size_t>(width) * 3, 3));
}

std::string PenRows(uint32_t width, uint32_t height, int depth, const uint8_t* planes) {
    size_t planeRowBytes = (width + 15) / 16 * 2;
    size_t planeBytes = planeRowBytes * height;
    size_t rowBytes = (static_cast<size_t>(width) * 2 + 7) / 8;
    size_t usedPlaneBytes = (width + 7) / 8;
    std::string rows(height * (rowBytes + 1), '\0');
    for (uint32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uint8_t*>(&rows[y * (rowBytes + 1) + 1]);
        const uint8_t* low = planes + y * planeRowBytes;
        const uint8_t* high = depth >= 2 ? low + planeBytes : nullptr;
        for (size_t i = 0; i < usedPlaneBytes; ++i) {
            auto pair =
                static_cast<uint16_t>(kSpread[low[i]] | (high != nullptr ? kSpread[high[i]] << 1 : 0));
            out[2 * i] = static_cast<uint8_t>(pair >> 8);
            if (2 * i + 1 < rowBytes) out[2 * i + 1] = static_cast<uint8_t>(pair);
        }
        // The planes' bits past the width are no pixels: the row's last
        // byte keeps only the pixels it has.
        if (auto spare = static_cast<unsigned>(rowBytes * 4 - width); spare != 0)
            out[rowBytes - 1] &= static_cast<uint8_t>(0xff << (2 * spare));
    }
    return rows;
}

std::string PensPixelData(PngCompressors& compressors, const std::string& rows) {
    if (rows.empty()) return {};
    return Compressed(compressors, Effort::Pens, rows);
}
