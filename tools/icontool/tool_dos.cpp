/*
 * Lets one named byte image be opened like a file on disk: ServeBytes copies it into an anonymous
 * memory file, Open redirects a matching name there, and StopServing closes it. name_ and fd_
 * change together under lock_.
 */
#include "tool_dos.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ToolDOS::~ToolDOS() { StopServing(); }

int32_t ToolDOS::ServeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    StopServing();
    int fd = ::memfd_create("icontool-image", MFD_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that returns zero sets no errno, so it is reported as lack of space.
            int error = wrote < 0 ? errno : ENOSPC;
            ::close(fd);
            return DosErrorFromErrno(error);
        }
        done += static_cast<size_t>(wrote);
    }
    // Published only once every byte is written, so Open cannot find a partial image.
    std::lock_guard guard(lock_);
    name_ = name;
    fd_ = fd;
    return 0;
}

void ToolDOS::StopServing() {
    std::lock_guard guard(lock_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    name_.clear();
}

BPTR ToolDOS::Open(const char* name, int32_t mode) {
    std::string memory;
    {
        std::lock_guard guard(lock_);
        if (fd_ >= 0 && mode == MODE_OLDFILE && name != nullptr && name_ == name) {
            // A fresh open of the memory file: its own position, from the start.
            memory = "/proc/self/fd/" + std::to_string(fd_);
        }
    }
    return LinuxDOS::Open(memory.empty() ? name : memory.c_str(), mode);
}
