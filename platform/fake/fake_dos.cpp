/*
 * Puts counted faults and a ledger in front of LinuxDOS. A call picked to fail is counted, sets
 * IoErr and returns its failure value without reaching LinuxDOS; other calls are passed on. Files,
 * locks and dos objects that LinuxDOS hands out enter sets guarded by ledgerLock_ and leave them
 * on release, so the set sizes tell what is still held.
 */
#include "platform/fake_dos.h"

namespace {

// Counts first and compares after, so the first call is number 1. With failAt 2 the calls give
// false, true, false: the fault strikes once and later calls work again until the count is reset.
bool Hit(int* calls, int failAt) { return ++*calls == failAt && failAt != 0; }

}  // namespace

BPTR FakeDOS::Open(const char* name, int32_t mode) {
    if (Hit(&open_calls, fail_open_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    BPTR file = LinuxDOS::Open(name, mode);
    // Only a successful open is recorded, so opened_names holds no name whose Open failed.
    if (file != 0) {
        std::lock_guard guard(ledgerLock_);
        files_.insert(file);
        opened_names.insert(name);
    }
    return file;
}

int32_t FakeDOS::Close(BPTR file) {
    if (file != 0) {
        std::lock_guard guard(ledgerLock_);
        // Struck off before the base closes it. Done afterwards, another thread could meanwhile be
        // given the same handle value, and its new entry would be erased.
        files_.erase(file);
    }
    return LinuxDOS::Close(file);
}

int32_t FakeDOS::Read(BPTR file, void* buffer, int32_t length) {
    // Runs ahead of the count and the fault, so a Read that is made to fail calls it too.
    if (before_read) before_read();
    if (Hit(&read_calls, fail_read_at)) {
        SetIoErr(fail_error);
        return -1;
    }
    // Asks the base for less, so the bytes not read stay in the file for the next Read: a length
    // of 5 becomes 2. A length of 1 is left alone, since halving it to 0 would look like the end
    // of the file.
    if (read_calls == short_read_at && length > 1) length /= 2;
    return LinuxDOS::Read(file, buffer, length);
}

int32_t FakeDOS::Write(BPTR file, const void* buffer, int32_t length) {
    ++write_calls;
    // The count is at least 1 here, so a setting of 0 never matches. If both write faults name the
    // same call, this one wins and nothing is stored.
    if (write_calls == fail_write_at) {
        SetIoErr(fail_error);
        return -1;
    }
    if (write_calls == short_write_at) {
        // The first half really reaches the file: 7 bytes asked for gives 3 written and 3
        // returned. The error is set after the write, so that the base call cannot replace it.
        LinuxDOS::Write(file, buffer, length / 2);
        SetIoErr(fail_error);
        return length / 2;
    }
    return LinuxDOS::Write(file, buffer, length);
}

int64_t FakeDOS::Seek(BPTR file, int64_t position, int32_t mode) {
    if (Hit(&seek_calls, fail_seek_at)) {
        // Reports a fixed seek error; fail_error has no effect here.
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    return LinuxDOS::Seek(file, position, mode);
}

int32_t FakeDOS::Sync(BPTR file) {
    if (Hit(&sync_calls, fail_sync_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::Sync(file);
}

BPTR FakeDOS::Lock(const char* name, int32_t mode) {
    if (Hit(&lock_calls, fail_lock_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    BPTR lock = LinuxDOS::Lock(name, mode);
    if (lock != 0) {
        std::lock_guard guard(ledgerLock_);
        locks_.insert(lock);
    }
    return lock;
}

void FakeDOS::UnLock(BPTR lock) {
    if (lock != 0) {
        std::lock_guard guard(ledgerLock_);
        locks_.erase(lock);
    }
    LinuxDOS::UnLock(lock);
}

int32_t FakeDOS::Examine(BPTR lock, FileInfoBlock* fib) {
    if (Hit(&examine_calls, fail_examine_at)) {
        // With examine_without_error set, the caller gets a failure whose IoErr is 0 and must cope
        // without a reason.
        SetIoErr(examine_without_error ? 0 : fail_error);
        return 0;
    }
    return LinuxDOS::Examine(lock, fib);
}

int32_t FakeDOS::ExamineFH(BPTR file, FileInfoBlock* fib) {
    if (Hit(&examine_fh_calls, fail_examine_fh_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::ExamineFH(file, fib);
}

int32_t FakeDOS::Rename(const char* oldName, const char* newName) {
    if (Hit(&rename_calls, fail_rename_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::Rename(oldName, newName);
}

void* FakeDOS::AllocDosObject(uint32_t type, const TagItem* tags) {
    if (Hit(&alloc_dos_object_calls, fail_alloc_dos_object_at)) {
        // Running out of memory is the one failure played here, whatever fail_error says.
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    void* object = LinuxDOS::AllocDosObject(type, tags);
    if (object != nullptr) {
        std::lock_guard guard(ledgerLock_);
        objects_.insert(object);
    }
    return object;
}

void FakeDOS::FreeDosObject(uint32_t type, void* object) {
    if (object != nullptr) {
        std::lock_guard guard(ledgerLock_);
        // Erased while the object still exists. Once it is freed, its address may be handed to
        // another thread's AllocDosObject, whose entry must not be lost.
        objects_.erase(object);
    }
    LinuxDOS::FreeDosObject(type, object);
}

int32_t FakeDOS::GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) {
    if (Hit(&getvar_calls, fail_getvar_at)) {
        // An injected failure looks like a variable that is not set, not like fail_error.
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    return LinuxDOS::GetVar(name, buffer, size, flags);
}

int64_t FakeDOS::SetFileSize(BPTR file, int64_t position, int32_t mode) {
    if (Hit(&set_file_size_calls, fail_set_file_size_at)) {
        SetIoErr(fail_error);
        return -1;
    }
    return LinuxDOS::SetFileSize(file, position, mode);
}

int32_t FakeDOS::ExamineTarget(const char* name, ReplaceTarget* target) {
    if (Hit(&examine_target_calls, fail_examine_target_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    int32_t found = LinuxDOS::ExamineTarget(name, target);
    // Its directory lock is a lock like any other: the ledger sees it.
    if (found != 0 && target->rt_Directory != 0) {
        std::lock_guard guard(ledgerLock_);
        locks_.insert(target->rt_Directory);
    }
    return found;
}

BPTR FakeDOS::OpenTemporary(BPTR directory, const char* beside, char* name, int32_t size) {
    if (Hit(&open_temporary_calls, fail_open_temporary_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    BPTR file = LinuxDOS::OpenTemporary(directory, beside, name, size);
    if (file != 0) {
        std::lock_guard guard(ledgerLock_);
        files_.insert(file);
        // The base call has filled name by now; the vector keeps its own copy, so the caller may
        // reuse the buffer.
        temporary_names.push_back(name);
    }
    return file;
}

BPTR FakeDOS::OpenInDirectory(BPTR directory, const char* entry, int32_t mode) {
    if (Hit(&open_in_calls, fail_open_in_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    BPTR file = LinuxDOS::OpenInDirectory(directory, entry, mode);
    if (file != 0) {
        std::lock_guard guard(ledgerLock_);
        files_.insert(file);
    }
    return file;
}

int32_t FakeDOS::RenameInDirectory(BPTR directory, const char* oldEntry, const char* newEntry) {
    // Called before the fault is tested, so the hook also runs for a rename that is made to fail.
    if (before_rename) before_rename();
    if (Hit(&rename_in_calls, fail_rename_in_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::RenameInDirectory(directory, oldEntry, newEntry);
}

int32_t FakeDOS::DeleteInDirectory(BPTR directory, const char* entry) {
    if (Hit(&delete_in_calls, fail_delete_in_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::DeleteInDirectory(directory, entry);
}

int32_t FakeDOS::CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) {
    // Shares its counter with SetProtectionFH. With fail_protection_at 2, one CopyProtectionFH
    // followed by one SetProtectionFH makes the second of them fail.
    if (Hit(&protection_calls, fail_protection_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::CopyProtectionFH(directory, file, deny);
}

int32_t FakeDOS::SetProtectionFH(BPTR file, uint32_t protection) {
    if (Hit(&protection_calls, fail_protection_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::SetProtectionFH(file, protection);
}

int32_t FakeDOS::SyncDirectory(BPTR directory) {
    {
        // The block ends the guard before the base call, so ledgerLock_ is not held during the
        // sync. The name is noted ahead of the fault, so a sync that fails is listed too.
        std::lock_guard guard(ledgerLock_);
        synced_directories.push_back(NameOfLock(directory));
    }
    if (Hit(&sync_directory_calls, fail_sync_directory_at)) {
        SetIoErr(fail_error);
        return 0;
    }
    return LinuxDOS::SyncDirectory(directory);
}

size_t FakeDOS::OpenFiles() {
    std::lock_guard guard(ledgerLock_);
    return files_.size();
}

size_t FakeDOS::HeldLocks() {
    std::lock_guard guard(ledgerLock_);
    return locks_.size();
}

size_t FakeDOS::LiveDosObjects() {
    std::lock_guard guard(ledgerLock_);
    return objects_.size();
}

// Fault settings and the ledger stay as they are. With fail_read_at 1 still set, the next Read
// after a reset fails again, and files open before it still count in OpenFiles.
void FakeDOS::ResetCounts() {
    open_calls = read_calls = write_calls = seek_calls = 0;
    alloc_dos_object_calls = examine_calls = examine_fh_calls = lock_calls = rename_calls = 0;
    sync_calls = getvar_calls = 0;
    examine_target_calls = open_temporary_calls = protection_calls = sync_directory_calls = 0;
    open_in_calls = rename_in_calls = delete_in_calls = set_file_size_calls = 0;
    opened_names.clear();
    temporary_names.clear();
    synced_directories.clear();
}
