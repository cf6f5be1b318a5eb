/*
 * Reads a whole file or standard input into a vector in blocks, refusing unsuitable kinds of file
 * before the first read and stopping at a size limit.
 */
#include "files/png_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int ReadPngInput(const std::string& path, std::vector<uint8_t>* bytes, size_t most) {
    bool standardInput = path == "-";
    // A duplicate lets the close below leave descriptor 0 open. O_NONBLOCK keeps the opening of a
    // named pipe from waiting for a writer before fstat can refuse it.
    int fd = standardInput ? ::fcntl(0, F_DUPFD_CLOEXEC, 0)
                           : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!standardInput && !S_ISREG(st.st_mode)) {
        error = EINVAL;  // a device or pipe by name could block or never end
    } else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= most) {
        bytes->reserve(bytes->size() + static_cast<size_t>(st.st_size));
    }
    size_t start = bytes->size();
    uint8_t buffer[65536];
    while (error == 0) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        // Only this call's bytes count towards the limit; blocks appended before an error stay in
        // *bytes.
        if (bytes->size() - start + static_cast<size_t>(got) > most) {
            error = EFBIG;
            break;
        }
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    ::close(fd);
    return error;
}

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }
