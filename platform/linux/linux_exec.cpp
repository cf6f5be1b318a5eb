/*
 * Keeps a list of libraries by name and lends out their interfaces, along with memory, list and
 * semaphore helpers. A library arrives either from AddSystemLibrary, with a caller-supplied
 * interface, or from CreateLibrary, which builds base and interface tables out of a descriptor.
 * The list serves lookup by name, while records_ maps a base to its interfaces and to the memory
 * to free with it. Opening, closing and expunging go to a created library's own "__library"
 * interface if it has one; otherwise a plain open count is kept here. lock_ guards both the list
 * and the records.
 */
#include "platform/linux_exec.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "zeroed_memory.h"

namespace {

// List helpers with the platform's semantics.
void NewList(List* list) {
    // The header doubles as the end nodes: the head points at lh_Tail, whose null reads as the
    // ln_Succ of a closing node. Loops therefore stop at a node with a null ln_Succ, at once if
    // the list is empty.
    list->lh_Head = reinterpret_cast<Node*>(&list->lh_Tail);
    list->lh_Tail = nullptr;
    list->lh_TailPred = reinterpret_cast<Node*>(&list->lh_Head);
}

void AddTail(List* list, Node* node) {
    Node* tail = reinterpret_cast<Node*>(&list->lh_Tail);
    node->ln_Succ = tail;
    node->ln_Pred = list->lh_TailPred;
    // In an empty list lh_TailPred is the header itself, so this same write sets lh_Head.
    list->lh_TailPred->ln_Succ = node;
    list->lh_TailPred = node;
}

}  // namespace

LinuxExec::LinuxExec() : ports_(NewPortState()) {
    NewList(&libraries_);
    Data.LibBase = nullptr;
    Data.Version = 1;
    Data.Name = "main";
}

LinuxExec::~LinuxExec() {
    for (auto& [base, record] : records_) {
        // Interface blocks and created bases come from calloc, hence free; system bases come from
        // new and are deleted below. No library code is called here.
        for (void* block : record.ownedInterfaceBlocks) std::free(block);
        if (record.created) std::free(base);
    }
    for (Library* base : systemBases_) delete base;
}

Library* LinuxExec::AddSystemLibrary(const char* name, uint16_t version, Interface* main) {
    std::lock_guard guard(lock_);
    auto* base = new Library{};
    base->lib_Node.ln_Type = NT_LIBRARY;
    base->lib_Node.ln_Name = name;
    base->lib_Version = version;
    systemBases_.push_back(base);
    main->Data.LibBase = base;
    main->Data.Owner = base;
    main->Data.Name = "main";
    if (main->Data.Version == 0) main->Data.Version = 1;
    records_[base].interfaces.push_back(main);
    AddTail(&libraries_, &base->lib_Node);
    return base;
}

void LinuxExec::SetSegListUnloader(void (*unload)(BPTR, void*), void* user) {
    unload_ = unload;
    unloadUser_ = user;
}

void* LinuxExec::AllocVec(uint32_t size, uint32_t attributes) {
    // A zero-byte request still gets a real block, so null means only that allocation failed.
    if (size == 0) size = 1;
    return (attributes & MEMF_CLEAR) ? AllocateZeroed(size) : std::malloc(size);
}

void LinuxExec::FreeVec(void* block) { std::free(block); }

void LinuxExec::CopyMem(const void* source, void* dest, uint32_t size) {
    // memmove allows the ranges to overlap, and a zero size touches neither pointer.
    if (size != 0) std::memmove(dest, source, size);
}

bool LinuxExec::IsLibraryListed(const Library* library) {
    std::lock_guard guard(lock_);
    for (Node* n = libraries_.lh_Head; n->ln_Succ != nullptr; n = n->ln_Succ) {
        // Compares addresses without reading the library, whose pointer need not be in the list.
        if (n == &library->lib_Node) return true;
    }
    return false;
}

// Takes no lock itself; its callers hold lock_. System libraries give null, which sends callers to
// their plain counting path.
LibraryManagerInterface* LinuxExec::ManagerOf(Library* library) {
    auto it = records_.find(library);
    if (it == records_.end() || !it->second.created) return nullptr;
    for (Interface* iface : it->second.interfaces) {
        if (std::strcmp(iface->Data.Name, "__library") == 0) {
            return reinterpret_cast<LibraryManagerInterface*>(iface);
        }
    }
    return nullptr;
}

Library* LinuxExec::OpenLibrary(const char* name, uint32_t version) {
    std::lock_guard guard(lock_);
    if (name == nullptr) return nullptr;
    for (Node* n = libraries_.lh_Head; n->ln_Succ != nullptr; n = n->ln_Succ) {
        if (n->ln_Name == nullptr || std::strcmp(n->ln_Name, name) != 0) continue;
        auto* base = reinterpret_cast<Library*>(n);
        // The first node with the name decides: if it has version 50 and 51 is asked for, the
        // search ends with null.
        if (base->lib_Version < version) return nullptr;
        if (LibraryManagerInterface* manager = ManagerOf(base)) {
            // Runs with lock_ held and leaves the open count to the library.
            return manager->Open(manager, version);
        }
        ++base->lib_OpenCnt;
        return base;
    }
    return nullptr;
}

void LinuxExec::CloseLibrary(Library* library) {
    if (library == nullptr) return;
    std::lock_guard guard(lock_);
    if (LibraryManagerInterface* manager = ManagerOf(library)) {
        // The library may delete itself during Close, so its pointer is not touched afterwards. A
        // nonzero result is the segment list to hand to the unloader.
        BPTR segList = manager->Close(manager);
        if (segList != 0) Unloaded(segList);
        return;
    }
    if (library->lib_OpenCnt > 0) --library->lib_OpenCnt;
}

Interface* LinuxExec::GetInterface(Library* library, const char* name, uint32_t version, const TagItem*) {
    std::lock_guard guard(lock_);
    if (library == nullptr || name == nullptr) return nullptr;
    auto it = records_.find(library);
    if (it == records_.end()) return nullptr;
    for (Interface* iface : it->second.interfaces) {
        // Unlike OpenLibrary, a version that is too low only skips this entry; a later one of the
        // same name can still match.
        if (std::strcmp(iface->Data.Name, name) != 0 || iface->Data.Version < version) continue;
        // With IFLF_VECTORS set, the interface is a table of function pointers, and its own
        // Obtain, if present, does the counting.
        if (iface->Data.Flags & IFLF_VECTORS) {
            auto* vectors = reinterpret_cast<VectorInterface*>(iface);
            if (vectors->Obtain != nullptr) {
                vectors->Obtain(iface);
            } else {
                ++iface->Data.RefCount;
            }
        } else {
            ++iface->Data.RefCount;
        }
        return iface;
    }
    return nullptr;
}

void LinuxExec::DropInterface(Interface* iface) {
    if (iface == nullptr) return;
    if (iface->Data.Flags & IFLF_VECTORS) {
        auto* vectors = reinterpret_cast<VectorInterface*>(iface);
        if (vectors->Release != nullptr) {
            vectors->Release(iface);
            return;
        }
    }
    // The count stops at zero, and reaching zero frees nothing: the block lives as long as its
    // library's record.
    if (iface->Data.RefCount > 0) --iface->Data.RefCount;
}

Library* LinuxExec::CreateLibrary(const LibraryDescriptor* descriptor, BPTR segList) {
    if (descriptor == nullptr || descriptor->name == nullptr || descriptor->baseSize < sizeof(Library) ||
        descriptor->init == nullptr) {
        return nullptr;
    }
    auto* base = static_cast<Library*>(std::calloc(1, descriptor->baseSize));
    if (base == nullptr) return nullptr;
    base->lib_Node.ln_Type = NT_LIBRARY;
    base->lib_Node.ln_Name = descriptor->name;
    base->lib_Version = descriptor->version;
    base->lib_Revision = descriptor->revision;
    base->lib_IdString = descriptor->idString;
    base->lib_PosSize = static_cast<uint16_t>(descriptor->baseSize);

    LibraryRecord record;
    record.created = true;
    // The descriptor array ends at an entry with a null name; a null array gives no interfaces.
    for (const InterfaceDescriptor* d = descriptor->interfaces; d != nullptr && d->name != nullptr; ++d) {
        // One block holds header and table: with 8-byte pointers, 5 vectors add 40 bytes.
        size_t bytes = sizeof(InterfaceData) + d->vectorCount * sizeof(void*);
        void* memory = std::calloc(1, bytes);
        if (memory == nullptr) {
            for (void* b : record.ownedInterfaceBlocks) std::free(b);
            std::free(base);
            return nullptr;
        }
        auto* block = new (memory) InterfaceData{};
        block->LibBase = base;
        block->Owner = base;
        block->Version = d->version;
        block->Flags = IFLF_VECTORS;
        block->Name = d->name;
        // The entries follow the header, as in the C layout of the table.
        std::memcpy(static_cast<char*>(memory) + sizeof(InterfaceData), d->vectors,
                    d->vectorCount * sizeof(void*));
        record.ownedInterfaceBlocks.push_back(block);
        record.interfaces.push_back(reinterpret_cast<Interface*>(block));
    }
    {
        std::lock_guard guard(lock_);
        // Recorded before init runs, so init can already call GetInterface on the base;
        // OpenLibrary cannot find it until it is listed below.
        records_[base] = std::move(record);
    }
    // Called without lock_. An init that returns null must leave the base and its record in place,
    // since both are released here.
    Library* result = descriptor->init(base, segList, this);
    if (result == nullptr) {
        std::lock_guard guard(lock_);
        auto it = records_.find(base);
        for (void* b : it->second.ownedInterfaceBlocks) std::free(b);
        records_.erase(it);
        std::free(base);
        return nullptr;
    }
    std::lock_guard guard(lock_);
    AddTail(&libraries_, &result->lib_Node);
    return result;
}

BPTR LinuxExec::RemLibrary(Library* library) {
    if (library == nullptr || !IsLibraryListed(library)) return 0;
    std::lock_guard guard(lock_);
    LibraryManagerInterface* manager = ManagerOf(library);
    if (manager == nullptr) return 0;
    // lock_ is held during the expunge, so a library that calls Remove or DeleteLibrary from it
    // locks again on the same thread. Zero means nothing was handed back to unload.
    BPTR segList = manager->LibExpunge(manager);
    if (segList != 0) Unloaded(segList);
    return segList;
}

void LinuxExec::Unloaded(BPTR segList) {
    if (unload_ != nullptr) unload_(segList, unloadUser_);
}

// Frees the base, its interface blocks and its record but does not unlink the node, so a listed
// library must go through Remove first. System libraries are left alone.
void LinuxExec::DeleteLibrary(Library* library) {
    if (library == nullptr) return;
    std::lock_guard guard(lock_);
    auto it = records_.find(library);
    if (it == records_.end() || !it->second.created) return;
    for (void* b : it->second.ownedInterfaceBlocks) std::free(b);
    records_.erase(it);
    std::free(library);
}

void LinuxExec::InitSemaphore(SignalSemaphore* semaphore) {
    // Clearing has to come before the mutex is initialised, or it would wipe it.
    std::memset(semaphore, 0, sizeof(*semaphore));
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so the owning thread may obtain it again; it must release as many times.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&semaphore->ss_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    semaphore->ss_Initialised = true;
}

void LinuxExec::ObtainSemaphore(SignalSemaphore* semaphore) { pthread_mutex_lock(&semaphore->ss_Mutex); }

void LinuxExec::ReleaseSemaphore(SignalSemaphore* semaphore) { pthread_mutex_unlock(&semaphore->ss_Mutex); }

void LinuxExec::Remove(Node* node) {
    std::lock_guard guard(lock_);
    // Null links mark a node that is in no list, which makes a second Remove harmless.
    if (node->ln_Succ == nullptr || node->ln_Pred == nullptr) return;
    node->ln_Pred->ln_Succ = node->ln_Succ;
    node->ln_Succ->ln_Pred = node->ln_Pred;
    node->ln_Succ = nullptr;
    node->ln_Pred = nullptr;
}
