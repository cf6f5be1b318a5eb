// The PNG library's input, output, memory and error functions, and the chunk
// filter, all working on the codec context of the current pass.
#pragma once

#include <png.h>

#include "codec/codec_context.h"

/// Chunks the filter kept, in the order offered, with the location the
/// library reported at that moment (its stored copies keep only the highest
/// location bit, so the full bits are taken here).
struct KeptChunkNote {
    png_byte name[5];
    size_t size;
    uint8_t location;
};

constexpr int kMaxKeptChunkNotes = kMaxKeptChunks;
/// What the library is told it may store: above the filter's own bound
/// (the library stops a little short of its limit), so that the filter
/// alone decides and never has a chunk it kept dropped behind its back.
constexpr int kChunkCacheMax = kMaxKeptChunks + 16;

/// The chunk filter's budget for one read pass.
struct ChunkBudget {
    uint32_t total;
    uint32_t limit;
    uint32_t kept;           // chunks answered "keep", the attribute chunks among them
    bool attributesOffered;  // an "icOn" chunk reached the filter (and was kept)
    int noteCount;
    KeptChunkNote notes[kMaxKeptChunkNotes];
};

void ResetChunkBudget(ChunkBudget* budget, uint32_t limit);
/// The filter's decision for one chunk, as KeepChunkCallback answers it
/// (true: keep); the read pass asks it for chunks it takes from the file
/// copy itself.
bool KeepChunk(ChunkBudget* budget, const png_byte* name, size_t size, uint8_t location);

/// The read function's input: the context's file copy, and the run of image
/// data chunks of the datastream being read. Once every row is decoded the
/// library goes on to inflate all image data that is left, only to find the
/// end of its stream, however much that is: a few megabytes can inflate to
/// gigabytes. So after the last row the read function hands over at most
/// kImageDataAfterRows more bytes of image data, room for a stream that ends
/// there, and then stops the pass on purpose (stopped, and the library's
/// error); the pass takes the chunks after the image data from the file
/// copy itself. The work of a read is thus bounded by the image's size.
struct ReadInput {
    CodecContext* context;
    uint32_t runStart;   // the first IDAT chunk's length field; runEnd == runStart: none
    uint32_t runEnd;     // just past the last IDAT chunk that follows it without a gap
    uint32_t chunkAt;    // the run's chunk the last request fell in
    uint32_t afterRows;  // bytes of image data handed over after the last row
    uint32_t height;
    bool interlaced;
    bool stopped;
};

/// The size of the library's reads of image data (its default is 8192):
/// what it holds when the last row is done is inflated all the same, so the
/// reads are kept small enough for that to cost little.
constexpr uint32_t kImageDataReadSize = 1024;
/// One more such read is handed over after the last row.
constexpr uint32_t kImageDataAfterRows = kImageDataReadSize;

/// The location bits the filter saw for a chunk the library handed back:
/// the notes are matched in order by name and size, starting at *cursor.
uint8_t KeptChunkLocation(const ChunkBudget* budget, int* cursor, const png_unknown_chunk& chunk);

extern "C" {
void ErrorCallback(png_structp png, png_const_charp message);
void WarningCallback(png_structp png, png_const_charp message);
// For the library's records of one read pass, all freed before the pass
// ends: the context's scratch arena, not the icon's list.
png_voidp ScratchAllocCallback(png_structp png, png_alloc_size_t size);
void ScratchFreeCallback(png_structp png, png_voidp block);
void ReadCallback(png_structp png, png_bytep dest, size_t length);
int KeepChunkCallback(png_structp png, png_unknown_chunkp chunk);
}
