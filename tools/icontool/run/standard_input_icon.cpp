/*
 * Reads standard input once for the whole batch and has the dos objects serve the bytes under one
 * fixed name. Prepare must run before the items load, and the object must outlive those loads,
 * because its destructor withdraws the name. Errors of reading or serving go into the items
 * themselves; errors of loading are explained later, from the served bytes.
 */
#include "run/standard_input_icon.h"

#include <cerrno>

#include "text/icon_names.h"
#include "files/png_input.h"
#include "text/system_error_text.h"
#include "tessel/tessel.h"

StandardInputIcon::~StandardInputIcon() {
    if (!served_) return;
    for (ToolDOS* dos : dos_) dos->StopServing(kName);
}

void StandardInputIcon::Prepare(std::vector<BatchItem>* items) {
    bool wanted = false;
    for (const BatchItem& item : *items) wanted = wanted || item.standardInput;
    // With no item for it, standard input stays unread, so the command never waits on a terminal.
    if (!wanted) return;
    std::vector<uint8_t> bytes;
    int32_t code = 0;
    std::string cause;
    if (int error = ReadPngInput("-", &bytes, MAX_ICON_FILE_SIZE); error != 0) {
        code = DosErrorFromErrno(error);
        cause = error == EFBIG ? "more than " + std::to_string(MAX_ICON_FILE_SIZE) +
                                     " bytes; an icon file holds at most " +
                                     std::to_string(MAX_ICON_FILE_SIZE >> 20) + " MiB"
                               : SystemErrorText(error);
    }
    for (ToolDOS* dos : dos_) {
        // The first refusal leaves the remaining ones unserved and fails each standard-input item
        // below.
        if (code == 0) code = dos->ServeBytes(kName, bytes);
    }
    // Set after a failure too: an earlier dos may already serve the bytes when a later one refuses
    // them.
    served_ = true;
    if (code != 0 && cause.empty()) cause = "cannot keep it in memory";
    for (BatchItem& item : *items) {
        if (!item.standardInput) continue;
        if (code == 0) {
            item.name = kName;
        } else {
            item.error = code;
            item.cause = cause;
        }
    }
}

Failure StandardInputIcon::ExplainLoadFailure(int32_t code, bool custom,
                                              const std::string& moduleCause) const {
    // The causes are found in the bytes through a path of the memory file;
    // a cause that names it names "-" instead.
    std::string path = dos_.empty() ? std::string(kName) : dos_.front()->ServedPath(kName);
    Failure failure = ::ExplainLoadFailure(path, path, code, custom, moduleCause);
    std::string shown = ShownFileName(path);
    for (size_t at = failure.cause.find(shown); at != std::string::npos; at = failure.cause.find(shown, at)) {
        failure.cause.replace(at, shown.size(), "-");
    }
    return failure;
}
