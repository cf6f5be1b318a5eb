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

// What ExamineTarget finds under a name (our addition).
constexpr int32_t TARGET_NONE = 0;   // nothing: a save makes a new file
constexpr int32_t TARGET_FILE = 1;   // an ordinary file
constexpr int32_t TARGET_OTHER = 2;  // a directory, device, FIFO or socket: never renamed over
constexpr int32_t TARGET_NAME_SIZE = 4096;

/// Entry names within a directory are at most this long, with their zero.
constexpr int32_t TARGET_ENTRY_SIZE = 256;

struct ReplaceTarget {
    int32_t rt_Kind;
    /// TARGET_FILE: its protection and the caller's rights let it be written.
    int32_t rt_Writable;
    /// TARGET_FILE: how many names (hard links) the file has.
    int32_t rt_Links;
    /// TARGET_FILE, TARGET_NONE: the caller may make, rename and delete
    /// entries in the directory that holds it. 1 may also mean "not asked":
    /// making a file there then tells (ERROR_READ_PROTECTED).
    int32_t rt_DirectoryWritable;
    /// TARGET_FILE, TARGET_NONE: a lock on the directory that holds the
    /// final entry, the object found there remembered; every later step of
    /// a replacement goes through it, never by name. Released with UnLock.
    /// 0 for TARGET_OTHER.
    BPTR rt_Directory;
    /// The final entry's name within that directory.
    char rt_Entry[TARGET_ENTRY_SIZE];
    /// The name the object finally has, links followed; the name itself for
    /// TARGET_NONE.
    char rt_Name[TARGET_NAME_SIZE];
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

    /// Our addition: cuts or extends the file to position (from the start,
    /// the current position or the end, as Seek counts). Returns the new
    /// size, or -1 with IoErr set.
    virtual int64_t SetFileSize(BPTR file, int64_t position, int32_t mode) = 0;

    // Our additions: replacing a file safely. A save writes a temporary
    // file beside the file it replaces, gives it that file's rights, syncs
    // it, renames it over the file and syncs the directory, every step
    // after the examination relative to the directory examined.

    /// What name finally stands for, soft links followed as opening it
    /// would follow them, and a lock on the directory that holds it. 0 with
    /// IoErr set when that cannot be told (a link that names nothing:
    /// ERROR_OBJECT_NOT_FOUND; a loop: ERROR_TOO_MANY_LEVELS).
    virtual int32_t ExamineTarget(const char* name, ReplaceTarget* target) = 0;
    /// A new, empty file in the directory, created exclusively and never
    /// through a link, under a name made of the entry `beside` and a random
    /// part (stored in name, size bytes at most: an entry of the directory),
    /// readable and writable by its owner only. A few temporary files of
    /// the same entry left by processes that ended before their save did
    /// are removed first. Null with IoErr set on failure.
    virtual BPTR OpenTemporary(BPTR directory, const char* beside, char* name, int32_t size) = 0;
    /// Opens an entry of the directory (MODE_OLDFILE or MODE_READWRITE),
    /// never through a link and never blocking; only an ordinary file is
    /// taken. The entry ExamineTarget found must still be the object it
    /// found (else ERROR_OBJECT_IN_USE). Null with IoErr set on failure.
    virtual BPTR OpenInDirectory(BPTR directory, const char* entry, int32_t mode) = 0;
    /// Renames one entry of the directory over another.
    virtual int32_t RenameInDirectory(BPTR directory, const char* oldEntry, const char* newEntry) = 0;
    /// Deletes an entry (not a directory) of the directory.
    virtual int32_t DeleteInDirectory(BPTR directory, const char* entry) = 0;
    /// Gives the open file the access rights of the object ExamineTarget
    /// found in the directory, less those that deny (FIBF_ bits: FIBF_EXECUTE
    /// clears every execute bit), and its owner and group as far as the
    /// process may set them. Through handles only: no name is looked up.
    virtual int32_t CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) = 0;
    /// SetProtection through the handle.
    virtual int32_t SetProtectionFH(BPTR file, uint32_t protection) = 0;
    /// Writes the directory to the disk, so that a rename in it survives a
    /// power cut.
    virtual int32_t SyncDirectory(BPTR directory) = 0;
};
