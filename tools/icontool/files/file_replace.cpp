#include "files/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "text/output_stream.h"
#include "platform/file_replace.h"
#include "platform/linux_dos.h"
#include "platform/linux_exec.h"

namespace {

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

}  // namespace

int32_t FindOutputTarget(const std::string& path, OutputTarget* target) {
    LinuxDOS dos;
    auto found = std::make_unique<ReplaceTarget>();
    if (dos.ExamineTarget(path.c_str(), found.get()) == 0) return ErrorOf(dos, ERROR_OBJECT_NOT_FOUND);
    if (found->rt_Directory != 0) dos.UnLock(found->rt_Directory);
    target->ordinary = found->rt_Kind != TARGET_OTHER;
    target->exists = found->rt_Kind != TARGET_NONE;
    target->path = found->rt_Name;
    return 0;
}

int32_t ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes, LinuxDOS* through) {
    // The save's own steps; a new file gets the rights of any new file:
    // read and write as the umask allows. They examine the path once; only
    // what is no ordinary file is looked at again.
    LinuxDOS own;
    LinuxExec exec;
    LinuxDOS* dos = through != nullptr ? through : &own;
    int32_t error = ReplaceFileBytes(dos, &exec, path.c_str(), bytes.data(), bytes.size(), {FIBF_EXECUTE, 0});
    if (error != ERROR_OBJECT_WRONG_TYPE) return error;
    OutputTarget target;
    if (int32_t found = FindOutputTarget(path, &target); found != 0) return found;
    return target.ordinary ? error : WriteInPlace(path, bytes);
}
