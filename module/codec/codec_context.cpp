/*
 * Manages the buffers that a codec pass works with: file copy, row pointers, image, palette, kept
 * chunks and scratch arena. A context is started before use and finished at the end; in between,
 * the release functions empty parts of it and null their pointers, so that one context can serve
 * several passes. Bits in notOwned decide whether a buffer is given back or just forgotten.
 * Buffers come either from the general allocator or from the context's free list, and must go back
 * to the one they came from.
 */
#include "codec/codec_context.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer the arena's free bytes stay poisoned, so that
// a carved block is checked at its bounds like one of its own.
#define SCRATCH_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define SCRATCH_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define SCRATCH_POISON(at, size) ((void)(at), (void)(size))
#define SCRATCH_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

CodecContext* NewCodecContext(ModuleBase* module) {
    auto* context = static_cast<CodecContext*>(module->IExec->AllocVec(sizeof(CodecContext), MEMF_ANY));
    if (context == nullptr) return nullptr;
    StartCodecContext(module, context);
    return context;
}

void DisposeCodecContext(ModuleBase* module, CodecContext* context) {
    if (context == nullptr) return;
    FinishCodecContext(context);
    module->IExec->FreeVec(context);
}

void StartCodecContext(ModuleBase* module, CodecContext* context) {
    // Whatever the context held is overwritten, not released, so a context in use must be finished
    // before it is started again.
    std::memset(static_cast<void*>(context), 0, sizeof(CodecContext));
    context->module = module;
    // Index 0 is a real palette entry, so the cleared value could not stand for no transparent
    // colour.
    context->transparentIndex = -1;
}

void FinishCodecContext(CodecContext* context) {
    ReleaseAll(context);
    // ReleaseAll leaves the arena alone, so that it lasts from pass to pass; this is where it goes
    // back.
    if (context->scratch.block != nullptr) {
        // The bytes must be accessible again before the general allocator gets the block, since
        // the allocator or its next user may touch them.
        SCRATCH_UNPOISON(context->scratch.block, kScratchArenaSize);
        context->module->IExec->FreeVec(context->scratch.block);
        context->scratch = ScratchArena{};
    }
}

void* ScratchAlloc(CodecContext* context, uint32_t size) {
    ScratchArena& arena = context->scratch;
    constexpr uint32_t kAlignment = 16;
    // The remainder is compared, so used + size cannot overflow. Blocks given back singly do not
    // lower used, so a request may go to the general allocator although carved blocks have been
    // returned.
    if (size <= kScratchArenaSize && kScratchArenaSize - arena.used >= size) {
        if (arena.block == nullptr) {
            // Without its arena the pass has no working memory, as when a
            // block of its own could not be had.
            arena.block =
                static_cast<uint8_t*>(context->module->IExec->AllocVec(kScratchArenaSize, MEMF_ANY));
            if (arena.block == nullptr) return nullptr;
            SCRATCH_POISON(arena.block, kScratchArenaSize);
        }
        void* carved = arena.block + arena.used;
        // Rounding keeps the next block's offset a multiple of 16: a request of 100 bytes advances
        // used by 112.
        uint32_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
        arena.used = rounded < kScratchArenaSize - arena.used ? arena.used + rounded : kScratchArenaSize;
        ++arena.live;
        // Just the requested bytes are opened, not the padding, so the sanitizer notices a write
        // past 100 bytes even though 112 were set aside.
        SCRATCH_UNPOISON(carved, size);
        return carved;
    }
    return context->module->IExec->AllocVec(size, MEMF_ANY);
}

void ScratchFree(CodecContext* context, void* block) {
    ScratchArena& arena = context->scratch;
    auto* bytes = static_cast<uint8_t*>(block);
    // The address alone tells the two sources apart: a block outside the arena came from the
    // general allocator.
    if (arena.block != nullptr && bytes >= arena.block && bytes < arena.block + kScratchArenaSize) {
        // Space is reclaimed all at once, when the last carved block comes back. As live is a bare
        // count, each block must be given back exactly once; one too many would restart the arena
        // under blocks still in use.
        if (--arena.live == 0) {
            SCRATCH_POISON(arena.block, kScratchArenaSize);
            arena.used = 0;
        }
        return;
    }
    context->module->IExec->FreeVec(block);
}

void EndPass(CodecContext* context) {
    ModuleBase* module = context->module;
    if (context->file != 0) {
        if ((context->notOwned & NotOwnedFile) == 0) module->IDOS->Close(context->file);
        context->file = 0;
    }
    context->notOwned &= ~NotOwnedFile;
    if (context->rowPointers != nullptr) {
        module->IExec->FreeVec(context->rowPointers);
        context->rowPointers = nullptr;
    }
}

void ReleaseFileCopy(CodecContext* context) {
    if (context->fileData != nullptr) context->module->IExec->FreeVec(context->fileData);
    context->fileData = nullptr;
    context->fileSize = 0;
    context->readPos = 0;
}

void ReleaseImage(CodecContext* context) {
    IconIFace* icon = context->module->IIcon;
    if (context->pixels != nullptr) {
        if (context->notOwned & NotOwnedPixels) {
            // The bit goes together with the pointer. Left set, it would make a later image from
            // the free list be forgotten when it should be given back.
            context->notOwned &= ~NotOwnedPixels;
        } else {
            icon->FreeFree(context->freeList, context->pixels);
        }
        context->pixels = nullptr;
        context->width = 0;
        context->height = 0;
    }
    context->planarRoom = nullptr;  // the room lay in the pixels' block
    context->planarRoomCount = 0;
    context->paletteRoom = nullptr;
    context->paletteRoomBytes = 0;
    context->recordRoom = nullptr;
    if (context->palette != nullptr) {
        // A palette inside the pixels' block has already gone with that block above, so it must
        // not be handed to FreeFree on its own.
        if (context->notOwned & NotOwnedPalette) {
            context->notOwned &= ~NotOwnedPalette;
        } else {
            icon->FreeFree(context->freeList, context->palette);
        }
        context->palette = nullptr;
        context->paletteCount = 0;
    }
    context->transparentIndex = -1;
    if (context->chunks != nullptr) {
        // One bit covers the array and the data blocks of its records alike; they are forgotten or
        // given back together.
        if (context->notOwned & NotOwnedChunks) {
            context->notOwned &= ~NotOwnedChunks;
        } else {
            for (uint32_t i = 0; i < context->chunkCount; ++i) {
                if (context->chunks[i].data != nullptr) {
                    icon->FreeFree(context->freeList, context->chunks[i].data);
                }
            }
            icon->FreeFree(context->freeList, context->chunks);
        }
        context->chunks = nullptr;
        context->chunkCount = 0;
    }
}

void ReleaseAll(CodecContext* context) {
    EndPass(context);
    ReleaseFileCopy(context);
    ReleaseImage(context);
}

// The records must not lie in the context's own chunk array, because that array is given back
// before they are read.
bool AppendSavedChunks(CodecContext* context, const SavedChunk* records, uint32_t count) {
    ModuleBase* module = context->module;
    IconIFace* icon = module->IIcon;
    uint64_t total = static_cast<uint64_t>(context->chunkCount) + count;
    uint64_t bytes = total * sizeof(SavedChunk);
    // Failing here or at the next allocation leaves the present list untouched.
    if (bytes > UINT32_MAX) return false;
    auto* array = static_cast<SavedChunk*>(
        icon->FreeAlloc(context->freeList, static_cast<uint32_t>(bytes), MEMF_SHARED));
    if (array == nullptr) return false;

    // The present records move as they are; their data blocks are not copied.
    if (context->chunks != nullptr) {
        module->IExec->CopyMem(context->chunks, array,
                               static_cast<uint32_t>(context->chunkCount * sizeof(SavedChunk)));
        icon->FreeFree(context->freeList, context->chunks);
    }
    context->chunks = array;

    for (uint32_t i = 0; i < count; ++i) {
        const SavedChunk& source = records[i];
        SavedChunk& slot = array[context->chunkCount];
        for (int n = 0; n < 5; ++n) slot.name[n] = source.name[n];
        slot.name[4] = 0;
        slot.location = source.location;
        slot.data = nullptr;
        slot.size = 0;
        if (source.size != 0 && source.data != nullptr) {
            if (source.size > UINT32_MAX) return false;
            auto* data = static_cast<uint8_t*>(
                icon->FreeAlloc(context->freeList, static_cast<uint32_t>(source.size), MEMF_SHARED));
            // With 3 chunks present and 2 to add, the array has 5 slots; if the second copy fails,
            // chunkCount stays at 4 and ReleaseImage never looks at the unfinished slot.
            if (data == nullptr) return false;  // the slot lies beyond chunkCount
            module->IExec->CopyMem(source.data, data, static_cast<uint32_t>(source.size));
            slot.data = data;
            slot.size = source.size;
        }
        ++context->chunkCount;
    }
    return true;
}
