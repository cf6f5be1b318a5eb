/*
 * Builds PNG datastreams and icon attribute data as byte vectors, and walks them back into chunks
 * and attributes. Rows of samples go through PackRow, FilterRows and Deflate, and CompressedData
 * splits the result into IDAT chunks. PngStream appends each piece in the order of the calls and
 * doesn't check that order, so a test can build a broken stream as easily as a valid one;
 * SimplePng shows the usual sequence. ParseChunks and ParseAttributes check sizes before they read
 * and stop at the first item that doesn't fit.
 */
#include "support/png_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace testpng {

uint32_t ReadBE32(const uint8_t* p) {
    // Each byte is widened before its shift, since a plain uint8_t becomes a signed int and 0x80
    // << 24 doesn't fit in one. The caller must supply four readable bytes.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void AppendBE32(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

Bytes Signature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

static void CheckType(const std::string& type) {
    // The chunk layout has exactly four bytes for the type, so another length would shift
    // everything after it. Which characters they are isn't checked.
    if (type.size() != 4) throw std::invalid_argument("chunk type must have four letters");
}

uint32_t ChunkCrc(const std::string& type, const Bytes& data) {
    CheckType(type);
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), 4);
    // Empty data, as in IEND, must skip this call: its pointer may be null, and for a null buffer
    // zlib's crc32 returns the starting value, losing the CRC of the type.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<uint32_t>(crc);
}

// The length and CRC are written as given, so they may disagree with the data. The result takes 12
// bytes more than the data.
Bytes RawChunk(const std::string& type, const Bytes& data, uint32_t length, uint32_t crc) {
    CheckType(type);
    Bytes out;
    AppendBE32(out, length);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    AppendBE32(out, crc);
    return out;
}

Bytes Chunk(const std::string& type, const Bytes& data) {
    return RawChunk(type, data, static_cast<uint32_t>(data.size()), ChunkCrc(type, data));
}

Bytes HeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace,
                 uint8_t compression, uint8_t filter) {
    Bytes out;
    AppendBE32(out, width);
    AppendBE32(out, height);
    out.push_back(depth);
    out.push_back(colourType);
    // Compression and filter come before interlace in the stream, though the parameters have
    // interlace first.
    out.push_back(compression);
    out.push_back(filter);
    out.push_back(interlace);
    return out;
}

Bytes Deflate(const Bytes& raw, int level) {
    // compressBound gives the worst case; compress2 then sets size to the bytes used, and the
    // buffer is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

namespace {

/// Bits packed from each byte's lowest bit up (RFC 1951, 3.1.1).
class BitWriter {
public:
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            // used_ counts the bits taken in the last byte, and 0 means a new byte is due. Bits(1,
            // 1) then Bits(2, 2) set bits 0 and 2, giving 5.
            if (used_ == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((value >> i) & 1) << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    /// A Huffman code, its highest bit first.
    void Code(uint32_t code, int length) {
        // Bits keeps the lowest bit of each shifted value, so Code(2, 2) writes 1, then 0.
        for (int i = length - 1; i >= 0; --i) Bits(code >> i, 1);
    }
    const Bytes& Written() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

}  // namespace

Bytes ZerosWithLoneDistanceCode(size_t count, bool unusedBit) {
    BitWriter w;
    w.Bits(1, 1);          // the last block
    w.Bits(2, 2);          // with codes of its own
    w.Bits(258 - 257, 5);  // literal/length symbols 0 to 257
    w.Bits(1 - 1, 5);      // one distance symbol
    w.Bits(19 - 4, 4);     // all 19 code length code lengths
    // The code length code: symbols 0, 1, 2 and 18 of two bits each, so
    // 00, 01, 10 and 11 in that order.
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // A length goes out for all 19 symbols in this fixed order, three bits each; 0 marks a symbol
    // without a code.
    for (int symbol : order) w.Bits(symbol <= 2 || symbol == 18 ? 2 : 0, 3);
    // Literal 0 of one bit (0), none for 1 to 255, end of block and length 3
    // of two (10, 11); distance 1 of one bit.
    w.Code(1, 2);
    // Symbol 18 repeats a zero length 11 to 138 times, so the 255 unused literals take two runs:
    // 138 + 117.
    w.Code(3, 2);
    w.Bits(138 - 11, 7);
    w.Code(3, 2);
    w.Bits(117 - 11, 7);
    w.Code(2, 2);
    w.Code(2, 2);
    w.Code(1, 2);
    // Writes count - 3 literals, as the match supplies the last three zeros. With a count of 4
    // that is one literal, the byte the match needs behind it.
    for (size_t i = 0; i + 3 < count; ++i) w.Code(0, 1);
    w.Code(3, 2);                  // length 3
    w.Bits(unusedBit ? 1 : 0, 1);  // distance 1
    w.Code(2, 2);                  // end of block
    // A zlib header read as one big-endian number must be a multiple of 31: 0x7801 is 30721, or 31
    // * 991.
    Bytes out = {0x78, 0x01};
    out.insert(out.end(), w.Written().begin(), w.Written().end());
    // Adler-32 of zeros: its low half stays 1, the high one adds 1 a byte.
    AppendBE32(out, static_cast<uint32_t>(count % 65521) << 16 | 1);
    // For a count of 4 the checksum is 0x00040001.
    return out;
}

int Channels(uint8_t colourType) {
    switch (colourType) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            // An unknown colour type counts as one channel, so sizes can still be worked out for a
            // header that is wrong on purpose.
            return 1;
    }
}

size_t RowBytes(uint32_t width, uint8_t depth, uint8_t colourType) {
    // Widening first keeps large widths from overflowing 32 bits. Five pixels of 2-bit grey make
    // 10 bits, rounded up to 2 bytes.
    size_t bits = size_t{width} * static_cast<size_t>(Channels(colourType)) * depth;
    return (bits + 7) / 8;
}

Bytes PackRow(const std::vector<uint16_t>& samples, uint8_t depth) {
    Bytes out;
    if (depth == 16) {
        for (uint16_t s : samples) {
            out.push_back(static_cast<uint8_t>(s >> 8));
            out.push_back(static_cast<uint8_t>(s));
        }
        return out;
    }
    if (depth == 8) {
        for (uint16_t s : samples) out.push_back(static_cast<uint8_t>(s));
        return out;
    }
    // From here on the depth must be 1, 2 or 4, so that whole samples fill a byte.
    int perByte = 8 / depth;
    out.assign((samples.size() + perByte - 1) / perByte, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        int shift = 8 - depth * static_cast<int>(i % perByte + 1);
        // The first sample takes the highest bits: 1, 2, 3 at depth 2 shift by 6, 4 and 2 and give
        // 0x6C. The mask keeps a value too large for the depth out of its neighbours.
        out[i / perByte] |= static_cast<uint8_t>((samples[i] & ((1u << depth) - 1)) << shift);
    }
    return out;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b, as a decoder must choose
// the same one. For 14, 2, 10 the estimate is 6 and the distances 8, 4, 4, so b wins. The
// arithmetic is in int because the estimate can lie outside 0 to 255.
static uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    if (pb <= pc) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>(c);
}

Bytes FilterRows(const std::vector<Bytes>& rows, size_t bytesPerPixel,
                 const std::vector<uint8_t>& filterTypes) {
    // A distance of 0 would make each byte its own left neighbour.
    if (bytesPerPixel == 0) bytesPerPixel = 1;
    Bytes out;
    Bytes previous;
    for (size_t r = 0; r < rows.size(); ++r) {
        const Bytes& row = rows[r];
        // When there are fewer types than rows, the last type serves the remaining rows.
        uint8_t type = filterTypes.empty()       ? 0
                       : filterTypes.size() == 1 ? filterTypes[0]
                                                 : filterTypes[std::min(r, filterTypes.size() - 1)];
        out.push_back(type);
        for (size_t i = 0; i < row.size(); ++i) {
            int x = row[i];
            int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            // Neighbours missing on the left, above the first row or past the end of a shorter
            // previous row count as 0.
            int b = i < previous.size() ? previous[i] : 0;
            int c =
                (i >= bytesPerPixel && i - bytesPerPixel < previous.size()) ? previous[i - bytesPerPixel] : 0;
            int predicted = 0;
            switch (type) {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    // The sum is an int, so 200 and 100 average to 150 without wrapping.
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = Paeth(a, b, c);
                    break;
                default:
                    predicted = 0;
                    break;
            }
            // The difference wraps modulo 256, which a decoder undoes by adding: 5 - 10 is stored
            // as 251.
            out.push_back(static_cast<uint8_t>(x - predicted));
        }
        // The unfiltered row is kept, since prediction works on the original bytes and not on the
        // filtered ones.
        previous = row;
    }
    return out;
}

PngStream::PngStream(bool withSignature) {
    if (withSignature) bytes_ = Signature();
}

PngStream& PngStream::AddBytes(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

PngStream& PngStream::Add(const std::string& type, const Bytes& data) { return AddBytes(Chunk(type, data)); }

PngStream& PngStream::AddBadCrc(const std::string& type, const Bytes& data) {
    // Flipping one bit makes the CRC differ from the right one whatever the data is. The length
    // stays correct, so a reader can still step over the chunk.
    return AddBytes(RawChunk(type, data, static_cast<uint32_t>(data.size()), ChunkCrc(type, data) ^ 0x1u));
}

PngStream& PngStream::AddRaw(const std::string& type, const Bytes& data, uint32_t length, uint32_t crc) {
    return AddBytes(RawChunk(type, data, length, crc));
}

PngStream& PngStream::Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                             uint8_t interlace) {
    return Add("IHDR", HeaderData(width, height, depth, colourType, interlace));
}

PngStream& PngStream::Palette(const Bytes& rgb) { return Add("PLTE", rgb); }

PngStream& PngStream::Transparency(const Bytes& data) { return Add("tRNS", data); }

PngStream& PngStream::CompressedData(const Bytes& zdata, int parts) {
    if (parts < 1) parts = 1;
    // The step is rounded up, so the last parts may be shorter or empty: 10 bytes in 4 parts give
    // 3, 3, 3, 1, and 9 bytes give 3, 3, 3, 0. The number of chunks is still `parts`.
    size_t step = (zdata.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
    if (step == 0) step = 1;
    size_t at = 0;
    for (int p = 0; p < parts; ++p) {
        size_t n = std::min(step, zdata.size() - at);
        Add("IDAT", Bytes(zdata.begin() + static_cast<std::ptrdiff_t>(at),
                          zdata.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
    }
    return *this;
}

PngStream& PngStream::ImageData(const std::vector<Bytes>& rows, size_t bytesPerPixel,
                                const std::vector<uint8_t>& filterTypes, int parts) {
    return CompressedData(Deflate(FilterRows(rows, bytesPerPixel, filterTypes)), parts);
}

PngStream& PngStream::End() { return Add("IEND", {}); }

Bytes SimplePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                const std::vector<Bytes>& rows, const Bytes& palette, const Bytes& transparency,
                const Bytes* attributes) {
    PngStream png;
    png.Header(width, height, depth, colourType);
    if (!palette.empty()) png.Palette(palette);
    if (!transparency.empty()) png.Transparency(transparency);
    // Tested by pointer and not by emptiness, so a test can ask for an attribute chunk without
    // data.
    if (attributes != nullptr) png.Add(ICON_ATTRIBUTE_CHUNK, *attributes);
    // Depths below 8 can divide down to 0, as 1-bit grey does, and use a distance of 1; 16-bit
    // RGBA gives 8.
    size_t bpp = std::max<size_t>(1, static_cast<size_t>(Channels(colourType)) * depth / 8);
    png.ImageData(rows, bpp);
    png.End();
    return png;
}

Attributes& Attributes::Number(uint32_t id, uint32_t value) {
    AppendBE32(bytes_, id);
    AppendBE32(bytes_, value);
    return *this;
}

Attributes& Attributes::String(uint32_t id, const std::string& text) {
    AppendBE32(bytes_, id);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
}

Attributes& Attributes::ToolWindow(const std::string& text) {
    size_t length = text.size();
    // Identifier, text, spaces and zero byte add up to a multiple of 8. A text of 5 gets 8 + 3 - 5
    // = 6 spaces, for 4 + 5 + 6 + 1 = 16 bytes; a text of 3 gets none and fills 8.
    size_t spaces = ((length + 4) & ~size_t{7}) + 3 - length;
    return String(ICONATTR_ToolWindow, text + std::string(spaces, ' '));
}

Attributes& Attributes::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes IconFile(const Bytes& first, const Bytes& second, const Bytes& trailing) {
    Bytes out = first;
    out.insert(out.end(), second.begin(), second.end());
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

Bytes Truncate(const Bytes& bytes, size_t size) {
    // A size beyond the end gives a full copy.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

std::vector<ParsedChunk> ParseChunks(const Bytes& bytes, size_t start, size_t* end) {
    std::vector<ParsedChunk> chunks;
    // The signature's 8 bytes are skipped without being compared; SignatureAt does that check.
    size_t at = start + 8;
    size_t last = std::min(at, bytes.size());
    // An empty chunk takes 12 bytes, the least worth reading. Testing `at` first keeps the
    // unsigned subtraction from wrapping.
    while (at <= bytes.size() && bytes.size() - at >= 12) {
        uint32_t length = ReadBE32(&bytes[at]);
        // Compared by subtraction, so a huge length field can't overflow a sum and pass.
        if (length > bytes.size() - at - 12) break;
        ParsedChunk chunk;
        chunk.offset = at;
        chunk.length = length;
        chunk.type.assign(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        chunk.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        chunk.crc = ReadBE32(&bytes[at + 8 + length]);
        // A chunk with a wrong CRC is still returned and the walk goes on; the flag lets the
        // caller decide.
        chunk.crcOk = chunk.crc == ChunkCrc(chunk.type, chunk.data);
        chunks.push_back(chunk);
        at += 12 + size_t{length};
        last = at;
        // Stopping here leaves *end at the start of whatever follows, so for a file of two
        // datastreams it can be passed as the next `start`.
        if (chunk.type == "IEND") break;
    }
    if (end != nullptr) *end = last;
    return chunks;
}

size_t ChunkOffset(const Bytes& bytes, const std::string& type) {
    for (const ParsedChunk& chunk : ParseChunks(bytes)) {
        if (chunk.type == type) return chunk.offset;
    }
    return bytes.size();
}

bool SignatureAt(const Bytes& bytes, size_t at) {
    const Bytes signature = Signature();
    return at <= bytes.size() && bytes.size() - at >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<ParsedAttribute> ParseAttributes(const Bytes& data) {
    std::vector<ParsedAttribute> attributes;
    size_t at = 0;
    // `at` stays within the data, as an end past it stops the loop below, so this subtraction
    // can't wrap.
    while (data.size() - at >= 4) {
        uint32_t id = ReadBE32(&data[at]);
        size_t end = at + 8;
        if (id == ICONATTR_ToolWindow || id == ICONATTR_DefaultTool || id == ICONATTR_ToolType) {
            // The search starts after the identifier, whose own bytes may be zero. A string "ab"
            // ends after 4 + 2 + 1 = 7 bytes, with no padding assumed before the next attribute.
            auto zero = std::find(data.begin() + static_cast<std::ptrdiff_t>(at + 4), data.end(), 0);
            if (zero == data.end()) break;
            end = static_cast<size_t>(zero - data.begin()) + 1;
        }
        if (end > data.size()) break;
        attributes.push_back({at, end - at, id});
        at = end;
    }
    return attributes;
}

}  // namespace testpng
