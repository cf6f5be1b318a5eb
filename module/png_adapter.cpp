/*
 * Connects libpng to the codec context through the pointers libpng keeps for its callbacks: the
 * CodecContext for errors, memory and file access, the ChunkBudget for the chunk filter. Reads
 * copy from the file held in memory and writes go to an open file; both fail through png_error,
 * which ends in the jump to errorJump. KeepChunkCallback notes each kept chunk's location during a
 * read, and KeptChunkLocation looks it up afterwards.
 */
#include "png_adapter.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(SavedChunk) == sizeof(png_unknown_chunk) &&
                  offsetof(SavedChunk, name) == offsetof(png_unknown_chunk, name) &&
                  offsetof(SavedChunk, data) == offsetof(png_unknown_chunk, data) &&
                  offsetof(SavedChunk, size) == offsetof(png_unknown_chunk, size) &&
                  offsetof(SavedChunk, location) == offsetof(png_unknown_chunk, location),
              "SavedChunk must be laid out as the library's unknown-chunk record");

namespace {

CodecContext* ContextOfError(png_structp png) {
    return static_cast<CodecContext*>(png_get_error_ptr(png));
}

}  // namespace

// Old notes stay in the array; a noteCount of 0 puts them out of reach.
void ResetChunkBudget(ChunkBudget* budget, uint32_t limit) {
    budget->total = 0;
    budget->limit = limit;
    budget->noteCount = 0;
}

uint8_t KeptChunkLocation(const ChunkBudget* budget, int* cursor, const png_unknown_chunk& chunk) {
    for (int i = *cursor; i < budget->noteCount; ++i) {
        const KeptChunkNote& note = budget->notes[i];
        // Two chunks alike in name and size get successive notes, because the cursor moves past
        // each match. A miss leaves it in place, so later chunks still find theirs.
        if (std::memcmp(note.name, chunk.name, 4) == 0 && note.size == chunk.size) {
            *cursor = i + 1;
            return note.location;
        }
    }
    return chunk.location;  // only the highest bit survives, but it places the chunk alike
}

extern "C" {

void ErrorCallback(png_structp png, png_const_charp) {
    CodecContext* context = ContextOfError(png);
    // libpng must not regain control after an error, so errorJump has to be set in a frame that is
    // still live.
    longjmp(context->errorJump, 1);
}

void WarningCallback(png_structp, png_const_charp) {}

png_voidp AllocCallback(png_structp png, png_alloc_size_t size) {
    auto* context = static_cast<CodecContext*>(png_get_mem_ptr(png));
    // FreeAlloc takes a 32-bit size; the cast would cut a larger one down to a block too small.
    if (size == 0 || size > UINT32_MAX) return nullptr;
    return context->module->IIcon->FreeAlloc(context->freeList, static_cast<uint32_t>(size),
                                             MEMF_ANY);
}

void FreeCallback(png_structp png, png_voidp block) {
    if (block == nullptr) return;
    auto* context = static_cast<CodecContext*>(png_get_mem_ptr(png));
    context->module->IIcon->FreeFree(context->freeList, block);
}

void ReadCallback(png_structp png, png_bytep dest, size_t length) {
    auto* context = static_cast<CodecContext*>(png_get_io_ptr(png));
    // A position at or past the end counts as 0 bytes, since the unsigned subtraction would wrap.
    uint32_t available = context->readPos < context->fileSize
                             ? context->fileSize - context->readPos
                             : 0;
    uint32_t count = length < available ? static_cast<uint32_t>(length) : available;
    if (count != 0) {
        context->module->IExec->CopyMem(context->fileData + context->readPos, dest, count);
        context->readPos += count;
    }
    // Never hand the library bytes that are not in the file.
    if (count < length) png_error(png, "read past the end of the file");
}

void WriteCallback(png_structp png, png_bytep source, size_t length) {
    auto* context = static_cast<CodecContext*>(png_get_io_ptr(png));
    if (length > INT32_MAX) png_error(png, "write too large");
    int32_t written =
        context->module->IDOS->Write(context->file, source, static_cast<int32_t>(length));
    // A short write is a failed save, not a truncated icon reported as success.
    if (written != static_cast<int32_t>(length)) png_error(png, "write failed");
}

void FlushCallback(png_structp png) {
    auto* context = static_cast<CodecContext*>(png_get_io_ptr(png));
    context->module->IDOS->Flush(context->file);
}

int KeepChunkCallback(png_structp png, png_unknown_chunkp chunk) {
    auto* budget = static_cast<ChunkBudget*>(png_get_user_chunk_ptr(png));
    uint32_t size = chunk->size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(chunk->size);
    budget->total += size;
    bool attributes = std::memcmp(chunk->name, "icOn", 4) == 0;
    if (!attributes && budget->total > budget->limit) {
        // A dropped chunk gives its size back: with limit 100 and total 80, 30 bytes are refused,
        // yet a later 20 still fit. "icOn" is counted but never refused.
        budget->total -= size;
        return 1;  // dealt with: the library drops it
    }
    // With the notes full the chunk is still kept, and KeptChunkLocation falls back to the
    // library's location.
    if (budget->noteCount < kMaxKeptChunkNotes) {
        KeptChunkNote& note = budget->notes[budget->noteCount++];
        std::memcpy(note.name, chunk->name, 5);
        note.size = chunk->size;
        note.location = static_cast<uint8_t>(chunk->location & 0x0F);
    }
    return 0;
}

}  // extern "C"
