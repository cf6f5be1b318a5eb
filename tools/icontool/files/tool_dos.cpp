/*
 * Keeps each served image in an anonymous memory file and redirects opening its name to that
 * file's /proc path. served_ owns the descriptors: replacing, stopping or destroying closes them,
 * after which a path from ServedPath no longer stands for the image.
 */
#include "files/tool_dos.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/output_stream.h"

ToolDOS::~ToolDOS() { StopServing(); }

int32_t ToolDOS::ServeBytes(const std::string& name, const uint8_t* bytes, size_t size) {
    // The old descriptor is closed first, since the assignment below would only overwrite its
    // number. If a later step fails, the name is therefore no longer served.
    StopServing(name);
    int fd = ::memfd_create("icontool-image", MFD_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    if (int error = WriteAll(fd, bytes, size); error != 0) {
        ::close(fd);
        return DosErrorFromErrno(error);
    }
    std::lock_guard guard(lock_);
    served_[name] = fd;
    return 0;
}

void ToolDOS::StopServing(const std::string& name) {
    std::lock_guard guard(lock_);
    if (auto it = served_.find(name); it != served_.end()) {
        ::close(it->second);
        served_.erase(it);
    }
}

void ToolDOS::StopServing() {
    std::lock_guard guard(lock_);
    for (auto& [name, fd] : served_) ::close(fd);
    served_.clear();
}

std::string ToolDOS::ServedPath(const std::string& name) {
    std::lock_guard guard(lock_);
    auto it = served_.find(name);
    return it == served_.end() ? name : "/proc/self/fd/" + std::to_string(it->second);
}

BPTR ToolDOS::Open(const char* name, int32_t mode) {
    std::string memory;
    {
        std::lock_guard guard(lock_);
        if (mode == MODE_OLDFILE && name != nullptr) {
            // A fresh open of the memory file: its own position, from the start.
            if (auto it = served_.find(name); it != served_.end()) {
                memory = "/proc/self/fd/" + std::to_string(it->second);
            }
        }
    }
    // The base class gets the /proc path, so for a name served here it does not look for a Serving
    // of that name.
    return MemoryFileDOS::Open(memory.empty() ? name : memory.c_str(), mode);
}
