// Icon library double: fails the Nth FreeAlloc on demand and counts what it
// served. Records, lists and images are IconLibrary's.
#pragma once

#include <atomic>

#include "iconhost/icon_library.h"

class FakeIconLibrary : public IconLibrary {
public:
    // Faults. Counts are 1-based: fail_free_alloc_at = 3 fails the third FreeAlloc.
    int fail_free_alloc_at = 0;
    bool fail_all_free_allocs_after = false;  // with fail_free_alloc_at: every later one fails too
    // Fills each block asked for without MEMF_CLEAR with 0xA5, so that bytes
    // a caller leaves unwritten show.
    bool poison_uncleared = false;

    // What was served, counted from every thread that calls in.
    std::atomic<int> free_alloc_calls{0};
    std::atomic<int> foreign_frees{0};  // FreeFree of a block the list does not hold

    void* FreeAlloc(FreeList* freeList, uint32_t size, uint32_t attributes) override;
    void FreeFree(FreeList* freeList, void* block) override;
};
