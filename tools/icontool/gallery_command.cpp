// icontool gallery: one self-contained HTML page that shows a batch of
// icons, all read through one loaded module.
#include "commands.h"
#include "exit_status.h"
#include "gallery_output.h"
#include "gallery_page.h"

namespace {

/// The drawer window each directory's own drawer icon records.
DrawerWindows WindowsOf(ToolSession& session, const std::vector<GalleryIcon>& icons) {
    DrawerWindows windows;
    for (const GalleryIcon& icon : icons) {
        if (icon.error != 0 || windows.count(icon.directory) != 0) continue;
        std::optional<DrawerFacts>& window = windows[icon.directory];
        std::optional<std::string> name = DrawerIconName(icon.directory);
        if (!name) continue;
        int32_t error = 0;
        DiskObject* drawer = session.Host().LoadIcon(name->c_str(), &error);
        if (drawer == nullptr) continue;  // a directory without a drawer icon is usual
        window = DescribeIcon(session, drawer, *name, ReportHashes::Leave).drawer;
        session.Icons().FreeIcon(drawer);
    }
    return windows;
}

}  // namespace

int RunGallery(ToolSession& session, const Options& options) {
    std::vector<GalleryIcon> icons;
    icons.reserve(options.icons.size());
    bool failed = false;
    for (const std::string& name : options.icons) {
        icons.push_back(LoadGalleryIcon(session, name));
        if (icons.back().error != 0) {
            failed = true;
            ReportFailure(icons.back().file, icons.back().error);
        }
    }
    std::string page = GalleryPage(icons, WindowsOf(session, icons));
    if (int32_t code = ReplaceFileWith(options.output, page); code != 0) {
        ReportFailure(options.output, code);
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitSuccess;
}
