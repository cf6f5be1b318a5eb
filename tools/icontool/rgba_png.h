// Writing an exported image as an ordinary 8-bit RGBA PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The PNG datastream of width x height pixels (red, green, blue, alpha)
/// into *png; false when libpng fails.
bool EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* png);

/// Writes bytes to path: beside it under a temporary name, synced, then
/// renamed over it, so that a failed write leaves no partial file behind.
/// The file gets the usual permissions of a new file. Returns 0 or errno.
int WriteFileWhole(const std::string& path, const std::string& bytes);
