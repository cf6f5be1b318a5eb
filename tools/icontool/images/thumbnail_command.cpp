// icontool thumbnail: one icon's image fitted into a square, as a PNG file
// that a file manager's thumbnail service shows for the icon file.
#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "run/exit_status.h"
#include "run/failure_cause.h"
#include "run/icon_batch.h"
#include "text/icon_names.h"
#include "images/icon_pictures.h"
#include "images/image_scale.h"
#include "text/output_stream.h"
#include "images/picture_output.h"
#include "images/rgba_png.h"
#include "run/standard_input_icon.h"

int RunThumbnail(ToolSession& session, const Options& options) {
    const std::string& name = options.icon;
    std::vector<BatchItem> items = ExpandIconArguments({name}, BatchRules{});
    StandardInputIcon input({&session.Dos()});
    input.Prepare(&items);
    // An argument that is no icon has a message of its own and counts as a failed run, not as
    // wrong usage, so it is sorted out before the directory test.
    if (items.size() == 1 && !items[0].IsIcon()) {
        std::fputs(ArgumentFailureText(items[0]).c_str(), stderr);
        return kExitFailed;
    }
    // The count alone would miss a directory that holds a single icon: it gives one item too, but
    // under another name than the argument.
    if (items.size() != 1 || (!items[0].standardInput && items[0].name != name)) {
        ReportUsage("thumbnail", ShownFileName(name) + " is a directory of icons; give one icon");
        return kExitUsage;
    }
    std::string file = items[0].MessageFile();
    int32_t error = 0;
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(items[0].name.c_str(), &error, &cause);
    if (icon == nullptr) {
        bool custom = session.IsCustomReadMode();
        Failure failure = items[0].standardInput ? input.ExplainLoadFailure(error, custom, cause)
                                                 : ExplainLoadFailure(name, file, error, custom, cause);
        std::fputs(FailureLine(file, failure).c_str(), stderr);
        return kExitFailed;
    }
    Picture picture;
    const char* missing = nullptr;
    if (options.thumbnailSelected && !session.Icons().HasImage2(icon)) {
        missing = "the icon has no selected image";
    } else {
        picture = PictureOfImage(session.Icons(), icon, options.thumbnailSelected ? 2 : 1);
        if (picture.width == 0 || picture.height == 0) missing = "the icon has no image";
    }
    // Freed ahead of the test on missing, so both ways out have released the icon; picture keeps
    // its pixels in its own vector.
    session.Icons().FreeIcon(icon);
    if (missing != nullptr) {
        ReportFailure(file, ERROR_OBJECT_NOT_FOUND, missing);
        return kExitFailed;
    }
    // Neither side may be zero here, as FittedSize and ScalePicture divide by them. With a size of
    // 128, a 46 x 30 picture gets the factor 128 / 46 = 2 and becomes 92 x 60, while 256 x 128 is
    // averaged down to 128 x 64.
    Picture thumbnail =
        ScalePicture(picture, FittedSize(picture.width, picture.height, options.thumbnailSize));
    return WritePictureOutput(thumbnail.width, thumbnail.height, thumbnail.rgba, options.output);
}
