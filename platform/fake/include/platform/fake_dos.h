// Dos double: fails the Nth call of an operation on demand and keeps a
// ledger of open files, locks and dos objects.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux_dos.h"

class FakeDOS : public LinuxDOS {
public:
    // Faults; counts are 1-based, 0 means never.
    int fail_open_at = 0;
    int fail_read_at = 0;
    int short_read_at = 0;   // that Read hands back only the first half of what was asked
    int fail_write_at = 0;   // that Write reports -1 and writes nothing
    int short_write_at = 0;  // that Write stores only half of its bytes
    int fail_seek_at = 0;
    int fail_alloc_dos_object_at = 0;
    int fail_examine_at = 0;
    int fail_examine_fh_at = 0;
    bool examine_without_error = false;  // a failing Examine leaves IoErr at 0
    int fail_lock_at = 0;
    int fail_rename_at = 0;
    int fail_sync_at = 0;
    int fail_getvar_at = 0;
    int fail_examine_target_at = 0;
    int fail_open_temporary_at = 0;
    int fail_protection_at = 0;         // CopyProtectionFH and SetProtectionFH
    std::function<void()> before_read;  // called as every Read starts, e.g. to change the file
    int fail_sync_directory_at = 0;
    int fail_open_in_at = 0;    // OpenInDirectory
    int fail_rename_in_at = 0;  // RenameInDirectory
    int fail_delete_in_at = 0;  // DeleteInDirectory
    int fail_set_file_size_at = 0;
    std::function<void()>
        before_rename;  // called as every RenameInDirectory starts, e.g. to swap a directory
    int32_t fail_error = ERROR_DISK_FULL;  // IoErr after an injected failure

    // What was served.
    int open_calls = 0, read_calls = 0, write_calls = 0, seek_calls = 0;
    int alloc_dos_object_calls = 0, examine_calls = 0, examine_fh_calls = 0, lock_calls = 0, rename_calls = 0;
    int sync_calls = 0, getvar_calls = 0;
    int examine_target_calls = 0, open_temporary_calls = 0, protection_calls = 0;
    int sync_directory_calls = 0;
    int open_in_calls = 0, rename_in_calls = 0, delete_in_calls = 0, set_file_size_calls = 0;
    std::set<std::string> opened_names;
    std::vector<std::string> temporary_names;     // made by OpenTemporary, in order
    std::vector<std::string> synced_directories;  // the directories SyncDirectory was given, by name

    BPTR Open(const char* name, int32_t mode) override;
    int32_t Close(BPTR file) override;
    int32_t Read(BPTR file, void* buffer, int32_t length) override;
    int32_t Write(BPTR file, const void* buffer, int32_t length) override;
    int64_t Seek(BPTR file, int64_t position, int32_t mode) override;
    int32_t Sync(BPTR file) override;
    BPTR Lock(const char* name, int32_t mode) override;
    void UnLock(BPTR lock) override;
    int32_t Examine(BPTR lock, FileInfoBlock* fib) override;
    int32_t ExamineFH(BPTR file, FileInfoBlock* fib) override;
    int32_t Rename(const char* oldName, const char* newName) override;
    void* AllocDosObject(uint32_t type, const TagItem* tags) override;
    void FreeDosObject(uint32_t type, void* object) override;
    int32_t GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) override;
    int64_t SetFileSize(BPTR file, int64_t position, int32_t mode) override;
    int32_t ExamineTarget(const char* name, ReplaceTarget* target) override;
    BPTR OpenTemporary(BPTR directory, const char* beside, char* name, int32_t size) override;
    BPTR OpenInDirectory(BPTR directory, const char* entry, int32_t mode) override;
    int32_t RenameInDirectory(BPTR directory, const char* oldEntry, const char* newEntry) override;
    int32_t DeleteInDirectory(BPTR directory, const char* entry) override;
    int32_t CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) override;
    int32_t SetProtectionFH(BPTR file, uint32_t protection) override;
    int32_t SyncDirectory(BPTR directory) override;

    size_t OpenFiles();
    size_t HeldLocks();
    size_t LiveDosObjects();
    void ResetCounts();

private:
    std::mutex ledgerLock_;
    std::set<BPTR> files_, locks_;
    std::set<void*> objects_;
};
