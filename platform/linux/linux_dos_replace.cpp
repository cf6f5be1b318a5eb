// Dos for Linux, our additions for replacing a file safely: what a name
// finally stands for and the directory that holds it, and every later step
// through that directory's descriptor: temporary files beside it, opens,
// renames and deletes within it, rights given through handles, its sync.
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "file_handle.h"
#include "platform/linux_dos.h"

namespace {

constexpr char kTempMark[] = ".tmp-";
constexpr size_t kRandomBytes = 8;  // 16 hex digits in the name
constexpr int kMaxCreateTries = 16;
/// The file part is cut to this many bytes in a temporary name, so that the
/// mark and the random part never make a name the file system refuses.
constexpr size_t kMaxPartBytes = 128;
/// At most this many stale-looking entries are looked at per save, picked
/// at random among the first kMaxStaleSeen the directory read meets, where
/// the read stops: a directory full of them (planted by anyone) costs each
/// save a few system calls, and the saves that follow clear the rest.
constexpr size_t kMaxStaleChecks = 8;
constexpr size_t kMaxStaleSeen = 64;
/// A directory read that returns fewer bytes than this has met its end.
constexpr size_t kShortestFullRead = 2048;
/// A run that clears each directory once reads all of it, and looks at this
/// many of the stale-looking entries of every name, picked so.
constexpr size_t kMaxRunStaleChecks = 64;

int32_t Fail(DOSIFace* dos, int error) {
    dos->SetIoErr(DosErrorFromErrno(error));
    return 0;
}

/// Closes a descriptor when the scope ends.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

/// The text of path up to and with its last '/' ("" for a bare name).
std::string DirectoryPrefix(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DirectoryToOpen(const std::string& path) {
    std::string prefix = DirectoryPrefix(path);
    return prefix.empty() ? "." : prefix;
}

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// A decimal number as this program wrote it: 1 to 10 digits, no leading
/// zero (but "0" itself), at most 2^32 - 1.
bool IsPlainNumber(const char* text, size_t length) {
    if (length == 0 || length > 10 || (text[0] == '0' && length > 1)) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return value <= UINT32_MAX;
}

/// True for exactly the tails temporary names of this program end in,
/// after the prefix: either 16 lower-case hex digits, or (as the versions
/// before named them) the process number, a dash and a counter, both
/// decimal.
bool IsTemporaryTail(const char* tail) {
    size_t length = std::strlen(tail);
    if (length == 2 * kRandomBytes && std::strspn(tail, "0123456789abcdef") == length) {
        return true;
    }
    const char* dash = std::strchr(tail, '-');
    if (dash == nullptr) return false;
    auto processDigits = static_cast<size_t>(dash - tail);
    return tail[0] != '0' && IsPlainNumber(tail, processDigits) &&
           IsPlainNumber(dash + 1, length - processDigits - 1);
}

/// True for exactly the names temporary files of this program were given
/// beside the entry whose prefix (".<entry>.tmp-") this is.
bool IsTemporaryName(const char* entry, const std::string& prefix) {
    return std::strncmp(entry, prefix.c_str(), prefix.size()) == 0 && IsTemporaryTail(entry + prefix.size());
}

/// True for a temporary name beside any entry: ".", at most kMaxPartBytes
/// of the entry's name, the mark and a tail as above.
bool IsTemporaryNameOfAnyEntry(const char* entry) {
    if (entry[0] != '.') return false;
    constexpr size_t kMarkBytes = sizeof kTempMark - 1;
    for (const char* mark = std::strstr(entry + 2, kTempMark); mark != nullptr;
         mark = std::strstr(mark + 1, kTempMark)) {
        if (static_cast<size_t>(mark - entry) - 1 > kMaxPartBytes) return false;
        if (IsTemporaryTail(mark + kMarkBytes)) return true;
    }
    return false;
}

/// Removes a temporary file whose maker is gone: an ordinary file of this
/// user whose lock nobody holds. Its maker holds the lock from just after
/// creating it until the file is renamed or removed, and the system drops
/// the lock of a process that ends, however it ends.
void RemoveIfStale(int dirFd, const char* entry) {
    struct stat named;
    if (::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
        return;  // another user's entries cost no open
    }
    ScopedFd fd(::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return;
    struct stat held;
    if (::fstat(fd.get(), &held) != 0 || !SameObject(held, named)) return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // its maker is at work
    if (::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameObject(named, held)) {
        ::unlinkat(dirFd, entry, 0);
    }
}

/// One read of the directory, through the descriptor the save holds and
/// from its start (no other open of it), up to the maxSeen-th entry that
/// `matches`; of those, maxChecks (at most kMaxRunStaleChecks) picked at
/// random (each equally likely) are looked at.
template <typename Matches>
void RemoveStaleTemporaries(LockRecord* record, Matches matches, size_t maxSeen, size_t maxChecks,
                            uint64_t seed) {
    int dirFd = record->directoryFd;
    // A descriptor nothing has read yet stands at the start already.
    if (record->directoryRead && ::lseek(dirFd, 0, SEEK_SET) != 0) return;
    record->directoryRead = true;
    alignas(dirent64) char entries[16384];
    std::string picked[kMaxRunStaleChecks];
    maxChecks = std::min(maxChecks, kMaxRunStaleChecks);
    size_t seen = 0;
    for (;;) {
        ssize_t got = ::getdents64(dirFd, entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got && seen < maxSeen;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (!matches(entry->d_name)) continue;
            if (seen < maxChecks) {
                picked[seen] = entry->d_name;
            } else {
                seed = seed * 6364136223846793005u + 1442695040888963407u;
                size_t slot = static_cast<size_t>((seed >> 33) % (seen + 1));
                if (slot < maxChecks) picked[slot] = entry->d_name;
            }
            ++seen;
        }
        if (seen == maxSeen) break;
        // A read this short is the end: every file system hands out at
        // least this much per call short of it (one that reads a page from
        // its server at a time, the least generous, still gives more).
        if (static_cast<size_t>(got) < kShortestFullRead) break;
    }
    for (size_t i = 0; i < seen && i < maxChecks; ++i) RemoveIfStale(dirFd, picked[i].c_str());
}

/// Random bytes for names, fetched from the system a few dozen names at a
/// time; each thread has its own, and a child process made by fork starts
/// with none (else parent and child would pick the same names: the
/// exclusive create would still keep them apart, at a failed attempt).
struct RandomPool {
    unsigned char bytes[32 * kRandomBytes];
    size_t used = sizeof bytes;
};
thread_local RandomPool randomPool;

void ForgetRandomBytesInChild() { randomPool.used = sizeof randomPool.bytes; }

bool TakeRandomBytes(unsigned char* out, size_t size) {
    static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetRandomBytesInChild) == 0;
    RandomPool& pool = randomPool;
    if (!registered || pool.used + size > sizeof pool.bytes) {
        size_t got = 0;
        while (got < sizeof pool.bytes) {
            ssize_t n = ::getrandom(pool.bytes + got, sizeof pool.bytes - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        pool.used = 0;
    }
    std::memcpy(out, pool.bytes + pool.used, size);
    // Never handed out twice.
    std::memset(pool.bytes + pool.used, 0, size);
    pool.used += size;
    return true;
}

/// Random bytes for a name, as hex digits into *out and as a number into
/// *seed.
bool RandomHex(std::string* out, uint64_t* seed) {
    unsigned char bytes[kRandomBytes];
    if (!TakeRandomBytes(bytes, sizeof bytes)) return false;
    static const char digits[] = "0123456789abcdef";
    out->clear();
    *seed = 0;
    for (unsigned char b : bytes) {
        out->push_back(digits[b >> 4]);
        out->push_back(digits[b & 15]);
        *seed = (*seed << 8) | b;
    }
    return true;
}

// A stream over a descriptor the stream owns, asking the system nothing
// when made (fdopen asks for the descriptor's flags).

ssize_t ReadDescriptor(void* cookie, char* buffer, size_t size) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

/// All of it or, at an error (errno set), what was written before it.
ssize_t WriteDescriptor(void* cookie, const char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put =
            ::write(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

int SeekDescriptor(void* cookie, off64_t* position, int whence) {
    off64_t now = ::lseek64(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *position, whence);
    if (now < 0) return -1;
    *position = now;
    return 0;
}

int CloseDescriptor(void* cookie) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

/// Read and write, from the start; null with errno set when it cannot be
/// made. Closing the stream closes fd.
FILE* StreamOverDescriptor(int fd) {
    cookie_io_functions_t io{ReadDescriptor, WriteDescriptor, SeekDescriptor, CloseDescriptor};
    return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w+", io);
}

/// What a directory lock of ExamineTarget holds; null (IoErr set) for a
/// lock without an open directory.
LockRecord* DirectoryOf(DOSIFace* dos, BPTR directory) {
    LockRecord* record = LockOf(directory);
    if (record == nullptr || record->directoryFd < 0) {
        dos->SetIoErr(directory == 0 ? ERROR_REQUIRED_ARG_MISSING : ERROR_INVALID_LOCK);
        return nullptr;
    }
    return record;
}

/// A plain entry name: no path, no "." or "..".
bool IsEntryName(const char* entry) {
    return entry != nullptr && *entry != '\0' && std::strchr(entry, '/') == nullptr &&
           std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0;
}

/// Writing allowed (EACCES alone says no: a read-only file system lets the
/// attempt report itself).
bool MayWrite(int dirFd, const char* entry, int mode) {
    return ::faccessat(dirFd, entry, mode, AT_EACCESS) == 0 || errno != EACCES;
}

/// The name the system knows the open descriptor by, an absolute path;
/// false when it tells none.
bool NameOfDescriptor(int fd, std::string* name) {
    char known[TARGET_NAME_SIZE];
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(self.c_str(), known, sizeof known - 1);
    if (length <= 0 || known[0] != '/') return false;
    name->assign(known, static_cast<size_t>(length));
    return true;
}

enum class Look { Done, Failed, Moved, Unsure };

/// Hands the caller a lock that holds the open directory dir (its name:
/// directoryPath, the system's own when pathKnown, else as it was named),
/// the entry, and the object found there (objectFd and what it stood for;
/// none when object is null), with what the caller may do there.
/// askDirectory: whether the caller may write the directory is asked now;
/// else it is taken as so, and the making of a temporary file there tells.
Look HoldDirectory(DOSIFace* dos, ScopedFd* dir, const std::string& directoryPath, bool pathKnown,
                   const std::string& entry, const struct stat* object, ScopedFd* objectFd, bool askDirectory,
                   ReplaceTarget* target) {
    auto* record = new (std::nothrow) LockRecord{};
    if (record == nullptr) {
        dos->SetIoErr(ERROR_NO_FREE_STORE);
        return Look::Failed;
    }
    // The directory's own name is asked for only when someone wants it.
    record->path = directoryPath;
    record->pathPending = !pathKnown;
    record->entry = entry;
    if (object != nullptr) record->object = *object;
    target->rt_DirectoryWritable = askDirectory ? MayWrite(dir->get(), ".", W_OK | X_OK) : 1;
    if (object != nullptr) {
        if (::geteuid() == 0) {
            // Root may write anything; a file that grants writing to nobody
            // is still write-protected.
            target->rt_Writable = (object->st_mode & 0222) != 0;
        } else {
            target->rt_Writable = MayWrite(dir->get(), entry.c_str(), W_OK);
        }
        target->rt_Links = object->st_nlink > INT32_MAX ? INT32_MAX : static_cast<int32_t>(object->st_nlink);
    }
    record->directoryFd = dir->release();
    record->objectFd = objectFd != nullptr ? objectFd->release() : -1;
    target->rt_Directory = reinterpret_cast<BPTR>(record);
    std::memcpy(target->rt_Entry, entry.c_str(), entry.size() + 1);
    return Look::Done;
}

/// Every field empty; the names' bytes past their first are left as they are.
void ClearTarget(ReplaceTarget* target) {
    target->rt_Kind = TARGET_NONE;
    target->rt_Writable = 0;
    target->rt_Links = 0;
    target->rt_DirectoryWritable = 0;
    target->rt_Directory = 0;
    target->rt_Entry[0] = '\0';
    target->rt_Name[0] = '\0';
}

/// The last part of path when it is a plain entry name that fits; "" else.
std::string EntryOf(const std::string& path) {
    std::string entry = path.substr(DirectoryPrefix(path).size());
    return IsEntryName(entry.c_str()) && entry.size() < sizeof(ReplaceTarget::rt_Entry) ? entry
                                                                                        : std::string();
}

/// Opens the directory that holds the entry directory/entry and checks
/// that the entry found in it is still `object` (or still free when object
/// is null): a name swapped meanwhile is looked at anew. When it is done,
/// the lock holds objectFd (the object's descriptor, or none).
Look OpenDirectoryOf(DOSIFace* dos, const std::string& path, const struct stat* object, ScopedFd* objectFd,
                     ReplaceTarget* target) {
    std::string entry = EntryOf(path);
    if (entry.empty()) {
        dos->SetIoErr(ERROR_INVALID_COMPONENT_NAME);
        return Look::Failed;
    }
    ScopedFd dir(::open(DirectoryToOpen(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        Fail(dos, errno);
        return Look::Failed;
    }
    struct stat named;
    int found = ::fstatat(dir.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW);
    if (object != nullptr ? (found != 0 || !SameObject(named, *object)) : (found == 0 || errno != ENOENT)) {
        return Look::Moved;
    }
    return HoldDirectory(dos, &dir, DirectoryToOpen(path), false, entry, object, objectFd, true, target);
}

/// Copies text into rt_Name; false (IoErr set) when it does not fit.
bool StoreName(DOSIFace* dos, const std::string& text, ReplaceTarget* target) {
    if (text.size() >= sizeof target->rt_Name) {
        dos->SetIoErr(ERROR_INVALID_COMPONENT_NAME);
        return false;
    }
    std::memcpy(target->rt_Name, text.c_str(), text.size() + 1);
    return true;
}

/// Opens the directory part of a path (with its last '/') when that part is
/// already the directory's own name: absolute, no "." or ".." part, no
/// doubled slash, and no link on the way (the open itself refuses one).
/// Then *name is that name and the system need not be asked for it; -1
/// otherwise, the caller opening it as any open does. /proc is left out:
/// its descriptors are links.
int OpenFinalDirectory(const std::string& prefix, std::string* name) {
    if (prefix.empty() || prefix[0] != '/' || prefix.compare(0, 6, "/proc/") == 0 ||
        prefix.find("//") != std::string::npos || prefix.find("/./") != std::string::npos ||
        prefix.find("/../") != std::string::npos) {
        return -1;
    }
    // A system without the call says so once, and is not asked again.
    static std::atomic<bool> lacksCall{false};
    if (lacksCall.load(std::memory_order_relaxed)) return -1;
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, prefix.c_str(), &how, sizeof how));
    if (fd >= 0) {
        name->assign(prefix, 0, prefix.size() > 1 ? prefix.size() - 1 : 1);
    } else if (errno == ENOSYS) {
        lacksCall.store(true, std::memory_order_relaxed);
    }
    return fd;
}

/// The look at a name whose last part is no link, in few calls: the
/// directory part opened as any open reaches it, and the last part looked
/// at within that very directory, so nothing need be checked again after.
/// Unsure (nothing held, nothing told) whenever the general look must
/// decide: the last part is a link or no plain name, or anything failed.
Look QuickLook(DOSIFace* dos, const char* name, ReplaceTarget* target) {
    ClearTarget(target);
    std::string path = name;
    std::string entry = EntryOf(path);
    if (entry.empty()) return Look::Unsure;
    std::string directory;
    std::string prefix = path.substr(0, path.size() - entry.size());
    int opened = OpenFinalDirectory(prefix, &directory);
    if (opened < 0)
        opened = ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ScopedFd dir(opened);
    if (dir.get() < 0) return Look::Unsure;
    // As a path only: nothing is read, nothing blocks, a link is not followed.
    ScopedFd fd(::openat(dir.get(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT) return Look::Unsure;
        target->rt_Kind = TARGET_NONE;
        if (!StoreName(dos, path, target)) return Look::Failed;
        return HoldDirectory(dos, &dir, DirectoryToOpen(path), false, entry, nullptr, nullptr, false, target);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || S_ISLNK(st.st_mode)) return Look::Unsure;
    if (!S_ISREG(st.st_mode)) {
        target->rt_Kind = TARGET_OTHER;
        return StoreName(dos, path, target) ? Look::Done : Look::Failed;
    }
    if (st.st_nlink == 0) return Look::Unsure;
    // The name the file finally has: the directory's own, and the entry.
    if (directory.empty() && !NameOfDescriptor(dir.get(), &directory)) return Look::Unsure;
    target->rt_Kind = TARGET_FILE;
    if (!StoreName(dos, (directory == "/" ? directory : directory + "/") + entry, target))
        return Look::Failed;
    return HoldDirectory(dos, &dir, directory, true, entry, &st, &fd, false, target);
}

/// One look at what name stands for. Moved when the object was replaced
/// under the name while it was looked at (another save's rename).
Look LookAt(DOSIFace* dos, const char* name, ReplaceTarget* target) {
    ClearTarget(target);
    auto store = [&](const std::string& text) { return StoreName(dos, text, target); };
    // Opened as a path only: links are followed as any open follows them,
    // the system's own protections included, and nothing is read or blocks.
    ScopedFd fd(::open(name, O_PATH | O_CLOEXEC));
    if (fd.get() < 0) {
        int error = errno;
        struct stat st;
        if (error == ENOENT && ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
            dos->SetIoErr(ERROR_OBJECT_NOT_FOUND);  // a link that names nothing
            return Look::Failed;
        }
        if (error != ENOENT) {
            Fail(dos, error);
            return Look::Failed;
        }
        target->rt_Kind = TARGET_NONE;
        if (!store(name)) return Look::Failed;
        return OpenDirectoryOf(dos, name, nullptr, nullptr, target);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        Fail(dos, errno);
        return Look::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        target->rt_Kind = TARGET_OTHER;
        return store(name) ? Look::Done : Look::Failed;
    }
    if (st.st_nlink == 0) return Look::Moved;

    std::string finalName;
    if (!NameOfDescriptor(fd.get(), &finalName)) {
        char* resolved = ::realpath(name, nullptr);
        if (resolved == nullptr) {
            Fail(dos, errno);
            return Look::Failed;
        }
        finalName = resolved;
        std::free(resolved);
    }
    target->rt_Kind = TARGET_FILE;
    if (!store(finalName)) return Look::Failed;
    return OpenDirectoryOf(dos, finalName, &st, &fd, target);
}

/// A name replaced this many times in a row while it is looked at is no
/// file with a name of its own (a deleted file reached through /proc).
constexpr int kMaxLooks = 16;

}  // namespace

BatchDirectories::~BatchDirectories() {
    for (int fd : held_) ::close(fd);
}

bool BatchDirectories::FirstVisit(dev_t device, ino_t inode) {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_.emplace(device, inode).second;
}

bool BatchDirectories::DeferSync(int directoryFd) {
    struct stat st;
    if (::fstat(directoryFd, &st) != 0) return false;
    std::lock_guard<std::mutex> hold(lock_);
    if (syncing_.count({st.st_dev, st.st_ino}) != 0) return true;
    if (held_.size() >= kMaxHeld) return false;
    int fd = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    held_.push_back(fd);
    syncing_.emplace(st.st_dev, st.st_ino);
    return true;
}

int BatchDirectories::FinishSyncs() {
    std::lock_guard<std::mutex> hold(lock_);
    int failure = 0;
    for (int fd : held_) {
        // As SyncDirectory: EINVAL is a file system with nothing to sync.
        if (::fsync(fd) != 0 && errno != EINVAL && failure == 0) failure = errno;
        ::close(fd);
    }
    held_.clear();
    syncing_.clear();
    return failure;
}

const std::string& PathOfLock(LockRecord* record) {
    if (record->pathPending && record->directoryFd >= 0) {
        record->pathPending = false;
        NameOfDescriptor(record->directoryFd, &record->path);
    }
    return record->path;
}

int32_t LinuxDOS::ExamineTarget(const char* name, ReplaceTarget* target) {
    if (name == nullptr || *name == '\0' || target == nullptr) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    // The quick look first; the careful one while the name moves under it.
    Look look = QuickLook(this, name, target);
    for (int looks = 0; (look == Look::Moved || look == Look::Unsure) && looks < kMaxLooks; ++looks) {
        look = LookAt(this, name, target);
    }
    if (look == Look::Done) return 1;
    if (look == Look::Failed) return 0;
    // Still no name of its own: written in place, never renamed over.
    ClearTarget(target);
    target->rt_Kind = TARGET_OTHER;
    size_t length = std::strlen(name);
    if (length >= sizeof target->rt_Name) {
        SetIoErr(ERROR_INVALID_COMPONENT_NAME);
        return 0;
    }
    std::memcpy(target->rt_Name, name, length + 1);
    return 1;
}

BPTR LinuxDOS::OpenTemporary(BPTR directory, const char* beside, char* name, int32_t size) {
    LockRecord* record = DirectoryOf(this, directory);
    if (record == nullptr) return 0;
    if (!IsEntryName(beside) || name == nullptr || size <= 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    std::string part = beside;
    if (part.size() > kMaxPartBytes) part.resize(kMaxPartBytes);
    std::string entryPrefix = "." + part + kTempMark;
    int dir = record->directoryFd;

    std::string random;
    uint64_t seed = 0;
    if (!RandomHex(&random, &seed)) return Fail(this, errno != 0 ? errno : EIO);
    struct stat directoryStat;
    if (batch_ == nullptr) {
        RemoveStaleTemporaries(
            record, [&](const char* entry) { return IsTemporaryName(entry, entryPrefix); }, kMaxStaleSeen,
            kMaxStaleChecks, seed);
    } else if (::fstat(dir, &directoryStat) == 0 &&
               batch_->FirstVisit(directoryStat.st_dev, directoryStat.st_ino)) {
        // The whole directory once, for the whole run: every entry's own.
        RemoveStaleTemporaries(record, IsTemporaryNameOfAnyEntry, SIZE_MAX, kMaxRunStaleChecks, seed);
    }
    for (int attempt = 0; attempt < kMaxCreateTries; ++attempt) {
        if (attempt != 0 && !RandomHex(&random, &seed)) return Fail(this, errno != 0 ? errno : EIO);
        std::string entry = entryPrefix + random;
        if (entry.size() >= static_cast<size_t>(size)) {
            SetIoErr(ERROR_INVALID_COMPONENT_NAME);
            return 0;
        }
        ScopedFd fd(::openat(dir, entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return Fail(this, errno);
        }
        int locked;
        do {
            locked = ::flock(fd.get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // Between creating and locking, another save's clean-up may have
        // taken the file for a stale one and removed it: then try anew. A
        // clean-up removes only a file whose lock it holds, so once ours is
        // held a file that still has a name kept the one it was made under.
        struct stat held;
        if (locked != 0 || ::fstat(fd.get(), &held) != 0 || held.st_nlink == 0) continue;
        FILE* stream = StreamOverDescriptor(fd.get());
        if (stream == nullptr) {
            int error = errno;
            ::unlinkat(dir, entry.c_str(), 0);
            return Fail(this, error);
        }
        int owned = fd.release();  // the stream's now
        auto* handle = new (std::nothrow) FileHandle{};
        if (handle == nullptr) {
            std::fclose(stream);
            ::unlinkat(dir, entry.c_str(), 0);
            SetIoErr(ERROR_NO_FREE_STORE);
            return 0;
        }
        handle->fd = owned;
        handle->stream = stream;
        handle->opened = held;
        handle->openedCurrent = true;
        std::memcpy(name, entry.c_str(), entry.size() + 1);
        return reinterpret_cast<BPTR>(handle);
    }
    SetIoErr(ERROR_OBJECT_EXISTS);
    return 0;
}

BPTR LinuxDOS::OpenInDirectory(BPTR directory, const char* entry, int32_t mode) {
    LockRecord* record = DirectoryOf(this, directory);
    if (record == nullptr) return 0;
    if (!IsEntryName(entry) || (mode != MODE_OLDFILE && mode != MODE_READWRITE)) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    bool reading = mode == MODE_OLDFILE;
    ScopedFd fd(::openat(record->directoryFd, entry,
                         (reading ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return Fail(this, errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return Fail(this, errno);
    if (!S_ISREG(st.st_mode)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    // The examined object's descriptor keeps its inode, so its number is
    // no other file's meanwhile.
    if (record->entry == entry && record->objectFd >= 0 && !SameObject(record->object, st)) {
        SetIoErr(ERROR_OBJECT_IN_USE);  // replaced since it was examined
        return 0;
    }
    auto* handle = new (std::nothrow) FileHandle{};
    if (handle == nullptr) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return 0;
    }
    handle->fd = fd.release();
    handle->streamMode = reading ? "rb" : "r+b";
    handle->opened = st;
    handle->openedCurrent = true;
    handle->nonBlocking = true;
    return reinterpret_cast<BPTR>(handle);
}

int32_t LinuxDOS::RenameInDirectory(BPTR directory, const char* oldEntry, const char* newEntry) {
    LockRecord* record = DirectoryOf(this, directory);
    if (record == nullptr) return 0;
    if (!IsEntryName(oldEntry) || !IsEntryName(newEntry)) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    int dir = record->directoryFd;
    if (::renameat(dir, oldEntry, dir, newEntry) != 0) return Fail(this, errno);
    return 1;
}

int32_t LinuxDOS::DeleteInDirectory(BPTR directory, const char* entry) {
    LockRecord* record = DirectoryOf(this, directory);
    if (record == nullptr) return 0;
    if (!IsEntryName(entry)) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    if (::unlinkat(record->directoryFd, entry, 0) != 0) return Fail(this, errno);
    return 1;
}

int32_t LinuxDOS::CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) {
    LockRecord* record = DirectoryOf(this, directory);
    if (record == nullptr) return 0;
    if (file == 0 || record->objectFd < 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    // The rights of the very object examined, as the examination found them.
    const struct stat& st = record->object;
    FileHandle* handle = HandleOf(file);
    // A file just made is known from its open: what it has already is not
    // given again.
    bool known = handle->openedCurrent;
    struct stat now = handle->opened;
    handle->openedCurrent = false;
    int fd = handle->fd;
    mode_t mode = st.st_mode & 07777;
    // Set-id bits mean nothing without execute bits.
    if (deny & FIBF_EXECUTE) mode &= ~static_cast<mode_t>(06111);
    if (deny & FIBF_WRITE) mode &= ~static_cast<mode_t>(0222);
    if (deny & FIBF_READ) mode &= ~static_cast<mode_t>(0444);
    // Owner and group first: a change of owner clears set-id bits, which
    // the mode then sets again.
    bool sameOwners = known && now.st_uid == st.st_uid && now.st_gid == st.st_gid;
    if (!sameOwners && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM) return Fail(this, errno);
        // Not the owner's to give away: the file stays ours, and keeps the
        // group when this user is one of it. Rights meant for another
        // owner or group are not handed to ours.
        mode &= ~static_cast<mode_t>(06000);
        if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) mode &= ~static_cast<mode_t>(070);
    }
    // A change of owner may have cleared set-id bits: then the mode is set.
    if (sameOwners && (now.st_mode & 07777) == mode) return 1;
    if (::fchmod(fd, mode) != 0) return Fail(this, errno);
    return 1;
}

int32_t LinuxDOS::SyncDirectory(BPTR directory) {
    LockRecord* record = DirectoryOf(this, directory);
    if (record == nullptr) return 0;
    if (batch_ != nullptr && batch_->DeferSync(record->directoryFd)) return 1;
    // File systems that keep no directory data of their own to sync say so
    // with EINVAL: nothing is lost there.
    if (::fsync(record->directoryFd) != 0 && errno != EINVAL) return Fail(this, errno);
    return 1;
}
