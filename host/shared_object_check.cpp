/*
 * Checks how an ELF file is laid out on disk and answers in words, an empty string meaning no
 * objection. SharedObjectProblem opens the file, reads its first bytes, then tests the header, the
 * program header table and each segment's range in turn. Each step relies on what the earlier ones
 * established, so their order matters. Descriptor closes the file on every return path.
 */
#include "shared_object_check.h"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeData = ELFDATA2LSB;
#else
constexpr unsigned char kNativeData = ELFDATA2MSB;
#endif
constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
/// More program headers than any shared object has; bounds what is read.
constexpr size_t kMaxProgramHeaders = 256;
/// The first read: the ELF header and, as linkers place them, the program
/// headers right after it, in one system call.
constexpr size_t kFirstRead = 1024;

/// Closes the descriptor when the check ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadAt(int fd, void* into, size_t count, uint64_t offset) {
    auto* at = static_cast<char*>(into);
    while (count != 0) {
        ssize_t got = ::pread(fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before count bytes were read, for instance because it shrank
        // after its size was taken, so it fails like an error.
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

/// True when [offset, offset + length) lies within a file of `size` bytes.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    // Subtracting, where offset + length could wrap round, copes with huge header values: offset
    // 900 and length 200 in 1000 bytes compare 200 with 100 and fail. The first test has to come
    // first, or size - offset itself would wrap.
    return offset <= size && length <= size - offset;
}

}  // namespace

std::string SharedObjectProblem(const std::string& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return std::strerror(errno);
    struct stat st;
    if (::fstat(file.fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    auto size = static_cast<uint64_t>(st.st_size);

    ElfW(Ehdr) header;
    alignas(ElfW(Phdr)) unsigned char start[kFirstRead];
    size_t started = static_cast<size_t>(std::min<uint64_t>(size, sizeof start));
    if (size < sizeof header || !ReadAt(file.fd, start, started, 0)) {
        return "too short for an ELF header";
    }
    std::memcpy(&header, start, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    if (header.e_ident[EI_CLASS] != kNativeClass || header.e_ident[EI_DATA] != kNativeData) {
        return "an ELF file of another word size or byte order";
    }
    if (header.e_type != ET_DYN) return "not a shared object";
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        header.e_phnum > kMaxProgramHeaders) {
        return "no usable program headers";
    }
    // In a 64-bit process 13 headers of 56 bytes make 728; right after the 64-byte ELF header they
    // end at 792, within the first 1024 bytes, so no second read is needed.
    uint64_t tableSize = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
    if (!Within(header.e_phoff, tableSize, size)) return "cut short: its program headers are missing";
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (Within(header.e_phoff, tableSize, started)) {
        std::memcpy(segments.data(), start + header.e_phoff, tableSize);
    } else if (!ReadAt(file.fd, segments.data(), tableSize, header.e_phoff)) {
        return "its program headers cannot be read";
    }
    for (const ElfW(Phdr) & segment : segments) {
        // The size in the file counts here, not the size in memory, which may be larger for
        // zero-filled data.
        if (!Within(segment.p_offset, segment.p_filesz, size)) {
            return "cut short: a segment runs past the end of the file";
        }
    }
    return "";
}
