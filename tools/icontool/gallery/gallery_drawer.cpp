/*
 * Groups the icons that loaded by directory, places them relative to the window's scroll offset
 * and writes the outcome as data attributes for the page's script. LayOutDrawers comes first; its
 * layouts are all that DrawerViews reads. Icons pass through as indexes into the batch vector,
 * from the grouping to the markup, so the numbers hold just for the vector and order they were
 * made from.
 */
#include "gallery/gallery_drawer.h"

#include <algorithm>
#include <utility>

#include "text/file_name_text.h"
#include "text/icon_names.h"
#include "text/path_parts.h"

namespace {

DrawerLayout LayOut(const std::string& directory, const std::vector<size_t>& members,
                    const std::vector<GalleryIcon>& icons, const std::optional<DrawerFacts>& window) {
    DrawerLayout layout;
    layout.directory = directory;
    layout.window = window;
    // Without a window the offset is 0 and stored positions pass unchanged. With a scroll of 40,
    // an icon stored at x 120 stands at 80, and one at x 10 at -30, left of the visible area.
    int64_t scrollX = window ? window->currentX : 0;
    int64_t scrollY = window ? window->currentY : 0;
    for (size_t index : members) {
        const IconReport& report = icons[index].report;
        // One missing coordinate is enough to leave an icon unplaced.
        if (!report.x || !report.y) {
            layout.unplaced.push_back(index);
            continue;
        }
        layout.places.push_back({index, int64_t{*report.x} - scrollX, int64_t{*report.y} - scrollY});
    }
    // Each name taken once, not once per comparison.
    std::vector<std::pair<std::string, size_t>> named;
    named.reserve(layout.unplaced.size());
    for (size_t index : layout.unplaced) named.emplace_back(LastPart(icons[index].file), index);
    // Stable, so icons of the same name keep their batch order and the page comes out the same
    // each time.
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < named.size(); ++i) layout.unplaced[i] = named[i].second;
    return layout;
}

// "Work/Icons//" gives "Icons"; "/" stays "/", since the loop leaves the last character.
std::string BaseName(const std::string& directory) {
    std::string name = directory;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    return slash == std::string::npos || name.size() == 1 ? name : name.substr(slash + 1);
}

}  // namespace

std::vector<DrawerLayout> LayOutDrawers(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<size_t>> members;
    for (size_t i = 0; i < icons.size(); ++i) {
        if (icons[i].error != 0) continue;
        auto [entry, added] = members.try_emplace(icons[i].directory);
        // The map sorts by name, so the order of first appearance is kept beside it.
        if (added) order.push_back(icons[i].directory);
        entry->second.push_back(i);
    }
    std::vector<DrawerLayout> layouts;
    for (const std::string& directory : order) {
        // A directory missing from the map is treated like one with an empty window.
        auto window = windows.find(directory);
        layouts.push_back(LayOut(directory, members[directory], icons,
                                 window == windows.end() ? std::nullopt : window->second));
    }
    return layouts;
}

Markup DrawerViews(const std::vector<DrawerLayout>& layouts) {
    Markup views;
    for (const DrawerLayout& layout : layouts) {
        std::string places;
        for (const DrawerPlace& place : layout.places) {
            // Commas part the icons and spaces the numbers: "3 80 -30,5 0 12" places icons 3 and
            // 5.
            if (!places.empty()) places += ',';
            places += std::to_string(place.index) + ' ' + std::to_string(place.left) + ' ' +
                      std::to_string(place.top);
        }
        std::string unplaced;
        for (size_t index : layout.unplaced) {
            if (!unplaced.empty()) unplaced += ',';
            unplaced += std::to_string(index);
        }
        std::string directory = ShownFileName(layout.directory);
        // A title cut short still begins with the directory's own name.
        Element title("h3");
        title.Attr("class", "title").Attr("title", directory);
        title.Add(Element("strong").Text(BaseName(directory)).Done()).Add(" "_html).Text(directory);
        if (!layout.window) title.Add(" <small>(no drawer window: fitted)</small>"_html);
        Element window("section");
        window.Attr("class", "window").Attr("data-directory", directory);
        if (layout.window)
            window.Attr("data-width", layout.window->width).Attr("data-height", layout.window->height);
        window.Attr("data-places", places).Attr("data-unplaced", unplaced);
        window.Add(title.Done()).Add(R"(<div class="inner"><div class="canvas"></div></div>)"_html);
        views += window.Done() + "\n"_html;
    }
    return views;
}
