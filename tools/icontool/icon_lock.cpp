#include "icon_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_replace.h"
#include "platform/linux_dos.h"

namespace {

std::string LockFileFor(const std::string& file) {
    size_t slash = file.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    std::string part = slash == std::string::npos ? file : file.substr(slash + 1);
    return directory + "." + part + ".lock";
}

}  // namespace

IconLock::~IconLock() {
    if (fd_ < 0) return;
    // Removed while still held: whoever waits on this file sees it gone once
    // it gets the lock, and tries the name anew.
    ::unlink(path_.c_str());
    ::close(fd_);
}

int32_t IconLock::Acquire(const std::string& iconFile) {
    OutputTarget target;
    if (int32_t error = FindOutputTarget(iconFile, &target); error != 0) return error;
    if (!target.ordinary) return 0;
    std::string path = LockFileFor(target.path);
    while (true) {
        // Never through a link, and never blocking on something that is
        // no ordinary file; reading is all a lock needs.
        int fd =
            ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return DosErrorFromErrno(errno);
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return ERROR_OBJECT_WRONG_TYPE;
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            int error = errno;
            ::close(fd);
            return DosErrorFromErrno(error);
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            fd_ = fd;
            path_ = path;
            return 0;
        }
        ::close(fd);  // its holder removed it meanwhile
    }
}
