/*
 * Builds the whole gallery page as one string. Cards and drawer views are made first, each into
 * its own string, because the head of the page carries a policy with hashes of the style and
 * script, and both must be final by then. The pieces are then joined in page order: head with
 * policy, style and script, header line, toolbar, grid, drawers.
 */
#include "gallery_page.h"

#include "gallery_assets.h"
#include "gallery_card.h"
#include "gallery_html.h"

namespace {

// The words bring their own leading space: 1 with " icon" gives "1 icon", and 0 gives "0 icons".
std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

std::string Policy(const std::string& style, std::string_view script) {
    return "default-src 'none'; img-src data:; style-src " + CspHashSource(style) + "; script-src " +
           CspHashSource(script) + "; base-uri 'none'; form-action 'none'";
}

void AppendToolbar(std::string& html, size_t count) {
    html +=
        "<nav class=\"views\" hidden data-needs-script>"
        "<button type=\"button\" data-view=\"grid\">Grid</button>"
        "<button type=\"button\" data-view=\"drawers\">Drawers</button>"
        "<label>Filter <input type=\"search\" id=\"filter\" placeholder=\"name, type, tool type\"></label>"
        "<span><output id=\"shown\">" +
        std::to_string(count) +
        "</output> shown</span>"
        "<label>Sort by <select id=\"sort\"><option value=\"batch\">batch order</option>"
        "<option value=\"name\">name</option><option value=\"type\">type</option>"
        "<option value=\"size\">size</option></select></label>"
        "<label><input type=\"checkbox\" id=\"selected\"> selected images in drawers</label></nav>\n";
}

}  // namespace

std::string GalleryPage(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows) {
    size_t failed = 0;
    // The comparison adds 1 for an icon with an error and 0 for one without.
    for (const GalleryIcon& icon : icons) failed += icon.error != 0;

    std::string cards;
    for (size_t i = 0; i < icons.size(); ++i) AppendCard(cards, icons[i], i);
    std::string style(GalleryStyle());
    std::string drawers;
    // Style is handed over here before Policy hashes it. A change to the string after the hash
    // would make the browser refuse the style block.
    AppendDrawerViews(drawers, style, icons, LayOutDrawers(icons, windows));
    std::string_view script = GalleryScript();

    std::string html;
    html.reserve(cards.size() + drawers.size() + style.size() + script.size() + 4096);
    html +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
        Policy(style, script) +
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"referrer\" content=\"no-referrer\">\n<title>Icons (" +
        std::to_string(icons.size()) + ")</title>\n<style>";
    // Exactly the hashed bytes go between the tags; even an added newline would break the match
    // with the policy.
    html += style;
    // The script comes first, to show the first cards while the rest of a
    // long page is still arriving.
    html += "</style>\n<script>";
    html += script;
    html += "</script>\n</head>\n<body>\n<header><h1>Icons</h1><p>" + Count(icons.size(), " icon", " icons");
    if (failed != 0) html += ", " + Count(failed, " failed", " failed");
    html += "</p></header>\n";
    AppendToolbar(html, icons.size());
    html += "<section class=\"view\" id=\"grid\" data-active=\"true\"><h2>Grid</h2><div class=\"cards\">\n";
    html += cards;
    html +=
        "</div></section>\n<section class=\"view\" id=\"drawers\" data-active=\"false\"><h2>Drawers</h2>\n";
    html += drawers;
    html += "</section>\n</body>\n</html>\n";
    return html;
}
