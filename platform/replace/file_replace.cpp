#include "platform/file_replace.h"

namespace {

/// A temporary entry: a dot, at most 128 bytes of the file's, the mark and
/// 16 hex digits.
constexpr int32_t kTempNameSize = TARGET_ENTRY_SIZE;
/// Whole files go to the dos in pieces of at most this many bytes.
constexpr uint32_t kPieceBytes = 1u << 20;
constexpr int32_t kWholeFileBuffer = 32768;

int32_t LastError(DOSIFace* dos, int32_t otherwise) {
    int32_t error = dos->IoErr();
    return error != 0 ? error : otherwise;
}

void Release(DOSIFace* dos, ExecIFace* exec, FileReplacement* replacement) {
    if (replacement->target != nullptr) {
        if (replacement->target->rt_Directory != 0) dos->UnLock(replacement->target->rt_Directory);
        exec->FreeVec(replacement->target);
    }
    if (replacement->tempName != nullptr) exec->FreeVec(replacement->tempName);
    if (replacement->oldBytes != nullptr) exec->FreeVec(replacement->oldBytes);
    *replacement = {};
}

bool WriteAll(DOSIFace* dos, BPTR file, const uint8_t* bytes, size_t size) {
    while (size != 0) {
        auto piece = static_cast<int32_t>(size < kPieceBytes ? size : kPieceBytes);
        if (dos->Write(file, bytes, piece) != piece) return false;
        bytes += piece;
        size -= static_cast<size_t>(piece);
    }
    return true;
}

bool ReadAll(DOSIFace* dos, BPTR file, uint8_t* bytes, uint32_t size) {
    while (size != 0) {
        int32_t piece = dos->Read(file, bytes, static_cast<int32_t>(size < kPieceBytes ? size : kPieceBytes));
        if (piece <= 0) return false;
        bytes += piece;
        size -= static_cast<uint32_t>(piece);
    }
    return true;
}

/// A rename would lose the save (the directory may not be written) or
/// leave the file's other names with the old contents.
bool WrittenInPlace(const ReplaceTarget& target) {
    return target.rt_Kind == TARGET_FILE && (target.rt_Links > 1 || target.rt_DirectoryWritable == 0);
}

/// Opens the file itself and holds its contents. Unbuffered, so that
/// writing the old contents back never waits on a buffer that failed.
int32_t BeginInPlace(DOSIFace* dos, ExecIFace* exec, FileReplacement* replacement) {
    ReplaceTarget* target = replacement->target;
    BPTR file = dos->OpenInDirectory(target->rt_Directory, target->rt_Entry, MODE_READWRITE);
    if (file == 0) return LastError(dos, ERROR_OBJECT_NOT_FOUND);
    // The size as the open found it; the file stands at its start.
    FileInfoBlock info = {};
    int32_t error = 0;
    int64_t size = dos->ExamineFH(file, &info) != 0 ? info.fib_Size : -1;
    dos->SetVBuf(file, nullptr, BUF_NONE, 0);
    if (size < 0) {
        error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
    } else if (size > INT32_MAX) {
        error = ERROR_OBJECT_TOO_LARGE;
    } else if (size != 0) {
        replacement->oldSize = static_cast<uint32_t>(size);
        replacement->oldBytes = static_cast<uint8_t*>(exec->AllocVec(replacement->oldSize, MEMF_ANY));
        if (replacement->oldBytes == nullptr) {
            error = ERROR_NO_FREE_STORE;
        } else if (!ReadAll(dos, file, replacement->oldBytes, replacement->oldSize) ||
                   dos->Seek(file, 0, OFFSET_BEGINNING) < 0) {
            error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
        }
    }
    if (error != 0) {
        dos->Close(file);  // nothing was written to it
        return error;
    }
    replacement->file = file;
    replacement->inPlace = true;
    return 0;
}

/// Opens the temporary file beside the target and gives it its rights.
int32_t BeginBeside(DOSIFace* dos, ExecIFace* exec, const ReplaceRights& rights, int32_t bufferSize,
                    FileReplacement* replacement) {
    ReplaceTarget* target = replacement->target;
    replacement->tempName = static_cast<char*>(exec->AllocVec(kTempNameSize, MEMF_ANY));
    if (replacement->tempName == nullptr) return ERROR_NO_FREE_STORE;
    replacement->file =
        dos->OpenTemporary(target->rt_Directory, target->rt_Entry, replacement->tempName, kTempNameSize);
    if (replacement->file == 0) {
        exec->FreeVec(replacement->tempName);
        replacement->tempName = nullptr;
        return LastError(dos, ERROR_OBJECT_EXISTS);
    }
    dos->SetVBuf(replacement->file, nullptr, BUF_FULL, bufferSize);
    // The rights go over before the contents do: a private file's bytes are
    // never readable to others, not even in the new file.
    int32_t given = target->rt_Kind == TARGET_FILE
                        ? dos->CopyProtectionFH(target->rt_Directory, replacement->file, rights.deny)
                        : dos->SetProtectionFH(replacement->file, rights.newProtection);
    return given != 0 ? 0 : LastError(dos, ERROR_OBJECT_WRONG_TYPE);
}

}  // namespace

int32_t BeginFileReplacement(DOSIFace* dos, ExecIFace* exec, const char* fileName,
                             const ReplaceRights& rights, int32_t bufferSize, FileReplacement* replacement) {
    *replacement = {};
    auto* target = static_cast<ReplaceTarget*>(exec->AllocVec(sizeof(ReplaceTarget), MEMF_ANY));
    if (target == nullptr) return ERROR_NO_FREE_STORE;
    if (dos->ExamineTarget(fileName, target) == 0) {
        int32_t error = LastError(dos, ERROR_OBJECT_NOT_FOUND);
        exec->FreeVec(target);
        return error;
    }
    replacement->target = target;
    // A device or a FIFO is never renamed over, and writing into one in
    // place could not be undone: only an ordinary file, or none.
    int32_t error = 0;
    if (target->rt_Kind == TARGET_OTHER || target->rt_Directory == 0) error = ERROR_OBJECT_WRONG_TYPE;
    if (target->rt_Kind == TARGET_FILE && target->rt_Writable == 0) error = ERROR_WRITE_PROTECTED;
    if (error == 0 && WrittenInPlace(*target)) {
        error = BeginInPlace(dos, exec, replacement);
    } else if (error == 0) {
        error = BeginBeside(dos, exec, rights, bufferSize, replacement);
        // The examination may take a directory for writable without asking;
        // one that refuses the temporary file is one the user may not write.
        if (error == ERROR_READ_PROTECTED && replacement->file == 0 && target->rt_Kind == TARGET_FILE) {
            target->rt_DirectoryWritable = 0;
            error = BeginInPlace(dos, exec, replacement);
        }
    }
    if (error != 0) AbandonFileReplacement(dos, exec, replacement);
    return error;
}

BPTR OpenReplacedFile(DOSIFace* dos, const FileReplacement* replacement) {
    const ReplaceTarget* target = replacement->target;
    if (target == nullptr || target->rt_Kind != TARGET_FILE) {
        dos->SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    return dos->OpenInDirectory(target->rt_Directory, target->rt_Entry, MODE_OLDFILE);
}

int32_t CommitFileReplacement(DOSIFace* dos, ExecIFace* exec, FileReplacement* replacement) {
    ReplaceTarget* target = replacement->target;
    int32_t error = 0;
    if (replacement->inPlace) {
        // Cut to what was written, then the one sync.
        int64_t end = dos->Seek(replacement->file, 0, OFFSET_CURRENT);
        if (end < 0 || dos->SetFileSize(replacement->file, end, OFFSET_BEGINNING) < 0 ||
            dos->Sync(replacement->file) == 0) {
            error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
        }
    } else {
        // The one sync of the file. Renamed while still open: the open file
        // holds the lock that tells other saves the temporary file is no
        // stale one; synced, it holds no bytes that closing could lose.
        if (dos->Sync(replacement->file) == 0) error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
        if (error == 0 &&
            dos->RenameInDirectory(target->rt_Directory, replacement->tempName, target->rt_Entry) == 0) {
            error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
        }
    }
    if (error != 0) {
        AbandonFileReplacement(dos, exec, replacement);
        return error;
    }
    dos->Close(replacement->file);
    replacement->file = 0;
    // The new file is in place; only a synced directory keeps it there (and
    // the old one, for that matter) through a power cut.
    if (!replacement->inPlace && dos->SyncDirectory(target->rt_Directory) == 0) {
        error = LastError(dos, ERROR_OBJECT_WRONG_TYPE);
    }
    Release(dos, exec, replacement);
    return error;
}

void AbandonFileReplacement(DOSIFace* dos, ExecIFace* exec, FileReplacement* replacement) {
    if (replacement->target == nullptr) return;
    int32_t error = dos->IoErr();
    if (replacement->inPlace && replacement->file != 0) {
        // Whatever the new contents got to, the old ones go back.
        BPTR file = replacement->file;
        if (dos->Seek(file, 0, OFFSET_BEGINNING) >= 0 &&
            WriteAll(dos, file, replacement->oldBytes, replacement->oldSize)) {
            dos->SetFileSize(file, replacement->oldSize, OFFSET_BEGINNING);
        }
        dos->Sync(file);
    }
    if (replacement->file != 0) {
        dos->Close(replacement->file);
        replacement->file = 0;
    }
    // The name was made exclusively for this replacement: whatever is under
    // it is its own.
    if (replacement->tempName != nullptr) {
        dos->DeleteInDirectory(replacement->target->rt_Directory, replacement->tempName);
    }
    dos->SetIoErr(error);
    Release(dos, exec, replacement);
}

int32_t ReplaceFileBytes(DOSIFace* dos, ExecIFace* exec, const char* fileName, const void* bytes, size_t size,
                         const ReplaceRights& rights) {
    FileReplacement replacement;
    if (int32_t error = BeginFileReplacement(dos, exec, fileName, rights, kWholeFileBuffer, &replacement);
        error != 0) {
        return error;
    }
    if (!WriteAll(dos, replacement.file, static_cast<const uint8_t*>(bytes), size)) {
        int32_t error = LastError(dos, ERROR_DISK_FULL);
        AbandonFileReplacement(dos, exec, &replacement);
        return error;
    }
    return CommitFileReplacement(dos, exec, &replacement);
}
