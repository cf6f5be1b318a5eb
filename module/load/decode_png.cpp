// The read pass through the PNG library.
//
// The library reports errors by a non-local jump to the context's recovery
// point. Each stage that calls into the library is a small function that
// arms the point itself and holds nothing with a destructor; every buffer of
// the pass belongs to the context or to the library, so a jump loses nothing.
#include <png.h>

#include <cstddef>
#include <cstring>

#include "format/attribute_chunk.h"
#include "format/chunk_cursor.h"
#include "format/image_header.h"
#include "format/png_chunks.h"
#include "load/decoders.h"
#include "load/image_block.h"
#include "load/pass_input.h"
#include "load/image_forms.h"
#include "load/layout_chunks.h"
#include "codec/png_adapter.h"

namespace {

constexpr int kMaxListedCriticalChunks = 32;
/// Past this many distinct ancillary chunk types the library is told to
/// treat every chunk it knows as unknown, not only those in the file.
constexpr int kMaxListedAncillaryChunks = 32;

/// The library's records of one pass and what the header told. Its lists
/// and row starts are filled before they are read (the counts say how far),
/// so a pass leaves them uncleared: only the other members start at zero.
struct ReadPass {
    png_structp png = nullptr;
    png_infop info = nullptr;  // also takes the chunks after the image data
    ChunkBudget* budget = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool hasTransparency = false;
    png_bytep transAlpha = nullptr;  // palette images: the tRNS entries
    int transCount = 0;
    int alphaClass = 0;           // ClassifyAlpha of the tRNS entries
    int32_t transparentGrey = 0;  // grey images: the tRNS level, or -1
    png_size_t rowBytes = 0;
    ReadInput input{};
    bool attributesInFile = false;  // the datastream has an "icOn" chunk before its IEND
    int criticalCount = 0;
    png_byte criticalNames[5 * kMaxListedCriticalChunks];
    // The public ancillary chunk types of the datastream but tRNS, when the walk
    // reached its IEND and there are few enough: the only ones the library
    // can meet, so the only ones it must be told to hand to the filter.
    bool ancillaryListed = false;
    bool endsFile = false;  // nothing follows the datastream's IEND
    int ancillaryCount = 0;
    png_byte ancillaryNames[5 * kMaxListedAncillaryChunks];
    png_bytep rows[kMaxImageSide];  // row starts in the context's pixels
};

/// A private chunk type (its second letter lower case, PNG standard, 5.4)
/// is never one the library knows: unknown chunks reach the filter by the
/// library's default handling, so such a type need not be listed.
bool IsPrivateChunk(const uint8_t* type) { return (type[1] & 0x20) != 0; }

/// Adds a chunk type to a list of at most `room` names unless it is there;
/// false when it is not there and the list is full.
bool ListOnce(png_byte* names, int* count, int room, const uint8_t* type) {
    for (int i = 0; i < *count; ++i) {
        if (std::memcmp(names + 5 * i, type, 4) == 0) return true;
    }
    if (*count >= room) return false;
    std::memcpy(names + 5 * *count, type, 4);
    names[5 * *count + 4] = 0;
    ++*count;
    return true;
}

/// One walk over this datastream's chunks up to its IEND, before the
/// library reads any. It names each critical chunk the library does not
/// know (the library stores such a chunk only when it is named to it, and
/// fails the read otherwise), so that the filter decides about it like any
/// other; notes whether there is an "icOn" chunk; and finds where the first
/// run of IDAT chunks lies (PNG standard, 5.6: they follow each other
/// without other chunks between), none when no IDAT chunk lies wholly
/// within the file first. It also lists the public ancillary types but
/// tRNS, up to kMaxListedAncillaryChunks of them.
void SurveyChunks(const CodecContext* context, ReadPass* pass) {
    ReadInput* input = &pass->input;
    input->runStart = input->runEnd = input->chunkAt = 0;
    pass->criticalCount = 0;
    pass->ancillaryCount = 0;
    pass->attributesInFile = false;
    bool inRun = false;
    bool runOver = false;
    bool ancillaryFit = true;
    ChunkCursor cursor(context->fileData, context->fileSize, context->readPos);
    for (Chunk chunk; cursor.Next(&chunk) && !chunk.Is(kEndChunk);) {
        if (chunk.Is(kImageDataChunk)) {
            if (!runOver) {
                if (!inRun) input->runStart = input->chunkAt = chunk.offset;
                inRun = true;
                input->runEnd = chunk.End();
            }
            continue;
        }
        runOver = runOver || inRun;
        if (chunk.Is(ICON_ATTRIBUTE_CHUNK)) pass->attributesInFile = true;
        if (chunk.Critical()) {
            if (!chunk.Is(kHeaderChunk) && !chunk.Is(kPaletteChunk)) {
                ListOnce(pass->criticalNames, &pass->criticalCount, kMaxListedCriticalChunks, chunk.type);
            }
        } else if (ancillaryFit && !chunk.Is(kTransparencyChunk) && !IsPrivateChunk(chunk.type)) {
            ancillaryFit =
                ListOnce(pass->ancillaryNames, &pass->ancillaryCount, kMaxListedAncillaryChunks, chunk.type);
        }
    }
    pass->ancillaryListed = ancillaryFit && cursor.End() == WalkEnd::DatastreamEnd;
    pass->endsFile = cursor.End() == WalkEnd::DatastreamEnd && cursor.Position() >= context->fileSize;
}

bool Listed(const ReadPass* pass, const uint8_t* type) {
    for (int i = 0; i < pass->criticalCount; ++i) {
        if (std::memcmp(pass->criticalNames + 5 * i, type, 4) == 0) return true;
    }
    return false;
}

/// Why a walk over the datastream ended before its IEND chunk.
void NoteWalkEnd(CodecContext* context, const ChunkCursor& cursor) {
    uint32_t at = cursor.Position();
    const uint8_t* file = context->fileData;
    switch (cursor.End()) {
        case WalkEnd::BadCrc:
            NoteCause(context->cause, "%s chunk at offset %u: CRC error", ChunkTypeOf(file + at + 4).text,
                      at);
            break;
        case WalkEnd::CutShort:
            NoteCause(context->cause, "%s chunk at offset %u: the file ends inside the chunk",
                      ChunkTypeOf(file + at + 4).text, at);
            break;
        default:
            NoteCause(context->cause, "no IEND chunk: the file ends at offset %u", context->fileSize);
            break;
    }
}

/// After the read was stopped with every row complete: the rest of the
/// datastream from the file copy, as the library would have read it to its
/// end. The walk starts at the image data chunk the read stopped in: that
/// chunk and the rest of the run were never read to their CRCs, so their
/// CRCs are checked here, without inflating their data. Every critical
/// chunk needs a good CRC (PNG standard, 5.4) and must be one the library
/// stores (IHDR cannot come after the image data, nor PLTE once there was
/// one); tRNS, and PLTE without an earlier one, are ignored there, as the
/// library ignores them; all others go to the chunk filter and are kept
/// with the location bits the library would give them. Leaves readPos just
/// past IEND. Returns 0 or the error of the pass.
int32_t TakeChunksAfterImage(CodecContext* context, ReadPass* pass) {
    ExecIFace* exec = context->module->IExec;
    auto* kept = static_cast<SavedChunk*>(
        exec->AllocVec(static_cast<uint32_t>(kMaxKeptChunks * sizeof(SavedChunk)), MEMF_ANY));
    if (kept == nullptr) return ERROR_NO_FREE_STORE;
    bool palette = png_get_valid(pass->png, pass->info, PNG_INFO_PLTE) != 0;
    uint8_t location = CHUNK_AFTER_HEADER | CHUNK_IMAGE_DATA_MET | CHUNK_AFTER_IMAGE_DATA |
                       (palette ? CHUNK_AFTER_PALETTE : 0);
    uint32_t keptCount = 0;
    int32_t error = ERROR_OBJECT_WRONG_TYPE;  // unless IEND is found whole
    bool refused = false;
    ChunkCursor cursor(context->fileData, context->fileSize, pass->input.chunkAt, ChunkChecks::CriticalCrc);
    for (Chunk chunk; cursor.Next(&chunk);) {
        const uint8_t* type = chunk.type;
        if (chunk.Is(kEndChunk)) {
            context->readPos = cursor.Position();
            error = 0;
            break;
        }
        if (chunk.Is(kImageDataChunk) || chunk.Is(kTransparencyChunk)) continue;
        // A second palette is refused; a first one this late is ignored.
        if (chunk.Is(kPaletteChunk) && !palette) continue;
        if (chunk.Critical() && !Listed(pass, type)) {  // IHDR, PLTE, or one the library refuses
            NoteCause(context->cause, "%s chunk at offset %u: not allowed after the image data",
                      ChunkTypeOf(type).text, chunk.offset);
            refused = true;
            break;
        }
        if (!KeepChunk(pass->budget, type, chunk.length, location)) continue;
        kept[keptCount++] = ChunkRecord(type, chunk.data, chunk.length, location);
    }
    if (error != 0 && !refused) NoteWalkEnd(context, cursor);
    if (error == 0 && keptCount != 0) AppendSavedChunks(context, kept, keptCount);
    exec->FreeVec(kept);
    return error;
}

void DestroyPass(ReadPass* pass) {
    if (pass->png != nullptr) png_destroy_read_struct(&pass->png, &pass->info, nullptr);
    pass->png = nullptr;
    pass->info = nullptr;
}

int32_t Fail(CodecContext* context, ReadPass* pass, int32_t error) {
    DestroyPass(pass);
    ReleaseAll(context);
    return error;
}

/// A failure the PNG library raised: its message, placed at the chunk the
/// read stopped in. Taken before the reset gives the file copy back.
int32_t FailInLibrary(CodecContext* context, ReadPass* pass, uint32_t start) {
    PlaceCause(context->cause, context->fileData, context->fileSize, start + kPngSignatureSize,
               context->readPos);
    return Fail(context, pass, ERROR_OBJECT_WRONG_TYPE);
}

/// The library's records. The recovery point is armed even here, so that an
/// error raised while they are made can never jump to a stale one. What the
/// library allocates lives only for the pass (the icon keeps copies), so it
/// comes from the general allocator. One information record serves the
/// whole pass: the chunks after the image data are appended to it in file
/// order, which saves a second record's making and freeing.
bool CreateRecords(CodecContext* context, ReadPass* pass) {
    if (setjmp(context->errorJump)) return false;
    pass->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, context, ErrorCallback, WarningCallback,
                                         context, ScratchAllocCallback, ScratchFreeCallback);
    if (pass->png == nullptr) return false;
    pass->info = png_create_info_struct(pass->png);
    return pass->info != nullptr;
}

/// Input over the file held in memory, the chunk filter, and the header.
bool ReadHeader(CodecContext* context, ReadPass* pass) {
    if (setjmp(context->errorJump)) return false;
    png_structp png = pass->png;
    png_set_read_fn(png, &pass->input, ReadCallback);
    png_set_sig_bytes(png, kPngSignatureSize);
    png_set_read_user_chunk_fn(png, pass->budget, KeepChunkCallback);
    // A negative count applies ALWAYS to the ancillary chunks the library
    // knows as well, so that every chunk but IHDR, PLTE, IDAT, IEND and tRNS
    // reaches the filter, in file order, and is stored when the filter keeps it.
    // Listing only the types the walk found does the same for less: the
    // library looks each chunk up in the list, and building its full list
    // of known types is a large share of a small icon's pass.
    if (pass->ancillaryListed) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        if (pass->ancillaryCount > 0) {
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, pass->ancillaryNames,
                                        pass->ancillaryCount);
        }
    } else {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, -1);
    }
    if (pass->criticalCount > 0) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, pass->criticalNames, pass->criticalCount);
    }
    png_set_chunk_cache_max(png, kChunkCacheMax);
    // The library's default drops chunks above 8,000,000 bytes unseen; an
    // attribute chunk of any size a file may have must be read, as the
    // module's own pass reads it, or a save would write attributes it never read.
    png_set_chunk_malloc_max(png, MAX_ICON_FILE_SIZE);
    // On a read record this sets the size of the library's image data reads.
    png_set_compression_buffer_size(png, kImageDataReadSize);
    png_read_info(png, pass->info);
    png_get_IHDR(png, pass->info, &pass->width, &pass->height, &pass->bitDepth, &pass->colorType,
                 &pass->interlace, nullptr, nullptr);
    return true;
}

/// The transformations that bring every kind of image to one byte per
/// palette index or grey sample, or to alpha, red, green, blue.
bool SetTransformations(CodecContext* context, ReadPass* pass) {
    if (setjmp(context->errorJump)) return false;
    png_structp png = pass->png;
    if (pass->bitDepth == 16) png_set_strip_16(png);
    if (pass->bitDepth < 8) png_set_packing(png);
    switch (pass->colorType) {
        case PNG_COLOR_TYPE_GRAY:
            if (pass->bitDepth < 8) {
                png_set_expand(png);
                if (pass->hasTransparency) png_set_gray_to_rgb(png);
            }
            break;
        case PNG_COLOR_TYPE_PALETTE:
            if (pass->alphaClass == 2) png_set_expand(png);
            break;
        case PNG_COLOR_TYPE_RGB:
            if (pass->hasTransparency) {
                png_set_expand(png);
            } else {
                png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            break;
        default:
            break;
    }
    png_set_swap_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, pass->info);
    pass->rowBytes = png_get_rowbytes(png, pass->info);
    return true;
}

bool ReadImage(CodecContext* context, ReadPass* pass) {
    if (setjmp(context->errorJump)) return false;
    png_read_image(pass->png, pass->rows);
    png_read_end(pass->png, pass->info);
    return true;
}

/// Appends the chunks the library stored, with the full location bits the
/// filter saw for each. A failed append is not an error of the pass: the
/// chunks that could be copied stay.
void KeepChunks(CodecContext* context, ReadPass* pass) {
    png_unknown_chunkp entries = nullptr;
    int count = png_get_unknown_chunks(pass->png, pass->info, &entries);
    if (count <= 0 || entries == nullptr) return;
    uint32_t first = context->chunkCount;
    int noteCursor = 0;
    AppendSavedChunks(context, reinterpret_cast<const SavedChunk*>(entries), static_cast<uint32_t>(count));
    for (uint32_t i = first; i < context->chunkCount; ++i) {
        context->chunks[i].location = KeptChunkLocation(pass->budget, &noteCursor, entries[i - first]);
    }
}

/// The bytes of the PLTE chunk's entries; 0 when there is none.
uint32_t PaletteBytes(ReadPass* pass) {
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(pass->png, pass->info, &colours, &count) || count <= 0) return 0;
    return static_cast<uint32_t>(count) * 3;
}

bool CopyPalette(CodecContext* context, ReadPass* pass) {
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(pass->png, pass->info, &colours, &count) || count <= 0) return true;
    auto bytes = static_cast<uint32_t>(count) * 3;
    uint8_t* palette = TakePaletteRoom(context, bytes);
    if (palette == nullptr) return false;
    static_assert(sizeof(png_color) == 3 && offsetof(png_color, green) == 1 && offsetof(png_color, blue) == 2,
                  "the library's entries are red, green, blue triplets, as the palette's");
    std::memcpy(palette, colours, bytes);
    context->paletteCount = static_cast<uint32_t>(count);
    return true;
}

void ReadTransparency(ReadPass* pass) {
    pass->alphaClass = 0;
    pass->transparentGrey = -1;
    png_color_16p colour = nullptr;
    pass->hasTransparency =
        png_get_tRNS(pass->png, pass->info, &pass->transAlpha, &pass->transCount, &colour) != 0;
    if (!pass->hasTransparency) return;
    if (pass->colorType == PNG_COLOR_TYPE_PALETTE) {
        if (pass->transCount > 0 && pass->transAlpha != nullptr) {
            pass->alphaClass = ClassifyAlpha(pass->transAlpha, static_cast<uint32_t>(pass->transCount));
        }
    } else if (pass->colorType == PNG_COLOR_TYPE_GRAY && colour != nullptr) {
        pass->transparentGrey = pass->bitDepth == 16 ? (colour->gray >> 8) : (colour->gray & 0xFF);
    }
}

void ReleasePalette(CodecContext* context) {
    if (context->palette == nullptr) return;
    if (context->notOwned & NotOwnedPalette) {
        context->notOwned &= ~NotOwnedPalette;  // it lies in the pixels' block
    } else {
        context->module->IIcon->FreeFree(context->freeList, context->palette);
    }
    context->palette = nullptr;
    context->paletteCount = 0;
}

}  // namespace

int32_t DecodePngImage(CodecContext* context, const char* fileName, uint32_t* imagePos) {
    ChunkBudget budget;
    ResetChunkBudget(&budget, context->module->chunkLimit);
    ReadPass pass;
    pass.budget = &budget;
    if (int32_t error = StartReadPass(context, fileName, imagePos); error != 0) {
        return Fail(context, &pass, error);
    }
    pass.input.context = context;
    uint32_t start = imagePos != nullptr ? *imagePos : 0;
    SurveyChunks(context, &pass);
    context->imageDataRead = 0;

    if (!CreateRecords(context, &pass)) return Fail(context, &pass, ERROR_NO_FREE_STORE);
    if (!ReadHeader(context, &pass)) return FailInLibrary(context, &pass, start);
    if (pass.width > kMaxImageSide || pass.height > kMaxImageSide) {
        NoteCause(context->cause, "the image is %u x %u; icons are at most %u x %u pixels", pass.width,
                  pass.height, kMaxImageSide, kMaxImageSide);
        return Fail(context, &pass, ERROR_OBJECT_TOO_LARGE);
    }
    pass.input.height = pass.height;
    pass.input.interlaced = pass.interlace != PNG_INTERLACE_NONE;
    ReadTransparency(&pass);
    if (!SetTransformations(context, &pass)) return FailInLibrary(context, &pass, start);

    // Every form the transformations give is one or four bytes per pixel in
    // rows without padding; anything else would mislead the buffers below.
    int channels = png_get_channels(pass.png, pass.info);
    if ((channels != 1 && channels != 4) || pass.rowBytes != static_cast<png_size_t>(pass.width) * channels) {
        NoteCause(context->cause, "the PNG library gave rows of %d channels in %zu bytes", channels,
                  pass.rowBytes);
        return Fail(context, &pass, ERROR_OBJECT_WRONG_TYPE);
    }
    context->bytesPerPixel = channels;

    // One block for the pixels, the palette (a grey image's is made after
    // the read) and the planar images of them.
    bool paletteType = pass.colorType == PNG_COLOR_TYPE_PALETTE;
    uint32_t paletteBytes = 0;
    if (paletteType) {
        paletteBytes = PaletteBytes(&pass);
    } else if (pass.colorType == PNG_COLOR_TYPE_GRAY && channels == 1) {
        paletteBytes = kFullPaletteBytes;
    }
    if (!TakeImageBlock(context, pass.width, pass.height, static_cast<uint32_t>(pass.rowBytes * pass.height),
                        paletteBytes, PlanarRoomFor(context, pass.endsFile))) {
        return Fail(context, &pass, ERROR_NO_FREE_STORE);
    }
    uint8_t* pixels = context->pixels;
    for (png_uint_32 row = 0; row < pass.height; ++row) {
        pass.rows[row] = pixels + row * pass.rowBytes;
    }
    context->width = pass.width;
    context->height = pass.height;
    if (paletteType && !CopyPalette(context, &pass)) return Fail(context, &pass, ERROR_NO_FREE_STORE);

    bool read = ReadImage(context, &pass);
    if (!read && !pass.input.stopped) return FailInLibrary(context, &pass, start);
    if (!read) ClearCause(context->cause);  // the stop was the pass's own, not a fault

    uint32_t firstKept = context->chunkCount;
    KeepChunks(context, &pass);
    if (!read) {
        if (int32_t error = TakeChunksAfterImage(context, &pass); error != 0)
            return Fail(context, &pass, error);
    }
    // Other kept chunks may be lost to exhausted memory, the attribute chunk
    // may not: the icon would take default attributes and a save would write
    // them. (The library drops a chunk it has no memory for before the filter
    // sees it, so the walk over the file tells that there was one.)
    if ((pass.attributesInFile || budget.attributesOffered) &&
        FindAttributeChunk(context->chunks + firstKept, context->chunkCount - firstKept) == nullptr) {
        return Fail(context, &pass, ERROR_NO_FREE_STORE);
    }

    bool paletteImage = pass.colorType == PNG_COLOR_TYPE_PALETTE;
    if (pass.colorType == PNG_COLOR_TYPE_GRAY && context->bytesPerPixel == 1) {
        BuildGreyPalette(context, pass.transparentGrey);
        paletteImage = true;
    }
    if (paletteImage) {
        if (context->palette == nullptr || context->paletteCount == 0) {
            NoteCause(context->cause, "no PLTE chunk: a palette image needs one");
            return Fail(context, &pass, ERROR_OBJECT_WRONG_TYPE);
        }
        if (pass.alphaClass == 1) {
            MergeTransparentEntries(context, pass.transAlpha, static_cast<uint32_t>(pass.transCount));
        }
    } else {
        ReleasePalette(context);
    }
    bool paletteAlpha = pass.colorType == PNG_COLOR_TYPE_PALETTE && pass.transCount > 0;
    NoteSourceForm(context, static_cast<uint8_t>(pass.colorType), static_cast<uint8_t>(pass.bitDepth),
                   paletteAlpha ? pass.transAlpha : nullptr,
                   paletteAlpha ? static_cast<uint32_t>(pass.transCount) : 0, pass.alphaClass == 1);

    DestroyPass(&pass);
    if (imagePos != nullptr) *imagePos = context->readPos;
    EndPass(context);
    return 0;
}
