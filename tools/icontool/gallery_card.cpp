/*
 * Builds the HTML card of one icon by appending to the page's string. AppendCard writes the
 * article tag with its data attributes, then the headings and the badges of any findings; a failed
 * icon ends there with its error, while a loaded one gets its pictures and facts inside a noscript
 * element. The helpers hand finished HTML to one another, so an icon's text has to be escaped
 * where it first enters markup, which is what Shown is for. SearchText is different: it returns
 * plain text that AppendCard escapes.
 */
#include "gallery_card.h"

#include <cstdio>

#include "gallery_html.h"
#include "icon_names.h"
#include "record_words.h"
#include "platform/types.h"

namespace {

// The captions and absent texts go into the page unescaped, which holds as long as they stay
// literals free of markup characters.
struct ImageSlot {
    GalleryImageKind kind;
    const char* caption;
    const char* absent;  // said in place of the picture when the icon has none
};

// The order here is the order of the pictures on the card. Each row names its own kind, so the
// rows need not follow the enum's order.
constexpr ImageSlot kSlots[] = {
    {kNormalImage, "normal", "no image"},
    {kSelectedImage, "selected", "no selected image"},
    {kPlanarNormal, "planar", "no planar image"},
    {kPlanarSelected, "planar selected", "no selected planar image"},
};

// Zero takes the plural form, as in "0 images".
const char* Plural(size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

std::string Number(int64_t value) { return std::to_string(value); }

/// The text of an icon string, escaped for the page.
std::string Shown(const std::string& text) { return EscapeHtml(Printable(text)); }

// Neither the label nor the value is escaped here: the value may hold tags, so the caller must
// already have escaped any icon text in it.
void AppendFact(std::string& html, const char* label, const std::string& valueHtml) {
    html += "<dt>";
    html += label;
    html += "</dt><dd>";
    html += valueHtml;
    html += "</dd>";
}

// An empty string that is present shows as an empty quotation, which keeps it distinct from an
// absent one, shown as none.
std::string OptionalText(const std::optional<std::string>& text) {
    return text ? "<q>" + Shown(*text) + "</q>" : std::string("<i>none</i>");
}

// Gives, for example, "46 × 46, palette of 8, transparent 0, 2 images". Size and palette come from
// the first image only; a second image shows up just in the count.
std::string ImageFormText(const IconReport& report) {
    std::string text = Number(report.images.empty() ? 0 : report.images[0].width) + " &times; " +
                       Number(report.images.empty() ? 0 : report.images[0].height) + ", ";
    if (report.direct) {
        text += "direct colour";
    } else {
        const ImageFacts& image = report.images.front();
        // A negative transparentIndex means no transparent colour; 0 is a real palette index and
        // is printed as such.
        text += "palette of " + Number(image.paletteCount) + ", transparent " +
                (image.transparentIndex < 0 ? std::string("none") : Number(image.transparentIndex));
    }
    text += ", " + Number(static_cast<int64_t>(report.images.size())) +
            Plural(report.images.size(), " image", " images");
    return text;
}

std::string DrawerText(const std::optional<DrawerFacts>& drawer) {
    if (!drawer) return "<i>none</i>";
    return "at " + Number(drawer->left) + ", " + Number(drawer->top) + ", " + Number(drawer->width) +
           " &times; " + Number(drawer->height) + "; scrolled " + Number(drawer->currentX) + ", " +
           Number(drawer->currentY) + "; files: " + DrawerFlagsName(drawer->flags) + " (" +
           Number(drawer->flags) + "), view: " + ViewModeName(drawer->viewModes) + " (" +
           Number(drawer->viewModes) + ")";
}

// The items are put in as they are, so they must be finished HTML.
std::string ListOrNone(const std::vector<std::string>& itemsHtml) {
    if (itemsHtml.empty()) return "<i>none</i>";
    std::string html = "<ul>";
    for (const std::string& item : itemsHtml) html += "<li>" + item + "</li>";
    return html + "</ul>";
}

void AppendFacts(std::string& html, const IconReport& report) {
    html += "<dl class=\"facts\">";
    // A null typeName must be caught before the std::string is built from it. The number in
    // parentheses still tells what an unknown type was.
    std::string type = report.typeName ? report.typeName : "unknown";
    AppendFact(html, "type", type + " (" + Number(report.type) + ")");
    AppendFact(html, "image", ImageFormText(report));
    AppendFact(html, "default tool", OptionalText(report.defaultTool));
    std::vector<std::string> toolTypes;
    for (const std::string& entry : report.toolTypes)
        toolTypes.push_back("<code>" + Shown(entry) + "</code>");
    AppendFact(html, "tool types", ListOrNone(toolTypes));
    AppendFact(html, "tool window", OptionalText(report.toolWindow));
    AppendFact(html, "stack", Number(report.stackSize) + " bytes");
    // Both coordinates are needed: an icon with only one counts as having no position, the same
    // test the drawer layout uses.
    AppendFact(
        html, "position",
        report.x && report.y ? Number(*report.x) + ", " + Number(*report.y) : std::string("<i>none</i>"));
    AppendFact(html, "drawer window", DrawerText(report.drawer));
    AppendFact(html, "frameless", report.frameless ? "yes" : "no");
    std::vector<std::string> chunks;
    for (const KeptChunkFacts& chunk : report.keptChunks) {
        chunks.push_back("<code>" + Shown(chunk.name) + "</code> " +
                         Number(static_cast<int64_t>(chunk.size)) +
                         Plural(chunk.size, " byte, ", " bytes, ") + LocationText(chunk.location));
    }
    AppendFact(html, "kept chunks", ListOrNone(chunks));
    html += "</dl>";
}

// The id is the card's id plus the kind's suffix, such as "c12pn", and must be unique in the page
// because the drawer view refers to the images by it. The data URL is base64 after a fixed prefix,
// so it has no quote that could end the attribute.
void AppendImage(std::string& html, const GalleryImage& image, const std::string& id, const char* caption) {
    html += "<img class=\"px\" id=\"" + id + "\" src=\"" + image.dataUrl + "\" width=\"" +
            Number(image.width) + "\" height=\"" + Number(image.height) + "\" alt=\"" + caption +
            " image, 1x\" decoding=\"async\">";
}

void AppendPictures(std::string& html, const GalleryIcon& icon, const std::string& id) {
    html += "<div class=\"pics\">";
    for (const ImageSlot& slot : kSlots) {
        const GalleryImage& image = icon.images[slot.kind];
        html += "<figure>";
        // An empty data URL is the sign of a missing picture. The figure and caption are written
        // all the same, so every loaded card has four figures in the same order.
        if (image.dataUrl.empty()) {
            html += "<p class=\"absent\">";
            html += slot.absent;
            html += "</p>";
        } else {
            AppendImage(html, image, id + ImageIdSuffix(slot.kind), slot.caption);
        }
        html += "<figcaption>";
        html += slot.caption;
        html += "</figcaption></figure>";
    }
    html += "</div>";
}

/// The findings of check, one badge each: severity and code, the message
/// beside them.
void AppendBadges(std::string& html, const std::vector<Finding>& findings) {
    if (findings.empty()) return;
    html += "<ul class=\"badges\">";
    for (const Finding& finding : findings) {
        const char* severity = SeverityName(finding.severity);
        // The severity word serves both as a class and as visible text, so renaming it also
        // changes which style rules match. The message stands in a quoted attribute, which relies
        // on Shown escaping quotes.
        html += std::string("<li class=\"badge ") + severity + "\" title=\"" + Shown(finding.message) +
                "\">" + severity + ": " + Shown(finding.code) + "</li>";
    }
    html += "</ul>";
}

/// What the grid's filter looks through: names, type and every string.
std::string SearchText(const GalleryIcon& icon) {
    std::string text = icon.file;
    // A failed icon has no report to search, so the error's name takes its place and the icon can
    // be found by it.
    if (icon.error != 0) return text + " error " + DosErrorName(icon.error);
    const IconReport& report = icon.report;
    if (report.typeName) text += std::string(" ") + report.typeName;
    if (report.defaultTool) text += " " + *report.defaultTool;
    if (report.toolWindow) text += " " + *report.toolWindow;
    for (const std::string& entry : report.toolTypes) text += " " + entry;
    return text;
}

}  // namespace

std::string CardId(size_t index) { return "c" + std::to_string(index); }

// AppendDrawerViews writes "n" and "s" as literals when it refers to these images, so a change to
// either suffix has to be made there too.
const char* ImageIdSuffix(GalleryImageKind kind) {
    switch (kind) {
        case kNormalImage:
            return "n";
        case kSelectedImage:
            return "s";
        case kPlanarNormal:
            return "pn";
        case kPlanarSelected:
            return "ps";
        default:
            return "";
    }
}

// The index must be the icon's place in the batch, since the drawer view makes the same card id
// from that number.
void AppendCard(std::string& html, const GalleryIcon& icon, size_t index) {
    std::string id = CardId(index);
    bool loaded = icon.error == 0;
    const GalleryImage& normal = icon.images[kNormalImage];
    // A failed icon has type 256 in place of its report's type. The size is the normal image's
    // area, widened to 64 bits before the multiplication so that large dimensions don't overflow;
    // 46 by 46 gives 2116.
    html += "<article class=\"card" + std::string(loaded ? "" : " failed") + "\" id=\"" + id +
            "\" data-index=\"" + Number(static_cast<int64_t>(index)) + "\" data-name=\"" +
            Shown(FileBaseName(icon.file)) + "\" data-type=\"" + Number(loaded ? icon.report.type : 256) +
            "\" data-size=\"" + Number(int64_t{normal.width} * normal.height) + "\" data-search=\"" +
            Shown(SearchText(icon)) + "\">";
    html += "<h2>" + Shown(FileBaseName(icon.file)) + "</h2><p class=\"path\">" + Shown(icon.file) + "</p>";
    AppendBadges(html, icon.findings);
    // The error stands outside any noscript element, so it shows with or without the script. This
    // branch has to close the article itself.
    if (!loaded) {
        html += "<p class=\"error\">error " + Number(icon.error) + " (" +
                EscapeHtml(DosErrorName(icon.error)) + ")" +
                (icon.cause.empty() ? "" : ": " + Shown(icon.cause)) + "</p></article>\n";
        return;
    }
    // The card's body is the content of a noscript element: shown as it is
    // without the script; with it, inert text that loads and lays out
    // nothing until the script puts it in place as the card comes near the
    // view, so a page of thousands of icons opens at once. Every icon string
    // in it is escaped, so it cannot end the element early.
    html += "<noscript>";
    AppendPictures(html, icon, id);
    AppendFacts(html, icon.report);
    html += "</noscript></article>\n";
}
