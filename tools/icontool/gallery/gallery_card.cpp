/*
 * Builds the HTML card of one icon: an article holding its name, path and findings, then either an
 * error line or the pictures and a list of facts. Card is the entry point and calls the helpers
 * above it, Pictures and Facts making the body of an icon that loaded. The icon's index in the
 * batch ties the parts together, since the ids made from it let a figure refer to an image held
 * elsewhere in the page. Strings read from the icon pass through Shown or Printable on their way
 * into the markup. The PlanarStore is the one argument that changes, as Pictures adds planar
 * images to it.
 */
#include "gallery/gallery_card.h"

#include "text/icon_names.h"
#include "text/path_parts.h"
#include "platform/types.h"
#include "text/record_words.h"

namespace {

struct ImageSlot {
    GalleryImageKind kind;
    const char* caption;
    const char* absent;  // said in place of the picture when the icon has none
};

// The order here is the order of the figures in the card. Each kind is also the index into the
// icon's images, so rows can be moved without changing which picture a caption gets.
constexpr ImageSlot kSlots[] = {
    {kNormalImage, "normal", "no image"},
    {kSelectedImage, "selected", "no selected image"},
    {kPlanarNormal, "planar", "no planar image"},
    {kPlanarSelected, "planar selected", "no selected planar image"},
};

// Zero takes the plural form, as in "0 images".
const char* Plural(size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

Markup Number(int64_t value) { return Markup::Number(value); }

/// The text of an icon string, escaped for the page.
Markup Shown(const std::string& text) { return Markup::Text(Printable(text)); }

Markup None() { return "<i>none</i>"_html; }

Markup Fact(Literal label, const Markup& value) {
    return Element("dt").Add(label).Open() + Element("dd").Add(value).Open();
}

// Tests presence, not length: a string that is there but empty gives empty quotes, while an absent
// one gives the italic none. The quotes also keep a string that reads "none" apart from a missing
// one.
Markup OptionalText(const std::optional<std::string>& text) {
    return text ? Element("q").Add(Shown(*text)).Done() : None();
}

// Size and palette are those of the first image; only the count covers them all. Two images of 46
// by 40 with 8 colours and entry 0 transparent give "46 × 40, palette of 8, transparent 0, 2
// images".
Markup ImageFormText(const IconReport& report) {
    Markup text = Number(report.images.empty() ? 0 : report.images[0].width) + " &times; "_html +
                  Number(report.images.empty() ? 0 : report.images[0].height) + ", "_html;
    if (report.direct) {
        text += "direct colour"_html;
    } else {
        const ImageFacts& image = report.images.front();
        // Entry 0 is a valid transparent colour, so only a negative index reads as "none".
        text += "palette of "_html + Number(image.paletteCount) + ", transparent "_html +
                (image.transparentIndex < 0 ? "none"_html : Number(image.transparentIndex));
    }
    text += ", "_html + Number(static_cast<int64_t>(report.images.size())) +
            Markup::Text(Plural(report.images.size(), " image", " images"));
    return text;
}

// Flags and view mode appear by name with the raw number in brackets, so the stored value can be
// read whatever name it maps to.
Markup DrawerText(const std::optional<DrawerFacts>& drawer) {
    if (!drawer) return None();
    return "at "_html + Number(drawer->left) + ", "_html + Number(drawer->top) + ", "_html +
           Number(drawer->width) + " &times; "_html + Number(drawer->height) + "; scrolled "_html +
           Number(drawer->currentX) + ", "_html + Number(drawer->currentY) + "; files: "_html +
           Markup::Text(DrawerFlagsName(drawer->flags)) + " ("_html + Number(drawer->flags) +
           "), view: "_html + Markup::Text(ViewModeName(drawer->viewModes)) + " ("_html +
           Number(drawer->viewModes) + ")"_html;
}

// An empty list becomes the none mark, which avoids a ul without items.
Markup ListOrNone(const std::vector<Markup>& items) {
    if (items.empty()) return None();
    Element list("ul");
    for (const Markup& item : items) list.Add(Element("li").Add(item).Open());
    return list.Done();
}

Markup Facts(const IconReport& report) {
    Element facts("dl");
    facts.Attr("class", "facts");
    // The null test must come first, since a std::string cannot be built from a null pointer. The
    // number added after the name still identifies an unknown type.
    std::string type = report.typeName ? report.typeName : "unknown";
    facts.Add(Fact("type", Markup::Text(type) + " ("_html + Number(report.type) + ")"_html));
    facts.Add(Fact("image", ImageFormText(report)));
    facts.Add(Fact("default tool", OptionalText(report.defaultTool)));
    std::vector<Markup> toolTypes;
    for (const std::string& entry : report.toolTypes)
        toolTypes.push_back(Element("code").Add(Shown(entry)).Done());
    facts.Add(Fact("tool types", ListOrNone(toolTypes)));
    facts.Add(Fact("tool window", OptionalText(report.toolWindow)));
    facts.Add(Fact("stack", Number(report.stackSize) + " bytes"_html));
    // Both coordinates must be present; one alone shows as none. Presence is what is tested, so a
    // position of 0, 0 is shown.
    facts.Add(
        Fact("position", report.x && report.y ? Number(*report.x) + ", "_html + Number(*report.y) : None()));
    facts.Add(Fact("drawer window", DrawerText(report.drawer)));
    facts.Add(Fact("frameless", report.frameless ? "yes"_html : "no"_html));
    std::vector<Markup> chunks;
    for (const KeptChunkFacts& chunk : report.keptChunks) {
        chunks.push_back(Element("code").Add(Shown(chunk.name)).Done() + " "_html +
                         Number(static_cast<int64_t>(chunk.size)) +
                         Markup::Text(Plural(chunk.size, " byte, ", " bytes, ")) +
                         Markup::Text(LocationText(chunk.location)));
    }
    facts.Add(Fact("kept chunks", ListOrNone(chunks)));
    return facts.Done();
}

/// A picture the script puts in place from an image elsewhere in the page
/// (data-img, the same size) or from the planar store (data-planes, which
/// holds its size); without the script the figure says where it is.
Markup ReferencedPicture(AttributeName kind, const std::string& id, const char* caption,
                         const Markup& withoutScript) {
    return Element("figure")
        .Attr(kind, id)
        .Add(withoutScript)
        .Add(Element("figcaption").Text(caption).Done())
        .Done();
}

Markup Pictures(const GalleryIcon& icon, size_t index, PlanarStore& planes) {
    Element pictures("div");
    pictures.Attr("class", "pics");
    for (const ImageSlot& slot : kSlots) {
        const GalleryImage& image = icon.images[slot.kind];
        // Emptiness is tested before the kind. SelectedImageId falls back to the normal image's id
        // for an empty selected image, so with the tests swapped a missing one would show as the
        // normal picture instead of "no selected image".
        if (image.bytes.empty()) {
            pictures.Add(Element("figure")
                             .Add(Element("p").Attr("class", "absent").Text(slot.absent).Done())
                             .Add(Element("figcaption").Text(slot.caption).Done())
                             .Done());
        } else if (slot.kind == kPlanarNormal || slot.kind == kPlanarSelected) {
            // The attribute holds what the store returns for this image. No fallback is passed, so
            // without the script the figure has just its caption.
            pictures.Add(ReferencedPicture("data-planes", planes.Add(image), slot.caption, {}));
        } else if (slot.kind == kNormalImage || SelectedImageId(icon, index) == NormalImageId(index)) {
            // Reached by the normal image and by a selected one with the same bytes, so neither is
            // embedded here. For index 7 the figure refers to "c7n" and links to "#k7", which must
            // stay the id of the icon's overview entry.
            pictures.Add(ReferencedPicture("data-img", NormalImageId(index), slot.caption,
                                           Element("a")
                                               .Attr("class", "absent")
                                               .Attr("href", "#k" + std::to_string(index))
                                               .Text("in the overview")
                                               .Done()));
        } else {
            // A selected image that differs from the normal one is embedded here, and its img must
            // carry the id SelectedImageId gives, because that is how the rest of the page can
            // refer to it.
            pictures.Add(Element("figure")
                             .Add(Element("img")
                                      .Attr("class", "px")
                                      .Attr("id", SelectedImageId(icon, index))
                                      .Attr("src", PngDataUrl(image.bytes))
                                      .Attr("width", image.width)
                                      .Attr("height", image.height)
                                      .Attr("alt", std::string(slot.caption) + " image, 1x")
                                      .Void())
                             .Add(Element("figcaption").Text(slot.caption).Done())
                             .Done());
        }
    }
    return pictures.Done();
}

/// The findings of check, one badge each: severity and code, the message
/// beside them.
Markup Badges(const std::vector<Finding>& findings) {
    if (findings.empty()) return {};
    Element badges("ul");
    badges.Attr("class", "badges");
    for (const Finding& finding : findings) {
        // The severity name is used twice, as visible text and as a CSS class, so renaming a
        // severity also changes which style rules match. The message goes in the title attribute,
        // which browsers show as a tooltip.
        const char* severity = SeverityName(finding.severity);
        badges.Add(Element("li")
                       .Attr("class", std::string("badge ") + severity)
                       .Attr("title", Printable(finding.message))
                       .Text(severity)
                       .Add(": "_html)
                       .Add(Shown(finding.code))
                       .Done());
    }
    return badges.Done();
}

}  // namespace

std::string CardId(size_t index) { return "c" + std::to_string(index); }

// Index 7 gives "c7" for the card, "c7n" for the normal image and "c7s" for a separate selected
// one; the suffixes keep the ids unique in the page.
std::string NormalImageId(size_t index) { return CardId(index) + "n"; }

std::string SelectedImageId(const GalleryIcon& icon, size_t index) {
    const std::string& selected = icon.images[kSelectedImage].bytes;
    // Compares encoded bytes, not pixels: the same picture encoded in two ways counts as two
    // images, and the selected one then gets its own id.
    if (selected.empty() || selected == icon.images[kNormalImage].bytes) return NormalImageId(index);
    return CardId(index) + "s";
}

Markup Card(const GalleryIcon& icon, size_t index, PlanarStore& planes) {
    bool loaded = icon.error == 0;
    Element card("article");
    card.Attr("class", loaded ? "card" : "card failed")
        .Attr("id", CardId(index))
        .Attr("data-name", Printable(LastPart(icon.file)));
    card.Add(Element("h2").Add(Shown(LastPart(icon.file))).Done());
    card.Add(Element("p").Attr("class", "path").Add(Shown(icon.file)).Done());
    card.Add(Badges(icon.findings));
    // A failed icon returns before Pictures runs, so it adds nothing to the store. Its findings
    // are already in the card, and the error stands outside any noscript, so it shows with or
    // without the script.
    if (!loaded) {
        Markup error = "error "_html + Number(icon.error) + " ("_html +
                       Markup::Text(DosErrorName(icon.error)) + ")"_html;
        if (!icon.cause.empty()) error += ": "_html + Shown(icon.cause);
        return card.Add(Element("p").Attr("class", "error").Add(error).Done()).Done() + "\n"_html;
    }
    // The card's body is the content of a noscript element: shown as it is
    // without the script; with it, inert text that loads and lays out
    // nothing until the script puts it in place as the card comes near the
    // view or is opened, so a page of thousands of icons opens at once.
    // Every icon string in it is escaped, so it cannot end the element early.
    card.Add(Element("noscript").Add(Pictures(icon, index, planes)).Add(Facts(icon.report)).Done());
    return card.Done() + "\n"_html;
}
