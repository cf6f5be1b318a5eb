/*
 * Replaces a file by writing the new text to a temporary file in the same directory, syncing it
 * and renaming it over the target. A step runs only while the error is still 0, so the rename
 * comes last, and a failure removes the temporary file and leaves the old page as it was.
 */
#include "gallery_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux_dos.h"

namespace {

/// Writes everything, going on after short writes and interrupted calls.
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

int32_t ReplaceFileWith(const std::string& path, const std::string& text) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // The temporary file shares the target's directory because rename cannot cross file systems.
    std::string temporary = (directory.empty() ? std::string(".") : directory.string()) + "/.icontool-gallery-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    // mkostemp makes the file private; the page gets the usual permissions
    // of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    if (error == 0) error = WriteAll(fd, text.data(), text.size());
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // The descriptor is closed even after a failure, but the first error stays the one reported.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return DosErrorFromErrno(error);
    }
    return 0;
}
