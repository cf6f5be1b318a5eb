// icontool create --from PNG|DIR... -d OUT: one icon of each PNG file (of
// a directory: of the PNG files in it, under -r in its tree too, mirrored
// under OUT), named after it, with the same attributes, all through the one
// loaded module on several threads.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <chrono>
#include <map>

#include "run/batch_runner.h"
#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/failure_cause.h"
#include "format/icon_file.h"
#include "format/image_header.h"
#include "files/icon_lock.h"
#include "run/icon_batch.h"
#include "text/icon_names.h"
#include "text/path_parts.h"
#include "text/output_stream.h"
#include "files/png_input.h"
#include "text/system_error_text.h"
#include "platform/linux_dos.h"

namespace {

/// "sub/Viewer" for the picture "sub/Viewer.png" found below a directory
/// given, "Viewer" for any picture named on its own: the icon's name below OUT.
std::string IconPathBelow(const BatchItem& item) {
    std::string relative(item.Relative());
    if (relative.empty()) return Stem(item.name);
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? Stem(relative) : relative.substr(0, slash + 1) + Stem(relative);
}

/// Makes the directories between out and the icon below it, as the tree
/// of the pictures has them; 0 or errno.
int MakeMirroredDirectories(const std::string& out, const std::string& below) {
    for (size_t slash = below.find('/'); slash != std::string::npos; slash = below.find('/', slash + 1)) {
        std::string path = out + "/" + below.substr(0, slash);
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

/// How one picture ended.
enum class Made { Icon, Skipped, Failed };

/// Why a picture can make no icon at all: larger than an icon may be.
/// Empty when it may.
std::string TooLargeForAnIcon(const std::vector<uint8_t>& bytes) {
    ImageHeader header;
    if (bytes.size() < kPngSignatureSize ||
        !ReadImageHeader(bytes.data() + kPngSignatureSize, bytes.size() - kPngSignatureSize, &header))
        return "";
    if (!ExceedsImageSide(header)) return "";
    std::string most = std::to_string(kMaxImageSide);
    return "the image is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
           "; icons are at most " + most + " x " + most + " pixels";
}

ItemOutcome CreateOne(ToolSession& session, const std::string& png, const std::string& copy,
                      const std::string& name, const AttributeEdits& edits, std::chrono::milliseconds wait,
                      Made* made) {
    ItemOutcome outcome;
    outcome.failed = true;
    *made = Made::Failed;
    std::vector<uint8_t> bytes;
    if (int error = ReadPngInput(png, &bytes); error != 0) {
        outcome.err = FailureLine(png, FailureFromErrno(error));
        return outcome;
    }
    // Skipped, not failed: a tree of pictures often holds a few large ones
    // (a theme's 512 x 512 sizes) beside those that make icons.
    if (std::string large = TooLargeForAnIcon(bytes); !large.empty()) {
        outcome.err = ShownFileName(png) + ": warning: skipped: " + large + "\n";
        outcome.failed = false;
        *made = Made::Skipped;
        return outcome;
    }
    // Served from memory under a name no file has, never copied to a file,
    // so that no run, however it ends, leaves a copy behind.
    if (int32_t error = session.Dos().ServeBytes(copy, bytes); error != 0) {
        outcome.err = FailureText("image copy", error, "");
        return outcome;
    }
    int32_t error = 0;
    std::string loadCause;
    DiskObject* icon = session.Host().LoadIcon(copy.c_str(), &error, &loadCause);
    session.Dos().StopServing(copy);
    if (icon == nullptr) {
        // The copy holds the PNG file's bytes: what is wrong with them is
        // found in the PNG file.
        outcome.err =
            FailureLine(png, ExplainLoadFailure(png, png, error, session.IsCustomReadMode(), loadCause));
        return outcome;
    }
    IconLibrary& icons = session.Icons();
    std::string file = IconFileName(name);
    IconLock lock;  // as create of one icon takes it: from before the save to after the rename
    std::string cause;
    if (int32_t locked = lock.Acquire(file, wait, &cause); locked != 0) {
        icons.FreeIcon(icon);
        Failure failure = cause.empty() ? ExplainSaveFailure(file, locked, 0) : Failure{locked, cause, false};
        if (failure.cause.empty()) failure.cause = "cannot take the icon's lock";
        outcome.err = FailureLine(file, failure);
        return outcome;
    }
    error = ApplyEdits(icons, icon, edits);
    session.ClearLastError();
    std::string saveCause;
    if (error == 0 &&
        !session.Host().SaveIcon(lock.HeldIconName(file).c_str(), icon, false, &error, &saveCause) &&
        error == 0) {
        error = ERROR_OBJECT_WRONG_TYPE;
    }
    int32_t lastError = session.LastError();
    if (error != 0) outcome.err = FailureLine(file, ExplainSaveFailure(file, error, lastError, saveCause));
    icons.FreeIcon(icon);
    if (error != 0) return outcome;
    outcome.failed = false;
    *made = Made::Icon;
    return outcome;
}

}  // namespace

int RunCreateFrom(ToolSession& session, const Options& options) {
    AttributeEdits edits = WithDefaultType(options.edits);
    if (edits.type) {
        if (std::string lost = EditsLostFor(*edits.type, edits); !lost.empty()) {
            ReportUsage("create", lost + "; nothing was made");
            return kExitUsage;
        }
    }
    // Item i is a picture; its icon is names[i].
    std::vector<BatchItem> items = ExpandPngArguments(options.fromPngs, BatchRules{options.recursive});
    std::vector<std::string> names;
    std::vector<std::string> belowOut;
    std::map<std::string, std::string> firstOfName;
    std::vector<std::string> clashes;
    for (const BatchItem& item : items) {
        belowOut.push_back(IconPathBelow(item));
        names.push_back(options.outputDirectory + "/" + belowOut.back());
        if (!item.IsIcon()) {
            clashes.emplace_back();
            continue;
        }
        // By the file made: "x.png" and "x.info.png" both make x.info.
        auto [it, inserted] = firstOfName.emplace(IconFileName(names.back()), item.name);
        clashes.push_back(inserted ? "" : it->second);
    }
    std::vector<Made> made(items.size(), Made::Failed);
    BatchSettings settings{"create", options.jobs, options.quiet, ""};
    // The batch clears each output directory of stale temporary files once,
    // and syncs it once, at the end.
    BatchDirectories batch;
    session.Dos().JoinBatch(&batch);
    int status = RunBatch(items, settings, [&](const BatchItem& item) {
        size_t index = static_cast<size_t>(&item - items.data());
        if (!item.IsIcon()) return ItemOutcome{"", ArgumentFailureText(item), true};
        if (!clashes[index].empty()) {
            // Two pictures of one name would make the same icon.
            return ItemOutcome{
                "",
                FailureText(item.name, ERROR_OBJECT_EXISTS,
                            "its icon " + ShownFileName(IconFileName(names[index])) + " is made of " +
                                ShownFileName(clashes[index]) + " in this run"),
                true};
        }
        if (int error = MakeMirroredDirectories(options.outputDirectory, belowOut[index]); error != 0) {
            // A missing OUT is named as a save names a missing directory.
            std::string file = IconFileName(names[index]);
            std::string directory = names[index].substr(0, names[index].rfind('/'));
            return ItemOutcome{"",
                               error == ENOENT
                                   ? FailureLine(file, ExplainSaveFailure(file, ERROR_OBJECT_NOT_FOUND, 0))
                                   : FailureLine(directory, FailureFromErrno(error)),
                               true};
        }
        return CreateOne(session, item.name, "<icontool memory>/image-" + std::to_string(index) + ".info",
                         names[index], edits, options.lockWait, &made[index]);
    });
    session.Dos().JoinBatch(nullptr);
    status = FinishBatchSyncs(&batch, options.outputDirectory, status);
    size_t icons = 0;
    size_t skipped = 0;
    for (Made one : made) {
        icons += one == Made::Icon ? 1 : 0;
        skipped += one == Made::Skipped ? 1 : 0;
    }
    if (status != kExitSuccess) return status;
    if (skipped == 0) return kExitSuccess;
    return icons == 0 ? kExitFailed : kExitWarnings;
}
