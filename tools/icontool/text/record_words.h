// The words for an icon record's coded fields, as info and the gallery show them.
#pragma once

#include <cstdint>

/// A drawer's view mode: "by name", "default", ...
const char* ViewModeName(uint32_t mode);
/// A drawer's flags: "show all files", "default", ...
const char* DrawerFlagsName(uint32_t flags);
/// Where a kept chunk goes in the datastream: "before palette", ...
const char* LocationText(uint32_t location);
