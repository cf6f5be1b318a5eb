#include "gallery/gallery_icon.h"

#include <filesystem>
#include <system_error>

#include "run/failure_cause.h"
#include "gallery/gallery_images.h"
#include "gallery/gallery_png.h"
#include "text/icon_names.h"
#include "images/icon_pictures.h"

namespace fs = std::filesystem;

namespace {

GalleryImage Embed(PngCompressors& compressors, const Picture& picture) {
    std::string png = CompactRgbaPng(compressors, picture.width, picture.height, picture.rgba);
    if (png.empty()) return {};
    return {std::move(png), picture.width, picture.height};
}

std::string DirectoryOf(const std::string& file) {
    fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

GalleryIcon LoadGalleryIcon(ToolSession& session, PngCompressors& compressors, PlanarEncodes& planes,
                            const std::string& name) {
    GalleryIcon entry;
    entry.name = name;
    std::string file = IconFileName(name);
    entry.file = ShownFileName(file);
    entry.directory = DirectoryOf(file);
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(name.c_str(), &entry.error, &cause);
    if (icon == nullptr) {
        if (entry.error == 0) entry.error = ERROR_OBJECT_WRONG_TYPE;
        // The cause info gives, so that the card and the line say the same.
        Failure failure = ExplainLoadFailure(name, file, entry.error, session.IsCustomReadMode(), cause);
        entry.cause = failure.cause;
        entry.causeAlone = failure.causeAlone;
        entry.moduleCause = cause;
        return entry;
    }
    IconLibrary& icons = session.Icons();
    entry.report = DescribeIcon(session, icon, file, ReportHashes::Leave);
    Picture normal = PictureOfImage(icons, icon, 1);
    entry.images[kNormalImage] = Embed(compressors, normal);
    if (icons.HasImage2(icon)) {
        Picture selected = PictureOfImage(icons, icon, 2);
        // The same picture encodes to the same bytes: encoded once.
        entry.images[kSelectedImage] =
            selected.rgba == normal.rgba ? entry.images[kNormalImage] : Embed(compressors, selected);
    }
    entry.images[kPlanarNormal] = planes.Encode(static_cast<const Image*>(icon->do_Gadget.GadgetRender));
    entry.images[kPlanarSelected] = planes.Encode(static_cast<const Image*>(icon->do_Gadget.SelectRender));
    icons.FreeIcon(icon);
    return entry;
}

GalleryIcon FailedGalleryItem(const std::string& argument, int32_t error, const std::string& cause) {
    GalleryIcon entry;
    entry.name = argument;
    entry.file = ShownFileName(argument);
    entry.directory = DirectoryOf(argument);
    entry.error = error != 0 ? error : ERROR_OBJECT_NOT_FOUND;
    entry.cause = IconText(cause.c_str());
    return entry;
}

std::optional<std::string> DrawerIconName(const std::string& directory) {
    std::error_code error;
    fs::path absolute = fs::absolute(directory, error);
    if (error) return std::nullopt;
    absolute = absolute.lexically_normal();
    if (absolute.filename().empty()) absolute = absolute.parent_path();  // "dir/" names dir
    if (absolute == absolute.root_path() || !absolute.has_filename()) return std::nullopt;
    return absolute.string();
}
