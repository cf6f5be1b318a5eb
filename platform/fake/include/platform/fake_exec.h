// Exec double: faults are fields, and a ledger of live blocks lets a test
// check that nothing leaked. Libraries, memory and tasks are LinuxExec's;
// signals and ports are played from a script in memory, so a test decides
// what each Wait receives.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux_exec.h"

/// Calls as the doubles served them, in order, shared by the doubles of one
/// test so that it can check the order across libraries.
using CallLog = std::vector<std::string>;

class FakeExec : public LinuxExec {
public:
    FakeExec() { port_.mp_SigBit = 16; }

    // Faults. Counts are 1-based: fail_alloc_at = 3 fails the third AllocVec.
    int fail_alloc_at = 0;
    bool fail_all_allocs_after = false;        // with fail_alloc_at: every later one fails too
    std::set<std::string> fail_open_library;   // OpenLibrary of these names gives null
    std::set<std::string> fail_get_interface;  // GetInterface on these libraries gives null
    bool plain_task = false;                   // FindTask(null) answers a plain task
    bool fail_alloc_port = false;              // AllocPort gives null
    int alloc_port_errno = 0;                  // and leaves errno at this
    bool port_found = true;                    // FindPort finds the one port
    bool put_fails = false;                    // PutMsg reports a port that went away

    /// What one Wait hands back: messages that arrive on the port first, then
    /// the signals. A Wait past the last pass receives CTRL-C.
    struct Pass {
        std::vector<std::string> messages;
        uint32_t signals = 0;
    };
    std::deque<Pass> passes;

    // What was served.
    int alloc_calls = 0;
    int open_library_calls = 0;
    int open_libraries = 0;         // opened and not yet closed
    int held_interfaces = 0;        // got and not yet dropped
    std::vector<std::string> sent;  // texts given to PutMsg
    std::string allocated_name;     // of the last AllocPort
    std::string found_name;         // of the last FindPort
    int forbid_depth = 0;
    bool put_outside_forbid = false;
    /// When set, library, signal and port calls are logged here
    /// ("OpenLibrary graphics.library 0", "Wait", "PutMsg", ...).
    CallLog* log = nullptr;

    /// The signal of the one port AllocPort and FindPort hand out.
    uint32_t PortSignal() const { return uint32_t{1} << port_.mp_SigBit; }

    void* AllocVec(uint32_t size, uint32_t attributes) override;
    void FreeVec(void* block) override;
    Library* OpenLibrary(const char* name, uint32_t version) override;
    void CloseLibrary(Library* library) override;
    Interface* GetInterface(Library* library, const char* name, uint32_t version,
                            const TagItem* tags) override;
    void DropInterface(Interface* iface) override;
    Task* FindTask(const char* name) override;

    uint32_t Wait(uint32_t signalSet) noexcept override;
    void Signal(Task* task, uint32_t signalSet) noexcept override;
    MsgPort* AllocPort(const char* name) noexcept override;
    void FreePort(MsgPort* port) noexcept override;
    Message* GetMsg(MsgPort* port) noexcept override;
    void Forbid() noexcept override;
    void Permit() noexcept override;
    MsgPort* FindPort(const char* name) noexcept override;
    bool PutMsg(MsgPort* port, const Message* message) noexcept override;

    size_t LiveAllocations();
    void ResetCounts();

private:
    void Log(std::string call);

    std::mutex ledgerLock_;
    std::map<void*, uint32_t> live_;
    Task plainTask_{{nullptr, nullptr, NT_TASK, 0, "task"}};
    MsgPort port_;
    std::deque<std::string> queue_;
    std::string currentText_;
    TextMessage current_;
};
