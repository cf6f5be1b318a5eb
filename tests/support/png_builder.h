// Test helper: PNG datastreams built chunk by chunk, "icOn" attribute data
// and icon files of one or two datastreams. Chunks may be given correct or
// deliberately broken lengths and CRCs; the result is plain bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/icon_attributes.h"

namespace testpng {

using Bytes = std::vector<uint8_t>;

/// The 8-byte PNG signature.
Bytes Signature();
/// CRC-32 over the four type bytes and the data, as a chunk carries it.
uint32_t ChunkCrc(const std::string& type, const Bytes& data);
/// One chunk: length, type, data, CRC, all correct.
Bytes Chunk(const std::string& type, const Bytes& data);
/// One chunk with the given length field and CRC whatever the data is.
Bytes RawChunk(const std::string& type, const Bytes& data, uint32_t length, uint32_t crc);

/// IHDR data (13 bytes).
Bytes HeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace = 0,
                 uint8_t compression = 0, uint8_t filter = 0);

/// zlib stream of the bytes.
Bytes Deflate(const Bytes& raw, int level = 9);
/// A zlib stream of `count` (at least 4) zero bytes in one block of its own
/// Huffman codes, whose distance code has a single code of one bit: its one
/// match (the last 3 bytes, 1 back) writes that code as "1" (unusedBit) where
/// the code is "0". Inflaters that take either bit for such a code's one
/// symbol give the zeros, with the Adler-32 holding; those that take only
/// "0" refuse it.
Bytes ZerosWithLoneDistanceCode(size_t count, bool unusedBit = true);

/// Channels of a PNG colour type (0 grey 1, 2 RGB 3, 3 palette 1, 4 grey+alpha 2, 6 RGBA 4).
int Channels(uint8_t colourType);
/// Bytes of one unfiltered row of packed samples.
size_t RowBytes(uint32_t width, uint8_t depth, uint8_t colourType);
/// Packs samples (one value per sample, channels interleaved) of one row at
/// the given depth, big-endian within bytes and for 16-bit samples.
Bytes PackRow(const std::vector<uint16_t>& samples, uint8_t depth);

/// The image data before compression: each row prefixed by its filter type
/// and filtered with it. filterTypes holds one type per row, or one for all;
/// types above 4 are written as the byte with the row left unfiltered.
/// bytesPerPixel is the filter distance (at least 1).
Bytes FilterRows(const std::vector<Bytes>& rows, size_t bytesPerPixel,
                 const std::vector<uint8_t>& filterTypes = {0});

/// Builds one datastream; the signature is written first unless asked not to.
class PngStream {
public:
    explicit PngStream(bool withSignature = true);

    PngStream& Add(const std::string& type, const Bytes& data);
    PngStream& AddBadCrc(const std::string& type, const Bytes& data);
    PngStream& AddRaw(const std::string& type, const Bytes& data, uint32_t length, uint32_t crc);
    PngStream& AddBytes(const Bytes& bytes);

    PngStream& Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                      uint8_t interlace = 0);
    PngStream& Palette(const Bytes& rgb);
    PngStream& Transparency(const Bytes& data);
    /// Filters and compresses the rows (unfiltered, packed) and writes them as
    /// `parts` IDAT chunks of about equal size.
    PngStream& ImageData(const std::vector<Bytes>& rows, size_t bytesPerPixel,
                         const std::vector<uint8_t>& filterTypes = {0}, int parts = 1);
    /// Compressed image data as given, split into `parts` IDAT chunks.
    PngStream& CompressedData(const Bytes& zdata, int parts = 1);
    PngStream& End();

    const Bytes& bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

/// A simple complete datastream: header, optional palette and transparency,
/// optional "icOn" chunk right before the image data, image data, end.
/// rows are unfiltered packed rows.
Bytes SimplePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                const std::vector<Bytes>& rows, const Bytes& palette = {}, const Bytes& transparency = {},
                const Bytes* attributes = nullptr);

/// "icOn" attribute data, attribute by attribute, big-endian.
class Attributes {
public:
    Attributes& Number(uint32_t id, uint32_t value);
    /// Identifier, the string's bytes and one zero byte.
    Attributes& String(uint32_t id, const std::string& text);
    /// A tool-window attribute padded with spaces to a multiple of 8 bytes.
    Attributes& ToolWindow(const std::string& text);
    Attributes& Raw(const Bytes& bytes);

    const Bytes& bytes() const { return bytes_; }
    operator Bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

/// One or two datastreams back to back, then any trailing bytes.
Bytes IconFile(const Bytes& first, const Bytes& second = {}, const Bytes& trailing = {});

/// The first `size` bytes.
Bytes Truncate(const Bytes& bytes, size_t size);

/// A chunk found by ParseChunks.
struct ParsedChunk {
    size_t offset;  // of its length field
    uint32_t length;
    std::string type;
    Bytes data;
    uint32_t crc;
    bool crcOk;
};
/// Walks the chunks of the datastream whose signature starts at `start`, to
/// its IEND or the end of the bytes; stops at a chunk that does not fit.
/// *end (if given) receives the offset just past the last whole chunk.
std::vector<ParsedChunk> ParseChunks(const Bytes& bytes, size_t start = 0, size_t* end = nullptr);

/// The offset (of its length field) of the first chunk of this type in the
/// datastream at the start of the bytes; the size of the bytes when none is.
size_t ChunkOffset(const Bytes& bytes, const std::string& type);

/// Whether the PNG signature stands at `at`.
bool SignatureAt(const Bytes& bytes, size_t at);

/// An attribute found by ParseAttributes.
struct ParsedAttribute {
    size_t offset;  // of its identifier
    size_t size;    // identifier and value, or identifier, string and zero byte
    uint32_t id;
};
/// Walks "icOn" attribute data: string attributes (tool window, default tool,
/// tool type) to their zero byte, every other one over 8 bytes. Stops at one
/// cut short by the end of the data.
std::vector<ParsedAttribute> ParseAttributes(const Bytes& data);

uint32_t ReadBE32(const uint8_t* p);
void AppendBE32(Bytes& out, uint32_t value);

}  // namespace testpng
