#include "files/icon_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "files/file_replace.h"
#include "text/icon_names.h"
#include "text/path_parts.h"
#include "text/output_stream.h"
#include "platform/linux_dos.h"

namespace {

constexpr char kLockSuffix[] = ".lock";
constexpr size_t kHashDigits = 16;
/// The first pause between two tries, and the longest: a lock let go is
/// seen within a tenth of a second, and a long wait costs little.
constexpr std::chrono::milliseconds kFirstPause{5};
constexpr std::chrono::milliseconds kLongestPause{100};
/// A lock file removed under the name this many times in a row while it
/// is being taken: someone keeps replacing it, which is no lock to wait on.
constexpr int kMostGone = 64;

uint64_t NameHash(const std::string& text) {
    // FNV-1a: stable across runs, builds and machines, which is all a name needs.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// "10 seconds", "1 second", "0.25 seconds".
std::string SecondsText(std::chrono::milliseconds time) {
    long long ms = time.count();
    std::string text = std::to_string(ms / 1000);
    if (long long part = ms % 1000; part != 0) {
        std::string digits = std::to_string(part + 1000).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text + (ms == 1000 ? " second" : " seconds");
}

}  // namespace

std::string LockFileName(const std::string& part, long nameMax) {
    std::string plain = "." + part + kLockSuffix;
    if (static_cast<long>(plain.size()) <= nameMax) return plain;
    static const char digits[] = "0123456789abcdef";
    uint64_t hash = NameHash(part);
    std::string tail = "-";
    for (int shift = 60; shift >= 0; shift -= 4) tail.push_back(digits[(hash >> shift) & 15]);
    tail += kLockSuffix;
    long room = nameMax - 1 - static_cast<long>(tail.size());
    size_t keep = room > 0 ? static_cast<size_t>(room) : 0;
    if (keep > part.size()) keep = part.size();
    // Cut before a whole character, so that a UTF-8 name stays one.
    while (keep > 0 && (static_cast<unsigned char>(part[keep]) & 0xc0) == 0x80) --keep;
    return "." + part.substr(0, keep) + tail;
}

IconLock::~IconLock() {
    if (fd_ >= 0 && lockOnIcon_) {
        ::close(fd_);
    } else if (fd_ >= 0) {
        // Removed while still held, and only if the name is still this
        // file: whoever waits on it sees it gone once it gets the lock,
        // and tries the name anew.
        struct stat named {};
        if (::fstatat(directoryFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameObject(held_, named)) {
            ::unlinkat(directoryFd_, name_.c_str(), 0);
        }
        ::close(fd_);
    }
    if (directoryFd_ >= 0) ::close(directoryFd_);
}

IconLock::Try IconLock::TryOnce(int32_t* error, std::string* cause) {
    // Never through a link, and never blocking on something that is no
    // ordinary file; reading is all a lock needs. An existing file is
    // opened without O_CREAT, which a sticky directory may refuse for
    // another user's file even to root.
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Most often no lock file is there (its holder removes it): made first.
    const std::string* entry = &name_;
    int fd = ::openat(directoryFd_, name_.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        fd = ::openat(directoryFd_, name_.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) return Try::Gone;  // removed by its holder meanwhile
    } else if (fd < 0) {
        if ((errno == EACCES || errno == EPERM) && !iconEntry_.empty()) {
            // A directory this user may not write holds no lock file of
            // theirs, and its icon is saved in place: the icon file itself
            // is the lock then, as it is for every run that cannot write here.
            fd = ::openat(directoryFd_, iconEntry_.c_str(), kFlags);
            if (fd < 0 && errno == ENOENT)
                errno = EACCES;  // no icon to write in place: the directory's fault
            entry = &iconEntry_;
        }
    }
    if (fd < 0 && errno == ENAMETOOLONG && !nameLimitAsked_) {
        AskNameLimit();
        return Try::Gone;  // tried anew under the name that fits
    }
    if (fd < 0) {
        if (errno == ELOOP) {
            *error = ERROR_OBJECT_WRONG_TYPE;
            *cause = "the lock file " + ShownFileName(ShownLockPath()) + " is a link, not a lock file";
        } else {
            *error = DosErrorFromErrno(errno);
        }
        return Try::Failed;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        *error = ERROR_OBJECT_WRONG_TYPE;
        *cause = "the lock file " + ShownFileName(ShownLockPath()) + " is no ordinary file";
        return Try::Failed;
    }
    if (sticky_ && held.st_uid != ::geteuid()) {
        // Anyone may make a file of this name here, and only its owner may
        // remove it: waiting could last as long as that user likes.
        ::close(fd);
        *error = ERROR_OBJECT_IN_USE;
        *cause = "the lock file " + ShownFileName(ShownLockPath()) + " belongs to another user (uid " +
                 std::to_string(held.st_uid) + ") in a sticky directory; not waiting for it";
        return Try::Failed;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        int failure = errno;
        ::close(fd);
        if (failure == EWOULDBLOCK) return Try::Held;
        *error = DosErrorFromErrno(failure);
        return Try::Failed;
    }
    struct stat named {};
    if (::fstatat(directoryFd_, entry->c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameObject(named, held)) {
        fd_ = fd;
        held_ = held;
        lockOnIcon_ = entry == &iconEntry_;
        return Try::Taken;
    }
    ::close(fd);  // its holder removed it meanwhile
    return Try::Gone;
}

namespace {

/// The directory part of path ("." for a bare name) and its last part.
void SplitPath(const std::string& path, std::string* directory, std::string* part) {
    *directory = DirectoryPart(path);
    if (directory->empty()) *directory = ".";
    *part = LastPart(path);
}

}  // namespace

int IconLock::OpenPlainDirectory(const std::string& iconFile, std::string* part) {
    std::string directory;
    SplitPath(iconFile, &directory, part);
    if (part->empty() || *part == "." || *part == "..") return -1;
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstatat(fd, part->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT) {
        return fd;
    }
    ::close(fd);
    return -1;
}

int32_t IconLock::Acquire(const std::string& iconFile, std::chrono::milliseconds wait, std::string* cause) {
    cause->clear();
    // Most icons are an ordinary file, or none yet, in the directory their
    // name reaches: that very directory is the lock's, and nothing more
    // need be asked of the name.
    std::string part;
    std::string iconPath = iconFile;
    directoryFd_ = OpenPlainDirectory(iconFile, &part);
    if (directoryFd_ < 0) {
        OutputTarget target;
        if (int32_t error = FindOutputTarget(iconFile, &target); error != 0) return error;
        if (!target.ordinary) return 0;
        std::string directory;
        SplitPath(target.path, &directory, &part);
        // An existing icon's path has every link resolved: a link in its
        // place now is a directory swapped since it was looked at. A new
        // icon's directory is the one its name gives, links and all.
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (target.exists ? O_NOFOLLOW : 0);
        directoryFd_ = ::open(directory.c_str(), flags);
        if (directoryFd_ < 0) return DosErrorFromErrno(errno);
        iconPath = target.path;
    }
    struct stat st {};
    if (::fstat(directoryFd_, &st) != 0) return DosErrorFromErrno(errno);
    sticky_ = (st.st_mode & S_ISVTX) != 0;
    // The plain name is tried as it is when it fits the longest entry Linux
    // takes; the directory's own limit is asked only when it refuses it as
    // too long, or when it is longer than that: the name is the same.
    iconEntry_ = part;
    name_ = LockFileName(part, NAME_MAX);
    if (name_ != "." + part + kLockSuffix) AskNameLimit();
    directory_ = st;
    givenIconFile_ = iconFile;
    iconPath_ = iconPath;

    auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = kFirstPause;
    bool told = false;
    int gone = 0;
    while (true) {
        int32_t error = 0;
        switch (TryOnce(&error, cause)) {
            case Try::Taken:
                return 0;
            case Try::Failed:
                return error;
            case Try::Gone:
                if (++gone >= kMostGone) {
                    *cause = "the lock file " + ShownFileName(ShownLockPath()) + " keeps being replaced";
                    return ERROR_OBJECT_IN_USE;
                }
                continue;
            case Try::Held:
                gone = 0;
                break;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            *cause =
                "the lock " + ShownFileName(ShownLockPath()) + " is held by another process; " +
                (wait.count() == 0 ? std::string("not waiting (--wait 0)")
                                   : "gave up after " + SecondsText(wait) + " (--wait SECONDS waits longer)");
            return ERROR_OBJECT_IN_USE;
        }
        if (!told) {
            // One write, so that lines of several threads do not mix.
            std::string line = "icontool: " + ShownFileName(iconFile) + ": waiting up to " +
                               SecondsText(wait) + " for the lock " + ShownFileName(ShownLockPath()) +
                               ", held by another process\n";
            WriteAll(2, line.data(), line.size());
            told = true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

void IconLock::AskNameLimit() {
    nameLimitAsked_ = true;
    long nameMax = ::fpathconf(directoryFd_, _PC_NAME_MAX);
    name_ = LockFileName(iconEntry_, nameMax > 0 ? nameMax : NAME_MAX);
    shownPath_.clear();
}

std::string IconLock::ShownLockPath() const {
    if (!shownPath_.empty()) return shownPath_;
    // Messages name the directory as the icon's name gives it when that is
    // the directory of the lock, else the one the links lead to. Asked only
    // when a message needs it.
    size_t givenSlash = givenIconFile_.rfind('/');
    std::string given;
    std::string givenPart;
    SplitPath(givenIconFile_, &given, &givenPart);
    struct stat givenSt {};
    bool same = ::stat(given.c_str(), &givenSt) == 0 && SameObject(givenSt, directory_);
    size_t slash = iconPath_.rfind('/');
    if (same) {
        shownPath_ =
            givenSlash == std::string::npos ? name_ : givenIconFile_.substr(0, givenSlash + 1) + name_;
    } else {
        shownPath_ = slash == std::string::npos ? name_ : iconPath_.substr(0, slash + 1) + name_;
    }
    return shownPath_;
}

std::string IconLock::HeldIconName(const std::string& iconFile) const {
    if (fd_ < 0 || directoryFd_ < 0 || iconEntry_.empty()) return iconFile;
    // The lock's directory as it was opened: the path through /proc must
    // reach that very directory.
    std::string directory = "/proc/self/fd/" + std::to_string(directoryFd_);
    struct stat through {};
    if (::stat(directory.c_str(), &through) != 0 || !SameObject(through, directory_)) return iconFile;
    return directory + "/" + iconEntry_;
}
