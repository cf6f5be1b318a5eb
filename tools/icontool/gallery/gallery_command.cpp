// icontool gallery: one self-contained HTML page that shows a batch of
// icons, all read through one loaded module, on several threads at once.
#include <algorithm>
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

/// The page weighs at most this many halves of the icon files it shows
/// (a picture is a third heavier as base64, and the cards have words).
constexpr uint64_t kMostPageHalves = 3;
/// Icons encoded again at a time while the page is too heavy: a number of
/// its own, so that the page is the same whatever the threads.
constexpr size_t kEncodeRound = 32;

/// The page's own encoding saves at most about a quarter of what other
/// encoders wrote (26 % on the measuring icons of bench/gallery, nothing on
/// theme icons): a page that must lose more than a third of its carried
/// pictures' weight to reach its limit does not reach it by encoding.
constexpr uint64_t kMostEncodingGainParts = 3;

/// The page of the icons. Where it weighs more than its limit against the
/// icon files, the pictures carried as the files' own datastreams are
/// encoded from the module's pixels, the heaviest first, until it is
/// within the limit; where encoding cannot bring it there (the cards'
/// words alone outweigh a small batch), the files' own data stays.
std::string HeldPage(ToolSession& session, PngCompressors& compressors, const std::vector<BatchItem>& items,
                     std::vector<GalleryIcon>& icons, const DrawerWindows& windows, unsigned jobs) {
    std::string page = GalleryPage(icons, windows);
    uint64_t files = 0, carried = 0;
    std::vector<size_t> carriers;
    for (size_t i = 0; i < icons.size(); ++i) {
        files += icons[i].fileBytes;
        if (icons[i].fileData.empty()) continue;
        carriers.push_back(i);
        carried += PictureWeight(icons[i]);
    }
    uint64_t limit = files * kMostPageHalves / 2;
    uint64_t weight = page.size();
    if (weight <= limit || (weight - limit) * kMostEncodingGainParts > carried) return page;
    std::stable_sort(carriers.begin(), carriers.end(),
                     [&](size_t a, size_t b) { return PictureWeight(icons[a]) > PictureWeight(icons[b]); });
    for (size_t next = 0; next < carriers.size() && weight > limit; next += kEncodeRound) {
        size_t end = std::min(carriers.size(), next + kEncodeRound);
        std::vector<BatchItem> round;
        for (size_t k = next; k < end; ++k) round.push_back(items[carriers[k]]);
        for (size_t k = next; k < end; ++k) weight -= PictureWeight(icons[carriers[k]]);
        RunBatch(round, BatchSettings{"gallery", jobs, true, ""}, [&](const BatchItem& item) {
            size_t index = carriers[next + static_cast<size_t>(&item - round.data())];
            EncodeCarriedAgain(session, compressors, item.name, icons[index]);
            return ItemOutcome{};
        });
        for (size_t k = next; k < end; ++k) weight += PictureWeight(icons[carriers[k]]);
    }
    return GalleryPage(icons, windows);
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
    std::string page = HeldPage(session, compressors, items, icons, WindowsOf(session, icons), options.jobs);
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
