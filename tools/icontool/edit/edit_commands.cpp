// icontool create, set and move: every change is one save through the
// module, which writes beside the icon and replaces it only when done, so a
// failure leaves an existing icon as it was. Each holds the icon's lock from
// before it reads the icon until the new file is in place, so that changes
// of one icon by several runs at once all survive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/failure_cause.h"
#include "format/icon_file.h"
#include "format/icon_limits.h"
#include "format/image_header.h"
#include "format/position_patch.h"
#include "files/icon_lock.h"
#include "files/png_input.h"
#include "text/icon_names.h"
#include "platform/linux_dos.h"

namespace {

/// The name the module reads the PNG files of `create` under.
constexpr const char* kImageCopyName = "<icontool memory>/image.info";

int32_t ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ERROR_OBJECT_WRONG_TYPE;
    }
    uint8_t buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            return DosErrorFromErrno(error);
        }
        if (got == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    ::close(fd);
    return 0;
}

/// Applies the edits and saves the icon as saveName (the name through the
/// lock); messages say name. Reports and answers the exit status. The icon
/// is freed in every case.
int EditAndSave(ToolSession& session, const char* command, DiskObject* icon, const std::string& name,
                const std::string& saveName, const AttributeEdits& edits, bool onlyPosition) {
    IconLibrary& icons = session.Icons();
    std::string file = IconFileName(name);
    std::string lost = EditsLostFor(edits.type.value_or(icon->do_Type), edits);
    if (!lost.empty()) {
        icons.FreeIcon(icon);
        ReportUsage(command, lost + "; " + ShownFileName(file) + " was not changed");
        return kExitUsage;
    }
    int32_t error = ApplyEdits(icons, icon, edits);
    session.ClearLastError();
    std::string cause;
    if (error == 0 && !session.Host().SaveIcon(saveName.c_str(), icon, onlyPosition, &error, &cause) &&
        error == 0) {
        error = ERROR_OBJECT_WRONG_TYPE;
    }
    int32_t lastError = session.LastError();
    icons.FreeIcon(icon);
    if (error != 0) {
        Failure failure = ExplainSaveFailure(file, error, lastError, cause);
        std::fputs(FailureLine(file, failure).c_str(), stderr);
        return kExitFailed;
    }
    return kExitSuccess;
}

/// Whether the module's position-only rewrite takes the icon file as it
/// stands (one attribute chunk, a whole first datastream, every CRC good,
/// the result within the file limit), found from its bytes alone.
bool RewriteWillTake(const std::string& file, const IconPosition& position, bool customReadMode) {
    std::vector<uint8_t> bytes;
    if (ReadPngInput(file, &bytes, kMaxIconFileBytes) != 0) return false;
    PositionPatch patch;
    if (!PlanPositionPatch(bytes.data(), static_cast<uint32_t>(bytes.size()), position.x != NO_ICON_POSITION,
                           position.y != NO_ICON_POSITION, &patch) ||
        FileExcess(patch.resultSize).Exceeded() || patch.attributesExceed) {
        return false;
    }
    // An image header no read takes, or one the read mode in use refuses,
    // goes the way of a load, which says why.
    ImageHeader header;
    if (!ReadImageHeader(bytes.data() + kPngSignatureSize, bytes.size() - kPngSignatureSize, &header) ||
        FindHeaderFault(header) != HeaderFault::None || ExceedsImageSide(header)) {
        return false;
    }
    return !customReadMode || FindCustomRefusal(header) == CustomRefusal::None;
}

/// Takes the icon's lock for the command, waiting as --wait says; reports
/// when it cannot be had.
bool LockIcon(IconLock& lock, const std::string& name, std::chrono::milliseconds wait) {
    std::string file = IconFileName(name);
    std::string cause;
    if (int32_t error = lock.Acquire(file, wait, &cause); error != 0) {
        // The lock file lies beside the icon: what stops it (a missing or
        // read-only directory) is what would stop the save.
        Failure failure = cause.empty() ? ExplainSaveFailure(file, error, 0) : Failure{error, cause, false};
        if (failure.cause.empty()) failure.cause = "cannot take the icon's lock";
        std::fputs(FailureLine(file, failure).c_str(), stderr);
        return false;
    }
    return true;
}

}  // namespace

int RunCreate(ToolSession& session, const Options& options) {
    // The module reads an ordinary PNG file as an icon without attributes;
    // the selected image is the second datastream of the same file. Both go
    // into one copy named as the module expects an icon file.
    if (!options.fromPngs.empty()) return RunCreateFrom(session, options);
    std::vector<uint8_t> bytes;
    if (int error = ReadPngInput(options.normalPng, &bytes); error != 0) {
        std::fputs(FailureLine(InputName(options.normalPng), FailureFromErrno(error)).c_str(), stderr);
        return kExitFailed;
    }
    size_t normalSize = bytes.size();
    if (!options.selectedPng.empty()) {
        if (int32_t error = ReadWholeFile(options.selectedPng, &bytes); error != 0) {
            ReportFailure(options.selectedPng, error);
            return kExitFailed;
        }
        if (bytes.size() == normalSize) {
            ReportFailure(options.selectedPng, ERROR_OBJECT_WRONG_TYPE, "the file is empty");
            return kExitFailed;
        }
    }
    // Served from memory under a name no file has, never copied to a file.
    int32_t error = session.Dos().ServeBytes(kImageCopyName, bytes);
    if (error != 0) {
        ReportFailure("image copy", error);
        return kExitFailed;
    }
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(kImageCopyName, &error, &cause);
    session.Dos().StopServing(kImageCopyName);
    if (icon == nullptr) {
        ReportFailure(InputName(options.normalPng), error, cause);
        return kExitFailed;
    }
    if (!options.selectedPng.empty() && !session.Icons().HasImage2(icon)) {
        session.Icons().FreeIcon(icon);
        ReportFailure(options.selectedPng, ERROR_OBJECT_WRONG_TYPE,
                      "not a PNG image of the normal image's size and colour form");
        return kExitFailed;
    }

    AttributeEdits edits = WithDefaultType(options.edits);
    IconLock lock;
    if (!LockIcon(lock, options.icon, options.lockWait)) {
        session.Icons().FreeIcon(icon);
        return kExitFailed;
    }
    return EditAndSave(session, "create", icon, options.icon, lock.HeldIconName(IconFileName(options.icon)),
                       edits, false);
}

namespace {

/// Loads the icon under held, its name through the locked directory, for
/// set and move: one icon, wherever its path leads meanwhile. Null, with the
/// failure said, when it does not load.
DiskObject* LoadOrReport(ToolSession& session, const Options& options, const std::string& held) {
    int32_t error = 0;
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(held.c_str(), &error, &cause);
    if (icon == nullptr) {
        std::string file = IconFileName(options.icon);
        std::fputs(FailureLine(
                       file, ExplainLoadFailure(options.icon, file, error, session.IsCustomReadMode(), cause))
                       .c_str(),
                   stderr);
    }
    return icon;
}

}  // namespace

int RunSet(ToolSession& session, const Options& options) {
    IconLock lock;
    if (!LockIcon(lock, options.icon, options.lockWait)) return kExitFailed;
    std::string held = lock.HeldIconName(IconFileName(options.icon));
    DiskObject* icon = LoadOrReport(session, options, held);
    if (icon == nullptr) return kExitFailed;
    return EditAndSave(session, "set", icon, options.icon, held, options.edits, false);
}

int RunMove(ToolSession& session, const Options& options) {
    IconLock lock;
    if (!LockIcon(lock, options.icon, options.lockWait)) return kExitFailed;
    // Read and saved through the locked directory: one icon, wherever its
    // path leads meanwhile.
    std::string held = lock.HeldIconName(IconFileName(options.icon));
    // The rewrite needs only the position: when the file shows that it will
    // take it, the module is handed a record that carries nothing else and
    // no image is decoded. Should it give up all the same, the icon is
    // loaded and saved as below, which reports what went wrong.
    IconPosition position = options.position;
    if (RewriteWillTake(held, position, session.IsCustomReadMode())) {
        if (DiskObject* bare = session.Icons().NewIcon(); bare != nullptr) {
            bare->do_CurrentX = position.x;
            bare->do_CurrentY = position.y;
            int32_t error = 0;
            bool saved = session.Host().SaveIcon(held.c_str(), bare, true, &error);
            session.Icons().FreeIcon(bare);
            if (saved) return kExitSuccess;
        }
    }
    DiskObject* icon = LoadOrReport(session, options, held);
    if (icon == nullptr) return kExitFailed;
    AttributeEdits edits;
    edits.position = options.position;
    return EditAndSave(session, "move", icon, options.icon, held, edits, true);
}
