/*
 * Builds one list item per icon: a link to its card around the normal image, or around a word when
 * there is none, with the label below. Names and search text go through Printable before they
 * become attributes or text.
 */
#include "gallery/gallery_overview.h"

#include <strings.h>

#include "gallery/gallery_card.h"
#include "text/icon_names.h"
#include "text/path_parts.h"
#include "platform/types.h"

namespace {

/// What the filter looks through besides the name: type and every string.
std::string SearchText(const GalleryIcon& icon) {
    std::string text = icon.file;
    // The report is valid only for a loaded icon, so a failed one returns before it is read.
    if (icon.error != 0) return text + " error " + DosErrorName(icon.error);
    const IconReport& report = icon.report;
    if (report.typeName) text += std::string(" ") + report.typeName;
    if (report.defaultTool) text += " " + *report.defaultTool;
    if (report.toolWindow) text += " " + *report.toolWindow;
    for (const std::string& entry : report.toolTypes) text += " " + entry;
    return text;
}

}  // namespace

std::string ShownName(const std::string& file) {
    std::string name = LastPart(file);
    constexpr size_t kSuffix = 5;
    // The suffix matches in any case, so "Disk.INFO" gives "Disk"; a file named just ".info" has
    // size 5, not more, and keeps its name.
    if (name.size() > kSuffix && strcasecmp(name.c_str() + name.size() - kSuffix, ".info") == 0) {
        name.resize(name.size() - kSuffix);
    }
    return name;
}

// The index must be the one given to Card for the same icon, since the link target is made from
// it.
Markup OverviewEntry(const GalleryIcon& icon, size_t index) {
    bool loaded = icon.error == 0;
    const GalleryImage& normal = icon.images[kNormalImage];
    Element link("a");
    link.Attr("href", "#" + CardId(index)).Attr("title", Printable(LastPart(icon.file)));
    if (!normal.bytes.empty()) {
        // Inert text while the script runs, put in place as the entry comes
        // near the view: ten thousand images are not decoded, or even
        // parsed as elements, before the page has arrived.
        link.Add(Element("noscript")
                     .Add(Element("img")
                              .Attr("class", "px")
                              .Attr("id", NormalImageId(index))
                              .Attr("src", PngDataUrl(normal.bytes))
                              .Attr("width", normal.width)
                              .Attr("height", normal.height)
                              .Attr("alt", "")
                              .Void())
                     .Done());
    } else {
        link.Add(Element("span").Attr("class", "none").Text(loaded ? "no image" : "failed").Done());
    }
    link.Add(Element("span").Attr("class", "label").Text(Printable(ShownName(icon.file))).Done());
    Element entry("li");
    // A failed icon has no valid type, so 256 is written instead. The width is widened before
    // multiplying: 65536 by 65536 would wrap to 0 in 32 bits. An image left at its default sides
    // gives size 0.
    entry.Attr("class", loaded ? "thumb" : "thumb failed")
        .Attr("id", "k" + std::to_string(index))
        .Attr("data-type", loaded ? icon.report.type : 256)
        .Attr("data-size", int64_t{normal.width} * normal.height)
        .Attr("data-search", Printable(SearchText(icon)));
    return entry.Add(link.Done()).Done() + "\n"_html;
}
