#include "format/read_mode_agreement.h"

#include <zlib.h>

#include <cstddef>

#include "format/attribute_chunk.h"
#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/image_header.h"
#include "format/png_chunks.h"

namespace {

/// Output of the test inflation goes here and is dropped.
constexpr size_t kScratchBytes = 16 * 1024;

/// The image data of one datastream as the walk found it.
struct ImageDataRun {
    uint32_t begin = 0;     // the first IDAT chunk's offset
    uint32_t end = 0;       // just past the last one
    size_t imageBytes = 0;  // the rows with their filter bytes
};

/// What the walk over one datastream found that the file's verdict needs.
struct StreamFacts {
    uint32_t end = 0;  // just past its IEND
    ImageDataRun imageData;
};

/// A transparency table both modes read the same way, for the header and
/// the palette's entry count.
bool TransparencyAlike(const uint8_t* data, uint32_t length, const ImageHeader& header, uint32_t entries) {
    switch (header.colourType) {
        case kColourPalette:
            // Partial alpha: the library's mode makes the image direct
            // colour, the module's keeps the palette.
            if (length == 0 || length > entries) return false;
            for (uint32_t i = 0; i < length; ++i) {
                if (data[i] != 0 && data[i] != 255) return false;
            }
            return true;
        case kColourGrey:
            return length == 2 && data[0] == 0;
        case kColourRgb:
            return length == 6 && data[0] == 0 && data[2] == 0 && data[4] == 0;
        default:
            return false;  // not allowed with an alpha channel
    }
}

/// Bytes of the zlib stream's header (RFC 1950, 2.2): method and window,
/// then the flags.
constexpr size_t kStreamHeaderBytes = 2;

/// The zlib stream's header as zlib's inflater takes it (deflate, a window
/// of at most 32 KiB, the check bits holding, no preset dictionary), and a
/// window that reaches back over the whole image or is the largest there
/// is. The library's pass inflates with the declared window, and whether a
/// distance past it fails there depends on how the inflation is cut into
/// calls; within such a window no distance reaches past it, so the test
/// inflation below answers for any cut.
bool StreamHeaderAlike(const uint8_t* head, size_t imageBytes) {
    constexpr uint8_t kDeflate = 8;
    constexpr uint8_t kPresetDictionary = 0x20;
    unsigned bits = (head[0] >> 4) + 8u;
    if ((head[0] & 0x0F) != kDeflate || bits > MAX_WBITS || (head[0] << 8 | head[1]) % 31 != 0 ||
        (head[1] & kPresetDictionary) != 0)
        return false;
    return bits == MAX_WBITS || imageBytes <= (size_t{1} << bits);
}

/// The chunks of the datastream whose signature is at `start`, by the rules
/// of ReadModesTakeAlike.
bool StreamAlike(const uint8_t* file, uint32_t size, uint32_t start, uint32_t chunkLimit,
                 StreamFacts* facts) {
    ChunkCursor cursor(file, size, start + kPngSignatureSize, ChunkChecks::EveryCrc);
    Chunk chunk;
    if (!cursor.Next(&chunk) || !chunk.Is(kHeaderChunk) || chunk.length != kImageHeaderDataSize) return false;
    ImageHeader header = ParseImageHeader(chunk.data);
    if (FindCustomRefusal(header) != CustomRefusal::None || ExceedsImageSide(header)) return false;

    bool palette = false, transparency = false, attributes = false, imageData = false, imageDataOver = false;
    uint32_t entries = 0;
    uint32_t keptChunks = 0;  // chunks a load may keep, the attribute chunk with them
    uint64_t keptBytes = 0;
    bool keptAfterAttributes = false;
    uint8_t streamHead[kStreamHeaderBytes];
    size_t headBytes = 0;
    ImageDataRun& run = facts->imageData;
    while (cursor.Next(&chunk) && !chunk.Is(kEndChunk)) {
        if (!IsValidChunkType(chunk.type)) return false;
        if (chunk.Is(kImageDataChunk)) {
            if (imageDataOver) return false;  // both modes read one run only, each its own way
            if (!imageData) run.begin = chunk.offset;
            imageData = true;
            run.end = chunk.End();
            for (uint32_t i = 0; i < chunk.length && headBytes < kStreamHeaderBytes; ++i) {
                streamHead[headBytes++] = chunk.data[i];
            }
            continue;
        }
        imageDataOver = imageData;
        if (chunk.Critical()) {
            // IHDR and IEND stand only where the walk takes them.
            if (!chunk.Is(kPaletteChunk) || palette || transparency || imageData) return false;
            if (header.colourType == kColourGrey || chunk.length % kPaletteEntryBytes != 0 ||
                chunk.length == 0 || chunk.length > kPaletteEntryBytes * kMaxPaletteEntries)
                return false;
            palette = true;
            entries = chunk.length / kPaletteEntryBytes;
            continue;
        }
        if (chunk.Is(kTransparencyChunk)) {
            if (transparency || imageData || (header.colourType == kColourPalette && !palette)) return false;
            if (!TransparencyAlike(chunk.data, chunk.length, header, entries)) return false;
            transparency = true;
            continue;
        }
        // Within both modes' bound on the chunks one image keeps, each
        // chunk has a place whatever its order.
        if (++keptChunks > kMaxKeptChunks - 1) return false;
        if (chunk.length == 0 || IsAnimationChunk(chunk.type)) return false;
        if (chunk.Is(ICON_ATTRIBUTE_CHUNK)) {
            if (attributes || chunk.length < kShortestAttributeChunk) return false;
            attributes = true;
        } else {
            keptAfterAttributes = keptAfterAttributes || attributes;
        }
        keptBytes += chunk.length;
    }
    if (cursor.End() != WalkEnd::DatastreamEnd || chunk.length != 0) return false;
    facts->end = cursor.Position();
    if (!imageData || headBytes < kStreamHeaderBytes || (header.colourType == kColourPalette && !palette))
        return false;
    // The library's mode counts the attribute chunk against the budget of
    // the chunks after it, the module's does not: alike when none follows,
    // or when all of them fit together.
    if (keptAfterAttributes && keptBytes > chunkLimit) return false;
    run.imageBytes = (ImageRowBytes(header.width, header.depth, header.colourType) + 1) * header.height;
    return StreamHeaderAlike(streamHead, run.imageBytes);
}

/// Inflates the deflate data of the run's zlib stream (past its header)
/// with zlib into a scratch block: true when it gives exactly the image's
/// bytes and its last block ends there. The library's pass needs only the
/// rows and takes faults after them as warnings; asking for the whole
/// stream is stricter, and costs a file the CUSTOM mode took no more than
/// the few bytes after the rows. The Adler-32 after the deflate data is not
/// computed again: the CUSTOM mode checks it over the same bytes, which
/// any two inflaters that both take the data give alike.
bool InflatesToImage(const uint8_t* file, const ImageDataRun& run) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    uint8_t scratch[kScratchBytes];
    uint64_t inflated = 0;
    size_t headerLeft = kStreamHeaderBytes;
    int result = Z_OK;
    ChunkCursor cursor(file, run.end, run.begin);
    for (Chunk chunk; result == Z_OK && cursor.Next(&chunk);) {
        uint32_t skip = headerLeft < chunk.length ? static_cast<uint32_t>(headerLeft) : chunk.length;
        headerLeft -= skip;
        z.next_in = const_cast<Bytef*>(chunk.data + skip);
        z.avail_in = chunk.length - skip;
        do {
            z.next_out = scratch;
            z.avail_out = sizeof scratch;
            result = inflate(&z, Z_NO_FLUSH);
            inflated += sizeof scratch - z.avail_out;
        } while (result == Z_OK && inflated <= run.imageBytes && (z.avail_in != 0 || z.avail_out == 0));
        // Nothing left to do with this chunk's bytes: on to the next one.
        if (result == Z_BUF_ERROR && z.avail_in == 0) result = Z_OK;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && inflated == run.imageBytes;
}

}  // namespace

bool ReadModesTakeAlike(const uint8_t* file, uint32_t size, uint32_t chunkLimit) {
    StreamFacts streams[2];
    size_t count = 0;
    uint32_t at = 0;
    // One or two datastreams, each from a signature, and nothing after them.
    while (at < size) {
        if (count == 2 || !IsPngSignature(file + at, size - at)) return false;
        if (!StreamAlike(file, size, at, chunkLimit, &streams[count])) return false;
        at = streams[count++].end;
    }
    if (count == 0) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!InflatesToImage(file, streams[i].imageData)) return false;
    }
    return true;
}
