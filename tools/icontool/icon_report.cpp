/*
 * Turns a loaded icon into one ordered JSON object, then renders that object either as a single
 * line of JSON or as an indented text summary. DescribeIcon gathers the fields through the
 * session's icon library and the small helpers above it, passing the icon's own strings through
 * IconText so that they enter the object as UTF-8. The renderers read nothing but the object, so a
 * field has to be in the report before the summary can show it. DescribeFailure fills the same
 * keys with null, and TextSummary cannot take such a report, because it asks for typed values such
 * as the format string without testing for null.
 */
#include "icon_report.h"

#include <sstream>
#include <utility>
#include <vector>

#include "digest.h"
#include "icon_names.h"

namespace {

// Checks the structure only: the lead byte says how many bytes follow, and each of those must have
// the top bits 10. Leads 0xc0 and 0xc1 could only start overlong forms of ASCII, and leads above
// 0xf4 would pass U+10FFFF, so both are refused. The empty string counts as UTF-8.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    size_t n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t follow;
        if (c < 0x80) {
            follow = 0;
        } else if (c >= 0xc2 && c <= 0xdf) {
            follow = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            follow = 2;
        } else if (c >= 0xf0 && c <= 0xf4) {
            follow = 3;
        } else {
            return false;
        }
        // Since i < n, the subtraction cannot wrap. With n = 5 and a two-byte lead at i = 4,
        // follow is 1 and 0 bytes remain, so the cut-off sequence is refused before text[i + k] is
        // read.
        if (follow > n - i - 1) return false;
        for (size_t k = 1; k <= follow; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += follow + 1;
    }
    return true;
}

// Null is tested here because IconText builds a std::string straight from its pointer. An absent
// string becomes JSON null, while an empty one stays "".
Json TextOrNull(const char* text) {
    if (text == nullptr) return nullptr;
    return IconText(text);
}

// The "no position" marker becomes null so that a reader of the JSON cannot take it for a real
// coordinate. Each axis is converted separately, so one may be null while the other is a number.
Json Coordinate(int32_t value) {
    if (value == NO_ICON_POSITION) return nullptr;
    return value;
}

Json DrawerReport(const DrawerData* drawer) {
    if (drawer == nullptr) return nullptr;
    const NewWindow& box = drawer->dd_NewWindow;
    return Json{
        {"left", box.LeftEdge},         {"top", box.TopEdge},
        {"width", box.Width},           {"height", box.Height},
        {"currentX", drawer->dd_CurrentX}, {"currentY", drawer->dd_CurrentY},
        {"flags", drawer->dd_Flags},    {"viewModes", drawer->dd_ViewModes},
    };
}

// With ReportHashes::Leave the two hash keys are absent, not null. A null paletteSha256 therefore
// means that hashes were asked for and the image has no palette.
Json ImageReport(const IconImage& image, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                 ReportHashes hashes) {
    Json report{
        {"width", width},
        {"height", height},
        {"bytesPerPixel", bytesPerPixel},
        {"paletteCount", image.paletteSize},
        {"transparentIndex", image.transparentColor},
    };
    if (hashes == ReportHashes::Leave) return report;
    // The cast comes first so that the whole product is computed in size_t and not in 32 bits.
    size_t pixelBytes = static_cast<size_t>(width) * height * bytesPerPixel;
    Json palette = nullptr;
    if (image.palette != nullptr && image.paletteSize != 0) {
        // A palette entry is three bytes, so 256 entries hash 768 bytes.
        palette = Sha256Hex(image.palette, static_cast<size_t>(image.paletteSize) * 3);
    }
    report["pixelsSha256"] = Sha256Hex(image.pixels, pixelBytes);
    report["paletteSha256"] = palette;
    return report;
}

/// The planes of a gadget image as the hash sees them: the bits past the
/// image width at the end of each row are left undefined by the module, so
/// they are cleared here and the hash depends on the picture alone.
Json PlanarHash(const void* render) {
    const auto* image = static_cast<const Image*>(render);
    // The sizes are signed and are turned into size_t below, where a negative one would become
    // huge. They must be rejected before any arithmetic.
    if (image == nullptr || image->ImageData == nullptr || image->Width <= 0 ||
        image->Height <= 0 || image->Depth <= 0 || image->Depth > 8) {
        return nullptr;
    }
    size_t width = static_cast<size_t>(image->Width);
    // Rows are padded to whole 16-bit words: a width of 33 gives (33 + 15) / 16 = 3 words, or 6
    // bytes.
    size_t rowBytes = (width + 15) / 16 * 2;
    // Counts the rows of all planes together, so one loop can clear the padding of each plane.
    size_t rows = static_cast<size_t>(image->Height) * static_cast<size_t>(image->Depth);
    const auto* source = reinterpret_cast<const uint8_t*>(image->ImageData);
    // The padding is cleared in a copy, which leaves the icon's own image data unchanged.
    std::vector<uint8_t> planes(source, source + rowBytes * rows);
    for (size_t row = 0; row < rows; ++row) {
        uint8_t* line = planes.data() + row * rowBytes;
        for (size_t x = width; x < rowBytes * 8; ++x) {
            // The leftmost pixel is the top bit of its byte. For width 33 the first bit cleared is
            // x = 33, which is mask 0x40 in byte 4, and the loop goes on to x = 47.
            line[x / 8] = static_cast<uint8_t>(line[x / 8] & ~(0x80u >> (x % 8)));
        }
    }
    return Sha256Hex(planes.data(), planes.size());
}

Json KeptChunks(ToolSession& session, DiskObject* icon) {
    Json list = Json::array();
    const auto* record = static_cast<const ModulePrivate*>(session.Icons().ModulePrivatePointer(icon));
    // The private record is read as ModulePrivate, and its chunks are used only if its owner is
    // this session's module. Otherwise the list stays empty, so callers get an array in every
    // case.
    if (record == nullptr || record->owner != session.Module() || record->chunks == nullptr) {
        return list;
    }
    for (uint32_t i = 0; i < record->chunkCount; ++i) {
        const SavedChunk& chunk = record->chunks[i];
        // The name is taken as exactly four bytes, with no terminator expected. Passing c_str() on
        // to IconText then ends the text at the first zero byte, if the name holds one.
        std::string name(reinterpret_cast<const char*>(chunk.name), 4);
        list.push_back(Json{{"name", IconText(name.c_str())},
                            {"size", chunk.size},
                            {"location", chunk.location}});
    }
    return list;
}

std::string TypeText(const Json& report) {
    std::string text = report["typeName"].is_null() ? "unknown" : report["typeName"].get<std::string>();
    return text + " (" + std::to_string(report["type"].get<int>()) + ")";
}

std::string NumberOrNone(const Json& value) {
    return value.is_null() ? "none" : std::to_string(value.get<int64_t>());
}

std::string StringOrNone(const Json& value) {
    return value.is_null() ? "none" : Printable(value.get<std::string>());
}

const char* ViewModeName(uint32_t mode) {
    switch (mode) {
        case 0: return "default";
        case DDVM_BYICON: return "by icon";
        case DDVM_BYNAME: return "by name";
        case DDVM_BYDATE: return "by date";
        case DDVM_BYSIZE: return "by size";
        case DDVM_BYTYPE: return "by type";
        default: return "unknown";
    }
}

// The value is compared whole, not bit by bit, so a combination that matches no case reads as
// "unknown".
const char* DrawerFlagsName(uint32_t flags) {
    switch (flags) {
        case 0: return "default";
        case DDFLAGS_SHOWICONS: return "show only icons";
        case DDFLAGS_SHOWALL: return "show all files";
        default: return "unknown";
    }
}

// The tests run from the latest place to the earliest, so if several bits are set the latest one
// decides the text. The words name what comes next in the file: a chunk after the palette is
// "before image data".
std::string LocationText(uint32_t location) {
    if (location & CHUNK_AFTER_IMAGE_DATA) return "after image data";
    if (location & CHUNK_AFTER_PALETTE) return "before image data";
    if (location & CHUNK_AFTER_HEADER) return "before palette";
    return "unplaced";
}

}  // namespace

// The choice is made for the whole string: one byte sequence that fails IsUtf8 makes every byte be
// read as ISO-8859-1, including any valid sequences beside it. The pointer must not be null.
std::string IconText(const char* text) {
    std::string bytes(text);
    if (IsUtf8(bytes)) return bytes;
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // ISO-8859-1 codes equal the first 256 Unicode code points, so two bytes are enough:
            // 0xe9 gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// The icon is only read here and not freed, so it stays with the caller. The insertion order of
// the keys is the order in which they are printed.
Json DescribeIcon(ToolSession& session, DiskObject* icon, const std::string& file,
                  ReportHashes hashes) {
    IconLibrary& icons = session.Icons();
    Json toolTypes = Json::array();
    // The tool types end at a null entry. An icon without the array gives an empty list, not null,
    // and TextSummary relies on that when it asks for the size.
    for (char** entry = icon->do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
        toolTypes.push_back(IconText(*entry));
    }
    const char* typeName = IconTypeName(icon->do_Type);
    bool direct = icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED;
    uint32_t width = icons.Width(icon);
    uint32_t height = icons.Height(icon);
    Json images = Json::array();
    // The first image is reported without a test, the second only if the icon has one, so the
    // length of the list tells them apart. Both share the icon's one width, height and pixel
    // format.
    images.push_back(ImageReport(icons.Image(icon, 1), width, height, direct ? 4 : 1, hashes));
    if (icons.HasImage2(icon)) {
        images.push_back(ImageReport(icons.Image(icon, 2), width, height, direct ? 4 : 1, hashes));
    }
    const Gadget& gadget = icon->do_Gadget;
    Json report{
        {"file", IconText(file.c_str())},
        {"format", session.FormatName()},
        {"readMode", session.ReadModeName()},
        {"type", icon->do_Type},
        {"typeName", typeName ? Json(typeName) : Json(nullptr)},
        {"defaultTool", TextOrNull(icon->do_DefaultTool)},
        {"toolTypes", std::move(toolTypes)},
        {"toolWindow", TextOrNull(icon->do_ToolWindow)},
        {"stackSize", icon->do_StackSize},
        {"position", Json{{"x", Coordinate(icon->do_CurrentX)}, {"y", Coordinate(icon->do_CurrentY)}}},
        {"drawer", DrawerReport(icon->do_DrawerData)},
        {"frameless", icons.Frameless(icon)},
        {"gadget", Json{{"width", gadget.Width}, {"height", gadget.Height}, {"flags", gadget.Flags}}},
        {"imageFormat", direct ? "direct" : "palette"},
        {"images", std::move(images)},
    };
    // Added before keptChunks and error so that the keys keep the same order as in
    // DescribeFailure.
    if (hashes == ReportHashes::Include) {
        report["planar"] = Json{{"normal", PlanarHash(gadget.GadgetRender)},
                                {"selected", PlanarHash(gadget.SelectRender)}};
    }
    report["keptChunks"] = KeptChunks(session, icon);
    report["error"] = nullptr;
    return report;
}

Json DescribeFailure(const std::string& file, int32_t code) {
    Json report;
    report["file"] = IconText(file.c_str());
    // The keys stand in the order DescribeIcon uses when hashes are included, so successes and
    // failures line up. A field added there needs its key here too.
    for (const char* key : {"format", "readMode", "type", "typeName", "defaultTool", "toolTypes",
                            "toolWindow", "stackSize", "position", "drawer", "frameless", "gadget",
                            "imageFormat", "images", "planar", "keptChunks"}) {
        report[key] = nullptr;
    }
    report["error"] = Json{{"code", code}, {"message", DosErrorName(code)}};
    return report;
}

std::string JsonLine(const Json& report) {
    // An indent of -1 puts everything on one line, with no line break at the end. IsUtf8 lets
    // through some sequences the JSON writer rejects, such as the surrogate ED A0 80, and the
    // default strict handler would throw on them.
    return report.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string TextSummary(const Json& report) {
    std::ostringstream out;
    auto line = [&](const char* label, const std::string& value) {
        // Pads values to a common column: "format:" has 7 characters and gets 9 spaces. A label
        // must not exceed 16 characters, because the subtraction is unsigned and would wrap to an
        // enormous length.
        out << "  " << label << std::string(16 - std::char_traits<char>::length(label), ' ') << value
            << "\n";
    };
    out << Printable(report["file"].get<std::string>()) << "\n";
    line("format:", report["format"].get<std::string>() + " (read mode " +
                        report["readMode"].get<std::string>() + ")");
    line("type:", TypeText(report));
    line("default tool:", StringOrNone(report["defaultTool"]));
    if (report["toolTypes"].empty()) {
        line("tool types:", "none");
    } else {
        line("tool types:", std::to_string(report["toolTypes"].size()));
        for (const auto& entry : report["toolTypes"]) out << "    " << Printable(entry.get<std::string>()) << "\n";
    }
    line("tool window:", StringOrNone(report["toolWindow"]));
    line("stack size:", std::to_string(report["stackSize"].get<int64_t>()));
    const Json& position = report["position"];
    // "none" is printed only if both axes are unset. With just one unset the line reads like
    // "none, 20".
    if (position["x"].is_null() && position["y"].is_null()) {
        line("position:", "none");
    } else {
        line("position:", NumberOrNone(position["x"]) + ", " + NumberOrNone(position["y"]));
    }
    const Json& drawer = report["drawer"];
    if (drawer.is_null()) {
        line("drawer:", "none");
    } else {
        line("drawer window:", std::to_string(drawer["left"].get<int>()) + ", " +
                                   std::to_string(drawer["top"].get<int>()) + ", " +
                                   std::to_string(drawer["width"].get<int>()) + " x " +
                                   std::to_string(drawer["height"].get<int>()));
        line("scroll offset:", std::to_string(drawer["currentX"].get<int64_t>()) + ", " +
                                   std::to_string(drawer["currentY"].get<int64_t>()));
        auto flags = drawer["flags"].get<uint32_t>();
        auto viewModes = drawer["viewModes"].get<uint32_t>();
        // The number is printed beside the word so that a value named "unknown" can still be
        // identified.
        line("drawer flags:", std::to_string(flags) + " (" + DrawerFlagsName(flags) + ")");
        line("view mode:", std::to_string(viewModes) + " (" + ViewModeName(viewModes) + ")");
    }
    line("frameless:", report["frameless"].get<bool>() ? "yes" : "no");
    const Json& gadget = report["gadget"];
    line("gadget:", std::to_string(gadget["width"].get<int>()) + " x " +
                        std::to_string(gadget["height"].get<int>()) + ", flags " +
                        std::to_string(gadget["flags"].get<int>()));
    const Json& images = report["images"];
    line("image format:", report["imageFormat"].get<std::string>() + ", " +
                              std::to_string(images.size()) + (images.size() == 1 ? " image" : " images"));
    const char* names[] = {"normal image:", "selected image:"};
    // The bound of 2 keeps the index inside names, whatever the length of the list.
    for (size_t i = 0; i < images.size() && i < 2; ++i) {
        const Json& image = images[i];
        std::string text = std::to_string(image["width"].get<int>()) + " x " +
                           std::to_string(image["height"].get<int>()) + ", " +
                           std::to_string(image["bytesPerPixel"].get<int>()) +
                           (image["bytesPerPixel"].get<int>() == 1 ? " byte per pixel" : " bytes per pixel");
        // Palette details are given only for one byte per pixel, where a pixel is a palette index.
        if (image["bytesPerPixel"].get<int>() == 1) {
            int transparent = image["transparentIndex"].get<int>();
            // A negative index means that no colour is transparent, while 0 is a real palette
            // entry and is printed as such.
            text += ", palette of " + std::to_string(image["paletteCount"].get<int>()) +
                    ", transparent index " + (transparent < 0 ? std::string("none") : std::to_string(transparent));
        }
        line(names[i], text);
    }
    const Json& chunks = report["keptChunks"];
    if (chunks.empty()) {
        line("kept chunks:", "none");
    } else {
        line("kept chunks:", std::to_string(chunks.size()));
        for (const auto& chunk : chunks) {
            auto location = chunk["location"].get<uint32_t>();
            out << "    " << Printable(chunk["name"].get<std::string>()) << "  " << chunk["size"].get<uint64_t>()
                << " bytes, location " << location << " (" << LocationText(location) << ")\n";
        }
    }
    return out.str();
}
