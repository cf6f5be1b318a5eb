// icontool export: an icon's images, or its planar images, as RGBA PNG
// files: one icon to a file or standard output, or many into a directory.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include "format/icon_file.h"
#include "run/batch_runner.h"
#include "run/failure_cause.h"
#include "run/icon_batch.h"
#include "text/output_stream.h"
#include "platform/linux_dos.h"
#include "text/system_error_text.h"

#include "cli/commands.h"
#include "run/exit_status.h"
#include "text/icon_names.h"
#include "text/path_parts.h"
#include "images/icon_pictures.h"
#include "images/picture_output.h"
#include "images/rgba_png.h"
#include "run/standard_input_icon.h"

namespace {

/// One image to write: which, and the suffix its file name gets.
struct ExportedImage {
    bool selected;
    const char* suffix;  // after the icon's name, before ".png"
};

std::vector<ExportedImage> ImagesAsked(ExportImages images, bool planar) {
    std::vector<ExportedImage> list;
    if (images != ExportImages::Selected) list.push_back({false, planar ? "-planar" : ""});
    if (images != ExportImages::Normal) list.push_back({true, planar ? "-planar-selected" : "-selected"});
    return list;
}

/// The picture of one image of a loaded icon, or why there is none.
bool PictureOf(IconLibrary& icons, DiskObject* icon, bool selected, bool planar, Picture* picture,
               std::string* missing) {
    if (planar) {
        const auto* image =
            static_cast<const Image*>(selected ? icon->do_Gadget.SelectRender : icon->do_Gadget.GadgetRender);
        if (!UsablePlanes(image)) {
            *missing = selected ? "the icon has no selected planar image" : "the icon has no planar image";
            return false;
        }
        *picture = PictureOfPlanes(image);
        return true;
    }
    if (selected && !icons.HasImage2(icon)) {
        *missing = "the icon has no selected image";
        return false;
    }
    *picture = PictureOfImage(icons, icon, selected ? 2 : 1);
    if (picture->width == 0 || picture->height == 0) {
        *missing = "the icon has no image";
        return false;
    }
    return true;
}

/// "Tool" for "Work/Tool.info" (or, from a directory given with -r,
/// "sub/Tool" for the icon "Work/sub/Tool.info"): the start of the names of
/// the files an icon's images are written to.
std::string OutputStem(const BatchItem& item) {
    std::string stem = item.Relative().empty() ? LastPart(item.name) : std::string(item.Relative());
    std::string file = IconFileName(stem);
    return file.substr(0, file.size() - kIconSuffixLength);
}

/// Makes the directories between dir and the file; 0 or errno.
int MakeParents(const std::string& dir, const std::string& relative) {
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        std::string path = dir + "/" + relative.substr(0, slash);
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

ItemOutcome ExportInto(ToolSession& session, const Options& options, const BatchItem& item,
                       const std::string& stem) {
    ItemOutcome outcome;
    if (!item.IsIcon()) {
        outcome.failed = true;
        outcome.err = ArgumentFailureText(item);
        return outcome;
    }
    std::string file = IconFileName(item.name);
    int32_t error = 0;
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(item.name.c_str(), &error, &cause);
    if (icon == nullptr) {
        outcome.failed = true;
        outcome.err =
            FailureLine(file, ExplainLoadFailure(item.name, file, error, session.IsCustomReadMode(), cause));
        return outcome;
    }
    std::vector<std::pair<std::string, Picture>> pictures;
    for (const ExportedImage& image : ImagesAsked(options.exportImages, options.planar)) {
        Picture picture;
        std::string missing;
        if (PictureOf(session.Icons(), icon, image.selected, options.planar, &picture, &missing)) {
            pictures.emplace_back(options.outputDirectory + "/" + stem + image.suffix + ".png",
                                  std::move(picture));
        } else if (options.exportImages != ExportImages::Both || !image.selected) {
            // --image both writes the selected image where there is one.
            outcome.failed = true;
            outcome.err += FailureText(file, ERROR_OBJECT_NOT_FOUND, missing);
        }
    }
    session.Icons().FreeIcon(icon);
    if (int made = MakeParents(options.outputDirectory, stem); made != 0) {
        outcome.failed = true;
        outcome.err += FailureLine(options.outputDirectory + "/" + stem, FailureFromErrno(made));
        return outcome;
    }
    for (const auto& [path, picture] : pictures) {
        std::string png;
        if (!EncodeRgbaPng(picture.width, picture.height, picture.rgba, &png)) {
            outcome.failed = true;
            outcome.err += FailureText(path, ERROR_NO_FREE_STORE, "the PNG could not be made");
        } else if (int written = WriteFileWhole(path, png, &session.Dos()); written != 0) {
            outcome.failed = true;
            outcome.err += FailureLine(path, ExplainSaveFailure(path, written, 0));
        }
    }
    return outcome;
}

/// "selected planar image": what the file of an image holds, in words.
std::string ImageWords(const ExportedImage& image, bool planar) {
    return std::string(image.selected ? "selected " : "") + (planar ? "planar image" : "image");
}

/// Which icon writes each output file, decided before any work starts and
/// in the batch's order, so that no thread's timing can let two icons write
/// one file: an icon whose files (any image it may write: --image both
/// claims the selected image's name whether or not the icon has one) take a
/// name an earlier icon claimed fails whole, writing none of them. Fills
/// stems and answers per item why it fails, or nothing.
std::vector<std::string> ClaimOutputFiles(const std::vector<BatchItem>& items, const Options& options,
                                          std::vector<std::string>* stems) {
    struct Claim {
        size_t item;
        ExportedImage image;
    };
    std::vector<ExportedImage> images = ImagesAsked(options.exportImages, options.planar);
    std::map<std::string, Claim> claims;  // by the file's name below the directory
    std::vector<std::string> clashes(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].IsIcon()) continue;
        const std::string& stem = (*stems)[i] = OutputStem(items[i]);
        for (const ExportedImage& image : images) {
            auto taken = claims.find(stem + image.suffix + ".png");
            if (taken == claims.end()) continue;
            const Claim& first = taken->second;
            std::string earlier = ShownFileName(IconFileName(items[first.item].name));
            if ((*stems)[first.item] == stem) {
                clashes[i] = "its images would overwrite those of " + earlier + " in " +
                             ShownFileName(options.outputDirectory);
            } else {
                clashes[i] = "its " + ImageWords(image, options.planar) + " would overwrite " +
                             ShownFileName(options.outputDirectory + "/" + taken->first) + ", the file of " +
                             earlier + "'s " + ImageWords(first.image, options.planar);
            }
            break;
        }
        if (!clashes[i].empty()) continue;
        for (const ExportedImage& image : images)
            claims.emplace(stem + image.suffix + ".png", Claim{i, image});
    }
    return clashes;
}

/// export ICON -o OUT.png, or -o - for standard output.
int ExportOne(ToolSession& session, const Options& options) {
    std::vector<BatchItem> items = ExpandIconArguments(options.icons, BatchRules{options.recursive});
    StandardInputIcon input({&session.Dos()});
    input.Prepare(&items);
    if (items.size() == 1 && !items[0].IsIcon()) {
        std::fputs(ArgumentFailureText(items[0]).c_str(), stderr);
        return kExitFailed;
    }
    if (items.size() != 1 || (!items[0].standardInput && items[0].name != options.icons.front())) {
        ReportUsage("export", ShownFileName(options.icons.front()) + " is a directory of " +
                                  std::to_string(items.size()) +
                                  " icons; -o writes one icon's image, -d DIR writes them all");
        return kExitUsage;
    }
    const std::string& name = items[0].name;
    std::string file = items[0].MessageFile();
    int32_t error = 0;
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(name.c_str(), &error, &cause);
    if (icon == nullptr) {
        bool custom = session.IsCustomReadMode();
        Failure failure = items[0].standardInput ? input.ExplainLoadFailure(error, custom, cause)
                                                 : ExplainLoadFailure(name, file, error, custom, cause);
        std::fputs(FailureLine(file, failure).c_str(), stderr);
        return kExitFailed;
    }
    Picture picture;
    std::string missing;
    bool selected = options.exportImages == ExportImages::Selected;
    bool found = PictureOf(session.Icons(), icon, selected, options.planar, &picture, &missing);
    session.Icons().FreeIcon(icon);
    if (!found) {
        ReportFailure(file, ERROR_OBJECT_NOT_FOUND, missing);
        return kExitFailed;
    }
    return WritePictureOutput(picture.width, picture.height, picture.rgba, options.output);
}

}  // namespace

int RunExport(ToolSession& session, const Options& options) {
    if (options.outputDirectory.empty()) return ExportOne(session, options);
    struct stat st;
    int error = ::stat(options.outputDirectory.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) {
        std::string cause = error == ENOENT ? "no such directory" : SystemErrorText(error);
        std::fputs(FailureText(options.outputDirectory, DosErrorFromErrno(error), cause).c_str(), stderr);
        return kExitFailed;
    }
    std::vector<BatchItem> items = ExpandIconArguments(options.icons, BatchRules{options.recursive});
    std::vector<std::string> stems(items.size());
    std::vector<std::string> clashes = ClaimOutputFiles(items, options, &stems);
    BatchSettings settings{"export", options.jobs, options.quiet, ""};
    // The batch clears each output directory of stale temporary files once,
    // and syncs it once, at the end.
    BatchDirectories batch;
    session.Dos().JoinBatch(&batch);
    int status = RunBatch(items, settings, [&](const BatchItem& item) {
        size_t index = static_cast<size_t>(&item - items.data());
        if (!clashes[index].empty()) {
            return ItemOutcome{"", FailureText(IconFileName(item.name), ERROR_OBJECT_EXISTS, clashes[index]),
                               true};
        }
        return ExportInto(session, options, item, stems[index]);
    });
    session.Dos().JoinBatch(nullptr);
    return FinishBatchSyncs(&batch, options.outputDirectory, status);
}
