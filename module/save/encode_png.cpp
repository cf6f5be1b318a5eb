// One image of the context written as one PNG datastream through the PNG
// library.
#include <png.h>

#include "save/encoder.h"
#include "codec/png_adapter.h"
#include "save/chunk_fit.h"

namespace {

/// Image data chunks carry at most this many bytes, whatever the library's
/// own default buffer is.
constexpr size_t kCompressionBufferSize = 32768;

/// Where a kept chunk goes, from the location bits it was read with, as the
/// library value that selects that place; 0 for a chunk that is not written.
/// Three tests, one per place. The locations the readers record pass exactly
/// one; a chunk whose bits pass two (0x08 alone, as the library's own stored
/// copies report a chunk after the image data, passes the first and the
/// last) is written once, at the later place, which is where it was read.
int ChunkPlace(uint8_t location) {
    if ((location & CHUNK_AFTER_IMAGE_DATA) != 0) {
        return PNG_AFTER_IDAT;  // after the last image data, before the end chunk
    }
    if ((location & CHUNK_AFTER_PALETTE) != 0 && (location & CHUNK_IMAGE_DATA_MET) == 0) {
        return PNG_HAVE_PLTE;  // after palette and transparency, before the image data
    }
    if (location != 0 && (location & (CHUNK_AFTER_PALETTE | CHUNK_IMAGE_DATA_MET)) == 0) {
        return PNG_HAVE_IHDR;  // right after the header, before the palette
    }
    return 0;
}

/// The image fields describe something that can be written without reading
/// past the pixel block: one palette index per pixel with a palette, or
/// four bytes per pixel without one.
bool ImageIsComplete(const CodecContext* context) {
    if (context->pixels == nullptr) return false;
    if (context->bytesPerPixel == 1) return context->palette != nullptr;
    if (context->bytesPerPixel == 4) return context->palette == nullptr;
    return false;
}

/// Where the library's bytes go: the caller's file, counted, so that the
/// stream's end is known without asking the file where it stands.
struct CountedSink {
    CodecContext* context;
    uint64_t written;
};

void CountedWrite(png_structp png, png_bytep source, size_t length) {
    auto* sink = static_cast<CountedSink*>(png_get_io_ptr(png));
    if (length > INT32_MAX) png_error(png, "write too large");
    int32_t written =
        sink->context->module->IDOS->Write(sink->context->file, source, static_cast<int32_t>(length));
    // A short write is a failed save, not a truncated icon reported as success.
    if (written != static_cast<int32_t>(length)) png_error(png, "the write to the icon file failed");
    sink->written += length;
}

/// The stream goes out whole; the caller syncs once, at the end.
void FlushNothing(png_structp) {}

/// Moves the caller's open file to where the stream starts.
int32_t SeekToStream(CodecContext* context, uint32_t start) {
    DOSIFace* dos = context->module->IDOS;
    if (dos->Seek(context->file, start, OFFSET_BEGINNING) < 0) {
        int32_t error = dos->IoErr();
        return error != 0 ? error : ERROR_SEEK_ERROR;
    }
    return 0;
}

/// The library's working memory for one stream, from the general allocator
/// and linked together, so that whatever the library leaves behind on an
/// error path is given back with the stream (none of it is the icon's); a
/// request that could not be met is remembered, so that the error it
/// raises is told as what it is.
struct alignas(16) EncoderBlock {
    EncoderBlock* next;
    EncoderBlock* previous;
};

struct EncoderMemory {
    CodecContext* context;
    bool exhausted;
    EncoderBlock held;  // the ring's own link: next and previous are itself when empty
};

void StartMemory(EncoderMemory* memory, CodecContext* context) {
    memory->context = context;
    memory->exhausted = false;
    memory->held.next = memory->held.previous = &memory->held;
}

png_voidp EncoderAlloc(png_structp png, png_alloc_size_t size) {
    auto* memory = static_cast<EncoderMemory*>(png_get_mem_ptr(png));
    void* raw = size != 0 && size <= UINT32_MAX - sizeof(EncoderBlock)
                    ? memory->context->module->IExec->AllocVec(
                          static_cast<uint32_t>(size + sizeof(EncoderBlock)), MEMF_ANY)
                    : nullptr;
    if (raw == nullptr) {
        memory->exhausted = true;
        return nullptr;
    }
    auto* block = static_cast<EncoderBlock*>(raw);
    block->next = memory->held.next;
    block->previous = &memory->held;
    memory->held.next->previous = block;
    memory->held.next = block;
    return block + 1;
}

void GiveBack(EncoderMemory* memory, EncoderBlock* block) {
    block->previous->next = block->next;
    block->next->previous = block->previous;
    memory->context->module->IExec->FreeVec(block);
}

void EncoderFree(png_structp png, png_voidp pointer) {
    if (pointer == nullptr) return;
    GiveBack(static_cast<EncoderMemory*>(png_get_mem_ptr(png)), static_cast<EncoderBlock*>(pointer) - 1);
}

/// What the library did not give back itself.
void EndMemory(EncoderMemory* memory) {
    while (memory->held.next != &memory->held) GiveBack(memory, memory->held.next);
}

/// Creates the library's write and information records. The recovery point
/// is armed around the creation too, so that an error the library raises
/// while it builds its records never jumps to a stale point.
int32_t CreateWriteRecords(CodecContext* context, EncoderMemory* memory, png_structp* png, png_infop* info) {
    if (setjmp(context->errorJump) != 0) return ERROR_NO_FREE_STORE;
    *png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, context, ErrorCallback, WarningCallback, memory,
                                     EncoderAlloc, EncoderFree);
    if (*png == nullptr) return ERROR_NO_FREE_STORE;
    *info = png_create_info_struct(*png);
    if (*info == nullptr) return ERROR_NO_FREE_STORE;
    return 0;
}

/// Hands the kept chunks that fit the image to the library, each at the
/// place its location selects; the others are not handed over at all.
/// The library appends in call order, so the list order holds within a place.
void SetKeptChunks(png_structp png, png_infop info, const CodecContext* context) {
    const SavedChunk* chunks = context->chunks;
    bool paletted = context->bytesPerPixel == 1;
    for (uint32_t i = 0; i < context->chunkCount; ++i) {
        if (!ChunkFitsImage(chunks[i], *context)) continue;
        int place = ChunkPlace(WrittenLocation(chunks[i], paletted));
        if (place == 0) continue;
        png_unknown_chunk record;
        for (int n = 0; n < 4; ++n) record.name[n] = chunks[i].name[n];
        record.name[4] = 0;
        record.data = chunks[i].size != 0 ? chunks[i].data : nullptr;
        record.size = record.data != nullptr ? chunks[i].size : 0;
        record.location = static_cast<png_byte>(place);
        png_set_unknown_chunks(png, info, &record, 1);
        png_unknown_chunkp stored = nullptr;
        int held = png_get_unknown_chunks(png, info, &stored);
        if (held > 0) png_set_unknown_chunk_location(png, info, held - 1, place);
    }
}

/// Every library call that can raise an error, behind the recovery point.
/// No local here has a destructor: the jump back skips whatever frames lie
/// between. Buffers this needs belong to the context or to the caller.
int32_t WriteStream(CodecContext* context, const EncoderMemory* memory, png_structp png, png_infop info,
                    const png_byte* alpha, CountedSink* sink) {
    if (setjmp(context->errorJump) != 0)
        return memory->exhausted ? ERROR_NO_FREE_STORE : ERROR_OBJECT_WRONG_TYPE;

    png_set_write_fn(png, sink, CountedWrite, FlushNothing);
    png_set_compression_buffer_size(png, kCompressionBufferSize);
    // Pixels the icon holds are written as they are, as they always were,
    // even an index beyond the palette.
    png_set_check_for_invalid_index(png, 0);

    bool paletted = context->bytesPerPixel == 1;
    png_set_IHDR(png, info, context->width, context->height, 8,
                 paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (paletted) {
        // More than 256 colours is refused by the library; so is a count
        // that would not survive the conversion.
        int colours = context->paletteCount > 257 ? 257 : static_cast<int>(context->paletteCount);
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(context->palette), colours);
        if (alpha != nullptr) png_set_tRNS(png, info, alpha, colours, nullptr);
    }
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    if (context->chunks != nullptr) {
        SetKeptChunks(png, info, context);
    }
    png_write_info(png, info);

    ExecIFace* exec = context->module->IExec;
    if (context->height > UINT32_MAX / sizeof(png_bytep)) return ERROR_NO_FREE_STORE;
    context->rowPointers = static_cast<uint8_t**>(
        exec->AllocVec(static_cast<uint32_t>(context->height * sizeof(png_bytep)), MEMF_ANY));
    if (context->rowPointers == nullptr) return ERROR_NO_FREE_STORE;
    size_t rowBytes = static_cast<size_t>(context->width) * context->bytesPerPixel;
    for (uint32_t row = 0; row < context->height; ++row) {
        context->rowPointers[row] = context->pixels + row * rowBytes;
    }
    // Alpha first in memory, last in the datastream; the library swaps each
    // row in its own buffer and leaves the pixel block as it is.
    if (!paletted) png_set_swap_alpha(png);
    png_write_image(png, context->rowPointers);
    png_write_end(png, info);
    return 0;
}

/// The transparency values of a palette image: every entry opaque but the
/// transparent one. Null when there is none or no memory for them.
png_byte* NewAlphaValues(CodecContext* context) {
    if (context->bytesPerPixel != 1 || context->transparentIndex < 0) return nullptr;
    if (context->paletteCount > 256 ||
        static_cast<uint32_t>(context->transparentIndex) >= context->paletteCount) {
        return nullptr;
    }
    auto* alpha = static_cast<png_byte*>(context->module->IExec->AllocVec(context->paletteCount, MEMF_ANY));
    if (alpha == nullptr) return nullptr;  // the stream then simply has no transparency
    for (uint32_t i = 0; i < context->paletteCount; ++i) alpha[i] = 255;
    alpha[context->transparentIndex] = 0;
    return alpha;
}

/// Writes the stream where the caller's file stands, which is start; on
/// success *end is the offset just past it.
int32_t EncodeAt(CodecContext* context, uint32_t start, uint32_t* end) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The transparency values first: without memory for them the stream is
    // written without, and the library's own needs come after.
    png_byte* alpha = NewAlphaValues(context);
    EncoderMemory memory;
    StartMemory(&memory, context);
    if (int32_t error = CreateWriteRecords(context, &memory, &png, &info); error != 0) {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (alpha != nullptr) context->module->IExec->FreeVec(alpha);
        EndMemory(&memory);
        EndPass(context);
        return error;
    }

    CountedSink sink = {context, 0};
    int32_t error = WriteStream(context, &memory, png, info, alpha, &sink);
    if (alpha != nullptr) context->module->IExec->FreeVec(alpha);
    png_destroy_write_struct(&png, &info);
    EndMemory(&memory);
    if (error == 0) {
        uint64_t after = start + sink.written;
        if (after > UINT32_MAX) {
            error = ERROR_SEEK_ERROR;
        } else {
            *end = static_cast<uint32_t>(after);
        }
    }
    EndPass(context);
    return error;
}

/// The file a stream may be written into: one of the caller's, and an image
/// that can be read whole.
int32_t CheckedForEncoding(CodecContext* context) {
    // Only a file of the caller's; one of the context's own is left alone.
    if (context->file == 0 || (context->notOwned & NotOwnedFile) == 0) return ERROR_REQUIRED_ARG_MISSING;
    if (!ImageIsComplete(context)) return ERROR_OBJECT_WRONG_TYPE;
    return 0;
}

}  // namespace

int32_t EncodePngImage(CodecContext* context, uint32_t* position) {
    uint32_t start = position != nullptr ? *position : 0;
    if (int32_t error = CheckedForEncoding(context); error != 0) return error;
    if (int32_t error = SeekToStream(context, start); error != 0) {
        EndPass(context);
        return error;
    }
    uint32_t end = 0;
    int32_t error = EncodeAt(context, start, &end);
    if (error == 0 && position != nullptr) *position = end;
    return error;
}

int32_t EncodePngImageHere(CodecContext* context, uint32_t* position) {
    if (int32_t error = CheckedForEncoding(context); error != 0) return error;
    return EncodeAt(context, *position, position);
}
