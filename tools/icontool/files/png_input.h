// Reading the PNG files an icon is made from, standard input included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// More than this is no icon image (256 x 256 RGBA uncompressed, with room
/// for chunks, is far less): reading stops instead of taking all memory.
constexpr size_t kMostPngBytes = 16 << 20;

/// Appends the bytes of path ("-": standard input) to *bytes; 0 or errno
/// (EFBIG past `most` bytes, EISDIR or EINVAL for what is not a file).
int ReadPngInput(const std::string& path, std::vector<uint8_t>* bytes, size_t most = kMostPngBytes);

/// "standard input" for "-", else the path.
std::string InputName(const std::string& path);
