/*
 * Creates a uniquely named directory, writes files into it and deletes both when the object goes.
 * Make has to succeed before paths in the directory are used.
 */
#include "scratch_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "output_stream.h"

ScratchDirectory::~ScratchDirectory() {
    // The path is set only once Make succeeds, so otherwise there is nothing to remove.
    if (path_.empty()) return;
    if (DIR* dir = ::opendir(path_.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") ::unlink(File(name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path_.c_str());
}

int ScratchDirectory::Make() {
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over for /tmp.
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/icontool-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return errno;
    path_ = pattern;
    return 0;
}

int WriteNewFile(const std::string& path, const void* bytes, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = WriteAll(fd, bytes, size);
    // A close error counts only if writing succeeded; the first error is kept.
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}
