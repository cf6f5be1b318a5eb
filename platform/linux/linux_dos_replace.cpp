// Dos for Linux, our additions for replacing a file safely: what a name
// finally stands for, temporary files beside it, rights given through the
// handle, and the sync of the directory after the rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "file_handle.h"
#include "platform/linux_dos.h"

namespace {

constexpr char kTempMark[] = ".tmp-";
constexpr size_t kRandomBytes = 8;  // 16 hex digits in the name
/// Longer tails than this are no temporary file of ours (nor of the
/// versions before, whose names ended in process and counter numbers).
constexpr size_t kMaxTailBytes = 32;
constexpr int kMaxCreateTries = 16;
/// The file part is cut to this many bytes in a temporary name, so that the
/// mark and the random part never make a name the file system refuses.
constexpr size_t kMaxPartBytes = 128;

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

/// True for entry names the prefix begins and a tail of lower-case hex
/// digits and dashes ends.
bool IsTemporaryName(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    const char* tail = entry + prefix.size();
    size_t length = std::strlen(tail);
    if (length == 0 || length > kMaxTailBytes) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = tail[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
    }
    return true;
}

/// Removes a temporary file whose maker is gone: an ordinary file of this
/// user whose lock nobody holds. Its maker holds the lock from just after
/// creating it until the file is renamed or removed, and the system drops
/// the lock of a process that ends, however it ends.
void RemoveIfStale(int dirFd, const char* entry) {
    ScopedFd fd(::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return;
    struct stat held;
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
        return;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // its maker is at work
    struct stat named;
    if (::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameObject(named, held)) {
        ::unlinkat(dirFd, entry, 0);
    }
}

void RemoveStaleTemporaries(int dirFd, const std::string& prefix) {
    int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0) return;
    DIR* dir = ::fdopendir(scanFd);
    if (dir == nullptr) {
        ::close(scanFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryName(entry->d_name, prefix)) RemoveIfStale(dirFd, entry->d_name);
    }
    ::closedir(dir);
}

bool RandomHex(std::string* out) {
    unsigned char bytes[kRandomBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    out->clear();
    for (unsigned char b : bytes) {
        out->push_back(digits[b >> 4]);
        out->push_back(digits[b & 15]);
    }
    return true;
}

}  // namespace

namespace {

enum class Look { Done, Failed, Moved };

/// One look at what name stands for. Moved when the object was replaced
/// under the name while it was looked at (another save's rename).
Look LookAt(DOSIFace* dos, const char* name, ReplaceTarget* target) {
    std::memset(target, 0, sizeof *target);
    auto store = [&](const std::string& text) {
        if (text.size() >= sizeof target->rt_Name) {
            dos->SetIoErr(ERROR_INVALID_COMPONENT_NAME);
            return Look::Failed;
        }
        std::memcpy(target->rt_Name, text.c_str(), text.size() + 1);
        return Look::Done;
    };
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
        return store(name);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        Fail(dos, errno);
        return Look::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        target->rt_Kind = TARGET_OTHER;
        return store(name);
    }
    if (st.st_nlink == 0) return Look::Moved;

    char final[TARGET_NAME_SIZE];
    std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    ssize_t length = ::readlink(self.c_str(), final, sizeof final - 1);
    std::string finalName;
    if (length > 0 && final[0] == '/') {
        finalName.assign(final, static_cast<size_t>(length));
    } else if (char* resolved = ::realpath(name, nullptr)) {
        finalName = resolved;
        std::free(resolved);
    } else {
        Fail(dos, errno);
        return Look::Failed;
    }
    struct stat named;
    if (::stat(finalName.c_str(), &named) != 0 || !SameObject(named, st)) return Look::Moved;
    target->rt_Kind = TARGET_FILE;
    if (::geteuid() == 0) {
        // Root may write anything; a file that grants writing to nobody is
        // still write-protected.
        target->rt_Writable = (st.st_mode & 0222) != 0;
    } else {
        target->rt_Writable =
            ::faccessat(AT_FDCWD, finalName.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
    }
    return store(finalName);
}

/// A name replaced this many times in a row while it is looked at is no
/// file with a name of its own (a deleted file reached through /proc).
constexpr int kMaxLooks = 16;

}  // namespace

int32_t LinuxDOS::ExamineTarget(const char* name, ReplaceTarget* target) {
    if (name == nullptr || *name == '\0' || target == nullptr) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    for (int look = 0; look < kMaxLooks; ++look) {
        switch (LookAt(this, name, target)) {
            case Look::Done:
                return 1;
            case Look::Failed:
                return 0;
            case Look::Moved:
                break;
        }
    }
    // Still no name of its own: written in place, never renamed over.
    std::memset(target, 0, sizeof *target);
    target->rt_Kind = TARGET_OTHER;
    size_t length = std::strlen(name);
    if (length >= sizeof target->rt_Name) {
        SetIoErr(ERROR_INVALID_COMPONENT_NAME);
        return 0;
    }
    std::memcpy(target->rt_Name, name, length + 1);
    return 1;
}

BPTR LinuxDOS::OpenTemporary(const char* beside, char* name, int32_t size) {
    if (beside == nullptr || *beside == '\0' || name == nullptr || size <= 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    std::string path = beside;
    std::string prefix = DirectoryPrefix(path);
    std::string part = path.substr(prefix.size());
    if (part.size() > kMaxPartBytes) part.resize(kMaxPartBytes);
    std::string entryPrefix = "." + part + kTempMark;

    ScopedFd dir(::open(DirectoryToOpen(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return Fail(this, errno);
    RemoveStaleTemporaries(dir.get(), entryPrefix);

    std::string random;
    for (int attempt = 0; attempt < kMaxCreateTries; ++attempt) {
        if (!RandomHex(&random)) return Fail(this, errno != 0 ? errno : EIO);
        std::string entry = entryPrefix + random;
        std::string full = prefix + entry;
        if (full.size() >= static_cast<size_t>(size)) {
            SetIoErr(ERROR_INVALID_COMPONENT_NAME);
            return 0;
        }
        ScopedFd fd(
            ::openat(dir.get(), entry.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return Fail(this, errno);
        }
        int locked;
        do {
            locked = ::flock(fd.get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // Between creating and locking, another save's clean-up may have
        // taken the file for a stale one and removed it: then try anew.
        struct stat held;
        struct stat named;
        if (locked != 0 || ::fstat(fd.get(), &held) != 0 ||
            ::fstatat(dir.get(), entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameObject(held, named)) {
            continue;
        }
        FILE* stream = ::fdopen(fd.get(), "w+b");
        if (stream == nullptr) {
            int error = errno;
            ::unlinkat(dir.get(), entry.c_str(), 0);
            return Fail(this, error);
        }
        fd.release();
        auto* handle = new (std::nothrow) FileHandle{};
        if (handle == nullptr) {
            std::fclose(stream);
            ::unlinkat(dir.get(), entry.c_str(), 0);
            SetIoErr(ERROR_NO_FREE_STORE);
            return 0;
        }
        handle->fd = fileno(stream);
        handle->stream = stream;
        std::memcpy(name, full.c_str(), full.size() + 1);
        return reinterpret_cast<BPTR>(handle);
    }
    SetIoErr(ERROR_OBJECT_EXISTS);
    return 0;
}

int32_t LinuxDOS::CopyProtectionFH(const char* from, BPTR file) {
    if (from == nullptr || file == 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    struct stat st;
    if (::stat(from, &st) != 0) return Fail(this, errno);
    FileHandle* handle = HandleOf(file);
    handle->openedCurrent = false;
    int fd = handle->fd;
    mode_t mode = st.st_mode & 07777;
    // Owner and group first: a change of owner clears set-id bits, which
    // the mode then sets again.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM) return Fail(this, errno);
        // Not the owner's to give away: the file stays ours, and keeps the
        // group when this user is one of it. Rights meant for another
        // owner or group are not handed to ours.
        mode &= ~static_cast<mode_t>(06000);
        if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) mode &= ~static_cast<mode_t>(070);
    }
    if (::fchmod(fd, mode) != 0) return Fail(this, errno);
    return 1;
}

int32_t LinuxDOS::SyncDirectory(const char* name) {
    if (name == nullptr || *name == '\0') {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    ScopedFd dir(::open(DirectoryToOpen(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return Fail(this, errno);
    // File systems that keep no directory data of their own to sync say so
    // with EINVAL: nothing is lost there.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return Fail(this, errno);
    return 1;
}
