// icontool check: per icon, what is wrong with it and what a save would
// lose or change, as lines or JSON, with an exit status that says the worst.
#include <vector>

#include "run/batch_runner.h"
#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/icon_batch.h"
#include "check/icon_check.h"
#include "text/icon_names.h"
#include "report/icon_report.h"
#include "run/standard_input_icon.h"
#include "platform/types.h"

namespace {

/// The worst finding of an icon.
enum class Verdict { Ok, Warning, Error };

// The worst finding decides, whatever the order of the list: an Error ends the scan, and a Warning
// raises the verdict but lets the scan go on. Notes change nothing, so an icon with notes alone,
// or with no findings, is Ok.
Verdict VerdictOf(const std::vector<Finding>& findings) {
    Verdict verdict = Verdict::Ok;
    for (const Finding& finding : findings) {
        if (finding.severity == Severity::Error) return Verdict::Error;
        if (finding.severity == Severity::Warning) verdict = Verdict::Warning;
    }
    return verdict;
}

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return "ok";
        case Verdict::Warning:
            return "warning";
        case Verdict::Error:
            return "error";
    }
    // A value outside the enumerators ends up here and reads as the worst verdict, not as a pass.
    return "error";
}

std::string TextOf(const std::string& file, const std::vector<Finding>& findings, bool notes) {
    std::string text;
    std::string shown = ShownFileName(file);
    for (const Finding& finding : findings) {
        if (finding.severity == Severity::Note && !notes) continue;
        text += shown + ": " + SeverityName(finding.severity) + ": " + Printable(finding.message) + " [" +
                finding.code + "]\n";
    }
    // Notes do not count towards the verdict, so the ok line goes in front of any notes already
    // collected. An icon that is not Ok has an error or warning, which is printed with or without
    // notes, so each icon gives at least one line.
    if (VerdictOf(findings) == Verdict::Ok) text = shown + ": ok\n" + text;
    return text;
}

std::string JsonOf(const std::string& file, const std::vector<Finding>& findings) {
    Json list = Json::array();
    for (const Finding& finding : findings) {
        // Notes go into the JSON in any case; options.notes acts on the text form alone.
        list.push_back(Json{{"severity", SeverityName(finding.severity)},
                            {"code", finding.code},
                            {"message", finding.message}});
    }
    Json line{{"file", ShownFileName(file)},
              {"status", VerdictName(VerdictOf(findings))},
              {"findings", std::move(list)}};
    return JsonLine(line) + "\n";
}

}  // namespace

int RunCheck(ToolSession& session, const Options& options) {
    IconChecker checker(session);
    std::string error;
    if (!checker.Open(&error)) {
        std::fprintf(stderr, "icontool: %s\n", Printable(error).c_str());
        return kExitFailed;
    }
    std::vector<BatchItem> items = ExpandIconArguments(options.icons, BatchRules{options.recursive});
    StandardInputIcon input(checker.Dos());
    // Prepare receives the list by pointer, so it runs before verdicts is sized; afterwards items
    // must not grow or move, since the callback works out positions from element addresses.
    input.Prepare(&items);
    // Each item's verdict, written by the one thread that checks it.
    std::vector<Verdict> verdicts(items.size(), Verdict::Ok);
    BatchSettings settings{"check", options.jobs, options.quiet, ""};
    int status = RunBatch(items, settings, [&](const BatchItem& item) {
        // The item's position comes from its address, which holds only while RunBatch passes
        // references to the elements of items and not copies of them.
        size_t index = static_cast<size_t>(&item - items.data());
        std::vector<Finding> findings;
        std::string file = item.File();
        if (item.IsIcon()) {
            findings = checker.Check(item.name);
        } else {
            // With causeAlone the cause is the whole message; otherwise the error number and its
            // name go in front of it. Such an item gets a single Error finding, so it is reported
            // in the same form as a checked icon.
            std::string message = item.causeAlone ? item.cause
                                                  : "error " + std::to_string(item.error) + " (" +
                                                        DosErrorName(item.error) + "): " + item.cause;
            findings.push_back({Severity::Error, item.causeAlone ? "no-icons" : "unreadable", message});
        }
        verdicts[index] = VerdictOf(findings);
        ItemOutcome outcome;
        outcome.out = options.json ? JsonOf(file, findings) : TextOf(file, findings, options.notes);
        // Warnings do not make an item fail for the batch; they are counted from verdicts once the
        // batch is done.
        outcome.failed = verdicts[index] == Verdict::Error;
        return outcome;
    });
    // A batch status other than success outranks warnings and is returned as it is. Otherwise one
    // warned icon is enough: verdicts of Ok, Warning and Ok give kExitWarnings.
    if (status != kExitSuccess) return status;
    size_t warned = 0;
    for (Verdict verdict : verdicts) warned += verdict == Verdict::Warning ? 1 : 0;
    return warned != 0 ? kExitWarnings : kExitSuccess;
}
