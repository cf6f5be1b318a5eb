// Dos for Linux: files through stdio streams, locks as remembered paths,
// global variables as files under one ENV directory.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace tessel {

/// The ENV directory: $TESSEL_ENV_DIR when set, else
/// ${XDG_CONFIG_HOME:-$HOME/.config}/tessel/env.
std::string EnvDirectory();

/// Maps an errno value to the platform's error number (see the table in
/// linux_dos.cpp).
int32_t DosErrorFromErrno(int error);

/// The directories a run of many saves writes into, shared by the dos
/// objects of the run (and their threads), so that the run pays for each
/// directory once: the first save into one clears the stale temporary files
/// of every name there in one read of it (the later saves read it no more),
/// and the syncs of the directory after each rename become one, when the
/// run ends (FinishSyncs), before it reports that all went well. Each file
/// is still synced before its rename, so every save stays atomic.
class BatchDirectories {
public:
    BatchDirectories() = default;
    BatchDirectories(const BatchDirectories&) = delete;
    BatchDirectories& operator=(const BatchDirectories&) = delete;
    ~BatchDirectories();

    /// True the first time for the directory (device, inode).
    bool FirstVisit(dev_t device, ino_t inode);
    /// Takes over the sync of the open directory directoryFd: true when it
    /// will be synced at FinishSyncs (false: sync it now).
    bool DeferSync(int directoryFd);
    /// Syncs every directory taken over; 0, or the first failure's errno.
    int FinishSyncs();

private:
    /// Descriptors held for the syncs at the end: no more than this many.
    static constexpr size_t kMaxHeld = 256;
    std::mutex lock_;
    std::set<std::pair<dev_t, ino_t>> seen_;
    std::set<std::pair<dev_t, ino_t>> syncing_;
    std::vector<int> held_;
};

class LinuxDOS : public DOSIFace {
public:
    /// From now on the saves through this dos are part of the run `batch`
    /// (see BatchDirectories); null: every save clears and syncs its own
    /// directory, as by default. Set before saving, from one thread.
    void JoinBatch(BatchDirectories* batch) { batch_ = batch; }

    BPTR Open(const char* name, int32_t mode) override;
    int32_t Close(BPTR file) override;
    int32_t Read(BPTR file, void* buffer, int32_t length) override;
    int32_t Write(BPTR file, const void* buffer, int32_t length) override;
    int64_t Seek(BPTR file, int64_t position, int32_t mode) override;
    int32_t Flush(BPTR file) override;
    int32_t Sync(BPTR file) override;
    int32_t SetVBuf(BPTR file, void* buffer, int32_t type, int32_t size) override;
    int32_t ExamineFH(BPTR file, FileInfoBlock* fib) override;

    BPTR Lock(const char* name, int32_t mode) override;
    void UnLock(BPTR lock) override;
    int32_t Examine(BPTR lock, FileInfoBlock* fib) override;
    int32_t DeleteFile(const char* name) override;
    int32_t Rename(const char* oldName, const char* newName) override;
    int32_t SetProtection(const char* name, uint32_t protection) override;
    const char* FilePart(const char* path) override;

    int32_t IoErr() override;
    int32_t SetIoErr(int32_t code) override;

    void* AllocDosObject(uint32_t type, const TagItem* tags) override;
    void FreeDosObject(uint32_t type, void* object) override;
    int32_t GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) override;
    RDArgs* ReadArgs(const char* templ, intptr_t* results, RDArgs* args) override;
    void FreeArgs(RDArgs* args) override;

    int64_t SetFileSize(BPTR file, int64_t position, int32_t mode) override;

    int32_t ExamineTarget(const char* name, ReplaceTarget* target) override;
    BPTR OpenTemporary(BPTR directory, const char* beside, char* name, int32_t size) override;
    BPTR OpenInDirectory(BPTR directory, const char* entry, int32_t mode) override;
    int32_t RenameInDirectory(BPTR directory, const char* oldEntry, const char* newEntry) override;
    int32_t DeleteInDirectory(BPTR directory, const char* entry) override;
    int32_t CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) override;
    int32_t SetProtectionFH(BPTR file, uint32_t protection) override;
    int32_t SyncDirectory(BPTR directory) override;

    /// The name a lock was taken under (for a directory lock of
    /// ExamineTarget, the directory's own name); "" for none.
    static std::string NameOfLock(BPTR lock);

private:
    BatchDirectories* batch_ = nullptr;
};

}  // namespace tessel

using tessel::BatchDirectories;
using tessel::DosErrorFromErrno;
using tessel::EnvDirectory;
using tessel::LinuxDOS;
