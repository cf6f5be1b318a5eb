#include "run/failure_cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/exit_status.h"
#include "format/icon_file.h"
#include "text/icon_names.h"
#include "platform/linux_dos.h"
#include "text/system_error_text.h"
#include "text/path_parts.h"

namespace {

/// "directory Work does not exist" for the first directory on the way to
/// path that is missing, "Work is not a directory" for one that is a file;
/// empty when every directory on the way is there.
std::string MissingDirectory(const std::string& path) {
    std::string directory = DirectoryPart(path);
    if (directory.empty() || directory == "/") return "";
    size_t at = directory.front() == '/' ? 1 : 0;
    while (true) {
        size_t slash = directory.find('/', at);
        std::string prefix = directory.substr(0, slash);
        struct stat st;
        if (::stat(prefix.c_str(), &st) != 0) {
            return errno == ENOENT ? "directory " + ShownFileName(prefix) + " does not exist"
                                   : SystemErrorText(errno);
        }
        if (!S_ISDIR(st.st_mode)) return ShownFileName(prefix) + " is not a directory";
        if (slash == std::string::npos) return "";
        at = slash + 1;
    }
}

/// The first bytes of a file, or none; errno is left as the failure's.
bool ReadStart(const std::string& path, uint8_t* bytes, size_t size, size_t* got, struct stat* st) {
    // Without blocking: a FIFO in place of the icon must not stall the tool.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, st) == 0;
    *got = 0;
    while (ok && S_ISREG(st->st_mode) && *got < size) {
        ssize_t n = ::read(fd, bytes + *got, size - *got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        *got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

/// "foo" for "foo.png": the name an icon of the picture would have.
std::string WithoutExtension(const std::string& name) {
    std::string part = LastPart(name);
    size_t dot = part.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, name.size() - (part.size() - dot));
}

Failure NotFound(const std::string& name, const std::string& file) {
    std::string directory = MissingDirectory(file);
    if (!directory.empty()) return {ERROR_OBJECT_NOT_FOUND, directory, false};
    uint8_t start[kPngSignatureSize];
    size_t got = 0;
    struct stat st;
    if (name != file && ReadStart(name, start, sizeof start, &got, &st) && S_ISREG(st.st_mode)) {
        if (IsPngSignature(start, static_cast<uint32_t>(got))) {
            std::string base = WithoutExtension(name);
            return {ERROR_OBJECT_NOT_FOUND,
                    "is a PNG file, not an icon; icons are named " + ShownFileName(base) + " or " +
                        ShownFileName(base) + ".info",
                    true};
        }
        return {
            ERROR_OBJECT_NOT_FOUND,
            "no such icon; " + ShownFileName(name) + " is a file, its icon would be " + ShownFileName(file),
            false};
    }
    return {ERROR_OBJECT_NOT_FOUND, "no such file", false};
}

/// The words the CUSTOM read mode's refusals begin with; the tool adds
/// what to do.
constexpr char kCustomRefusal[] = "the CUSTOM read mode does not take";

/// Why the file's PNG data was refused: what the file system says of the
/// file, else the module's own words.
std::string WrongType(const std::string& file, bool custom, const std::string& moduleCause) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return SystemErrorText(errno);
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (moduleCause.empty()) return "the PNG data is damaged";
    if (custom && moduleCause.rfind(kCustomRefusal, 0) == 0) {
        return moduleCause + "; the STANDARD read mode does: --read-mode standard";
    }
    return moduleCause;
}

/// The platform's errors for what the file system said, in its words.
std::string FileSystemCause(int32_t code) {
    switch (code) {
        case ERROR_DISK_FULL:
            return SystemErrorText(ENOSPC);
        case ERROR_OBJECT_TOO_LARGE:
            return SystemErrorText(EFBIG);
        case ERROR_READ_PROTECTED:
        case ERROR_WRITE_PROTECTED:
        case ERROR_DELETE_PROTECTED:
            return SystemErrorText(EACCES);
        case ERROR_DISK_WRITE_PROTECTED:
            return SystemErrorText(EROFS);
        case ERROR_NO_FREE_STORE:
            return SystemErrorText(ENOMEM);
        case ERROR_INVALID_COMPONENT_NAME:
            return SystemErrorText(ENAMETOOLONG);
        case ERROR_TOO_MANY_LEVELS:
            return SystemErrorText(ELOOP);
        case ERROR_OBJECT_IN_USE:
            return SystemErrorText(EBUSY);
        default:
            return "";
    }
}

/// "the file is write-protected (mode r--r--r--): ..." when the file is
/// there and may not be written, as a save judges it (root may write any
/// file that grants writing to anyone); empty otherwise.
std::string WriteProtectedFile(const std::string& file) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    bool writable =
        ::geteuid() == 0 ? (st.st_mode & 0222) != 0 : ::access(file.c_str(), W_OK) == 0 || errno != EACCES;
    if (writable) return "";
    std::string mode = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) {
        if ((st.st_mode & (0400 >> bit)) == 0) mode[static_cast<size_t>(bit)] = '-';
    }
    return "the file is write-protected (mode " + mode + "): 'chmod u+w " + ShownFileName(file) +
           "' lets it be saved";
}

bool IsFileSystemCause(int32_t code) {
    return code == ERROR_DISK_FULL || code == ERROR_OBJECT_TOO_LARGE || code == ERROR_DISK_WRITE_PROTECTED ||
           code == ERROR_READ_PROTECTED || code == ERROR_WRITE_PROTECTED;
}

}  // namespace

Failure FailureFromErrno(int error) { return {DosErrorFromErrno(error), SystemErrorText(error), false}; }

Failure ExplainLoadFailure(const std::string& name, const std::string& file, int32_t code, bool custom,
                           const std::string& moduleCause) {
    switch (code) {
        case ERROR_OBJECT_NOT_FOUND:
            return NotFound(name, file);
        case ERROR_DIR_NOT_FOUND: {
            std::string directory = MissingDirectory(file);
            return {code, directory.empty() ? SystemErrorText(ENOTDIR) : directory, false};
        }
        case ERROR_OBJECT_WRONG_TYPE:
            return {code, WrongType(file, custom, moduleCause), false};
        case ERROR_OBJECT_TOO_LARGE:
            return {code, moduleCause.empty() ? "the file is too large for an icon" : moduleCause, false};
        default: {
            std::string cause = FileSystemCause(code);
            return {code, cause.empty() ? moduleCause : cause, false};
        }
    }
}

Failure ExplainSaveFailure(const std::string& file, int32_t code, int32_t lastError,
                           const std::string& moduleCause) {
    // The module reports a failed write through libpng as 212: the thread's
    // last error still holds what the file system said. For a protected
    // file or directory the tool's words below say what to do.
    bool protection = code == ERROR_READ_PROTECTED || code == ERROR_WRITE_PROTECTED;
    if (code == ERROR_OBJECT_WRONG_TYPE && IsFileSystemCause(lastError)) {
        code = lastError;
    } else if (!moduleCause.empty() && !protection) {
        return {code, moduleCause, false};  // a refusal of the module's own: its limits, what the file is
    }
    if (code == ERROR_OBJECT_NOT_FOUND || code == ERROR_DIR_NOT_FOUND) {
        std::string directory = MissingDirectory(file);
        return {code, directory.empty() ? SystemErrorText(ENOENT) : directory, false};
    }
    std::string cause = FileSystemCause(code);
    if (code == ERROR_READ_PROTECTED || code == ERROR_WRITE_PROTECTED) {
        // The icon file's own protection, where it has one, is what stops
        // the save; else the directory's.
        std::string directory = DirectoryPart(file);
        std::string protectedFile = WriteProtectedFile(file);
        cause += "; " + (!protectedFile.empty() ? protectedFile
                                                : "cannot write in directory " +
                                                      ShownFileName(directory.empty() ? "." : directory));
    }
    return {code, cause, false};
}

std::string FailureLine(const std::string& file, const Failure& failure) {
    if (failure.causeAlone) return ShownFileName(file) + ": " + Printable(failure.cause) + "\n";
    return FailureText(file, failure.code, failure.cause);
}
