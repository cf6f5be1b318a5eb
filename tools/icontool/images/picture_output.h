// Writing one picture as a PNG file, or to standard output for "-": what
// export and thumbnail end with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Encodes the picture and puts it under output as a save puts a file (or
/// writes it to standard output for "-"); reports a failure on standard
/// error. Returns the command's exit status.
int WritePictureOutput(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                       const std::string& output);
