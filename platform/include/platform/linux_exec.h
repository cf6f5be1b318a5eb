// Exec for Linux: libraries in one system list, memory from the C heap,
// tasks as threads, public message ports as per-user sockets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/exec.h"

// The stand-in's classes live in the project's namespace, so that the host
// library exports no names a program of its own might use for itself.
namespace tessel {

class LinuxExec : public ExecIFace {
public:
    LinuxExec();
    ~LinuxExec() override;
    LinuxExec(const LinuxExec&) = delete;
    LinuxExec& operator=(const LinuxExec&) = delete;

    /// Makes a stand-in library (dos, utility, graphics, ...) known by name,
    /// with `main` as its main interface. Neither is owned.
    Library* AddSystemLibrary(const char* name, uint16_t version, Interface* main);

    /// Called with a loaded library's segment list once it is gone, so that
    /// the loader can unload its code.
    void SetSegListUnloader(void (*unload)(BPTR segList, void* user), void* user);

    /// SIGINT becomes SIGBREAKF_CTRL_C on the calling task until this exec
    /// goes; only one exec at a time may catch it. False when it cannot.
    bool CatchBreak();

    void* AllocVec(uint32_t size, uint32_t attributes) override;
    void FreeVec(void* block) override;
    void CopyMem(const void* source, void* dest, uint32_t size) override;

    Library* OpenLibrary(const char* name, uint32_t version) override;
    void CloseLibrary(Library* library) override;
    Interface* GetInterface(Library* library, const char* name, uint32_t version,
                            const TagItem* tags) override;
    void DropInterface(Interface* iface) override;
    Library* CreateLibrary(const LibraryDescriptor* descriptor, BPTR segList) override;
    BPTR RemLibrary(Library* library) override;
    void DeleteLibrary(Library* library) override;

    void InitSemaphore(SignalSemaphore* semaphore) override;
    void ObtainSemaphore(SignalSemaphore* semaphore) override;
    void ReleaseSemaphore(SignalSemaphore* semaphore) override;

    Task* FindTask(const char* name) override;
    void Remove(Node* node) override;

    uint32_t Wait(uint32_t signalSet) noexcept override;
    void Signal(Task* task, uint32_t signalSet) noexcept override;
    // A public port is a SOCK_SEQPACKET socket in the per-user port directory,
    // with a lock file held for the port's lifetime. Wait is one poll over the
    // task's wake-up eventfd, the CTRL-C pipe and every port's sockets.
    MsgPort* AllocPort(const char* name) noexcept override;
    void FreePort(MsgPort* port) noexcept override;
    Message* GetMsg(MsgPort* port) noexcept override;
    void Forbid() noexcept override;
    void Permit() noexcept override;
    MsgPort* FindPort(const char* name) noexcept override;
    bool PutMsg(MsgPort* port, const Message* message) noexcept override;

    /// True while the library is in the system list.
    bool IsLibraryListed(const Library* library);

private:
    struct LibraryRecord {
        bool created = false;  // built from a descriptor, base owned by us
        std::vector<Interface*> interfaces;
        std::vector<void*> ownedInterfaceBlocks;
    };

    LibraryManagerInterface* ManagerOf(Library* library);
    void Unloaded(BPTR segList);

    std::recursive_mutex lock_;
    List libraries_{};
    std::map<Library*, LibraryRecord> records_;
    std::vector<Library*> systemBases_;
    void (*unload_)(BPTR, void*) = nullptr;
    void* unloadUser_ = nullptr;

    // Tasks, signals and ports (linux_exec_ports.cpp).
    struct PortState;
    struct PortStateDeleter {
        void operator()(PortState* state) const noexcept;
    };
    static PortState* NewPortState();
    std::unique_ptr<PortState, PortStateDeleter> ports_;
};

}  // namespace tessel

using tessel::LinuxExec;
