/*
 * Writes a read mode into a fresh private directory and points TESSEL_ENV_DIR at it until End.
 * Begin ends an earlier override first and touches the environment only once the file is
 * completely written; End puts the variable back before it deletes the directory. active_ records
 * that there is something to undo, so a second End, or the destructor after one, does nothing.
 */
#include "read_mode_override.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kVendorDirectory = "DadeZorodis";
constexpr const char* kVariableFile = "DadeZorodis/tessel";

// An empty or relative TMPDIR is passed over, so the path does not depend on the current
// directory.
std::string TemporaryBase() {
    const char* base = std::getenv("TMPDIR");
    if (base != nullptr && base[0] == '/') return base;
    return "/tmp";
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

bool ReadModeOverride::Begin(const std::string& value, std::string* error) {
    End();
    std::string pattern = TemporaryBase() + "/icontool-env-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot make a private ENV directory: " + std::string(std::strerror(errno));
        return false;
    }
    // Set before the steps that can fail, because RemoveDirectory works from it when they do.
    directory_ = pattern;
    std::string vendor = directory_ + "/" + kVendorDirectory;
    std::string variable = directory_ + "/" + kVariableFile;
    bool written = false;
    if (::mkdir(vendor.c_str(), 0700) == 0) {
        int fd = ::open(variable.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            written = WriteAll(fd, "READMODE=" + value + "\n");
            // The descriptor is closed even after a failed write, and an error from close counts
            // as a failed write.
            written = (::close(fd) == 0) && written;
        }
    }
    if (!written) {
        *error = "cannot write the read mode: " + std::string(std::strerror(errno));
        RemoveDirectory();
        return false;
    }
    // Left unset when the variable did not exist, so End can tell removing it from restoring an
    // empty value.
    if (const char* old = std::getenv("TESSEL_ENV_DIR"); old != nullptr) previous_ = old;
    ::setenv("TESSEL_ENV_DIR", directory_.c_str(), 1);
    active_ = true;
    return true;
}

void ReadModeOverride::End() {
    if (!active_) return;
    active_ = false;
    if (previous_) {
        ::setenv("TESSEL_ENV_DIR", previous_->c_str(), 1);
    } else {
        ::unsetenv("TESSEL_ENV_DIR");
    }
    previous_.reset();
    RemoveDirectory();
}

void ReadModeOverride::RemoveDirectory() {
    ::unlink((directory_ + "/" + kVariableFile).c_str());
    ::rmdir((directory_ + "/" + kVendorDirectory).c_str());
    ::rmdir(directory_.c_str());
    directory_.clear();
}
