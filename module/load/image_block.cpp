/*
 * Computes the offsets of an image's parts within a single allocation, each part behind the pixels
 * starting at a multiple of 16, and leaves their addresses in the context. TakePaletteRoom later
 * claims the palette part, so it must run after TakeImageBlock to find that room. Otherwise it
 * falls back to a separate allocation.
 */
#include "load/image_block.h"

#include "load/planar_image.h"

namespace {

constexpr uint32_t kAlign = 16;

// Rounds up to a multiple of 16: 100 becomes 112, 112 stays.
uint64_t Aligned(uint64_t bytes) { return (bytes + kAlign - 1) & ~uint64_t{kAlign - 1}; }

}  // namespace

bool TakeImageBlock(CodecContext* context, uint32_t width, uint32_t height, uint32_t pixelBytes,
                    uint32_t paletteBytes, uint32_t planarImages) {
    uint32_t planarBytes = planarImages != 0 ? PlanarImageStride(width, height) : 0;
    // A zero stride cancels the planar part, so planarRoom ends up null.
    if (planarBytes == 0) planarImages = 0;
    uint64_t paletteAt = Aligned(pixelBytes);
    uint64_t planarAt = Aligned(paletteAt + paletteBytes);
    uint64_t recordAt = Aligned(planarAt + uint64_t{planarBytes} * planarImages);
    uint64_t total = recordAt + (context->recordWanted ? sizeof(ModulePrivate) : 0);
    // Pixels alone need no padding: 100 bytes take 100, not 112.
    if (paletteBytes == 0 && planarImages == 0 && !context->recordWanted) total = pixelBytes;
    // The sums are 64-bit so that an oversized total is caught here, before the cast below would
    // truncate it.
    if (total > UINT32_MAX) return false;
    // The block is of the memory every part of it asks for: the planar
    // images the display's, the private record shared.
    uint32_t attributes = MEMF_ANY;
    if (planarImages != 0) attributes |= MEMF_CHIP | MEMF_PUBLIC;
    if (context->recordWanted) attributes |= MEMF_SHARED;
    auto* block = static_cast<uint8_t*>(
        context->module->IIcon->FreeAlloc(context->freeList, static_cast<uint32_t>(total), attributes));
    if (block == nullptr) return false;
    context->pixels = block;
    context->paletteRoom = paletteBytes != 0 ? block + paletteAt : nullptr;
    context->paletteRoomBytes = paletteBytes;
    context->planarRoom = planarImages != 0 ? block + planarAt : nullptr;
    context->planarRoomCount = planarImages;
    context->recordRoom = context->recordWanted ? block + recordAt : nullptr;
    return true;
}

uint32_t PlanarRoomFor(const CodecContext* context, bool nothingFollows) {
    uint32_t wanted = context->planarWanted;
    return wanted > 1 && !nothingFollows ? 1 : wanted;
}

uint8_t* TakePaletteRoom(CodecContext* context, uint32_t bytes) {
    uint8_t* palette = nullptr;
    if (context->paletteRoom != nullptr && bytes <= context->paletteRoomBytes) {
        palette = context->paletteRoom;
        // Cleared so that a second call cannot hand out the same bytes.
        context->paletteRoom = nullptr;
        context->paletteRoomBytes = 0;
        context->notOwned |= NotOwnedPalette;
    } else {
        palette = static_cast<uint8_t*>(
            context->module->IIcon->FreeAlloc(context->freeList, bytes != 0 ? bytes : 1, MEMF_ANY));
    }
    context->palette = palette;
    return palette;
}
