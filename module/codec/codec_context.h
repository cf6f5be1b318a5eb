// The working record of one load or save.
#pragma once

#include <csetjmp>

#include "codec/chunk_record.h"
#include "codec/failure_cause.h"
#include "format/png_chunks.h"  // kMaxKeptChunks
#include "library/module_base.h"

// Buffers of the context that are borrowed from, or handed over to, the icon
// or its private record: a reset forgets them instead of giving them back.
constexpr uint32_t NotOwnedPixels = 0x1;
constexpr uint32_t NotOwnedPalette = 0x2;  // also: the palette lies in the pixels' block
constexpr uint32_t NotOwnedChunks = 0x4;
/// The file is the caller's (a save's temporary file): a reset forgets it.
constexpr uint32_t NotOwnedFile = 0x8;

/// What the datastream of the last read pass said about its samples. The
/// decoded image no longer tells, and the kept chunks laid out by the
/// samples ("bKGD", "sBIT", "hIST") need it to be carried over.
struct SourceForm {
    uint8_t colourType;  // PNG colour type
    uint8_t bitDepth;
    bool merged;          // fully transparent palette entries were merged into the first
    uint16_t alphaCount;  // palette images: the tRNS entries (at most 256 kept)
    uint8_t alpha[256];
};

/// The PNG library's working memory in a read pass: a few small records
/// and buffers (about 12 KiB for a small icon, under 64 KiB for any), all
/// given back when the pass ends. They are carved in turn from one block of
/// the general allocator, which is made once per context and starts over
/// whenever no carved block is in use; what does not fit comes from the
/// general allocator as before.
struct ScratchArena {
    uint8_t* block;  // kScratchArenaSize bytes, or null until first wanted
    uint32_t used;   // bytes carved since the arena last started over
    uint32_t live;   // carved blocks not given back yet
};
constexpr uint32_t kScratchArenaSize = 64 * 1024;

struct CodecContext {
    ModuleBase* module;
    BPTR file;
    uint8_t* fileData;  // the whole icon file (load side), general allocator
    uint32_t fileSize;
    uint32_t readPos;
    uint8_t** rowPointers;  // general allocator
    jmp_buf errorJump;      // armed by a pass once its PNG records exist
    FreeList* freeList;
    uint32_t notOwned;
    uint8_t* pixels;  // from freeList, or borrowed
    uint32_t width;
    uint32_t height;
    int32_t bytesPerPixel;  // 1 palette-mapped, 4 alpha, red, green, blue
    uint8_t* palette;       // red, green, blue triplets
    uint32_t paletteCount;
    int32_t transparentIndex;
    SavedChunk* chunks;
    uint32_t chunkCount;
    SourceForm source;       // set by each read pass
    uint64_t imageDataRead;  // bytes of IDAT data the PNG library was handed in the last read pass
    FailureCause* cause;     // the method's record of why it failed; null: nobody asks
    ScratchArena scratch;
    // Set by a load before a read pass: how many planar images it will draw
    // of the image (2: the normal one and, when nothing follows the
    // datastream, its inverted counterpart), so that the pass leaves room
    // for them in the pixels' block; 0: none.
    uint32_t planarWanted;
    // Left by the pass: that room, for planarRoomCount images, and room for
    // the palette, until they are taken or the image is released.
    uint8_t* planarRoom;
    uint32_t planarRoomCount;
    uint8_t* paletteRoom;
    uint32_t paletteRoomBytes;
    // Set by a load before the first image's pass: room for the icon's
    // private record goes into the pixels' block too (recordRoom, left by
    // the pass), since the record lives exactly as long as that block.
    bool recordWanted;
    uint8_t* recordRoom;
};

/// A cleared context with transparentIndex -1, or null when memory ran out.
CodecContext* NewCodecContext(ModuleBase* module);
void DisposeCodecContext(ModuleBase* module, CodecContext* context);
/// The same for a context the caller holds (a load keeps its own on the
/// stack): StartCodecContext clears it, FinishCodecContext gives back all it
/// holds, the PNG library's working memory too.
void StartCodecContext(ModuleBase* module, CodecContext* context);
void FinishCodecContext(CodecContext* context);
// Each of these releases one part of what a context holds; a part already
// released is passed over, so each may be called any number of times.

/// The end of a pass: closes the file (forgets the caller's) and drops the
/// row pointers. The image and the file copy stay for the caller.
void EndPass(CodecContext* context);
/// Gives back the whole file read into memory; fileSize and readPos go to 0.
void ReleaseFileCopy(CodecContext* context);
/// Gives back the image, its palette and the kept chunks, or forgets those
/// borrowed from the icon or its private record; transparentIndex goes to
/// -1. bytesPerPixel and the file copy stay for a second image.
void ReleaseImage(CodecContext* context);
/// All three: the context holds nothing more (a failed pass, disposal).
void ReleaseAll(CodecContext* context);

/// Working memory for the PNG library from the context's arena, or from the
/// general allocator when it does not fit; null when memory ran out.
void* ScratchAlloc(CodecContext* context, uint32_t size);
/// Gives back a block of ScratchAlloc.
void ScratchFree(CodecContext* context, void* block);

/// Appends deep copies of count records to the context's chunk list. False
/// when memory ran out; the records completed before that are kept.
bool AppendSavedChunks(CodecContext* context, const SavedChunk* records, uint32_t count);
