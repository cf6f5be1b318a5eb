// icontool create --from PNG... -d DIR: one icon of each PNG file, named
// after it, with the same attributes, all through the one loaded module on
// several threads.
#include <unistd.h>

#include <chrono>
#include <map>

#include "batch_runner.h"
#include "commands.h"
#include "exit_status.h"
#include "failure_cause.h"
#include "icon_lock.h"
#include "icon_names.h"
#include "output_stream.h"
#include "png_input.h"
#include "system_error_text.h"

namespace {

/// "Viewer" for "art/Viewer.png": the name of the icon made of a picture.
std::string IconStem(const std::string& png) {
    size_t slash = png.rfind('/');
    std::string part = slash == std::string::npos ? png : png.substr(slash + 1);
    size_t dot = part.rfind('.');
    if (dot != std::string::npos && dot != 0) part.resize(dot);
    return part;
}

ItemOutcome CreateOne(ToolSession& session, const std::string& png, const std::string& copy,
                      const std::string& name, const AttributeEdits& edits, std::chrono::milliseconds wait) {
    ItemOutcome outcome;
    outcome.failed = true;
    std::vector<uint8_t> bytes;
    if (int error = ReadPngInput(png, &bytes); error != 0) {
        outcome.err = FailureLine(png, FailureFromErrno(error));
        return outcome;
    }
    // Served from memory under a name no file has, never copied to a file,
    // so that no run, however it ends, leaves a copy behind.
    if (int32_t error = session.Dos().ServeBytes(copy, bytes); error != 0) {
        outcome.err = FailureText("image copy", error, "");
        return outcome;
    }
    int32_t error = 0;
    DiskObject* icon = session.Host().LoadIcon(copy.c_str(), &error);
    session.Dos().StopServing(copy);
    if (icon == nullptr) {
        // The copy holds the PNG file's bytes: what is wrong with them is
        // found in the PNG file.
        outcome.err = FailureLine(png, ExplainLoadFailure(png, png, error, session.IsCustomReadMode()));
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
    if (error == 0 && !session.Host().SaveIcon(lock.HeldIconName(file).c_str(), icon, false, &error) &&
        error == 0) {
        error = ERROR_OBJECT_WRONG_TYPE;
    }
    int32_t lastError = session.LastError();
    if (error != 0) outcome.err = FailureLine(file, ExplainSaveFailure(file, error, lastError, icon, false));
    icons.FreeIcon(icon);
    if (error != 0) return outcome;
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
    // Item i is the picture fromPngs[i]; its icon is names[i].
    std::vector<BatchItem> items;
    std::vector<std::string> names;
    std::map<std::string, std::string> firstOfName;
    std::vector<std::string> clashes;
    for (const std::string& png : options.fromPngs) {
        names.push_back(options.outputDirectory + "/" + IconStem(png));
        // By the file made: "x.png" and "x.info.png" both make x.info.
        auto [it, inserted] = firstOfName.emplace(IconFileName(names.back()), png);
        clashes.push_back(inserted ? "" : it->second);
        items.push_back(BatchItem{png, 0, {}, false, {}});
    }
    BatchSettings settings{"create", options.jobs, options.quiet, ""};
    return RunBatch(items, settings, [&](const BatchItem& item) {
        size_t index = static_cast<size_t>(&item - items.data());
        if (!clashes[index].empty()) {
            // Two pictures of one name would make the same icon.
            return ItemOutcome{"",
                               FailureText(item.name, ERROR_OBJECT_EXISTS,
                                           "its icon " + Printable(IconFileName(names[index])) +
                                               " is made of " + Printable(clashes[index]) + " in this run"),
                               true};
        }
        return CreateOne(session, item.name, "<icontool memory>/image-" + std::to_string(index) + ".info",
                         names[index], edits, options.lockWait);
    });
}
