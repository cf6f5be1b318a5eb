// The exec interface: libraries and interfaces, memory, semaphores, tasks, lists.
#pragma once

#include <pthread.h>

#include "platform/types.h"

struct SignalSemaphore {
    Node ss_Link;
    pthread_mutex_t ss_Mutex;  // recursive, as a task may obtain its semaphore again
    bool ss_Initialised;
};

struct LibraryDescriptor;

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

    // Tasks and lists.
    virtual Task* FindTask(const char* name) = 0;
    virtual void Remove(Node* node) = 0;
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
