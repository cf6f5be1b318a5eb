// Exec double: faults are fields, and a ledger of live blocks lets a test
// check that nothing leaked.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/linux_exec.h"

class FakeExec : public LinuxExec {
public:
    // Faults. Counts are 1-based: fail_alloc_at = 3 fails the third AllocVec.
    int fail_alloc_at = 0;
    bool fail_all_allocs_after = false;  // with fail_alloc_at: every later one fails too
    std::set<std::string> fail_open_library;   // OpenLibrary of these names gives null
    std::set<std::string> fail_get_interface;  // GetInterface on these libraries gives null
    bool plain_task = false;                   // FindTask(null) answers a plain task

    // What was served.
    int alloc_calls = 0;
    int open_library_calls = 0;

    void* AllocVec(uint32_t size, uint32_t attributes) override;
    void FreeVec(void* block) override;
    Library* OpenLibrary(const char* name, uint32_t version) override;
    Interface* GetInterface(Library* library, const char* name, uint32_t version,
                            const TagItem* tags) override;
    Task* FindTask(const char* name) override;

    size_t LiveAllocations();
    void ResetCounts();

private:
    std::mutex ledgerLock_;
    std::map<void*, uint32_t> live_;
    Task plainTask_{{nullptr, nullptr, NT_TASK, 0, "task"}};
};
