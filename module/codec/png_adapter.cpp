#include "codec/png_adapter.h"

#include <cstddef>
#include <cstring>

#include "format/big_endian.h"

static_assert(sizeof(SavedChunk) == sizeof(png_unknown_chunk) &&
                  offsetof(SavedChunk, name) == offsetof(png_unknown_chunk, name) &&
                  offsetof(SavedChunk, data) == offsetof(png_unknown_chunk, data) &&
                  offsetof(SavedChunk, size) == offsetof(png_unknown_chunk, size) &&
                  offsetof(SavedChunk, location) == offsetof(png_unknown_chunk, location),
              "SavedChunk must be laid out as the library's unknown-chunk record");

namespace {

CodecContext* ContextOfError(png_structp png) { return static_cast<CodecContext*>(png_get_error_ptr(png)); }

uint32_t ChunkEnd(const uint8_t* file, uint32_t at) {
    return at + 12 + ReadBE32(file + at);  // length, type, data, CRC (PNG standard, 5.3)
}

/// True when a request at pos starts inside the data of one of the run's
/// IDAT chunks. Requests come in file order, so the walk goes on from the
/// chunk of the last one; the run was checked to lie within the file.
bool InImageData(ReadInput* input, uint32_t pos) {
    if (pos < input->runStart || pos >= input->runEnd) return false;
    const uint8_t* file = input->context->fileData;
    if (input->chunkAt > pos) input->chunkAt = input->runStart;
    while (ChunkEnd(file, input->chunkAt) <= pos) input->chunkAt = ChunkEnd(file, input->chunkAt);
    return pos >= input->chunkAt + 8 && pos < ChunkEnd(file, input->chunkAt) - 4;
}

/// True once the library has decoded the last row of the last pass.
bool RowsComplete(png_structp png, const ReadInput* input) {
    if (input->interlaced) return png_get_current_pass_number(png) >= 7;
    return png_get_current_row_number(png) >= input->height;
}

}  // namespace

void ResetChunkBudget(ChunkBudget* budget, uint32_t limit) {
    budget->total = 0;
    budget->limit = limit;
    budget->kept = 0;
    budget->attributesOffered = false;
    budget->noteCount = 0;
}

uint8_t KeptChunkLocation(const ChunkBudget* budget, int* cursor, const png_unknown_chunk& chunk) {
    for (int i = *cursor; i < budget->noteCount; ++i) {
        const KeptChunkNote& note = budget->notes[i];
        if (std::memcmp(note.name, chunk.name, 4) == 0 && note.size == chunk.size) {
            *cursor = i + 1;
            return note.location;
        }
    }
    return chunk.location;  // only the highest bit survives, but it places the chunk alike
}

extern "C" {

void ErrorCallback(png_structp png, png_const_charp message) {
    CodecContext* context = ContextOfError(png);
    // The library's words are the cause; the pass adds where it stopped.
    NoteCause(context->cause, "%s", message != nullptr ? message : "");
    longjmp(context->errorJump, 1);
}

void WarningCallback(png_structp, png_const_charp) {}

png_voidp ScratchAllocCallback(png_structp png, png_alloc_size_t size) {
    auto* context = static_cast<CodecContext*>(png_get_mem_ptr(png));
    if (size == 0 || size > UINT32_MAX) return nullptr;
    return ScratchAlloc(context, static_cast<uint32_t>(size));
}

void ScratchFreeCallback(png_structp png, png_voidp block) {
    if (block == nullptr) return;
    auto* context = static_cast<CodecContext*>(png_get_mem_ptr(png));
    ScratchFree(context, block);
}

void ReadCallback(png_structp png, png_bytep dest, size_t length) {
    auto* input = static_cast<ReadInput*>(png_get_io_ptr(png));
    CodecContext* context = input->context;
    if (InImageData(input, context->readPos)) {
        if (RowsComplete(png, input)) {
            if (length > kImageDataAfterRows - input->afterRows) {
                input->stopped = true;
                png_error(png, "image complete");
            }
            input->afterRows += static_cast<uint32_t>(length);
        }
        context->imageDataRead += length;
    }
    uint32_t available = context->readPos < context->fileSize ? context->fileSize - context->readPos : 0;
    uint32_t count = length < available ? static_cast<uint32_t>(length) : available;
    // The library asks for a few bytes at a time (a chunk's head, its data,
    // its CRC): a plain copy, not a call through the platform for each.
    if (count != 0) {
        std::memcpy(dest, context->fileData + context->readPos, count);
        context->readPos += count;
    }
    // Never hand the library bytes that are not in the file.
    if (count < length) png_error(png, "the file ends inside the chunk");
}

int KeepChunkCallback(png_structp png, png_unknown_chunkp chunk) {
    auto* budget = static_cast<ChunkBudget*>(png_get_user_chunk_ptr(png));
    return KeepChunk(budget, chunk->name, chunk->size, chunk->location) ? 0 : 1;
}

}  // extern "C"

bool KeepChunk(ChunkBudget* budget, const png_byte* name, size_t chunkSize, uint8_t location) {
    uint32_t size = chunkSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(chunkSize);
    budget->total += size;
    bool attributes = std::memcmp(name, "icOn", 4) == 0;
    // The first attribute chunk always has a place: other chunks leave one
    // for it until it has come, and a later one takes one only while any remain.
    bool first = attributes && !budget->attributesOffered;
    uint32_t places = kMaxKeptChunks - (budget->attributesOffered || first ? 0 : 1);
    bool fits = first || (budget->kept < places && (attributes || budget->total <= budget->limit));
    if (!fits) {
        budget->total -= size;
        return false;  // the library drops it
    }
    if (attributes) budget->attributesOffered = true;
    ++budget->kept;
    if (budget->noteCount < kMaxKeptChunkNotes) {
        KeptChunkNote& note = budget->notes[budget->noteCount++];
        std::memcpy(note.name, name, 4);
        note.name[4] = 0;
        note.size = chunkSize;
        note.location = static_cast<uint8_t>(location & 0x0F);
    }
    return true;
}
