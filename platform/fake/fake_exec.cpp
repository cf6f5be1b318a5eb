#include "platform/fake_exec.h"

#include <cstring>

void* FakeExec::AllocVec(uint32_t size, uint32_t attributes) {
    int call = ++alloc_calls;
    if (fail_alloc_at != 0 && (call == fail_alloc_at || (fail_all_allocs_after && call > fail_alloc_at))) {
        return nullptr;
    }
    void* block = LinuxExec::AllocVec(size, attributes);
    if (block == nullptr) return nullptr;
    // Uncleared memory is not zero on the platform either.
    if (!(attributes & MEMF_CLEAR)) std::memset(block, 0xA5, size);
    std::lock_guard guard(ledgerLock_);
    live_[block] = size;
    return block;
}

void FakeExec::FreeVec(void* block) {
    if (block == nullptr) return;
    {
        std::lock_guard guard(ledgerLock_);
        live_.erase(block);
    }
    LinuxExec::FreeVec(block);
}

Library* FakeExec::OpenLibrary(const char* name, uint32_t version) {
    ++open_library_calls;
    if (name != nullptr && fail_open_library.count(name)) return nullptr;
    return LinuxExec::OpenLibrary(name, version);
}

Interface* FakeExec::GetInterface(Library* library, const char* name, uint32_t version,
                                  const TagItem* tags) {
    if (library != nullptr && library->lib_Node.ln_Name != nullptr &&
        fail_get_interface.count(library->lib_Node.ln_Name)) {
        return nullptr;
    }
    return LinuxExec::GetInterface(library, name, version, tags);
}

Task* FakeExec::FindTask(const char* name) {
    if (name == nullptr && plain_task) return &plainTask_;
    return LinuxExec::FindTask(name);
}

size_t FakeExec::LiveAllocations() {
    std::lock_guard guard(ledgerLock_);
    return live_.size();
}

void FakeExec::ResetCounts() {
    alloc_calls = 0;
    open_library_calls = 0;
}
