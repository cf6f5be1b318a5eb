#include "file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "output_stream.h"
#include "platform/linux_dos.h"

namespace {

constexpr int32_t kTempNameSize = TARGET_NAME_SIZE + 256;
constexpr int32_t kChunkBytes = 1 << 20;

int32_t ErrorOf(LinuxDOS& dos, int32_t otherwise) {
    int32_t error = dos.IoErr();
    return error != 0 ? error : otherwise;
}

/// A device or FIFO takes the bytes as they come; there is nothing to
/// rename over. Opening waits for a FIFO's reader, as a shell's redirection
/// does.
int32_t WriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    if (int error = WriteAll(fd, bytes.data(), bytes.size()); error != 0) {
        ::close(fd);
        return DosErrorFromErrno(error);
    }
    return ::close(fd) == 0 ? 0 : DosErrorFromErrno(errno);
}

bool WriteAll(LinuxDOS& dos, BPTR file, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t left = bytes.size() - done;
        int32_t count = left < static_cast<size_t>(kChunkBytes) ? static_cast<int32_t>(left) : kChunkBytes;
        if (dos.Write(file, bytes.data() + done, count) != count) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

int32_t FindOutputTarget(const std::string& path, OutputTarget* target) {
    LinuxDOS dos;
    auto found = std::make_unique<ReplaceTarget>();
    if (dos.ExamineTarget(path.c_str(), found.get()) == 0) return ErrorOf(dos, ERROR_OBJECT_NOT_FOUND);
    target->ordinary = found->rt_Kind != TARGET_OTHER;
    target->exists = found->rt_Kind != TARGET_NONE;
    target->path = found->rt_Name;
    return 0;
}

int32_t ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes) {
    LinuxDOS dos;
    auto target = std::make_unique<ReplaceTarget>();
    if (dos.ExamineTarget(path.c_str(), target.get()) == 0) return ErrorOf(dos, ERROR_OBJECT_NOT_FOUND);
    if (target->rt_Kind == TARGET_OTHER) return WriteInPlace(path, bytes);
    if (target->rt_Kind == TARGET_FILE && target->rt_Writable == 0) return ERROR_WRITE_PROTECTED;

    std::string tempName(kTempNameSize, '\0');
    BPTR file = dos.OpenTemporary(target->rt_Name, tempName.data(), kTempNameSize);
    if (file == 0) return ErrorOf(dos, ERROR_OBJECT_EXISTS);
    tempName.resize(tempName.find('\0'));
    // The rights go over before the contents do; a new file gets the rights
    // of any new file: read and write as the umask allows.
    bool done = (target->rt_Kind == TARGET_FILE ? dos.CopyProtectionFH(target->rt_Name, file)
                                                : dos.SetProtectionFH(file, FIBF_EXECUTE)) != 0 &&
                WriteAll(dos, file, bytes) && dos.Sync(file) != 0;
    int32_t error = done ? 0 : ErrorOf(dos, ERROR_DISK_FULL);
    // Renamed while still open: the open file holds the lock that tells
    // other writers the temporary file is no stale one.
    if (error == 0 && dos.Rename(tempName.c_str(), target->rt_Name) == 0)
        error = ErrorOf(dos, ERROR_OBJECT_WRONG_TYPE);
    dos.Close(file);
    if (error != 0) {
        dos.DeleteFile(tempName.c_str());
        return error;
    }
    if (dos.SyncDirectory(target->rt_Name) == 0) return ErrorOf(dos, ERROR_OBJECT_WRONG_TYPE);
    return 0;
}
