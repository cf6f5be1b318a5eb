// Writing an exported image as an ordinary 8-bit RGBA PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The PNG datastream of width x height pixels (red, green, blue, alpha)
/// into *png; false when libpng fails.
bool EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* png);

/// Writes bytes to path as ReplaceFileContents puts a file in place (links
/// followed, the rights of a file that was there kept, a device or FIFO
/// written in place), so a failed write leaves no partial file behind.
/// Returns 0 or the platform error number.
int32_t WriteFileWhole(const std::string& path, const std::string& bytes);
