// The module's own read pass: walks the chunks itself, inflates the image
// data in one call and undoes the row filters in place. It takes only 8-bit,
// non-interlaced images of colour types 0, 2, 3 and 6 and checks no CRC.
#include <libdeflate.h>

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESSEL_CUSTOM_AVX2 1
#endif

#include "format/attribute_chunk.h"
#include "format/chunk_cursor.h"
#include "format/image_header.h"
#include "format/png_chunks.h"
#include "load/decoders.h"
#include "load/image_block.h"
#include "load/inflater_pool.h"
#include "load/pass_input.h"
#include "load/processor_features.h"
#include "load/image_forms.h"
#include "load/layout_chunks.h"
#include "load/unfilter.h"

namespace {

constexpr uint8_t kAttributeLocation =
    CHUNK_AFTER_HEADER | CHUNK_AFTER_PALETTE | CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA;

/// The "IDAT" chunks as the walk found them: the first one's data, how many
/// there were and their bytes in all. Several are joined by a second walk
/// over the same chunks, so that no record is kept per chunk and a flood of
/// empty ones costs nothing but the walk.
struct ImageData {
    const uint8_t* first;
    uint32_t count;
    uint32_t total;  // cannot overflow: the chunks lie apart inside the file copy
};

/// Where a chunk's data lies in the file copy; length 0 and no data when unseen.
struct ChunkRef {
    const uint8_t* data;
    uint32_t length;
    bool seen;
};

struct Walk {
    ChunkRef header, palette, transparency, attributes;
    ImageData imageData;
    uint32_t keptBytes;
    uint32_t begin;  // offset of the first chunk
    uint32_t end;    // offset just past the last chunk examined
    bool cutShort;   // the walk ended at a chunk that runs past the file data
};

/// 0, or the error number for a header this pass refuses.
int32_t CheckHeader(const ChunkRef& chunk) {
    // A shorter header would make us read past its chunk.
    if (chunk.length < kImageHeaderDataSize) return ERROR_OBJECT_WRONG_TYPE;
    ImageHeader header = ParseImageHeader(chunk.data);
    if (ExceedsImageSide(header)) return ERROR_OBJECT_TOO_LARGE;
    if (FindCustomRefusal(header) != CustomRefusal::None) return ERROR_OBJECT_WRONG_TYPE;
    return 0;
}

const char* ColourTypeName(uint8_t colourType) {
    const char* words = ColourTypeWords(colourType);
    return words != nullptr ? words : "colour type ?";
}

/// Why CheckHeader refused the header: a header PNG does not allow, an
/// image too large for an icon, or a form this pass does not take.
void NoteHeaderRefusal(FailureCause* cause, const ChunkRef& chunk, uint32_t offset) {
    if (chunk.length < kImageHeaderDataSize) {
        NoteCause(cause, "IHDR chunk at offset %u: %u bytes of data, where an image header has %u", offset,
                  chunk.length, kImageHeaderDataSize);
        return;
    }
    ImageHeader h = ParseImageHeader(chunk.data);
    if (ExceedsImageSide(h)) {
        NoteCause(cause, "the image is %u x %u; icons are at most %u x %u pixels", h.width, h.height,
                  kMaxImageSide, kMaxImageSide);
        return;
    }
    switch (FindHeaderFault(h)) {
        case HeaderFault::None:
            break;
        case HeaderFault::ColourType:
            NoteCause(cause, "IHDR chunk at offset %u: colour type %u is none PNG defines", offset,
                      h.colourType);
            return;
        case HeaderFault::BitDepth:
            NoteCause(cause, "IHDR chunk at offset %u: %s images cannot have %u bits per sample", offset,
                      ColourTypeName(h.colourType), h.depth);
            return;
        case HeaderFault::Empty:
            NoteCause(cause, "IHDR chunk at offset %u: the image is %u x %u", offset, h.width, h.height);
            return;
        case HeaderFault::Compression:
        case HeaderFault::Filter:
        case HeaderFault::Interlace:
            NoteCause(
                cause,
                "IHDR chunk at offset %u: a compression, filter or interlace method PNG does not define",
                offset);
            return;
    }
    const char* form = "";
    switch (FindCustomRefusal(h)) {
        case CustomRefusal::SixteenBit:
            form = "16-bit images";
            break;
        case CustomRefusal::FewerThan8Bits:
            form = "images of fewer than 8 bits per sample";
            break;
        case CustomRefusal::GreyAlpha:
            form = "grey images with alpha";
            break;
        case CustomRefusal::Interlaced:
            form = "interlaced images";
            break;
        case CustomRefusal::None:
        case CustomRefusal::Invalid:
            return;
    }
    NoteCause(cause, "the CUSTOM read mode does not take %s (this one is %u-bit %s%s)", form, h.depth,
              ColourTypeName(h.colourType), h.interlace != 0 ? ", interlaced" : "");
}

/// Keeps a chunk the pass does not interpret while the budget lasts. Its
/// location says only what had been seen before it, never the image data.
void KeepOther(CodecContext* context, Walk* walk, const uint8_t* type, const uint8_t* data, uint32_t length) {
    if (length == 0) return;
    uint32_t limit = context->module->chunkLimit;
    if (walk->keptBytes > limit || length > limit - walk->keptBytes) return;
    // One place stays free for the attribute chunk, appended at the end.
    if (context->chunkCount >= kMaxKeptChunks - 1) return;
    walk->keptBytes += length;
    uint8_t location = walk->header.seen ? CHUNK_AFTER_HEADER : 0;
    if (walk->palette.seen) location |= CHUNK_AFTER_PALETTE;
    SavedChunk record = ChunkRecord(type, data, length, location);
    AppendSavedChunks(context, &record, 1);  // a chunk that cannot be kept is not an error
}

/// Walks the chunks from the byte after the signature at `start`, leniently:
/// no CRC is checked, and a chunk whose extent runs past the file data ends
/// the walk quietly, as "IEND" does. Returns 0 or the error of a refused header.
int32_t WalkChunks(CodecContext* context, uint32_t start, Walk* walk) {
    uint32_t pos = start + kPngSignatureSize;
    walk->begin = walk->end = pos;
    ChunkCursor cursor(context->fileData, context->fileSize, pos);
    for (Chunk chunk; cursor.Next(&chunk);) {
        walk->end = chunk.End();
        if (chunk.Is(kHeaderChunk)) {
            walk->header = {chunk.data, chunk.length, true};
            if (int32_t err = CheckHeader(walk->header); err != 0) {
                NoteHeaderRefusal(context->cause, walk->header, chunk.offset);
                return err;
            }
        } else if (chunk.Is(kPaletteChunk)) {
            walk->palette = {chunk.data, chunk.length, true};
        } else if (chunk.Is(kTransparencyChunk)) {
            walk->transparency = {chunk.data, chunk.length, true};
        } else if (chunk.Is(ICON_ATTRIBUTE_CHUNK)) {
            // The first of several, as the standard reader takes it.
            if (!walk->attributes.seen) walk->attributes = {chunk.data, chunk.length, true};
        } else if (chunk.Is(kImageDataChunk)) {
            if (walk->imageData.count++ == 0) walk->imageData.first = chunk.data;
            walk->imageData.total += chunk.length;
        } else if (!chunk.Is(kEndChunk)) {
            KeepOther(context, walk, chunk.type, chunk.data, chunk.length);
        }
    }
    walk->cutShort = cursor.End() == WalkEnd::CutShort;
    return 0;
}

/// What the lenient walk passed over quietly, for a failure it may explain:
/// ", and the file ends inside the IDAT chunk at offset 57".
void NoteWithCut(CodecContext* context, const Walk* walk, const char* what) {
    if (!walk->cutShort) {
        NoteCause(context->cause, "%s", what);
        return;
    }
    NoteCause(context->cause, "%s; the file ends inside the %s chunk at offset %u", what,
              ChunkTypeOf(context->fileData + walk->end + 4).text, walk->end);
}

/// Moves the rows together, dropping the filter bytes: row r's bytes go from
/// r * (stride + 1) + 1 to r * stride, always backwards, so one forward pass
/// of row moves is safe.
void PackRows(uint8_t* data, uint32_t stride, uint32_t height) {
    for (uint32_t r = 0; r < height; ++r) {
        std::memmove(data + size_t{r} * stride, data + size_t{r} * (stride + 1) + 1, stride);
    }
}

/// Red, green, blue to alpha, red, green, blue on packed rows, from the last
/// pixel back so that no pixel is overwritten before it is read. A pixel
/// matching the transparent colour (when given) gets alpha 0.
void ExpandRgb(uint8_t* pixels, uint32_t count, const uint8_t* transparent) {
    for (uint32_t p = count; p-- > 0;) {
        uint8_t r = pixels[p * 3], g = pixels[p * 3 + 1], b = pixels[p * 3 + 2];
        bool clear =
            transparent != nullptr && r == transparent[1] && g == transparent[3] && b == transparent[5];
        uint8_t* out = pixels + size_t{p} * 4;
        out[0] = clear ? 0 : 255;
        out[1] = r;
        out[2] = g;
        out[3] = b;
    }
}

/// Red, green, blue, alpha to alpha, red, green, blue on one row's pixels
/// from x on; `from` lies after `to` by the filter bytes up to this row, and
/// each pixel is read whole before its write. A clear pixel becomes four
/// zero bytes.
inline __attribute__((always_inline)) void SwapAlphaRowTail(const uint8_t* from, uint8_t* to, uint32_t x,
                                                            uint32_t width) {
    for (; x < width; ++x) {
        uint8_t px[4];
        std::memcpy(px, from + 4 * x, 4);
        uint8_t keep = px[3] == 0 ? 0 : 0xFF;
        uint8_t out[4] = {static_cast<uint8_t>(px[3] & keep), static_cast<uint8_t>(px[0] & keep),
                          static_cast<uint8_t>(px[1] & keep), static_cast<uint8_t>(px[2] & keep)};
        std::memcpy(to + 4 * x, out, 4);
    }
}

/// The rows of an image from r * (stride + 1) + 1 to r * stride, alpha moved
/// to the front, four pixels to a step.
void SwapAlphaAndPackPortable(uint8_t* data, uint32_t width, uint32_t height) {
    uint32_t stride = width * 4;
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* from = data + size_t{r} * (stride + 1) + 1;
        uint8_t* to = data + size_t{r} * stride;
        uint32_t x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= width; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
            // bytes r g b a of each pixel, little-endian lanes: rotate a to the front
            __m128i swapped = _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24));
            __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(v, 24), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_andnot_si128(clear, swapped));
        }
#endif
        SwapAlphaRowTail(from, to, x, width);
    }
}

#if defined(TESSEL_CUSTOM_AVX2)
/// The same, eight pixels to a step.
__attribute__((target("avx2"))) void SwapAlphaAndPackAvx2(uint8_t* data, uint32_t width, uint32_t height) {
    uint32_t stride = width * 4;
    const __m256i zero = _mm256_setzero_si256();
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* from = data + size_t{r} * (stride + 1) + 1;
        uint8_t* to = data + size_t{r} * stride;
        uint32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * x));
            __m256i alpha = _mm256_srli_epi32(v, 24);
            __m256i swapped = _mm256_or_si256(_mm256_slli_epi32(v, 8), alpha);
            __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * x), _mm256_andnot_si256(clear, swapped));
        }
        SwapAlphaRowTail(from, to, x, width);
    }
}
#endif

/// Red, green, blue, alpha to alpha, red, green, blue, packing the rows on
/// the way: each pixel moves back by its row's count of filter bytes, and
/// every group of pixels is read whole before the (overlapping) write. A
/// clear pixel becomes four zero bytes.
void SwapAlphaAndPack(uint8_t* data, uint32_t width, uint32_t height) {
#if defined(TESSEL_CUSTOM_AVX2)
    if (ProcessorRunsAvx2()) {
        SwapAlphaAndPackAvx2(data, width, height);
        return;
    }
#endif
    SwapAlphaAndPackPortable(data, width, height);
}

int32_t Fail(CodecContext* context, Walk*, int32_t error) {
    ReleaseAll(context);
    return error;
}

/// The first row whose filter type PNG does not define (the filter bytes
/// stay where they are while the rows are unfiltered).
void NoteFilterRefusal(CodecContext* context, uint32_t stride, uint32_t height) {
    for (uint32_t r = 0; r < height; ++r) {
        uint8_t filter = context->pixels[size_t{r} * (stride + 1)];
        if (filter > 4) {
            NoteCause(context->cause, "row %u of the image data has filter type %u, where PNG defines 0 to 4",
                      r, filter);
            return;
        }
    }
}

/// Copies the data of the "IDAT" chunks between from and to, chunks the walk
/// went over already, in file order.
void JoinImageData(const CodecContext* context, uint32_t from, uint32_t to, uint8_t* into) {
    ChunkCursor cursor(context->fileData, to, from);
    for (Chunk chunk; cursor.Next(&chunk);) {
        if (chunk.Is(kImageDataChunk) && chunk.length != 0) {
            context->module->IExec->CopyMem(chunk.data, into, chunk.length);
            into += chunk.length;
        }
    }
}

/// Inflates the image data into the pixel block: straight from the file copy
/// for one chunk, through a joined block for several. The data must be one
/// whole zlib stream (its Adler-32 checked) giving exactly `expected` bytes;
/// what follows the stream's end is ignored.
int32_t Inflate(CodecContext* context, Walk* walk, uint32_t expected) {
    ExecIFace* exec = context->module->IExec;
    const ImageData& data = walk->imageData;
    if (data.total == 0) return ERROR_OBJECT_WRONG_TYPE;
    const uint8_t* source = data.first;
    uint8_t* joined = nullptr;
    if (data.count > 1) {
        joined = static_cast<uint8_t*>(exec->AllocVec(data.total, MEMF_ANY));
        if (joined == nullptr) return ERROR_NO_FREE_STORE;
        JoinImageData(context, walk->begin, walk->end, joined);
        source = joined;
    }
    libdeflate_decompressor* inflater = TakeInflater(context->module);
    if (inflater == nullptr) {
        if (joined != nullptr) exec->FreeVec(joined);
        return ERROR_NO_FREE_STORE;
    }
    // No length out: anything but exactly `expected` bytes is a failure.
    libdeflate_result result =
        libdeflate_zlib_decompress(inflater, source, data.total, context->pixels, expected, nullptr);
    GiveBackInflater(context->module, inflater);
    if (joined != nullptr) exec->FreeVec(joined);
    if (result == LIBDEFLATE_SUCCESS) return 0;
    char what[IMA_ERROR_CAUSE_SIZE];
    if (result == LIBDEFLATE_BAD_DATA) {
        std::snprintf(what, sizeof what,
                      "the image data (IDAT) does not inflate: it is no valid zlib stream");
    } else {
        std::snprintf(what, sizeof what,
                      "the image data (IDAT) inflates to %s than the %u bytes of the image",
                      result == LIBDEFLATE_SHORT_OUTPUT ? "fewer" : "more", expected);
    }
    NoteWithCut(context, walk, what);
    return ERROR_OBJECT_WRONG_TYPE;
}

}  // namespace

int32_t DecodePngImageCustom(CodecContext* context, const char* fileName, uint32_t* imagePos) {
    Walk walk{};
    if (int32_t err = StartReadPass(context, fileName, imagePos); err != 0) {
        return Fail(context, &walk, err);
    }
    uint32_t start = (imagePos != nullptr) ? *imagePos : 0;
    if (int32_t err = WalkChunks(context, start, &walk); err != 0) return Fail(context, &walk, err);
    if (imagePos != nullptr) *imagePos = walk.end;
    if (!walk.header.seen || walk.imageData.count == 0) {
        NoteWithCut(context, &walk, !walk.header.seen ? "no IHDR chunk" : "no image data (IDAT)");
        return Fail(context, &walk, ERROR_OBJECT_WRONG_TYPE);
    }

    ImageHeader header = ParseImageHeader(walk.header.data);
    uint32_t storedBpp = (header.colourType == kColourRgb || header.colourType == kColourRgbAlpha) ? 4 : 1;
    uint32_t bpp = header.colourType == kColourRgb ? 3 : storedBpp;
    uint32_t stride = header.width * bpp;
    // Room for the filter bytes, and for RGB for the alpha byte added later.
    uint32_t blockSize = header.width * header.height * storedBpp + header.height;
    // The palette (a grey image's is made after the inflate) and the planar
    // images go into the pixels' block.
    uint32_t paletteBytes = 0;
    if (header.colourType == kColourPalette && walk.palette.seen && walk.palette.length >= 3 &&
        walk.palette.length <= 3 * kMaxPaletteEntries) {
        paletteBytes = walk.palette.length;
    } else if (header.colourType == kColourGrey) {
        paletteBytes = kFullPaletteBytes;
    }
    if (!TakeImageBlock(context, header.width, header.height, blockSize, paletteBytes,
                        PlanarRoomFor(context, walk.end >= context->fileSize))) {
        return Fail(context, &walk, ERROR_NO_FREE_STORE);
    }
    context->width = header.width;
    context->height = header.height;
    context->bytesPerPixel = static_cast<int32_t>(bpp);

    if (int32_t err = Inflate(context, &walk, stride * header.height + header.height); err != 0) {
        return Fail(context, &walk, err);
    }
    if (!UnfilterRows(context->pixels, stride, header.height, bpp)) {
        NoteFilterRefusal(context, stride, header.height);
        return Fail(context, &walk, ERROR_OBJECT_WRONG_TYPE);
    }
    if (header.colourType == kColourRgbAlpha) {
        SwapAlphaAndPack(context->pixels, header.width, header.height);
    } else {
        PackRows(context->pixels, stride, header.height);
    }

    uint32_t count = header.width * header.height;
    const ChunkRef& trns = walk.transparency;
    // A palette image's tRNS table as used, and whether its clear entries
    // were merged: kept chunks laid out by the palette follow exactly that.
    bool paletteAlpha = false;
    bool mergedClear = false;
    switch (header.colourType) {
        case kColourRgb:
            ExpandRgb(context->pixels, count, trns.seen && trns.length == 6 ? trns.data : nullptr);
            context->bytesPerPixel = 4;
            break;
        case kColourRgbAlpha:
            break;
        case kColourPalette: {
            // A palette of no whole entry is no palette: nothing could be drawn
            // from it. One of more than 256 entries (PNG standard, 11.2.3) the
            // library's pass refuses too, and a save could not write it back.
            const ChunkRef& plte = walk.palette;
            if (!plte.seen || plte.length < 3 || plte.length > 3 * kMaxPaletteEntries) {
                if (!plte.seen) {
                    NoteCause(context->cause, "no PLTE chunk: a palette image needs one");
                } else {
                    NoteCause(context->cause,
                              "the PLTE chunk holds %u bytes: a palette has 1 to %u colours of 3 bytes",
                              plte.length, kMaxPaletteEntries);
                }
                return Fail(context, &walk, ERROR_OBJECT_WRONG_TYPE);
            }
            if (TakePaletteRoom(context, walk.palette.length) == nullptr) {
                return Fail(context, &walk, ERROR_NO_FREE_STORE);
            }
            context->module->IExec->CopyMem(walk.palette.data, context->palette, walk.palette.length);
            context->paletteCount = walk.palette.length / 3;
            // Only an all-or-nothing table gives a transparent index; partial
            // alpha has no palette-mapped form and is ignored. A table with more
            // entries than the palette (PNG standard, 11.3.2.1) is dropped whole,
            // as the library drops it.
            paletteAlpha = trns.seen && trns.length != 0 && trns.length <= context->paletteCount;
            mergedClear = paletteAlpha && ClassifyAlpha(trns.data, trns.length) == 1;
            if (mergedClear) MergeTransparentEntries(context, trns.data, trns.length);
            break;
        }
        case kColourGrey:
            BuildGreyPalette(context, trns.seen && trns.length == 2 ? trns.data[1] : -1);
            if (context->palette == nullptr) return Fail(context, &walk, ERROR_NO_FREE_STORE);
            break;
        default:
            break;
    }
    NoteSourceForm(context, header.colourType, header.depth, paletteAlpha ? trns.data : nullptr,
                   paletteAlpha ? trns.length : 0, mergedClear);

    if (walk.attributes.seen && walk.attributes.length >= kShortestAttributeChunk) {
        SavedChunk record = ChunkRecord(ICON_ATTRIBUTE_CHUNK, walk.attributes.data, walk.attributes.length,
                                        kAttributeLocation);
        // Unlike other chunks, the attribute chunk cannot be left out: the
        // icon would take default attributes and a save would write them.
        if (!AppendSavedChunks(context, &record, 1)) return Fail(context, &walk, ERROR_NO_FREE_STORE);
    }
    EndPass(context);
    return 0;
}
