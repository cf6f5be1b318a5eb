// The exec interface: libraries and interfaces, memory, semaphores, tasks,
// lists, signals and message ports.
#pragma once

#include <pthread.h>

#include "platform/types.h"

struct SignalSemaphore {
    Node ss_Link;
    pthread_mutex_t ss_Mutex;  // recursive, as a task may obtain its semaphore again
    bool ss_Initialised;
};

struct LibraryDescriptor;

constexpr uint32_t SIGBREAKF_CTRL_C = 0x1000;

struct MsgPort;

struct Message {
    Node mn_Node{};
    MsgPort* mn_ReplyPort = nullptr;
    uint16_t mn_Length = 0;
};

/// The one kind of message the stand-in's ports carry from program to
/// program: a header directly followed by a pointer to a NUL-terminated text.
/// PutMsg takes any record of this layout and copies the text into the
/// receiving port's queue, so the sender's record and text may go away as
/// soon as it returns. GetMsg hands out a record owned by the port, readable
/// until the next GetMsg on that port or until the port is freed.
struct TextMessage {
    Message tm_Message;
    const char* tm_Text = nullptr;
};

/// A public message port. Created and freed only through exec.
struct MsgPort {
    uint8_t mp_SigBit = 0;
    Task* mp_SigTask = nullptr;
};

/// Exec's main interface. Abstract so that tests can hand the module a double.
class ExecIFace : public Interface {
public:
    virtual ~ExecIFace() = default;

    // Memory.
    virtual void* AllocVec(uint32_t size, uint32_t attributes) = 0;
    virtual void FreeVec(void* block) = 0;
    virtual void CopyMem(const void* source, void* dest, uint32_t size) = 0;

    // Libraries and interfaces.
    virtual Library* OpenLibrary(const char* name, uint32_t version) = 0;
    virtual void CloseLibrary(Library* library) = 0;
    virtual Interface* GetInterface(Library* library, const char* name, uint32_t version,
                                    const TagItem* tags) = 0;
    virtual void DropInterface(Interface* iface) = 0;
    /// Builds a library from a loaded module's descriptor, runs its init
    /// function and adds it to the system list. Null when it cannot be made.
    virtual Library* CreateLibrary(const LibraryDescriptor* descriptor, BPTR segList) = 0;
    /// Asks a library to go: runs its expunge entry; returns its segment list
    /// when it went, else 0.
    virtual BPTR RemLibrary(Library* library) = 0;
    virtual void DeleteLibrary(Library* library) = 0;

    // Semaphores.
    virtual void InitSemaphore(SignalSemaphore* semaphore) = 0;
    virtual void ObtainSemaphore(SignalSemaphore* semaphore) = 0;
    virtual void ReleaseSemaphore(SignalSemaphore* semaphore) = 0;

    // Tasks and lists. Every thread is a task of its own; only the calling
    // one can be asked for (name null).
    virtual Task* FindTask(const char* name) = 0;
    virtual void Remove(Node* node) = 0;

    // Signals. Every call from here on is noexcept: failures come back as
    // null, 0 or false.
    /// Blocks until one signal of the set is received by the calling task;
    /// returns and clears the received signals of the set.
    virtual uint32_t Wait(uint32_t signalSet) noexcept = 0;
    /// Raises signals on a task; may be called from any thread.
    virtual void Signal(Task* task, uint32_t signalSet) noexcept = 0;

    // Message ports, as one task uses them.
    /// AllocSysObjectTags(ASOT_PORT, ASOPORT_Name, name): a new public port
    /// signalling the calling task, or null when the name is taken or the
    /// port cannot be made; errno then says why (EADDRINUSE: the name is taken).
    virtual MsgPort* AllocPort(const char* name) noexcept = 0;
    /// FreeSysObject(ASOT_PORT, port); messages still queued are dropped unread.
    virtual void FreePort(MsgPort* port) noexcept = 0;
    /// The oldest queued message (a TextMessage), or null.
    virtual Message* GetMsg(MsgPort* port) noexcept = 0;
    virtual void Forbid() noexcept = 0;
    virtual void Permit() noexcept = 0;
    /// The public port of that name, or null. A port found between Forbid and
    /// Permit stays usable until Permit.
    virtual MsgPort* FindPort(const char* name) noexcept = 0;
    /// Queues a copy of the message (a TextMessage) and its text on the port
    /// and raises the port's signal. False when the port went away, which
    /// callers treat as a port that was never found.
    virtual bool PutMsg(MsgPort* port, const Message* message) noexcept = 0;
};

/// What a loadable library hands to CreateLibrary: the record the host builds
/// the library from.
struct InterfaceDescriptor {
    const char* name;
    uint32_t version;
    const void* const* vectors;  // C entries, in table order
    uint32_t vectorCount;
};

struct LibraryDescriptor {
    const char* name;
    uint16_t version;
    uint16_t revision;
    const char* idString;
    uint32_t baseSize;  // bytes of the library's base record, header included
    Library* (*init)(Library* base, BPTR segList, ExecIFace* exec) noexcept;
    const InterfaceDescriptor* interfaces;  // ended by an entry with a null name
};

/// The "__library" interface of a loaded library: Obtain, Release, two unused
/// slots, then open, close and expunge.
struct LibraryManagerInterface {
    InterfaceData Data;
    uint32_t (*Obtain)(Interface* self) noexcept;
    uint32_t (*Release)(Interface* self) noexcept;
    void* Expunge;
    void* Clone;
    Library* (*Open)(LibraryManagerInterface* self, uint32_t version) noexcept;
    BPTR (*Close)(LibraryManagerInterface* self) noexcept;
    BPTR (*LibExpunge)(LibraryManagerInterface* self) noexcept;
};
