// icontool info: one report per icon, all through one loaded module.
#include <cstdio>

#include "commands.h"
#include "exit_status.h"
#include "icon_names.h"
#include "icon_report.h"

int RunInfo(ToolSession& session, const Options& options) {
    bool failed = false;
    bool first = true;
    for (const std::string& name : options.icons) {
        std::string file = IconFileName(name);
        int32_t error = 0;
        DiskObject* icon = session.Host().LoadIcon(name.c_str(), &error);
        Json report;
        if (icon != nullptr) {
            report = DescribeIcon(session, icon, file,
                                  options.json ? ReportHashes::Include : ReportHashes::Leave);
            session.Icons().FreeIcon(icon);
        } else {
            failed = true;
            ReportFailure(file, error);
            report = DescribeFailure(file, error);
        }
        std::string text;
        if (options.json) {
            text = JsonLine(report) + "\n";
        } else if (icon != nullptr) {
            text = (first ? "" : "\n") + TextSummary(report);
            first = false;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (std::fflush(stdout) != 0) failed = true;
    return failed ? kExitFailed : kExitSuccess;
}
