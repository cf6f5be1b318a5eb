// The gallery page's fixed style sheet and its one script. They never hold
// anything from an icon, so their hashes in the content security policy
// change only with the tool.
#pragma once

#include <string_view>

/// The style sheet's fixed part; the page appends the rules that size and
/// place the drawer windows and their icons.
std::string_view GalleryStyle();

/// The script: views, sorting, filtering, the 2x and drawer images filled
/// in when they come into view, and the normal/selected toggle.
std::string_view GalleryScript();
