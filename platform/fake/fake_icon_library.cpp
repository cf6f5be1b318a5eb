/*
 * Puts injected failures and poison bytes in front of the icon library's block allocation, and
 * counts releases of blocks the list does not hold.
 */
#include "platform/fake_icon_library.h"

#include <cstring>

void* FakeIconLibrary::FreeAlloc(FreeList* freeList, uint32_t size, uint32_t attributes) {
    int call = ++free_alloc_calls;
    // With fail_free_alloc_at = 3, calls 1 and 2 pass and call 3 fails; call 4 fails only if
    // fail_all_free_allocs_after is set.
    if (fail_free_alloc_at != 0 &&
        (call == fail_free_alloc_at || (fail_all_free_allocs_after && call > fail_free_alloc_at))) {
        return nullptr;
    }
    void* block = IconLibrary::FreeAlloc(freeList, size, attributes);
    if (block != nullptr && poison_uncleared && (attributes & MEMF_CLEAR) == 0)
        std::memset(block, 0xA5, size);
    return block;
}

void FakeIconLibrary::FreeFree(FreeList* freeList, void* block) {
    if (!ReleaseBlock(freeList, block)) ++foreign_frees;
}
