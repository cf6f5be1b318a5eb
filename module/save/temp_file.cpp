#include "save/temp_file.h"

namespace {

/// The temporary name with the directory part of the target it is beside.
constexpr int32_t kTempNameSize = TARGET_NAME_SIZE + 256;
/// Every save writes through a buffer of this size.
constexpr int32_t kFileBufferSize = 32768;

int32_t LastError(DOSIFace* dos, int32_t otherwise) {
    int32_t error = dos->IoErr();
    return error != 0 ? error : otherwise;
}

void Release(ModuleBase* base, Replacement* replacement) {
    if (replacement->target != nullptr) base->IExec->FreeVec(replacement->target);
    if (replacement->tempName != nullptr) base->IExec->FreeVec(replacement->tempName);
    *replacement = {};
}

}  // namespace

int32_t BeginReplacement(ModuleBase* base, const char* fileName, uint32_t newProtection,
                         Replacement* replacement) {
    *replacement = {};
    DOSIFace* dos = base->IDOS;
    ExecIFace* exec = base->IExec;
    replacement->target = static_cast<ReplaceTarget*>(exec->AllocVec(sizeof(ReplaceTarget), MEMF_ANY));
    replacement->tempName = static_cast<char*>(exec->AllocVec(kTempNameSize, MEMF_ANY));
    if (replacement->target == nullptr || replacement->tempName == nullptr) {
        Release(base, replacement);
        return ERROR_NO_FREE_STORE;
    }
    ReplaceTarget* target = replacement->target;
    if (dos->ExamineTarget(fileName, target) == 0) {
        int32_t error = LastError(dos, ERROR_OBJECT_NOT_FOUND);
        Release(base, replacement);
        return error;
    }
    // A device or a FIFO is never renamed over, and writing into one in
    // place could not be undone: an icon is an ordinary file or nothing.
    int32_t refusal = 0;
    if (target->rt_Kind == TARGET_OTHER) refusal = ERROR_OBJECT_WRONG_TYPE;
    if (target->rt_Kind == TARGET_FILE && target->rt_Writable == 0) refusal = ERROR_WRITE_PROTECTED;
    if (refusal != 0) {
        Release(base, replacement);
        return refusal;
    }

    replacement->file = dos->OpenTemporary(target->rt_Name, replacement->tempName, kTempNameSize);
    if (replacement->file == 0) {
        int32_t error = LastError(dos, ERROR_OBJECT_EXISTS);
        Release(base, replacement);
        return error;
    }
    dos->SetVBuf(replacement->file, nullptr, BUF_FULL, kFileBufferSize);
    // The rights go over before the contents do: a private icon's bytes are
    // never readable to others, not even in the new file.
    int32_t given = target->rt_Kind == TARGET_FILE ? dos->CopyProtectionFH(target->rt_Name, replacement->file)
                                                   : dos->SetProtectionFH(replacement->file, newProtection);
    if (given == 0) {
        int32_t error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
        AbandonReplacement(base, replacement);
        return error;
    }
    return 0;
}

int32_t CommitReplacement(ModuleBase* base, Replacement* replacement) {
    DOSIFace* dos = base->IDOS;
    int32_t error = dos->Sync(replacement->file) != 0 ? 0 : LastError(dos, ERROR_OBJECT_WRONG_TYPE);
    // Renamed while still open: the open file holds the lock that tells
    // other saves the temporary file is no stale one. Synced, it holds no
    // bytes that closing could lose.
    if (error == 0 && dos->Rename(replacement->tempName, replacement->target->rt_Name) == 0) {
        error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
    }
    if (error != 0) {
        AbandonReplacement(base, replacement);
        return error;
    }
    dos->Close(replacement->file);
    replacement->file = 0;
    // The new file is in place; only a synced directory keeps it there (and
    // the old one, for that matter) through a power cut.
    if (dos->SyncDirectory(replacement->target->rt_Name) == 0) {
        error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
    }
    Release(base, replacement);
    return error;
}

void AbandonReplacement(ModuleBase* base, Replacement* replacement) {
    DOSIFace* dos = base->IDOS;
    if (replacement->file != 0) {
        dos->Close(replacement->file);
        replacement->file = 0;
    }
    // The name was made exclusively for this save: whatever is under it is
    // its own.
    if (replacement->tempName != nullptr && replacement->target != nullptr) {
        int32_t error = dos->IoErr();
        dos->DeleteFile(replacement->tempName);
        dos->SetIoErr(error);
    }
    Release(base, replacement);
}
