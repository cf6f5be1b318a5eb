// icontool info: one report per icon, all through one loaded module, on
// several threads at once.
#include <malloc.h>

#include "run/batch_runner.h"
#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/failure_cause.h"
#include "run/icon_batch.h"
#include "text/icon_names.h"
#include "report/icon_report.h"
#include "run/standard_input_icon.h"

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

enum class InfoForm { Text, Brief, Json };

ItemOutcome InfoOf(ToolSession& session, const StandardInputIcon& input, const BatchItem& item,
                   InfoForm form) {
    ItemOutcome outcome;
    if (!item.IsIcon()) {
        outcome.failed = true;
        outcome.err = ArgumentFailureText(item);
        if (form == InfoForm::Json)
            outcome.out = JsonLine(FailureJson(item.File(), item.error, item.cause)) + "\n";
        return outcome;
    }
    std::string file = item.File();
    int32_t error = 0;
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(item.name.c_str(), &error, &cause);
    if (icon == nullptr) {
        bool custom = session.IsCustomReadMode();
        Failure failure = item.standardInput ? input.ExplainLoadFailure(error, custom, cause)
                                             : ExplainLoadFailure(item.name, file, error, custom, cause);
        outcome.failed = true;
        outcome.err = FailureLine(failure.causeAlone ? item.name : item.MessageFile(), failure);
        if (form == InfoForm::Json) outcome.out = JsonLine(FailureJson(file, error, failure.cause)) + "\n";
        return outcome;
    }
    IconReport report = DescribeIcon(session, icon, std::move(file),
                                     form == InfoForm::Json ? ReportHashes::Include : ReportHashes::Leave);
    session.Icons().FreeIcon(icon);
    switch (form) {
        case InfoForm::Json:
            outcome.out = ReportJsonLine(report);
            break;
        case InfoForm::Brief:
            outcome.out = BriefLine(report);
            break;
        case InfoForm::Text:
            outcome.out = TextSummary(report);
            break;
    }
    return outcome;
}

}  // namespace

int RunInfo(ToolSession& session, const Options& options) {
    KeepFreedMemoryForTheNextIcon();
    InfoForm form = options.json ? InfoForm::Json : options.brief ? InfoForm::Brief : InfoForm::Text;
    std::vector<BatchItem> items = ExpandIconArguments(options.icons, BatchRules{options.recursive});
    StandardInputIcon input({&session.Dos()});
    input.Prepare(&items);
    BatchSettings settings{"info", options.jobs, options.quiet, form == InfoForm::Text ? "\n" : ""};
    return RunBatch(items, settings,
                    [&](const BatchItem& item) { return InfoOf(session, input, item, form); });
}
