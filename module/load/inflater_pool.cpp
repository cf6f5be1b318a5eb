#include "load/inflater_pool.h"

#include <libdeflate.h>

#include <atomic>

namespace {

// The slots are plain pointers in the base record, which the platform
// allocates; every access goes through an atomic reference, so that no
// lock is taken and two loads never get the same decompressor.
std::atomic_ref<libdeflate_decompressor*> Slot(ModuleBase* base, int index) {
    return std::atomic_ref<libdeflate_decompressor*>(base->idleInflaters[index]);
}

}  // namespace

libdeflate_decompressor* TakeInflater(ModuleBase* base) {
    for (int i = 0; i < kIdleInflaterSlots; ++i) {
        auto slot = Slot(base, i);
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        if (auto* inflater = slot.exchange(nullptr, std::memory_order_acquire); inflater != nullptr) {
            return inflater;
        }
    }
    return libdeflate_alloc_decompressor();
}

void GiveBackInflater(ModuleBase* base, libdeflate_decompressor* inflater) {
    if (inflater == nullptr) return;
    for (int i = 0; i < kIdleInflaterSlots; ++i) {
        libdeflate_decompressor* empty = nullptr;
        if (Slot(base, i).compare_exchange_strong(empty, inflater, std::memory_order_release,
                                                  std::memory_order_relaxed)) {
            return;
        }
    }
    libdeflate_free_decompressor(inflater);
}

void FreeIdleInflaters(ModuleBase* base) {
    for (int i = 0; i < kIdleInflaterSlots; ++i) {
        libdeflate_free_decompressor(Slot(base, i).exchange(nullptr, std::memory_order_acquire));
    }
}
