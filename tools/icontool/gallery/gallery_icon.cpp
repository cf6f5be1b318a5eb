/*
 * Loads an icon through the module and gathers what the page shows of it: the report, the
 * pictures, or the error and its cause. LoadGalleryIcon reads the file once and serves those bytes
 * to the load, and EmbedImages then picks the file's datastream or a new encoding for each
 * picture. Where a datastream was carried, the bytes stay in fileData, so that EncodeCarriedAgain
 * can load the same icon later and put smaller encodings in place. PictureWeight is the measure by
 * which the caller decides on that second round.
 */
#include "gallery/gallery_icon.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "files/memory_file_dos.h"
#include "files/png_input.h"
#include "format/icon_limits.h"
#include "run/failure_cause.h"
#include "gallery/gallery_carried.h"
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

// Takes over pointers, not pixels, so the result is for use before the icon is freed.
DecodedImage Decoded(IconLibrary& icons, DiskObject* icon, int which) {
    IconImage image = icons.Image(icon, which);
    return {icons.Width(icon),     icons.Height(icon), icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED,
            image.pixels,          image.palette,      image.paletteSize,
            image.transparentColor};
}

/// Whether two decoded images hold the same pixels in the same form.
bool SameDecode(const DecodedImage& a, const DecodedImage& b) {
    if (a.direct != b.direct || a.pixels == nullptr || b.pixels == nullptr) return false;
    // Decoded takes one width and height from the icon for both images, so a's size serves for b
    // too. A 46 by 46 image compares 8464 bytes when direct and 2116 as palette indexes.
    size_t bytes = size_t{a.width} * a.height * (a.direct ? 4 : 1);
    if (std::memcmp(a.pixels, b.pixels, bytes) != 0) return false;
    if (a.direct) return true;
    return a.transparentColor == b.transparentColor && a.paletteSize == b.paletteSize &&
           (a.paletteSize == 0 || (a.palette != nullptr && b.palette != nullptr &&
                                   std::memcmp(a.palette, b.palette, size_t{a.paletteSize} * 3) == 0));
}

/// The normal and selected pictures of a loaded icon. Each is the file's
/// own datastream where the page may carry it (file empty: never), else
/// the module's pixels encoded; a selected image that shows the same
/// picture as the normal one is that one's bytes, encoded once.
void EmbedImages(IconLibrary& icons, DiskObject* icon, const std::vector<uint8_t>& file,
                 PngCompressors& compressors, GalleryIcon& entry) {
    const uint8_t* bytes = file.empty() ? nullptr : file.data();
    DecodedImage normal = Decoded(icons, icon, 1);
    std::string carried = CarriedDatastream(bytes, file.size(), 1, normal);
    // Filled when first needed: a carried normal picture is converted only if a differing selected
    // image has to be compared with it.
    std::optional<Picture> normalPicture;
    entry.carried = {};
    if (carried.empty()) {
        normalPicture = PictureOfImage(icons, icon, 1);
        entry.images[kNormalImage] = Embed(compressors, *normalPicture);
    } else {
        entry.images[kNormalImage] = {std::move(carried), normal.width, normal.height};
        entry.carried[0] = true;
    }
    if (!icons.HasImage2(icon)) return;
    DecodedImage selected = Decoded(icons, icon, 2);
    // The cheap test comes first and spares both conversions to RGBA.
    if (SameDecode(normal, selected)) {
        entry.images[kSelectedImage] = entry.images[kNormalImage];
        entry.carried[1] = entry.carried[0];
        return;
    }
    // Pixels in another form may still be the same picture.
    Picture selectedPicture = PictureOfImage(icons, icon, 2);
    if (!normalPicture) normalPicture = PictureOfImage(icons, icon, 1);
    // Two palettes may hold the same colours in another order, so the indexes differ while the
    // shown pixels agree.
    if (selectedPicture.rgba == normalPicture->rgba) {
        entry.images[kSelectedImage] = entry.images[kNormalImage];
        entry.carried[1] = entry.carried[0];
        return;
    }
    carried = CarriedDatastream(bytes, file.size(), 2, selected);
    entry.carried[1] = !carried.empty();
    entry.images[kSelectedImage] = carried.empty()
                                       ? Embed(compressors, selectedPicture)
                                       : GalleryImage{std::move(carried), selected.width, selected.height};
}

/// The base64 of n bytes.
uint64_t Base64Bytes(size_t n) { return (uint64_t{n} + 2) / 3 * 4; }

// "Icons/Clock.info" gives "Icons"; a bare "Clock.info" gives ".".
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
    // The STANDARD mode's load has taken the file's datastreams as zlib
    // and libpng take them, as a browser does: the page may carry them.
    // The file is read once, and the load reads the same bytes.
    std::vector<uint8_t> bytes;
    // Optional so that the serving can end right after the load, well before bytes is moved into
    // the entry.
    std::optional<MemoryFileDOS::Serving> serving;
    // In custom read mode bytes stays empty, which makes EmbedImages encode both pictures from the
    // module's pixels.
    if (!session.IsCustomReadMode()) {
        if (ReadPngInput(session.Dos().ServedPath(file), &bytes, kMaxIconFileBytes) == 0) {
            serving.emplace(session.Dos(), file, bytes.data(), bytes.size());
        } else {
            bytes.clear();  // the load tells why
        }
    }
    std::string cause;
    DiskObject* icon = session.Host().LoadIcon(name.c_str(), &entry.error, &cause);
    serving.reset();
    if (icon == nullptr) {
        // An error of 0 means a loaded icon to the rest of the gallery, so a failure must carry a
        // code.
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
    EmbedImages(icons, icon, bytes, compressors, entry);
    // Taken before the move below empties bytes. It stays 0 where the file was not read here, and
    // such an icon adds nothing to the page's weight limit.
    entry.fileBytes = bytes.size();
    // Kept just for icons with a carried picture; HeldPage takes a filled fileData as the sign
    // that an icon can be encoded again.
    if (entry.carried[0] || entry.carried[1]) entry.fileData = std::move(bytes);
    // The planar images belong to the icon, so they are encoded before it is freed.
    entry.images[kPlanarNormal] = planes.Encode(static_cast<const Image*>(icon->do_Gadget.GadgetRender));
    entry.images[kPlanarSelected] = planes.Encode(static_cast<const Image*>(icon->do_Gadget.SelectRender));
    icons.FreeIcon(icon);
    return entry;
}

void EncodeCarriedAgain(ToolSession& session, PngCompressors& compressors, const std::string& name,
                        GalleryIcon& icon) {
    // Taken out first, so that on every way out the icon holds no file data and is not a candidate
    // again. If the load fails, the pictures stay as they were.
    std::vector<uint8_t> file = std::move(icon.fileData);
    std::array<bool, 2> carried = icon.carried;
    icon.fileData.clear();
    icon.carried = {};
    if (file.empty() || (!carried[0] && !carried[1])) return;
    DiskObject* loaded = nullptr;
    {
        // The block ends the serving as soon as the load is done.
        MemoryFileDOS::Serving serving(session.Dos(), IconFileName(name), file.data(), file.size());
        int32_t error = 0;
        loaded = session.Host().LoadIcon(name.c_str(), &error);
    }
    if (loaded == nullptr) return;
    GalleryIcon encoded;
    // The empty file rules out carrying, so both pictures are encoded. They go into a separate
    // entry because the present ones are still needed for the comparison.
    EmbedImages(session.Icons(), loaded, {}, compressors, encoded);
    session.Icons().FreeIcon(loaded);
    // The selected picture that is the normal one stays its copy.
    bool sameAsNormal = icon.images[kSelectedImage].bytes == icon.images[kNormalImage].bytes;
    for (GalleryImageKind kind : {kNormalImage, kSelectedImage}) {
        GalleryImage& now = icon.images[kind];
        const GalleryImage& other = encoded.images[kind];
        // A picture changes only if it was carried and the encoding is smaller: for a datastream
        // of 9000 bytes, 7000 replaces it and 9500 does not. The weight therefore never grows.
        if (carried[kind] && !other.bytes.empty() && other.bytes.size() < now.bytes.size()) now = other;
    }
    // Keeps the two byte for byte equal, which is how PictureWeight knows to count them once.
    if (sameAsNormal) icon.images[kSelectedImage] = icon.images[kNormalImage];
}

// A selected picture equal to the normal one adds nothing, and neither does a missing one. A
// normal picture of 1000 bytes alone weighs 1336. HeldPage subtracts this before encoding and adds
// it after, so it must depend on nothing but the pictures.
uint64_t PictureWeight(const GalleryIcon& icon) {
    const std::string& normal = icon.images[kNormalImage].bytes;
    const std::string& selected = icon.images[kSelectedImage].bytes;
    return Base64Bytes(normal.size()) + (selected == normal ? 0 : Base64Bytes(selected.size()));
}

GalleryIcon FailedGalleryItem(const std::string& argument, int32_t error, const std::string& cause) {
    GalleryIcon entry;
    entry.name = argument;
    entry.file = ShownFileName(argument);
    entry.directory = DirectoryOf(argument);
    // The batch counts an item as failed by a nonzero error, so 0 is replaced.
    entry.error = error != 0 ? error : ERROR_OBJECT_NOT_FOUND;
    entry.cause = IconText(cause.c_str());
    return entry;
}

std::optional<std::string> DrawerIconName(const std::string& directory) {
    std::error_code error;
    // Made absolute because "." has no name of its own: in /work/Icons it becomes "/work/Icons/.",
    // normalized to "/work/Icons/", and the step below drops the slash.
    fs::path absolute = fs::absolute(directory, error);
    if (error) return std::nullopt;
    absolute = absolute.lexically_normal();
    if (absolute.filename().empty()) absolute = absolute.parent_path();  // "dir/" names dir
    // A root directory has no parent in which a drawer icon could lie.
    if (absolute == absolute.root_path() || !absolute.has_filename()) return std::nullopt;
    return absolute.string();
}
