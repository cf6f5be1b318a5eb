// icontool gallery: one self-contained HTML page that shows a batch of
// icons, all read through one loaded module, on several threads at once.
#include <optional>

#include "run/batch_runner.h"
#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/failure_cause.h"
#include "gallery/gallery_images.h"
#include "gallery/gallery_page.h"
#include "run/icon_batch.h"
#include "check/icon_check.h"
#include "text/icon_names.h"
#include "text/output_stream.h"
#include "images/rgba_png.h"
#include "run/standard_input_icon.h"

namespace {

/// The drawer window each directory's own drawer icon records.
DrawerWindows WindowsOf(ToolSession& session, const std::vector<GalleryIcon>& icons) {
    DrawerWindows windows;
    for (const GalleryIcon& icon : icons) {
        if (icon.error != 0 || windows.count(icon.directory) != 0) continue;
        std::optional<DrawerFacts>& window = windows[icon.directory];
        std::optional<std::string> name = DrawerIconName(icon.directory);
        if (!name) continue;
        int32_t error = 0;
        DiskObject* drawer = session.Host().LoadIcon(name->c_str(), &error);
        if (drawer == nullptr) continue;  // a directory without a drawer icon is usual
        window = DescribeIcon(session, drawer, *name, ReportHashes::Leave).drawer;
        session.Icons().FreeIcon(drawer);
    }
    return windows;
}

}  // namespace

int RunGallery(ToolSession& session, const Options& options) {
    std::vector<BatchItem> items = ExpandIconArguments(options.icons, BatchRules{options.recursive});
    StandardInputIcon input({&session.Dos()});
    input.Prepare(&items);
    std::vector<GalleryIcon> icons(items.size());
    BatchSettings settings{"gallery", options.jobs, options.quiet, ""};
    std::optional<IconChecker> checker;
    if (options.galleryCheck) {
        std::string error;
        checker.emplace(session);
        if (!checker->Open(&error)) {
            ReportUsage("gallery", "cannot check the icons: " + error);
            return kExitFailed;
        }
    }
    PngCompressors compressors;
    PlanarEncodes planes(compressors);
    // Each item fills its own slot, so the threads share nothing but the session.
    int status = RunBatch(items, settings, [&](const BatchItem& item) {
        GalleryIcon& icon = icons[static_cast<size_t>(&item - items.data())];
        ItemOutcome outcome;
        if (!item.IsIcon()) {
            icon = FailedGalleryItem(item.name, item.error, item.cause);
            outcome.err = ArgumentFailureText(item);
        } else {
            icon = LoadGalleryIcon(session, compressors, planes, item.name);
            if (item.standardInput) {
                icon.name = icon.file = "-";
                icon.directory = ".";
                if (icon.error != 0) {
                    icon.cause =
                        input.ExplainLoadFailure(icon.error, session.IsCustomReadMode(), icon.moduleCause)
                            .cause;
                }
            }
            if (icon.error != 0) {
                Failure failure{icon.error, icon.cause, icon.causeAlone};
                outcome.err = FailureLine(icon.causeAlone ? item.name : item.MessageFile(), failure);
            }
            if (checker) icon.findings = checker->Check(item.name);
        }
        outcome.failed = icon.error != 0;
        return outcome;
    });
    std::string page = GalleryPage(icons, WindowsOf(session, icons));
    if (options.output == "-") {
        if (int error = WriteAll(1, page.data(), page.size()); error != 0) {
            ReportOutputFailure(error);
            return kExitFailed;
        }
        return status;
    }
    if (int32_t code = WriteFileWhole(options.output, page); code != 0) {
        ReportFailure(options.output, code);
        return kExitFailed;
    }
    return status;
}
