// Cleared blocks of the general allocator.
#pragma once

#include <cstdlib>
#include <cstring>

namespace tessel {

/// A cleared block of `size` bytes, or null. glibc's calloc never takes a
/// block from the thread's cache of freed ones, which malloc does; for the
/// small records the stand-ins hand out (an information block, a load's
/// few cleared buffers) a malloc and a clear cost far less. Large blocks go
/// to calloc, which can skip clearing memory fresh from the system.
inline void* AllocateZeroed(size_t size) {
    constexpr size_t kCallocFrom = 4096;
    if (size >= kCallocFrom) return std::calloc(1, size);
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    // Hidden from the optimiser, which would fold a malloc and a clear of
    // its block back into calloc.
    asm("" : "+r"(block));
    std::memset(block, 0, size);
    return block;
}

}  // namespace tessel
