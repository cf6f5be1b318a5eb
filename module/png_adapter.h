// The PNG library's input, output, memory and error functions, and the chunk
// filter, all working on the codec context of the current pass.
#pragma once

#include <png.h>

#include "codec_context.h"

/// Chunks the filter kept, in the order offered, with the location the
/// library reported at that moment (its stored copies keep only the highest
/// location bit, so the full bits are taken here).
struct KeptChunkNote {
    png_byte name[5];
    size_t size;
    uint8_t location;
};

constexpr int kMaxKeptChunkNotes = 1024;
/// The library stores no more unknown chunks than this per information record.
constexpr int kChunkCacheMax = 1000;

/// The chunk filter's budget for one read pass.
struct ChunkBudget {
    uint32_t total;
    uint32_t limit;
    int noteCount;
    KeptChunkNote notes[kMaxKeptChunkNotes];
};

void ResetChunkBudget(ChunkBudget* budget, uint32_t limit);

/// The location bits the filter saw for a chunk the library handed back:
/// the notes are matched in order by name and size, starting at *cursor.
uint8_t KeptChunkLocation(const ChunkBudget* budget, int* cursor, const png_unknown_chunk& chunk);

extern "C" {
void ErrorCallback(png_structp png, png_const_charp message);
void WarningCallback(png_structp png, png_const_charp message);
png_voidp AllocCallback(png_structp png, png_alloc_size_t size);
void FreeCallback(png_structp png, png_voidp block);
void ReadCallback(png_structp png, png_bytep dest, size_t length);
void WriteCallback(png_structp png, png_bytep source, size_t length);
void FlushCallback(png_structp png);
int KeepChunkCallback(png_structp png, png_unknown_chunkp chunk);
}
