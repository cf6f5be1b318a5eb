// Files a command has read already, opened again from memory: a command that
// reads an icon's bytes itself hands the same bytes to the module's loads
// instead of letting each load read the file once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/read_mode_override.h"

class MemoryFileDOS : public ReadModeDOS {
public:
    /// While it lives, opening `name` for reading (MODE_OLDFILE) from the
    /// thread that made it reads `bytes`, which must outlive it; other
    /// threads, other modes and other names reach the file system as
    /// before. Each thread may serve the same name at once, each its own bytes.
    class Serving {
    public:
        Serving(MemoryFileDOS& dos, std::string name, const uint8_t* bytes, size_t size);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        MemoryFileDOS& dos_;
        uint64_t serial_;
    };

    BPTR Open(const char* name, int32_t mode) override;
    int32_t Close(BPTR file) override;
    int32_t Read(BPTR file, void* buffer, int32_t length) override;
    int64_t Seek(BPTR file, int64_t position, int32_t mode) override;
    int32_t ExamineFH(BPTR file, FileInfoBlock* fib) override;
    // A file served from memory is read-only: what would change it fails.
    int32_t Write(BPTR file, const void* buffer, int32_t length) override;
    int32_t Flush(BPTR file) override;
    int32_t Sync(BPTR file) override;
    int32_t SetVBuf(BPTR file, void* buffer, int32_t type, int32_t size) override;
    int64_t SetFileSize(BPTR file, int64_t position, int32_t mode) override;
    int32_t CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) override;
    int32_t SetProtectionFH(BPTR file, uint32_t protection) override;

private:
    struct Served {
        uint64_t serial;
        std::thread::id thread;
        std::string name;
        const uint8_t* bytes;
        size_t size;
    };
    struct MemoryFile;

    /// The open memory file behind a handle, or null for the file system's.
    static MemoryFile* MemoryFileOf(BPTR file);

    std::mutex lock_;
    std::vector<Served> served_;
    uint64_t nextSerial_ = 0;
};
