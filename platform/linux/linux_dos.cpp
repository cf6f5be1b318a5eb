#include "platform/linux_dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_handle.h"
#include "read_args.h"
#include "zeroed_memory.h"

namespace {

// One value for each thread, so a failure in one does not overwrite what another is about to read
// with IoErr.
thread_local int32_t lastError = 0;

// Returns 0 so that calls whose failure value is 0 can return it directly; those that fail with -1
// call it and then return their own value. Pass an errno saved before any clean-up, since close
// may change it.
int32_t Fail(int error) {
    lastError = DosErrorFromErrno(error);
    return 0;
}

void FillInfo(const struct stat& st, const char* name, FileInfoBlock* fib) {
    if (S_ISLNK(st.st_mode)) {
        fib->fib_DirEntryType = ST_SOFTLINK;
    } else if (S_ISDIR(st.st_mode)) {
        fib->fib_DirEntryType = ST_USERDIR;
    } else {
        fib->fib_DirEntryType = ST_FILE;
    }
    fib->fib_Size = st.st_size;
    uint32_t protection = 0;
    if (!(st.st_mode & S_IRUSR)) protection |= FIBF_READ;
    if (!(st.st_mode & S_IWUSR)) protection |= FIBF_WRITE | FIBF_DELETE;
    if (!(st.st_mode & S_IXUSR)) protection |= FIBF_EXECUTE;
    fib->fib_Protection = protection;
    // The name cut to the field, as a formatted print would, without one.
    size_t length = name != nullptr ? strnlen(name, sizeof(fib->fib_FileName) - 1) : 0;
    if (length != 0) std::memcpy(fib->fib_FileName, name, length);
    fib->fib_FileName[length] = '\0';
}

mode_t CurrentUmask() {
    // Read it without changing it: umask() would race with other threads.
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            unsigned value = 0;
            // The value is octal: "0022" is read as 022. The space in the format matches the tab
            // that the kernel writes after the colon.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(value);
            }
        }
        std::fclose(status);
    }
    // The usual umask, used when /proc is not mounted or its status has no such line.
    return 022;
}

/// The platform's bits deny; a cleared bit grants that right to everyone
/// the user's umask lets have it.
mode_t ModeOfProtection(uint32_t protection) {
    // chmod does not apply the umask by itself, so it is done here. With umask 022, protection 0
    // becomes 0777 and then 0755; with FIBF_EXECUTE set it becomes 0666 and then 0644. FIBF_DELETE
    // has no effect.
    mode_t mode = 0;
    if (!(protection & FIBF_READ)) mode |= 0444;
    if (!(protection & FIBF_WRITE)) mode |= 0222;
    if (!(protection & FIBF_EXECUTE)) mode |= 0111;
    return mode & ~CurrentUmask();
}

/// A variable name is a relative path of plain components: it never names
/// anything outside the ENV directory.
bool SafeVariableName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // The test is <= so that a trailing slash still yields a last, empty part and is refused. For
    // "a/" the second round starts at 2, which equals the size, and finds "". For "a/b" start ends
    // at 4, past the size, and the name is accepted.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool ClearNonBlocking(FileHandle* handle) {
    int flags = fcntl(handle->fd, F_GETFL);
    if (flags < 0 || fcntl(handle->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    handle->nonBlocking = false;
    return true;
}

/// Reads from the descriptor until length bytes, the end of the file or an
/// error, as fread would.
int32_t ReadDirect(FileHandle* handle, void* buffer, int32_t length) {
    auto* into = static_cast<char*>(buffer);
    int32_t got = 0;
    while (got < length) {
        ssize_t piece = ::read(handle->fd, into + got, static_cast<size_t>(length - got));
        if (piece > 0) {
            got += static_cast<int32_t>(piece);
            continue;
        }
        if (piece == 0) break;
        if (errno == EINTR) continue;
        // The read would block, so the descriptor is made blocking and the read tried again.
        // ClearNonBlocking also clears the handle's flag, so this happens at most once for a
        // handle.
        if (errno == EAGAIN && handle->nonBlocking && ClearNonBlocking(handle)) continue;
        Fail(errno);
        // Bytes that already arrived are still handed over, with the error left in lastError; -1
        // means that nothing was read.
        return got == 0 ? -1 : got;
    }
    return got;
}

}  // namespace

// errno to platform error numbers, the one table IoErr answers from:
//
//   ENOENT              205 ERROR_OBJECT_NOT_FOUND
//   ENOTDIR             204 ERROR_DIR_NOT_FOUND
//   EISDIR              212 ERROR_OBJECT_WRONG_TYPE
//   EACCES, EPERM       224 ERROR_READ_PROTECTED (for writes too: errno does not say which)
//   EEXIST              203 ERROR_OBJECT_EXISTS
//   ENOTEMPTY           216 ERROR_DIRECTORY_NOT_EMPTY
//   EBUSY, ETXTBSY      202 ERROR_OBJECT_IN_USE
//   ENOSPC, EDQUOT      221 ERROR_DISK_FULL
//   EFBIG               207 ERROR_OBJECT_TOO_LARGE (a file-size limit)
//   EROFS               214 ERROR_DISK_WRITE_PROTECTED
//   ENAMETOOLONG        210 ERROR_INVALID_COMPONENT_NAME
//   ELOOP               217 ERROR_TOO_MANY_LEVELS
//   EXDEV               215 ERROR_RENAME_ACROSS_DEVICES
//   ENOMEM              103 ERROR_NO_FREE_STORE
//   ESPIPE, EOVERFLOW   219 ERROR_SEEK_ERROR
//   EINVAL, EBADF       211 ERROR_INVALID_LOCK
//   other               225 ERROR_NOT_A_DOS_DISK
int32_t tessel::DosErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return 0;
        case ENOENT:
            return ERROR_OBJECT_NOT_FOUND;
        case ENOTDIR:
            return ERROR_DIR_NOT_FOUND;
        case EISDIR:
            return ERROR_OBJECT_WRONG_TYPE;
        case EACCES:
        case EPERM:
            return ERROR_READ_PROTECTED;
        case EEXIST:
            return ERROR_OBJECT_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIRECTORY_NOT_EMPTY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_OBJECT_IN_USE;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EFBIG:
            return ERROR_OBJECT_TOO_LARGE;
        case EROFS:
            return ERROR_DISK_WRITE_PROTECTED;
        case ENAMETOOLONG:
            return ERROR_INVALID_COMPONENT_NAME;
        case ELOOP:
            return ERROR_TOO_MANY_LEVELS;
        case EXDEV:
            return ERROR_RENAME_ACROSS_DEVICES;
        case ENOMEM:
            return ERROR_NO_FREE_STORE;
        case ESPIPE:
        case EOVERFLOW:
            return ERROR_SEEK_ERROR;
        case EINVAL:
        case EBADF:
            return ERROR_INVALID_LOCK;
        default:
            return ERROR_NOT_A_DOS_DISK;
    }
}

std::string tessel::EnvDirectory() {
    // An explicit directory is taken as it stands, with nothing appended.
    if (const char* dir = std::getenv("TESSEL_ENV_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    std::string config;
    // A relative XDG_CONFIG_HOME is passed over, as the XDG specification asks. With only
    // HOME=/root set the result is /root/.config/tessel/env; with none of the three it is relative
    // to the current directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::string(home) + "/.config";
    } else {
        config = ".config";
    }
    return config + "/tessel/env";
}

// Gives the handle its stdio stream, made once and then kept. The stream starts at the
// descriptor's present offset, so it goes on where a direct read stopped. The descriptor is made
// blocking first, because stdio would take EAGAIN for a read error. Null means failure, with the
// reason in errno.
FILE* StreamOf(FileHandle* handle) {
    if (handle->stream != nullptr) return handle->stream;
    if (handle->nonBlocking && !ClearNonBlocking(handle)) return nullptr;
    handle->stream = fdopen(handle->fd, handle->streamMode);
    return handle->stream;
}

BPTR LinuxDOS::Open(const char* name, int32_t mode) {
    if (name == nullptr || *name == '\0') {
        lastError = ERROR_OBJECT_NOT_FOUND;
        return 0;
    }
    // MODE_READWRITE has no O_CREAT, so it fails on a missing file, while MODE_NEWFILE creates the
    // file or empties it. The stdio mode must fit the flags, or the later fdopen refuses the
    // descriptor; fdopen itself does not truncate for "w+b".
    int flags = 0;
    const char* stdioMode = nullptr;
    switch (mode) {
        case MODE_OLDFILE:
            flags = O_RDONLY;
            stdioMode = "rb";
            break;
        case MODE_READWRITE:
            flags = O_RDWR;
            stdioMode = "r+b";
            break;
        case MODE_NEWFILE:
            flags = O_RDWR | O_CREAT | O_TRUNC;
            stdioMode = "w+b";
            break;
        default:
            lastError = ERROR_ACTION_NOT_KNOWN;
            return 0;
    }
    // An existing file is opened without blocking, so that a FIFO or a
    // device standing in its place cannot hold the caller forever; only a
    // regular file is taken. O_NONBLOCK means nothing to the reads of a
    // regular file on Linux, so it is cleared only when one would block.
    bool existing = mode == MODE_OLDFILE;
    int fd = ::open(name, flags | O_CLOEXEC | (existing ? O_NONBLOCK : 0), 0666);
    if (fd < 0) return Fail(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return Fail(error);
    }
    // A read-only open of a directory succeeds on Linux, so it has to be turned away here. In the
    // other modes a device or a FIFO is let through.
    if (S_ISDIR(st.st_mode) || (existing && !S_ISREG(st.st_mode))) {
        ::close(fd);
        lastError = ERROR_OBJECT_WRONG_TYPE;
        return 0;
    }
    auto* handle = new (std::nothrow) FileHandle{};
    if (handle == nullptr) {
        ::close(fd);
        lastError = ERROR_NO_FREE_STORE;
        return 0;
    }
    handle->fd = fd;
    handle->streamMode = stdioMode;
    handle->opened = st;
    handle->openedCurrent = true;
    // Remembers that O_NONBLOCK is set, so that ReadDirect and StreamOf know to clear it.
    handle->nonBlocking = existing;
    return reinterpret_cast<BPTR>(handle);
}

int32_t LinuxDOS::Close(BPTR file) {
    if (file == 0) return 1;
    FileHandle* handle = HandleOf(file);
    int result = handle->stream != nullptr ? std::fclose(handle->stream) : ::close(handle->fd);
    int error = errno;
    std::free(handle->buffer);
    delete handle;
    if (result != 0) return Fail(error);
    return 1;
}

int32_t LinuxDOS::Read(BPTR file, void* buffer, int32_t length) {
    if (file == 0 || length < 0) {
        lastError = ERROR_INVALID_LOCK;
        return -1;
    }
    FileHandle* handle = HandleOf(file);
    handle->openedCurrent = false;
    // If the first read takes 10 bytes from the descriptor, the second one makes a stream that
    // begins at offset 10. Once a stream exists, reads must go through it, since its buffer may be
    // ahead of the caller or hold unwritten data.
    if (!handle->readBefore && handle->stream == nullptr) {
        // Nothing has moved the descriptor but this read: one system call
        // for a caller that reads the whole file, or only its start.
        handle->readBefore = true;
        return ReadDirect(handle, buffer, length);
    }
    handle->readBefore = true;
    FILE* stream = StreamOf(handle);
    if (stream == nullptr) {
        Fail(errno);
        return -1;
    }
    size_t got = std::fread(buffer, 1, static_cast<size_t>(length), stream);
    // A short count at the end of the file is no error; ferror tells the two apart. At the end the
    // result is 0.
    if (got < static_cast<size_t>(length) && std::ferror(stream)) {
        Fail(errno);
        if (got == 0) return -1;
    }
    return static_cast<int32_t>(got);
}

// The count says what the stream accepted, not what reached the file: the bytes may wait in its
// buffer until Flush, Sync or Close. -1 means that nothing was taken, while writing 0 bytes
// returns 0.
int32_t LinuxDOS::Write(BPTR file, const void* buffer, int32_t length) {
    if (file == 0 || length < 0) {
        lastError = ERROR_INVALID_LOCK;
        return -1;
    }
    FileHandle* handle = HandleOf(file);
    handle->openedCurrent = false;
    FILE* stream = StreamOf(handle);
    if (stream == nullptr) {
        Fail(errno);
        return -1;
    }
    size_t put = std::fwrite(buffer, 1, static_cast<size_t>(length), stream);
    if (put < static_cast<size_t>(length)) {
        Fail(errno);
        if (put == 0 && length > 0) return -1;
    }
    return static_cast<int32_t>(put);
}

int64_t LinuxDOS::Seek(BPTR file, int64_t position, int32_t mode) {
    if (file == 0) {
        lastError = ERROR_INVALID_LOCK;
        return -1;
    }
    FileHandle* handle = HandleOf(file);
    handle->openedCurrent = false;
    FILE* stream = StreamOf(handle);
    if (stream == nullptr) {
        Fail(errno);
        return -1;
    }
    int whence = mode == OFFSET_BEGINNING ? SEEK_SET : mode == OFFSET_END ? SEEK_END : SEEK_CUR;
    off_t before = ftello(stream);
    // A seek to where the file stands moves nothing: the buffer stays as it
    // is (moving would push out what it holds and read the block back).
    // After the end was met the seek is made, as it clears that mark.
    bool stays = (whence == SEEK_CUR && position == 0) || (whence == SEEK_SET && position == before);
    if (before >= 0 && stays && !std::feof(stream)) return before;
    if (before < 0 || fseeko(stream, static_cast<off_t>(position), whence) != 0) {
        Fail(errno);
        return -1;
    }
    return before;
}

int32_t LinuxDOS::Flush(BPTR file) {
    if (file == 0) return 0;
    FILE* stream = HandleOf(file)->stream;
    // Without a stream nothing is buffered, so there is nothing to do and the call succeeds.
    if (stream != nullptr && std::fflush(stream) != 0) return Fail(errno);
    return 1;
}

int32_t LinuxDOS::Sync(BPTR file) {
    if (file == 0) return 0;
    FileHandle* handle = HandleOf(file);
    // The stream's buffer has to reach the kernel first: fsync knows nothing of bytes still held
    // by stdio.
    if (handle->stream != nullptr && std::fflush(handle->stream) != 0) return Fail(errno);
    if (fsync(handle->fd) != 0) return Fail(errno);
    return 1;
}

int64_t LinuxDOS::SetFileSize(BPTR file, int64_t position, int32_t mode) {
    if (file == 0) {
        lastError = ERROR_INVALID_LOCK;
        return -1;
    }
    FileHandle* handle = HandleOf(file);
    handle->openedCurrent = false;
    if (handle->stream != nullptr && std::fflush(handle->stream) != 0) {
        Fail(errno);
        return -1;
    }
    off_t base = 0;
    if (mode == OFFSET_CURRENT || mode == OFFSET_END) {
        struct stat st;
        if (mode == OFFSET_END && fstat(handle->fd, &st) != 0) {
            Fail(errno);
            return -1;
        }
        base = mode == OFFSET_END
                   ? st.st_size
                   : (handle->stream != nullptr ? ftello(handle->stream) : ::lseek(handle->fd, 0, SEEK_CUR));
        if (base < 0) {
            Fail(errno);
            return -1;
        }
    }
    off_t size = base + static_cast<off_t>(position);
    if (size < 0) {
        lastError = ERROR_SEEK_ERROR;
        return -1;
    }
    if (::ftruncate(handle->fd, size) != 0) {
        Fail(errno);
        return -1;
    }
    return size;
}

int32_t LinuxDOS::SetVBuf(BPTR file, void* buffer, int32_t type, int32_t size) {
    if (file == 0) return -1;
    FILE* stream = StreamOf(HandleOf(file));
    if (stream == nullptr) return -1;
    FileHandle* handle = HandleOf(file);
    int mode = type == BUF_FULL ? _IOFBF : type == BUF_LINE ? _IOLBF : _IONBF;
    size_t bytes = size > 0 ? static_cast<size_t>(size) : BUFSIZ;
    // The C library takes a size only with a buffer (without one it picks
    // the file system's block size and asks for it): so the buffer is made
    // here, of the size asked.
    char* made = nullptr;
    if (buffer == nullptr && mode != _IONBF) {
        made = static_cast<char*>(std::malloc(bytes));
        if (made == nullptr) return -1;
        buffer = made;
    }
    if (setvbuf(stream, static_cast<char*>(buffer), mode, bytes) != 0) {
        std::free(made);
        return -1;
    }
    std::free(handle->buffer);
    handle->buffer = made;
    return 0;
}

int32_t LinuxDOS::ExamineFH(BPTR file, FileInfoBlock* fib) {
    if (file == 0 || fib == nullptr) {
        lastError = ERROR_INVALID_LOCK;
        return 0;
    }
    FileHandle* handle = HandleOf(file);
    if (handle->openedCurrent) {
        // Nothing was done through the handle since the open's fstat.
        FillInfo(handle->opened, "", fib);
        return 1;
    }
    struct stat st;
    if (fstat(handle->fd, &st) != 0) return Fail(errno);
    FillInfo(st, "", fib);
    return 1;
}

BPTR LinuxDOS::Lock(const char* name, int32_t) {
    if (name == nullptr || *name == '\0') {
        lastError = ERROR_OBJECT_NOT_FOUND;
        return 0;
    }
    struct stat st;
    if (lstat(name, &st) != 0) return Fail(errno);
    auto* lock = new (std::nothrow) LockRecord{};
    if (lock == nullptr) {
        lastError = ERROR_NO_FREE_STORE;
        return 0;
    }
    lock->path = name;
    return reinterpret_cast<BPTR>(lock);
}

void LinuxDOS::UnLock(BPTR lock) {
    LockRecord* record = LockOf(lock);
    if (record == nullptr) return;
    if (record->directoryFd >= 0) ::close(record->directoryFd);
    if (record->objectFd >= 0) ::close(record->objectFd);
    delete record;
}

std::string LinuxDOS::NameOfLock(BPTR lock) { return lock != 0 ? PathOfLock(LockOf(lock)) : std::string(); }

int32_t LinuxDOS::Examine(BPTR lock, FileInfoBlock* fib) {
    if (lock == 0 || fib == nullptr) {
        lastError = ERROR_INVALID_LOCK;
        return 0;
    }
    const std::string& path = PathOfLock(LockOf(lock));
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return Fail(errno);
    FillInfo(st, FilePart(path.c_str()), fib);
    return 1;
}

int32_t LinuxDOS::DeleteFile(const char* name) {
    if (name == nullptr) return 0;
    if (::unlink(name) != 0) {
        // unlink refuses a directory with EISDIR on Linux and EPERM under POSIX, so rmdir is tried
        // next. If that fails too, errno is now rmdir's, and a directory with entries reports
        // ERROR_DIRECTORY_NOT_EMPTY.
        if (errno == EISDIR || errno == EPERM) {
            if (::rmdir(name) == 0) return 1;
        }
        return Fail(errno);
    }
    return 1;
}

int32_t LinuxDOS::Rename(const char* oldName, const char* newName) {
    if (oldName == nullptr || newName == nullptr) return 0;
    // An existing file called newName is replaced in one step. Nothing is copied between file
    // systems: that fails with ERROR_RENAME_ACROSS_DEVICES.
    if (::rename(oldName, newName) != 0) return Fail(errno);
    return 1;
}

int32_t LinuxDOS::SetProtection(const char* name, uint32_t protection) {
    if (name == nullptr) return 0;
    if (::chmod(name, ModeOfProtection(protection)) != 0) return Fail(errno);
    return 1;
}

int32_t LinuxDOS::SetProtectionFH(BPTR file, uint32_t protection) {
    if (file == 0) {
        lastError = ERROR_INVALID_LOCK;
        return 0;
    }
    FileHandle* handle = HandleOf(file);
    // The status kept from the open no longer has the right mode, so ExamineFH must ask the system
    // again.
    handle->openedCurrent = false;
    if (::fchmod(handle->fd, ModeOfProtection(protection)) != 0) {
        return Fail(errno);
    }
    return 1;
}

// Points just past the last '/' or ':' within path itself, so the result lives as long as path
// does. "work:docs/a.txt" gives "a.txt", "docs/" gives "", and a name with neither mark is
// returned whole.
const char* LinuxDOS::FilePart(const char* path) {
    if (path == nullptr) return nullptr;
    const char* part = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == ':') part = p + 1;
    }
    return part;
}

int32_t LinuxDOS::IoErr() { return lastError; }

// Hands back the old code, so a caller can put it back after clean-up that may fail.
int32_t LinuxDOS::SetIoErr(int32_t code) {
    int32_t before = lastError;
    lastError = code;
    return before;
}

void* LinuxDOS::AllocDosObject(uint32_t type, const TagItem*) {
    switch (type) {
        case DOS_FIB:
            return AllocateZeroed(sizeof(FileInfoBlock));
        case DOS_RDARGS:
            return AllocateZeroed(sizeof(RDArgs));
        default:
            lastError = ERROR_ACTION_NOT_KNOWN;
            return nullptr;
    }
}

void LinuxDOS::FreeDosObject(uint32_t type, void* object) {
    if (object == nullptr) return;
    // The parsed arguments are released first, while the RDArgs that leads to them still exists.
    if (type == DOS_RDARGS) FreeArgs(static_cast<RDArgs*>(object));
    std::free(object);
}

// Returns the length without the closing zero, or -1. A value that does not fit is cut to size - 1
// bytes.
int32_t LinuxDOS::GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) {
    if (name == nullptr || buffer == nullptr || size <= 0) {
        lastError = ERROR_REQUIRED_ARG_MISSING;
        return -1;
    }
    // There are no local variables in this stand-in; only global ones.
    if ((flags & GVF_LOCAL_ONLY) || !SafeVariableName(name)) {
        lastError = ERROR_OBJECT_NOT_FOUND;
        return -1;
    }
    std::string path = EnvDirectory() + "/" + name;
    // Without blocking: a FIFO in the variable's place must not hang the
    // caller; it is refused below like anything that is not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // O_NOFOLLOW makes a link in the variable's place fail with ELOOP, which IoErr gives as
    // ERROR_TOO_MANY_LEVELS.
    if (fd < 0) {
        Fail(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        lastError = ERROR_OBJECT_WRONG_TYPE;
        return -1;
    }
    int32_t stored = 0;
    // One byte stays free for the closing zero. With size 1 nothing is read and the result is an
    // empty string.
    while (stored < size - 1) {
        ssize_t got = ::read(fd, buffer + stored, static_cast<size_t>(size - 1 - stored));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        stored += static_cast<int32_t>(got);
    }
    ::close(fd);
    // A file holding "blue", a line feed and "red" gives 8 bytes, cut here to 4; with
    // GVF_BINARY_VAR the result stays 8.
    if (!(flags & GVF_BINARY_VAR)) {
        // A text variable ends at its first line feed.
        for (int32_t i = 0; i < stored; ++i) {
            if (buffer[i] == '\n') {
                stored = i;
                break;
            }
        }
    }
    // Also done for binary variables, whose length has to be taken from the result since they may
    // contain zeros. stored is at most size - 1, so this stays inside the buffer.
    buffer[stored] = '\0';
    return stored;
}

RDArgs* LinuxDOS::ReadArgs(const char* templ, intptr_t* results, RDArgs* args) {
    int32_t error = 0;
    RDArgs* done = ParseArgs(templ, results, args, &error);
    // The parser reports through its own variable, so a successful parse leaves the earlier IoErr
    // value alone.
    if (done == nullptr) lastError = error;
    return done;
}

void LinuxDOS::FreeArgs(RDArgs* args) { ReleaseParsedArgs(args); }
