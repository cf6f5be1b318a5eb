// The dos interface: files, locks, examination, variables, argument parsing.
#pragma once

#include "platform/types.h"

// Open modes.
constexpr int32_t MODE_READWRITE = 1004;  // existing file for update, no truncation
constexpr int32_t MODE_OLDFILE = 1005;    // existing file
constexpr int32_t MODE_NEWFILE = 1006;    // created anew, an existing one truncated

// Seek modes.
constexpr int32_t OFFSET_BEGINNING = -1;
constexpr int32_t OFFSET_CURRENT = 0;
constexpr int32_t OFFSET_END = 1;

// Buffer modes for SetVBuf.
constexpr int32_t BUF_LINE = 0;
constexpr int32_t BUF_FULL = 1;
constexpr int32_t BUF_NONE = 2;

// Lock modes.
constexpr int32_t SHARED_LOCK = -2;
constexpr int32_t EXCLUSIVE_LOCK = -1;

// Object types for AllocDosObject.
constexpr uint32_t DOS_FIB = 2;
constexpr uint32_t DOS_RDARGS = 5;

// GetVar flags.
constexpr uint32_t GVF_GLOBAL_ONLY = 0x100;
constexpr uint32_t GVF_LOCAL_ONLY = 0x200;
constexpr uint32_t GVF_BINARY_VAR = 0x400;

// Entry types reported by Examine.
constexpr int32_t ST_ROOT = 1;
constexpr int32_t ST_USERDIR = 2;
constexpr int32_t ST_SOFTLINK = 3;
constexpr int32_t ST_FILE = -3;

// Protection bits: set bits deny (read, write, execute, delete are the low four).
constexpr uint32_t FIBF_DELETE = 0x1;
constexpr uint32_t FIBF_EXECUTE = 0x2;
constexpr uint32_t FIBF_WRITE = 0x4;
constexpr uint32_t FIBF_READ = 0x8;

struct FileInfoBlock {
    int32_t fib_DirEntryType;  // < 0 file, ST_SOFTLINK link, > 0 directory
    int64_t fib_Size;
    uint32_t fib_Protection;
    char fib_FileName[256];
};

/// The buffer an argument parser reads from instead of the command line.
struct CSource {
    const char* CS_Buffer;
    int32_t CS_Length;
    int32_t CS_CurChr;
};

constexpr uint32_t RDAF_NOPROMPT = 4;

struct RDArgs {
    CSource RDA_Source;
    uint32_t RDA_Flags;
    // What a successful ReadArgs took (freed by FreeArgs).
    void* RDA_Private;
};

/// The dos main interface. Abstract so that tests can hand the module a double.
class DOSIFace : public Interface {
public:
    virtual ~DOSIFace() = default;

    // Files.
    virtual BPTR Open(const char* name, int32_t mode) = 0;
    virtual int32_t Close(BPTR file) = 0;
    virtual int32_t Read(BPTR file, void* buffer, int32_t length) = 0;
    virtual int32_t Write(BPTR file, const void* buffer, int32_t length) = 0;
    /// Moves the position; returns the position before the move, or -1.
    virtual int64_t Seek(BPTR file, int64_t position, int32_t mode) = 0;
    virtual int32_t Flush(BPTR file) = 0;
    /// Our addition: writes the file's buffer and then its data to the disk.
    virtual int32_t Sync(BPTR file) = 0;
    virtual int32_t SetVBuf(BPTR file, void* buffer, int32_t type, int32_t size) = 0;
    virtual int32_t ExamineFH(BPTR file, FileInfoBlock* fib) = 0;

    // Objects by name.
    virtual BPTR Lock(const char* name, int32_t mode) = 0;
    virtual void UnLock(BPTR lock) = 0;
    virtual int32_t Examine(BPTR lock, FileInfoBlock* fib) = 0;
    virtual int32_t DeleteFile(const char* name) = 0;
    virtual int32_t Rename(const char* oldName, const char* newName) = 0;
    virtual int32_t SetProtection(const char* name, uint32_t protection) = 0;
    virtual const char* FilePart(const char* path) = 0;

    // Errors.
    virtual int32_t IoErr() = 0;
    virtual int32_t SetIoErr(int32_t code) = 0;

    // Objects, variables and arguments.
    virtual void* AllocDosObject(uint32_t type, const TagItem* tags) = 0;
    virtual void FreeDosObject(uint32_t type, void* object) = 0;
    virtual int32_t GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) = 0;
    virtual RDArgs* ReadArgs(const char* templ, intptr_t* results, RDArgs* args) = 0;
    virtual void FreeArgs(RDArgs* args) = 0;

    /// Our addition: gives the object `to` exactly the access rights of the
    /// object `from`. The protection bits speak for the owner only, so
    /// carrying them over through ExamineFH and SetProtection could widen
    /// the rights of a private file.
    virtual int32_t CopyProtection(const char* from, const char* to) = 0;
};
