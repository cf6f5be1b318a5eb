/*
 * Adds faults, a log and a ledger of live blocks to LinuxExec, and plays signals and messages from
 * memory. Wait takes the next entry of passes and moves its texts to queue_, from which GetMsg
 * hands them out one at a time; texts given to PutMsg end up in sent. AllocPort and FindPort both
 * answer with the same port_.
 */
#include "platform/fake_exec.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

const char* NameOf(const Library* library) {
    return library != nullptr && library->lib_Node.ln_Name != nullptr ? library->lib_Node.ln_Name : "?";
}

}  // namespace

void* FakeExec::AllocVec(uint32_t size, uint32_t attributes) {
    int call = ++alloc_calls;
    // With fail_alloc_at 3, call 3 alone fails; with fail_all_allocs_after set as well, calls 4, 5
    // and so on fail too. The flag does nothing while fail_alloc_at is 0.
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
        // Must precede the real free: the address could otherwise be reused by another thread and
        // its new entry erased.
        live_.erase(block);
    }
    LinuxExec::FreeVec(block);
}

Library* FakeExec::OpenLibrary(const char* name, uint32_t version) {
    ++open_library_calls;
    Log(std::string("OpenLibrary ") + (name != nullptr ? name : "?") + " " + std::to_string(version));
    if (name != nullptr && fail_open_library.count(name)) return nullptr;
    Library* library = LinuxExec::OpenLibrary(name, version);
    if (library != nullptr) ++open_libraries;
    return library;
}

Interface* FakeExec::GetInterface(Library* library, const char* name, uint32_t version, const TagItem* tags) {
    Log(std::string("GetInterface ") + NameOf(library) + " " + (name != nullptr ? name : "?") + " " +
        std::to_string(version));
    if (library != nullptr && library->lib_Node.ln_Name != nullptr &&
        fail_get_interface.count(library->lib_Node.ln_Name)) {
        return nullptr;
    }
    Interface* iface = LinuxExec::GetInterface(library, name, version, tags);
    if (iface != nullptr) ++held_interfaces;
    return iface;
}

Task* FakeExec::FindTask(const char* name) {
    if (name == nullptr && plain_task) return &plainTask_;
    return LinuxExec::FindTask(name);
}

size_t FakeExec::LiveAllocations() {
    std::lock_guard guard(ledgerLock_);
    return live_.size();
}

// Leaves the live blocks and the open library and interface counts alone, as they track what is
// still held.
void FakeExec::ResetCounts() {
    alloc_calls = 0;
    open_library_calls = 0;
}

void FakeExec::Log(std::string call) {
    if (log != nullptr) log->push_back(std::move(call));
}

void FakeExec::CloseLibrary(Library* library) {
    // The name is read before the base call, after which the library may no longer be there.
    Log(std::string("CloseLibrary ") + NameOf(library));
    if (library != nullptr) --open_libraries;
    LinuxExec::CloseLibrary(library);
}

void FakeExec::DropInterface(Interface* iface) {
    Log(std::string("DropInterface ") + (iface != nullptr ? NameOf(iface->Data.LibBase) : "?"));
    if (iface != nullptr) --held_interfaces;
    LinuxExec::DropInterface(iface);
}

uint32_t FakeExec::Wait(uint32_t signalSet) noexcept {
    Log("Wait");
    if (passes.empty()) return signalSet & SIGBREAKF_CTRL_C;  // a script that runs out ends the player
    Pass pass = passes.front();
    passes.pop_front();
    // Queued texts raise no signal by themselves: a pass must also name PortSignal() in signals.
    // The result is cut to signalSet, so a signal the caller did not wait for is dropped with its
    // pass.
    for (auto& m : pass.messages) queue_.push_back(m);
    return pass.signals & signalSet;
}

void FakeExec::Signal(Task*, uint32_t) noexcept {}

MsgPort* FakeExec::AllocPort(const char* name) noexcept {
    Log(std::string("AllocPort ") + name);
    allocated_name = name;
    if (!fail_alloc_port) return &port_;
    // Set last, since the logging and the string copy above may change errno.
    errno = alloc_port_errno;
    return nullptr;
}

void FakeExec::FreePort(MsgPort* port) noexcept { Log(port == &port_ ? "FreePort" : "FreePort ?"); }

Message* FakeExec::GetMsg(MsgPort* port) noexcept {
    if (port != &port_ || queue_.empty()) return nullptr;
    // The text is moved out of the queue because tm_Text points into currentText_. There is one
    // slot, so a message holds good only until the next one is fetched.
    currentText_ = queue_.front();
    queue_.pop_front();
    current_ = TextMessage{};
    current_.tm_Text = currentText_.c_str();
    return &current_.tm_Message;
}

void FakeExec::Forbid() noexcept {
    Log("Forbid");
    ++forbid_depth;
}

void FakeExec::Permit() noexcept {
    Log("Permit");
    --forbid_depth;
}

MsgPort* FakeExec::FindPort(const char* name) noexcept {
    Log(std::string("FindPort ") + name);
    found_name = name;
    return port_found ? &port_ : nullptr;
}

bool FakeExec::PutMsg(MsgPort* port, const Message* message) noexcept {
    Log("PutMsg");
    // Noted before the failure test, so a PutMsg that fails is checked too. Once set, the flag
    // stays set.
    if (forbid_depth <= 0) put_outside_forbid = true;
    if (port != &port_ || put_fails) return false;
    // The message must be the one at the start of a TextMessage, or the cast reads the wrong
    // memory.
    sent.emplace_back(reinterpret_cast<const TextMessage*>(message)->tm_Text);
    return true;
}
