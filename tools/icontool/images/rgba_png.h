// Pictures as PNG datastreams in memory (exported images, the gallery's
// images), and writing one to its file as a save would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {
class LinuxDOS;
}

/// The PNG datastream of width x height pixels (red, green, blue, alpha)
/// into *png; false when libpng fails.
bool EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* png);

/// A 2-bit palette PNG datastream of a planar image's pens, in the grey
/// levels `export --planar` draws them with (pen 0 transparent): the same
/// pixels as the RGBA picture, a fraction of its size and encoding time.
/// Empty when libpng fails.
std::vector<uint8_t> EncodePensPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens);

/// Writes bytes to path as ReplaceFileContents puts a file in place (links
/// followed, the rights of a file that was there kept, a device or FIFO
/// written in place), so a failed write leaves no partial file behind.
/// Returns 0 or the platform error number. Through `through` when given.
int32_t WriteFileWhole(const std::string& path, const std::string& bytes,
                       tessel::LinuxDOS* through = nullptr);
