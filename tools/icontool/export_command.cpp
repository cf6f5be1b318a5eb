// icontool export: an icon's image, or its planar image, as an RGBA PNG.
#include "commands.h"
#include "exit_status.h"
#include "icon_names.h"
#include "icon_pictures.h"
#include "rgba_png.h"

// What the icon lacks is only noted in missing, so that a single FreeIcon serves success and
// failure alike. The picture is taken before that call and written after it.
int RunExport(ToolSession& session, const Options& options) {
    std::string file = IconFileName(options.icon);
    int32_t error = 0;
    DiskObject* icon = session.Host().LoadIcon(options.icon.c_str(), &error);
    if (icon == nullptr) {
        ReportFailure(file, error);
        return kExitFailed;
    }
    IconLibrary& icons = session.Icons();
    Picture picture;
    std::string missing;
    if (options.planar) {
        const auto* image = static_cast<const Image*>(options.selectedImage ? icon->do_Gadget.SelectRender
                                                                            : icon->do_Gadget.GadgetRender);
        if (UsablePlanes(image)) {
            picture = PictureOfPlanes(image);
        } else {
            missing = options.selectedImage ? "the icon has no selected planar image" : "the icon has no planar image";
        }
    } else if (options.selectedImage && !icons.HasImage2(icon)) {
        // Asked before any picture is made, so that a lacking second image gets its own message.
        missing = "the icon has no selected image";
    } else {
        // Images count from 1: the normal one is 1, the selected one 2.
        picture = PictureOfImage(icons, icon, options.selectedImage ? 2 : 1);
        // One zero side is enough to mean no image.
        if (picture.width == 0 || picture.height == 0) missing = "the icon has no image";
    }
    icons.FreeIcon(icon);
    if (!missing.empty()) {
        ReportFailure(file, ERROR_OBJECT_NOT_FOUND, missing);
        return kExitFailed;
    }
    // From here a failure concerns the output, so it is reported under that name and not the
    // icon's.
    if (int32_t code = WriteRgbaPng(options.output, picture.width, picture.height, picture.rgba); code != 0) {
        ReportFailure(options.output, code);
        return kExitFailed;
    }
    return kExitSuccess;
}
