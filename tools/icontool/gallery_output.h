// Writing the gallery page so that a failed run never leaves half a page
// in place of a good one.
#pragma once

#include <cstdint>
#include <string>

/// Writes text to path under a temporary name beside it and renames it over
/// path once it is complete and synced. Returns 0 or the platform error.
int32_t ReplaceFileWith(const std::string& path, const std::string& text);
