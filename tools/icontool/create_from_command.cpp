// icontool create --from PNG... -d DIR: one icon of each PNG file, named
// after it, with the same attributes, all through the one loaded module on
// several threads.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "batch_runner.h"
#include "commands.h"
#include "exit_status.h"
#include "failure_cause.h"
#include "icon_names.h"
#include "output_stream.h"
#include "png_input.h"
#include "system_error_text.h"

namespace {

/// A directory of this run's own for the copies the module reads a PNG
/// file from (it reads icons by name, and a name ending in ".info" is read
/// as it is). Removed, with what is left in it, at the end.
class ScratchDirectory {
public:
    ~ScratchDirectory() {
        if (path_.empty()) return;
        for (size_t i = 0; i < made_; ++i) ::unlink(File(i).c_str());
        ::rmdir(path_.c_str());
    }
    int Make(size_t files) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/icontool-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return errno;
        path_ = pattern;
        made_ = files;
        return 0;
    }
    /// The copy of item index: one name per item, so threads never share one.
    std::string File(size_t index) const { return path_ + "/image-" + std::to_string(index) + ".info"; }

private:
    std::string path_;
    size_t made_ = 0;
};

int WriteCopy(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

/// "Viewer" for "art/Viewer.png": the name of the icon made of a picture.
std::string IconStem(const std::string& png) {
    size_t slash = png.rfind('/');
    std::string part = slash == std::string::npos ? png : png.substr(slash + 1);
    size_t dot = part.rfind('.');
    if (dot != std::string::npos && dot != 0) part.resize(dot);
    return part;
}

/// What create does without --type: a window makes a drawer, a default
/// tool a project, as the module tells types apart when an icon says nothing.
AttributeEdits WithDefaultType(AttributeEdits edits) {
    if (!edits.type) {
        if (edits.drawer) {
            edits.type = WBDRAWER;
        } else if (edits.defaultTool && !edits.defaultTool->empty()) {
            edits.type = WBPROJECT;
        }
    }
    return edits;
}

ItemOutcome CreateOne(ToolSession& session, const std::string& png, const std::string& copy,
                      const std::string& name, const AttributeEdits& edits) {
    ItemOutcome outcome;
    outcome.failed = true;
    std::vector<uint8_t> bytes;
    if (int error = ReadPngInput(png, &bytes); error != 0) {
        outcome.err = FailureLine(png, FailureFromErrno(error));
        return outcome;
    }
    if (int error = WriteCopy(copy, bytes); error != 0) {
        outcome.err = FailureLine("temporary image copy " + copy, FailureFromErrno(error));
        return outcome;
    }
    int32_t error = 0;
    DiskObject* icon = session.Host().LoadIcon(copy.c_str(), &error);
    ::unlink(copy.c_str());
    if (icon == nullptr) {
        // The copy holds the PNG file's bytes: what is wrong with them is
        // found in the PNG file.
        outcome.err = FailureLine(png, ExplainLoadFailure(png, png, error, session.IsCustomReadMode()));
        return outcome;
    }
    IconLibrary& icons = session.Icons();
    std::string file = IconFileName(name);
    error = ApplyEdits(icons, icon, edits);
    session.ClearLastError();
    if (error == 0 && !session.Host().SaveIcon(name.c_str(), icon, false, &error) && error == 0) {
        error = ERROR_OBJECT_WRONG_TYPE;
    }
    int32_t lastError = session.LastError();
    icons.FreeIcon(icon);
    if (error != 0) {
        outcome.err = FailureLine(file, ExplainSaveFailure(file, error, lastError));
        return outcome;
    }
    outcome.failed = false;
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
    ScratchDirectory scratch;
    if (int error = scratch.Make(options.fromPngs.size()); error != 0) {
        std::fputs(FailureLine("temporary directory", FailureFromErrno(error)).c_str(), stderr);
        return kExitFailed;
    }
    std::vector<BatchItem> items;
    std::map<std::string, std::string> firstOfName;
    std::vector<std::string> clashes;
    for (const std::string& png : options.fromPngs) {
        std::string name = options.outputDirectory + "/" + IconStem(png);
        auto [it, inserted] = firstOfName.emplace(name, png);
        clashes.push_back(inserted ? "" : it->second);
        items.push_back(BatchItem{png, 0, {}, false, name});
    }
    BatchSettings settings{"create", options.jobs, options.quiet, ""};
    return RunBatch(items, settings, [&](const BatchItem& item) {
        size_t index = static_cast<size_t>(&item - items.data());
        if (!clashes[index].empty()) {
            // Two pictures of one name would make the same icon.
            return ItemOutcome{"", FailureText(item.name, ERROR_OBJECT_EXISTS,
                                               "its icon " + Printable(IconFileName(item.relative)) +
                                                   " is made of " + Printable(clashes[index]) + " in this run"),
                               true};
        }
        return CreateOne(session, item.name, scratch.File(index), item.relative, edits);
    });
}
