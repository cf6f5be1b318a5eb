// One icon of the gallery: what `info` reports of it and its four pictures,
// encoded once each, or the error that stopped its load.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/icon_check.h"
#include "gallery/gallery_png.h"
#include "report/icon_report.h"
#include "run/tool_session.h"

/// A picture as the page carries it: the real images as PNG datastreams,
/// the planar ones as the compressed pens the script draws them from.
class PlanarEncodes;

struct GalleryImage {
    std::string bytes;  // empty: the icon has no such image
    uint32_t width = 0;
    uint32_t height = 0;
};

enum GalleryImageKind { kNormalImage, kSelectedImage, kPlanarNormal, kPlanarSelected, kImageKinds };

struct GalleryIcon {
    std::string name;         // as given on the command line
    std::string file;         // the icon file, as text for the page (ShownFileName)
    std::string directory;    // the drawer it stands in, "." for the current one
    int32_t error = 0;        // 0: loaded
    std::string cause;        // why it failed, in words, as info says it
    bool causeAlone = false;  // the cause says it all (see Failure)
    std::string moduleCause;  // the module's own words for a failed load
    IconReport report;        // valid when error is 0
    std::array<GalleryImage, kImageKinds> images;
    std::vector<Finding> findings;  // of check, when asked for
    uint64_t fileBytes = 0;         // of the icon file, when it was read for the page
    // The normal and selected pictures that are the file's own datastreams,
    // and while there is one, the file's bytes, so that it can still be
    // encoded from the module's pixels (EncodeCarriedAgain).
    std::array<bool, 2> carried{};
    std::vector<uint8_t> fileData;
};

/// Loads the icon through the session and draws its pictures; a failed load
/// gives an icon with its error and no report.
/// The pictures are encoded with the batch's compressors, the planar ones
/// once each.
GalleryIcon LoadGalleryIcon(ToolSession& session, PngCompressors& compressors, PlanarEncodes& planes,
                            const std::string& name);

/// Loads the icon again from its file's bytes kept and encodes each
/// carried picture from the module's pixels, keeping whichever form of it
/// is lighter; the icon carries nothing afterwards. A failed load keeps
/// the pictures as they are.
void EncodeCarriedAgain(ToolSession& session, PngCompressors& compressors, const std::string& name,
                        GalleryIcon& icon);

/// The bytes the icon's real pictures take in the page: each different
/// one once, as the base64 of a data URL.
uint64_t PictureWeight(const GalleryIcon& icon);

/// An argument that stands for no icon (a directory without icons), shown
/// as a failed card.
GalleryIcon FailedGalleryItem(const std::string& argument, int32_t error, const std::string& cause);

/// The name under which the drawer icon of a directory is loaded (the
/// directory's own name beside it), or none for the root.
std::optional<std::string> DrawerIconName(const std::string& directory);
