/*
 * Turns a batch of icons into one window per directory, in two passes. LayOutDrawers groups the
 * loaded icons by directory, and LayOut gives each a pixel position and the window its visible and
 * scrollable sizes; AppendDrawerViews then writes those layouts out as HTML and CSS. An icon is
 * known throughout by its index in the batch, so both passes must be given the same icons vector.
 * No picture data is written here: each img only names, in data attributes, the card images it
 * shows.
 */
#include "gallery_drawer.h"

#include <strings.h>

#include <algorithm>

#include "gallery_card.h"
#include "gallery_html.h"
#include "icon_names.h"

namespace {

// The window's frame: a title bar and a border round the visible area.
constexpr int64_t kTitleHeight = 20;
constexpr int64_t kBorder = 2;
// Icons without a position: rows of cells at least this wide, with room
// for the name under each picture.
constexpr int64_t kMargin = 8;
constexpr int64_t kGap = 12;
constexpr int64_t kMinCell = 72;
constexpr int64_t kLabelHeight = 16;
// A directory without a drawer window gets a window that fits its icons,
// with rows of unplaced icons this wide.
constexpr int64_t kFittedRowWidth = 640;

/// The name the drawer shows under an icon: its file name without ".info".
std::string ShownName(const std::string& file) {
    std::string name = FileBaseName(file);
    // Strictly longer than the suffix, so a file called just ".info" keeps its name instead of
    // getting an empty label; "Disk.info" becomes "Disk".
    constexpr size_t kSuffix = 5;
    if (name.size() > kSuffix && strcasecmp(name.c_str() + name.size() - kSuffix, ".info") == 0) {
        name.resize(name.size() - kSuffix);
    }
    return name;
}

std::string Px(int64_t value) { return std::to_string(value) + "px"; }

// Places the icons that have positions first, because the rows of the others start below the
// lowest of them. right and bottom grow along the way and give the content size at the end.
DrawerLayout LayOut(const std::string& directory, const std::vector<size_t>& members,
                    const std::vector<GalleryIcon>& icons, const std::optional<DrawerFacts>& window) {
    DrawerLayout layout;
    layout.directory = directory;
    layout.fromDrawerIcon = window.has_value();
    int64_t scrollX = window ? window->currentX : 0;
    int64_t scrollY = window ? window->currentY : 0;
    // At least 1, even for a window narrower than its borders; each unplaced icon then simply gets
    // a row of its own.
    int64_t rowWidth = window ? std::max<int64_t>(window->width - 2 * kBorder, 1) : kFittedRowWidth;

    std::vector<size_t> unplaced;
    int64_t right = 0;
    int64_t bottom = 0;
    for (size_t index : members) {
        const GalleryIcon& icon = icons[index];
        const GalleryImage& image = icon.images[kNormalImage];
        // One missing coordinate is enough to make an icon unplaced.
        if (!icon.report.x || !icon.report.y) {
            unplaced.push_back(index);
            continue;
        }
        // An icon stored at x 100 in a window scrolled by 30 stands at 70. The result may be
        // negative; right and bottom start at 0, so such an icon cannot pull them below that.
        DrawerPlace place{index, int64_t{*icon.report.x} - scrollX, int64_t{*icon.report.y} - scrollY};
        right = std::max(right, place.left + image.width);
        bottom = std::max(bottom, place.top + image.height + kLabelHeight);
        layout.places.push_back(place);
    }
    // Stable, so icons with equal names keep their batch order.
    std::stable_sort(unplaced.begin(), unplaced.end(), [&icons](size_t a, size_t b) {
        return FileBaseName(icons[a].file) < FileBaseName(icons[b].file);
    });
    int64_t x = kMargin;
    int64_t y = layout.places.empty() ? kMargin : bottom + kGap;
    int64_t rowHeight = 0;
    for (size_t index : unplaced) {
        const GalleryImage& image = icons[index].images[kNormalImage];
        int64_t cell = std::max<int64_t>(image.width, kMinCell);
        // The first icon of a row is put down whatever its width, or one wider than the row would
        // only leave an empty row above it. At the fitted width of 640, cells of 72 start at 8,
        // 92, 176 and so on: the seventh ends at 584, the eighth would end at 668 and wraps.
        if (x > kMargin && x + cell > rowWidth) {
            x = kMargin;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        // Centred in its cell, as a clean-up lines icons up.
        DrawerPlace place{index, x + (cell - image.width) / 2, y};
        layout.places.push_back(place);
        rowHeight = std::max<int64_t>(rowHeight, image.height + kLabelHeight);
        // The whole cell counts, not just the picture: one 40 pixels wide at x 8 stands at 24, but
        // right becomes 80.
        right = std::max(right, x + cell);
        bottom = std::max(bottom, y + image.height + kLabelHeight);
        x += cell + kGap;
    }
    layout.contentWidth = right + kMargin;
    layout.contentHeight = bottom + kMargin;
    // A recorded window of 200 by 100 leaves 196 by 76 visible. A fitted one takes the size of its
    // contents, but no less than 160 by 48.
    if (window) {
        layout.innerWidth = std::max<int64_t>(window->width - 2 * kBorder, 1);
        layout.innerHeight = std::max<int64_t>(window->height - kTitleHeight - 2 * kBorder, 1);
    } else {
        layout.innerWidth = std::max<int64_t>(layout.contentWidth, 160);
        layout.innerHeight = std::max<int64_t>(layout.contentHeight, 48);
    }
    // Needs the visible size set above: the canvas is never smaller than the area it is seen
    // through.
    layout.contentWidth = std::max(layout.contentWidth, layout.innerWidth);
    layout.contentHeight = std::max(layout.contentHeight, layout.innerHeight);
    return layout;
}

}  // namespace

std::vector<DrawerLayout> LayOutDrawers(const std::vector<GalleryIcon>& icons, const DrawerWindows& windows) {
    // The map sorts by directory name, so the order of first appearance is kept apart.
    std::vector<std::string> order;
    std::map<std::string, std::vector<size_t>> members;
    for (size_t i = 0; i < icons.size(); ++i) {
        if (icons[i].error != 0) continue;
        auto [entry, added] = members.try_emplace(icons[i].directory);
        if (added) order.push_back(icons[i].directory);
        entry->second.push_back(i);
    }
    std::vector<DrawerLayout> layouts;
    for (const std::string& directory : order) {
        auto window = windows.find(directory);
        layouts.push_back(LayOut(directory, members[directory], icons,
                                 window == windows.end() ? std::nullopt : window->second));
    }
    return layouts;
}

// Window classes are numbered by layout and icon classes by batch index, so no two rules in the
// shared style sheet collide even when directories hold icons of the same name.
void AppendDrawerViews(std::string& html, std::string& css, const std::vector<GalleryIcon>& icons,
                       const std::vector<DrawerLayout>& layouts) {
    for (size_t d = 0; d < layouts.size(); ++d) {
        const DrawerLayout& layout = layouts[d];
        std::string window = "w" + std::to_string(d);
        css += "." + window + ">.inner{width:" + Px(layout.innerWidth) + ";height:" + Px(layout.innerHeight) +
               "}." + window + " .canvas{width:" + Px(layout.contentWidth) +
               ";height:" + Px(layout.contentHeight) + "}\n";
        std::string title = EscapeHtml(ShownFileName(layout.directory));
        html += "<section class=\"window " + window + "\" data-directory=\"" + title +
                "\"><h3 class=\"title\">" + title +
                (layout.fromDrawerIcon ? "" : " <small>(no drawer window: fitted)</small>") +
                "</h3><div class=\"inner\"><div class=\"canvas\"><noscript>";
        for (const DrawerPlace& place : layout.places) {
            const GalleryIcon& icon = icons[place.index];
            const GalleryImage& image = icon.images[kNormalImage];
            std::string card = CardId(place.index);
            std::string at = "a" + std::to_string(place.index);
            // An icon without a selected picture names its normal one in data-s too, so that
            // attribute never points at a missing image.
            bool hasSelected = !icon.images[kSelectedImage].dataUrl.empty();
            css += "." + at + "{left:" + Px(place.left) + ";top:" + Px(place.top) + "}";
            html += "<figure class=\"di " + at + (hasSelected ? "" : " no-sel") + "\" data-card=\"" + card +
                    "\" data-left=\"" + std::to_string(place.left) + "\" data-top=\"" +
                    std::to_string(place.top) + "\"><img class=\"px\" data-n=\"" + card + "n\" data-s=\"" +
                    card + (hasSelected ? "s" : "n") + "\" width=\"" + std::to_string(image.width) +
                    "\" height=\"" + std::to_string(image.height) +
                    "\" alt=\"\" decoding=\"async\"><figcaption>" +
                    EscapeHtml(Printable(ShownName(icon.file))) + "</figcaption></figure>";
        }
        html += "</noscript></div></div></section>\n";
        css += "\n";
    }
}
