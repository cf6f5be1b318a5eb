// Init, open, close and expunge, and the read-mode setting of the first open.
#include <cstring>

#include "library/methods.h"
#include "load/inflater_pool.h"

namespace {

constexpr const char* kVariableName = "DadeZorodis/tessel";
constexpr const char* kTemplate = "READMODE/K";
constexpr uint32_t kBufferSize = 128;
// Smaller than the buffer on purpose: after 119 stored bytes, ReadConfiguration can still append a
// line feed at index 119.
constexpr int32_t kVariableSize = 120;  // at most 119 bytes are stored

// Interfaces go before the libraries they came from. LibOpen (after a failed first open) and
// LibClose (at the last close) call this with openLock held. IExec and IMain stay, since LibInit
// set them and LibExpunge still needs them.
void ReleaseSystemLibraries(ModuleBase* base) {
    ExecIFace* exec = base->IExec;
    exec->DropInterface(base->IGraphics);
    base->IGraphics = nullptr;
    exec->DropInterface(base->IUtility);
    base->IUtility = nullptr;
    exec->DropInterface(base->IDOS);
    base->IDOS = nullptr;
    exec->CloseLibrary(base->GfxBase);
    base->GfxBase = nullptr;
    exec->CloseLibrary(base->UtilityBase);
    base->UtilityBase = nullptr;
    exec->CloseLibrary(base->DOSBase);
    base->DOSBase = nullptr;
}

/// Reads the global variable's READMODE keyword. Every failure leaves the
/// read mode at STANDARD, silently.
void ReadConfiguration(ModuleBase* base) {
    ExecIFace* exec = base->IExec;
    DOSIFace* dos = base->IDOS;

    Task* self = exec->FindTask(nullptr);
    if (self == nullptr || self->tc_Node.ln_Type != NT_PROCESS) return;  // only processes have variables

    // Both allocations are tried before either is tested, so one exit gives back both.
    auto* buffer = static_cast<char*>(exec->AllocVec(kBufferSize, MEMF_CLEAR));
    auto* args = static_cast<RDArgs*>(dos->AllocDosObject(DOS_RDARGS, nullptr));
    if (buffer == nullptr || args == nullptr) {
        dos->FreeDosObject(DOS_RDARGS, args);
        exec->FreeVec(buffer);
        return;
    }

    // A missing or empty variable ends here, with the read mode LibOpen has just set.
    int32_t length = dos->GetVar(kVariableName, buffer, kVariableSize, GVF_GLOBAL_ONLY | GVF_BINARY_VAR);
    if (length <= 0) {
        dos->FreeDosObject(DOS_RDARGS, args);
        exec->FreeVec(buffer);
        return;
    }
    if (length > kVariableSize - 1) length = kVariableSize - 1;  // a store that ignored the size

    // One line ending in a line feed, as the parser reads a command line.
    for (int32_t i = 0; i < length - 1; ++i) {
        if (buffer[i] == '\n') buffer[i] = ' ';
    }
    // The loop above spares the last byte, so an existing final line feed is kept:
    // "READMODE=CUSTOM" grows from 15 to 16 bytes, while the same text already ending in a line
    // feed stays at 16.
    if (buffer[length - 1] != '\n') buffer[length++] = '\n';

    // With a source buffer set, ReadArgs parses this text instead of the process's input.
    args->RDA_Source.CS_Buffer = buffer;
    args->RDA_Source.CS_Length = length;
    args->RDA_Source.CS_CurChr = 0;
    args->RDA_Flags = RDAF_NOPROMPT;

    // ReadArgs leaves this default in place when the keyword is absent.
    intptr_t results[1] = {reinterpret_cast<intptr_t>("STANDARD")};
    if (dos->ReadArgs(kTemplate, results, args) == nullptr) {
        dos->FreeDosObject(DOS_RDARGS, args);
        exec->FreeVec(buffer);
        return;
    }
    const char* value = reinterpret_cast<const char*>(results[0]);
    // The comparison must come before FreeArgs, because the value may lie in memory ReadArgs
    // allocated. Case is ignored, and a value other than CUSTOM means STANDARD.
    base->readMode = (value != nullptr && base->IUtility->Stricmp(value, "CUSTOM") == 0) ? READMODE_CUSTOM
                                                                                         : READMODE_STANDARD;
    dos->FreeArgs(args);
    dos->FreeDosObject(DOS_RDARGS, args);
    exec->FreeVec(buffer);
}

// The cast holds because libNode is the first member of ModuleBase.
ModuleBase* BaseOfManager(LibraryManagerInterface* self) {
    return reinterpret_cast<ModuleBase*>(self->Data.LibBase);
}

}  // namespace

// Sets up only what lasts for the life of the base; the system libraries wait for the first open.
Library* LibInit(Library* library, BPTR segList, ExecIFace* exec) noexcept {
    auto* base = reinterpret_cast<ModuleBase*>(library);
    base->IExec = exec;
    base->SysBase = exec->Data.LibBase;
    base->IMain = reinterpret_cast<TesselIFace*>(exec->GetInterface(library, "main", 1, nullptr));
    base->libNode.lib_Revision = 1;
    base->segList = segList;
    exec->InitSemaphore(&base->openLock);
    base->chunkLimit = DEFAULT_CHUNK_LIMIT;
    for (auto*& slot : base->idleInflaters) slot = nullptr;
    return library;
}

// The lock is held through the whole first open, so a second opener returns only once the
// libraries and read mode are ready. A failed first open takes its count back, and the next
// attempt starts afresh.
Library* LibOpen(LibraryManagerInterface* self, uint32_t) noexcept {
    ModuleBase* base = BaseOfManager(self);
    ExecIFace* exec = base->IExec;
    exec->ObtainSemaphore(&base->openLock);
    ++base->libNode.lib_OpenCnt;
    // A new open cancels an expunge that was put off.
    base->libNode.lib_Flags &= static_cast<uint8_t>(~LIBF_DELEXP);
    if (base->libNode.lib_OpenCnt != 1) {
        exec->ReleaseSemaphore(&base->openLock);
        return &base->libNode;
    }

    // First open: all six calls are made even when an earlier one failed.
    base->DOSBase = exec->OpenLibrary("dos.library", 0);
    base->UtilityBase = exec->OpenLibrary("utility.library", 0);
    base->GfxBase = exec->OpenLibrary("graphics.library", 0);
    base->IDOS = static_cast<DOSIFace*>(exec->GetInterface(base->DOSBase, "main", 1, nullptr));
    base->IUtility = static_cast<UtilityIFace*>(exec->GetInterface(base->UtilityBase, "main", 1, nullptr));
    base->IGraphics = static_cast<GraphicsIFace*>(exec->GetInterface(base->GfxBase, "main", 1, nullptr));
    if (base->IDOS == nullptr || base->IUtility == nullptr || base->IGraphics == nullptr) {
        ReleaseSystemLibraries(base);
        --base->libNode.lib_OpenCnt;
        exec->ReleaseSemaphore(&base->openLock);
        return nullptr;
    }

    // The base outlives its last close, so a mode from an earlier open must be reset before the
    // variable is read again.
    base->readMode = READMODE_STANDARD;
    ReadConfiguration(base);
    // The first load of the module's own pass finds its decompressor ready;
    // without memory for it now, a load makes one or reports it.
    if (base->readMode == READMODE_CUSTOM) GiveBackInflater(base, TakeInflater(base));
    exec->ReleaseSemaphore(&base->openLock);
    return &base->libNode;
}

// Returns the segment list when this close completes a delayed expunge, otherwise 0.
BPTR LibClose(LibraryManagerInterface* self) noexcept {
    ModuleBase* base = BaseOfManager(self);
    ExecIFace* exec = base->IExec;
    exec->ObtainSemaphore(&base->openLock);
    if (base->libNode.lib_OpenCnt == 1) ReleaseSystemLibraries(base);
    // The test keeps an unsigned count of zero from wrapping.
    if (base->libNode.lib_OpenCnt > 0) --base->libNode.lib_OpenCnt;
    exec->ReleaseSemaphore(&base->openLock);

    if (base->libNode.lib_OpenCnt == 0 && (base->libNode.lib_Flags & LIBF_DELEXP)) {
        return LibExpunge(self);
    }
    return 0;
}

// While openers remain, this only sets the flag that makes the last LibClose call it again. Idle
// decompressors survive closes and are freed here.
BPTR LibExpunge(LibraryManagerInterface* self) noexcept {
    ModuleBase* base = BaseOfManager(self);
    if (base->libNode.lib_OpenCnt != 0) {
        base->libNode.lib_Flags |= LIBF_DELEXP;
        return 0;
    }
    ExecIFace* exec = base->IExec;
    FreeIdleInflaters(base);
    exec->Remove(&base->libNode.lib_Node);
    exec->DropInterface(reinterpret_cast<Interface*>(base->IMain));
    // Copied out first, since the base is gone after DeleteLibrary.
    BPTR segList = base->segList;
    exec->DeleteLibrary(&base->libNode);
    return segList;
}

// Both return the count before the change: obtaining at 1 returns 1 and leaves 2. Reaching zero
// frees nothing.
uint32_t InterfaceObtain(Interface* self) noexcept { return self->Data.RefCount++; }
uint32_t InterfaceRelease(Interface* self) noexcept { return self->Data.RefCount--; }
