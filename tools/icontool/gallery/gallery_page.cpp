#include "gallery/gallery_page.h"

#include "gallery/gallery_assets.h"
#include "gallery/gallery_card.h"
#include "gallery/gallery_html.h"
#include "gallery/gallery_images.h"
#include "gallery/gallery_overview.h"

namespace {

std::string Policy(std::string_view style, std::string_view script) {
    return "default-src 'none'; img-src data:; style-src " + CspHashSource(style) + "; script-src " +
           CspHashSource(script) + "; base-uri 'none'; form-action 'none'";
}

/// The counts, which the script keeps true under a filter.
Markup Counts(size_t count, size_t failed) {
    Markup shown =
        Element("output").Attr("id", "shown").Add(Markup::Number(static_cast<int64_t>(count))).Done();
    Markup counts =
        Element("span").Attr("id", "filtered").Flag("hidden").Add(shown).Add(" of "_html).Done() +
        Element("span").Attr("id", "total").Add(Markup::Number(static_cast<int64_t>(count))).Done() +
        Markup::Text(count == 1 ? " icon" : " icons");
    if (failed != 0) {
        counts +=
            ", "_html +
            Element("span").Attr("id", "failed").Add(Markup::Number(static_cast<int64_t>(failed))).Done() +
            " failed"_html;
    }
    return Element("p").Attr("id", "counts").Add(counts).Done();
}

Markup Toolbar() {
    return R"(<nav class="views" hidden data-needs-script>)"
           R"(<button type="button" data-view="overview">Overview</button>)"
           R"(<button type="button" data-view="grid">Cards</button>)"
           R"(<button type="button" data-view="drawers">Drawers</button>)"
           R"(<label>Filter <input type="search" id="filter" placeholder="name, type, tool type"></label>)"
           R"(<label>Sort by <select id="sort"><option value="batch">batch order</option>)"
           R"(<option value="name">name</option><option value="type">type</option>)"
           R"(<option value="size">size</option></select></label>)"
           R"(<button type="button" id="order" aria-pressed="false">ascending</button>)"
           R"(<label><input type="checkbox" id="selected"> selected images in drawers</label></nav>)"
           "\n"_html;
}

/// A bound for the page's bytes, so that it is written into one block: the
/// pictures as base64, and room for each icon's words (a larger page only
/// grows the block once more).
size_t PageBytesBound(const std::vector<GalleryIcon>& icons, size_t fixed) {
    constexpr size_t kWordsPerIcon = 4096;
    size_t bytes = fixed;
    for (const GalleryIcon& icon : icons) {
        bytes += kWordsPerIcon;
        for (const GalleryImage& image : icon.images) bytes += (image.bytes.size() + 2) / 3 * 4;
    }
    return bytes;
}

}  // namespace

std::string GalleryPage(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows) {
    size_t failed = 0;
    for (const GalleryIcon& icon : icons) failed += icon.error != 0;
    std::string_view style = GalleryStyle();
    std::string_view script = GalleryScript();
    bool overviewFirst = icons.size() >= kOverviewFirstFrom;

    // The page is written into one block, the overview in place; only the
    // cards, which fill the planar store written after them, are gathered
    // apart first. Each picture is copied once or twice, not once per
    // element around it.
    std::string html;
    html.reserve(PageBytesBound(icons, style.size() + script.size() + 8192));
    html +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
        Policy(style, script) +
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n<title>Icons (" +
        std::to_string(icons.size()) + ")</title>\n<style>";
    html += style;
    // The script comes first, to show the first entries while the rest of a
    // long page is still arriving.
    html += "</style>\n<script>";
    html += script;
    html += "</script>\n</head>\n";
    html += Element("body").Attr("data-view", overviewFirst ? "overview" : "grid").Open().Html();

    html +=
        (Element("header").Add(Element("h1").Text("Icons").Done()).Add(Counts(icons.size(), failed)).Done() +
         "\n"_html)
            .Html();
    html += Toolbar().Html();
    html += Element("section")
                .Attr("class", "view")
                .Attr("id", "overview")
                .Attr("data-active", overviewFirst ? "true" : "false")
                .Add(Element("h2").Text("Overview").Done())
                .Add(Element("ul").Attr("class", "thumbs").Add("\n"_html).Open())
                .Open()
                .Html();
    for (size_t i = 0; i < icons.size(); ++i) html += OverviewEntry(icons[i], i).Html();
    html += "</ul></section>\n";

    PlanarStore planes;
    Markup cards;
    for (size_t i = 0; i < icons.size(); ++i) cards += Card(icons[i], i, planes);
    html += Element("section")
                .Attr("class", "view")
                .Attr("id", "grid")
                .Attr("data-active", overviewFirst ? "false" : "true")
                .Add(Element("h2").Text("Cards").Done())
                .Add(Element("div").Attr("class", "cards").Add("\n"_html).Open())
                .Open()
                .Html();
    html += cards.Html();
    cards = {};
    html += "</div></section>\n";
    // The drawers are drawn by the script; without it the view is not shown.
    html += (Element("section")
                 .Attr("class", "view")
                 .Attr("id", "drawers")
                 .Attr("data-active", "false")
                 .Flag("hidden")
                 .Flag("data-needs-script")
                 .Add(Element("h2").Text("Drawers").Done())
                 .Add(DrawerViews(LayOutDrawers(icons, windows)))
                 .Done() +
             "\n"_html)
                .Html();
    // Where a card opened from the overview is shown, beside it.
    html += "<aside id=\"panel\" hidden><button type=\"button\" id=\"close\">Close</button></aside>\n";
    html += planes.Entries().Html();
    html += "\n</body>\n</html>\n";
    return html;
}
