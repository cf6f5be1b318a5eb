// icontool info: one report per icon, all through one loaded module.
#include <malloc.h>

#include <cstdio>

#include "commands.h"
#include "exit_status.h"
#include "icon_names.h"
#include "icon_report.h"

namespace {

/// Every icon of a batch takes and gives back buffers of the same few sizes
/// (pixels, rows, planes). Left alone, glibc returns the freed top of the
/// heap to the system after an icon and faults the pages in again for the
/// next one: some six page faults per icon, a tenth of a batch's time. Freed
/// memory up to this much stays in the process instead.
constexpr int kKeptFreeMemory = 16 << 20;

void KeepFreedMemoryForTheNextIcon() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kKeptFreeMemory);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
#endif
}

}  // namespace

int RunInfo(ToolSession& session, const Options& options) {
    KeepFreedMemoryForTheNextIcon();
    bool failed = false;
    bool first = true;
    for (const std::string& name : options.icons) {
        std::string file = IconFileName(name);
        int32_t error = 0;
        DiskObject* icon = session.Host().LoadIcon(name.c_str(), &error);
        std::string text;
        if (icon != nullptr) {
            IconReport report = DescribeIcon(
                session, icon, file, options.json ? ReportHashes::Include : ReportHashes::Leave);
            session.Icons().FreeIcon(icon);
            if (options.json) {
                text = JsonLine(ReportJson(report)) + "\n";
            } else {
                text = (first ? "" : "\n") + TextSummary(report);
                first = false;
            }
        } else {
            failed = true;
            ReportFailure(file, error);
            if (options.json) text = JsonLine(FailureJson(file, error)) + "\n";
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (std::fflush(stdout) != 0) failed = true;
    return failed ? kExitFailed : kExitSuccess;
}
