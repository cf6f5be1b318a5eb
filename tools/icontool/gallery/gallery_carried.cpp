#include "gallery/gallery_carried.h"

#include <cstring>

#include "format/big_endian.h"
#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/image_header.h"
#include "format/png_chunks.h"

namespace {

/// The chunks of one datastream that the page may carry.
struct StreamChunks {
    Chunk header{};
    Chunk palette{};
    Chunk transparency{};
    Chunk end{};
    bool hasPalette = false;
    bool hasTransparency = false;
    uint32_t dataBegin = 0;  // the first IDAT chunk's offset
    uint32_t dataEnd = 0;    // just past the last one
    uint64_t dataBytes = 0;  // their data, the zlib stream
};

/// The datastream whose signature is at `start`: every chunk whole with its
/// CRC holding, up to IEND; IHDR first, at most one PLTE and one tRNS before
/// the image data, which is one run of IDAT chunks. Any other chunk must be
/// ancillary and change nothing of what a browser shows once it is left out.
bool WalkStream(const uint8_t* file, uint32_t size, uint32_t start, StreamChunks* stream,
                uint32_t* streamEnd) {
    if (size - start < kPngSignatureSize || !IsPngSignature(file + start, size - start)) return false;
    ChunkCursor cursor(file, size, start + kPngSignatureSize, ChunkChecks::EveryCrc);
    Chunk chunk;
    if (!cursor.Next(&chunk) || !chunk.Is(kHeaderChunk) || chunk.length != kImageHeaderDataSize) return false;
    stream->header = chunk;
    bool dataOver = false;
    while (cursor.Next(&chunk)) {
        bool data = stream->dataEnd != 0;
        if (chunk.Is(kEndChunk)) {
            stream->end = chunk;
            *streamEnd = cursor.Position();
            return chunk.length == 0 && data;
        }
        if (chunk.Is(kImageDataChunk)) {
            if (dataOver) return false;
            if (!data) stream->dataBegin = chunk.offset;
            stream->dataEnd = chunk.End();
            stream->dataBytes += chunk.length;
            continue;
        }
        dataOver = data;
        if (chunk.Is(kPaletteChunk)) {
            if (stream->hasPalette || stream->hasTransparency || data) return false;
            stream->palette = chunk;
            stream->hasPalette = true;
            continue;
        }
        if (chunk.Is(kTransparencyChunk)) {
            if (stream->hasTransparency || data) return false;
            stream->transparency = chunk;
            stream->hasTransparency = true;
            continue;
        }
        // Colour-space chunks (gAMA, iCCP, ...) are left out with the rest: the
        // module reads the samples as they stand, so the page shows them so too.
        if (chunk.Critical() || !IsValidChunkType(chunk.type) || IsAnimationChunk(chunk.type)) return false;
    }
    return false;  // cut short, or a CRC that does not hold
}

bool AllZero(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

/// Whether the palette, transparency and indexes of a palette datastream
/// are those the module decoded: the same entries, alpha only 0 or 255
/// (else the module would have made the image direct colour) with the
/// first clear entry its transparent one, and no index past the palette.
/// *used: the entries up to the highest index the image holds.
bool PaletteAsDecoded(const StreamChunks& stream, const ImageHeader& header, const DecodedImage& decoded,
                      uint32_t* used) {
    const Chunk& palette = stream.palette;
    uint32_t entries = palette.length / kPaletteEntryBytes;
    if (!stream.hasPalette || palette.length % kPaletteEntryBytes != 0 || entries == 0 ||
        entries > (1u << header.depth) || decoded.palette == nullptr || decoded.paletteSize != entries ||
        std::memcmp(decoded.palette, palette.data, palette.length) != 0)
        return false;
    int32_t clear = -1;
    if (stream.hasTransparency) {
        const Chunk& alpha = stream.transparency;
        if (alpha.length > entries) return false;
        for (uint32_t i = 0; i < alpha.length; ++i) {
            if (alpha.data[i] != 0 && alpha.data[i] != 0xFF) return false;
            if (alpha.data[i] == 0 && clear < 0) clear = static_cast<int32_t>(i);
        }
    }
    if (clear != decoded.transparentColor) return false;
    uint8_t highest = 0;
    size_t count = size_t{decoded.width} * decoded.height;
    for (size_t i = 0; i < count; ++i) highest = decoded.pixels[i] > highest ? decoded.pixels[i] : highest;
    *used = highest + 1u;
    return highest < entries;
}

/// A grey datastream the module made a palette of its levels: shown alike
/// when no level is transparent, or only black, which the page showed as
/// clear black before as the browser does.
bool GreyAsDecoded(const StreamChunks& stream, const DecodedImage& decoded) {
    if (decoded.palette == nullptr || stream.hasPalette) return false;
    if (!stream.hasTransparency) return decoded.transparentColor < 0;
    return stream.transparency.length == 2 && AllZero(stream.transparency.data, 2);
}

/// Whether a browser shows the datastream, without the chunks left out,
/// with the pixels the module decoded from it.
/// *used: for a palette image, the palette entries its pixels reach.
bool ShownAsDecoded(const StreamChunks& stream, const DecodedImage& decoded, uint32_t* used) {
    ImageHeader header = ParseImageHeader(stream.header.data);
    if (FindHeaderFault(header) != HeaderFault::None || header.depth > 8 || header.width != decoded.width ||
        header.height != decoded.height || decoded.pixels == nullptr)
        return false;
    switch (header.colourType) {
        case kColourRgb:
            // The transparent colour of an 8-bit image has its high bytes clear.
            if (!decoded.direct) return false;
            return !stream.hasTransparency ||
                   (stream.transparency.length == 6 && stream.transparency.data[0] == 0 &&
                    stream.transparency.data[2] == 0 && stream.transparency.data[4] == 0);
        case kColourRgbAlpha:
        case kColourGreyAlpha:
            return decoded.direct && !stream.hasTransparency;
        case kColourGrey:
            return !decoded.direct && GreyAsDecoded(stream, decoded);
        case kColourPalette:
            return !decoded.direct && PaletteAsDecoded(stream, header, decoded, used);
        default:
            return false;
    }
}

/// Pixel data larger than its rows uncompressed is stored, not compressed,
/// and interlaced data is heavier than the same rows in order, which the
/// page draws whole anyway: either is compressed again rather than carried.
bool HeavierForm(const StreamChunks& stream) {
    ImageHeader header = ParseImageHeader(stream.header.data);
    if (header.interlace != 0) return true;
    uint64_t rows =
        uint64_t{ImageRowBytes(header.width, header.depth, header.colourType) + 1} * header.height;
    return stream.dataBytes >= rows;
}

void Append(std::string& out, const uint8_t* bytes, size_t count) {
    out.append(reinterpret_cast<const char*>(bytes), count);
}

void AppendChunk(std::string& out, const uint8_t* file, const Chunk& chunk) {
    Append(out, file + chunk.offset, chunk.length + size_t{kChunkOverhead});
}

void AppendMadeChunk(std::string& out, const char* type, const uint8_t* data, uint32_t length) {
    size_t at = out.size();
    out.resize(at + kChunkOverhead + length);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data() + at);
    PutBE32(bytes, length);
    std::memcpy(bytes + 4, type, 4);
    if (length != 0) std::memcpy(bytes + kChunkHeaderSize, data, length);
    Chunk made{0, length, bytes + 4, bytes + kChunkHeaderSize};
    PutBE32(bytes + kChunkHeaderSize + length, ComputedChunkCrc(bytes, made));
}

/// The palette and transparency of a palette image as the page needs
/// them: only the entries its pixels reach, each one it shows fully
/// transparent black, no trailing opaque alpha entries. The same picture
/// in fewer bytes.
void AppendPaletteChunks(std::string& out, const StreamChunks& stream, uint32_t used) {
    uint8_t palette[kMaxPaletteEntries * kPaletteEntryBytes];
    std::memcpy(palette, stream.palette.data, size_t{used} * kPaletteEntryBytes);
    uint32_t alphaCount = 0;
    if (stream.hasTransparency) {
        const uint8_t* alpha = stream.transparency.data;
        alphaCount = stream.transparency.length < used ? stream.transparency.length : used;
        for (uint32_t i = 0; i < alphaCount; ++i) {
            if (alpha[i] == 0) std::memset(palette + i * kPaletteEntryBytes, 0, kPaletteEntryBytes);
        }
        while (alphaCount > 0 && alpha[alphaCount - 1] == 0xFF) --alphaCount;
    }
    AppendMadeChunk(out, kPaletteChunk, palette, used * kPaletteEntryBytes);
    if (alphaCount > 0) AppendMadeChunk(out, kTransparencyChunk, stream.transparency.data, alphaCount);
}

}  // namespace

std::string CarriedDatastream(const uint8_t* file, size_t size, int which, const DecodedImage& decoded) {
    if (file == nullptr || size > UINT32_MAX || (which != 1 && which != 2)) return {};
    auto bytes = static_cast<uint32_t>(size);
    StreamChunks stream;
    uint32_t end = 0;
    if (!WalkStream(file, bytes, 0, &stream, &end)) return {};
    if (which == 2) {
        stream = {};
        uint32_t start = end;
        if (!WalkStream(file, bytes, start, &stream, &end)) return {};
    }
    uint32_t used = 0;
    if (!ShownAsDecoded(stream, decoded, &used) || HeavierForm(stream)) return {};
    bool paletteImage = ParseImageHeader(stream.header.data).colourType == kColourPalette;

    std::string out;
    out.reserve(kPngSignatureSize + 4 * kChunkOverhead + kImageHeaderDataSize + stream.palette.length +
                stream.transparency.length + (stream.dataEnd - stream.dataBegin));
    Append(out, kPngSignature, kPngSignatureSize);
    AppendChunk(out, file, stream.header);
    if (paletteImage) {
        AppendPaletteChunks(out, stream, used);
    } else {
        if (stream.hasPalette) AppendChunk(out, file, stream.palette);  // suggested colours
        if (stream.hasTransparency) AppendChunk(out, file, stream.transparency);
    }
    Append(out, file + stream.dataBegin, stream.dataEnd - stream.dataBegin);
    AppendChunk(out, file, stream.end);
    return out;
}
