/*
 * Builds the one-line failure messages and writes them to standard error. FailureText composes the
 * line that ReportFailure prints and ArgumentFailureText falls back on, while FinishBatchSyncs
 * turns a late sync error into such a line and an exit status.
 */
#include "run/exit_status.h"

#include <cstdio>

#include "run/icon_batch.h"
#include "text/icon_names.h"
#include "text/system_error_text.h"
#include "platform/linux_dos.h"
#include "platform/types.h"

std::string FailureText(const std::string& file, int32_t code, const std::string& detail) {
    std::string line =
        ShownFileName(file) + ": error " + std::to_string(code) + " (" + DosErrorName(code) + ")";
    if (!detail.empty()) line += ": " + Printable(detail);  // it may quote names
    return line + "\n";
}

std::string ArgumentFailureText(const BatchItem& item) {
    if (item.causeAlone) return ShownFileName(item.name) + ": " + Printable(item.cause) + "\n";
    // MessageFile() applies IconFileName only while error is 0, so a failed argument appears under
    // its own name.
    return FailureText(item.MessageFile(), item.error, item.cause);
}

void ReportFailure(const std::string& file, int32_t code, const std::string& detail) {
    std::string line = FailureText(file, code, detail);
    std::fputs(line.c_str(), stderr);
}

void ReportUsage(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "icontool %s: %s\n", command.c_str(), Printable(message).c_str());
}

int FinishBatchSyncs(BatchDirectories* batch, const std::string& directory, int status) {
    int error = batch->FinishSyncs();
    // Success keeps an earlier 2 or 3; a sync error replaces even 3 with 2.
    if (error == 0) return status;
    ReportFailure(directory, DosErrorFromErrno(error),
                  "the directory could not be synced: " + SystemErrorText(error));
    return kExitFailed;
}
