// Whether the two read modes take an icon file alike, told from its chunks
// alone: then check decodes the icon once (in the CUSTOM mode, the cheaper)
// and takes that load for both, instead of decoding it in each mode.
#pragma once

#include <cstdint>
#include <vector>

#include "check/icon_file_walk.h"

/// True when the file is an icon that the STANDARD mode loads whenever the
/// CUSTOM mode does, into the same record as far as check reads one: the
/// same size, class, palette and transparent colour, attributes and kept
/// chunks. Only forms whose handling the two modes share qualify: every
/// CRC sound, one or two whole datastreams and nothing after them, 8-bit
/// grey, RGB, palette or RGBA images not interlaced, the critical chunks
/// in their one order, no transparency table the modes read differently,
/// no empty or animation chunk, kept chunks the budget (chunkLimit bytes
/// per image) takes alike in both, and image data whose zlib window covers
/// the image. The caller must still see that the CUSTOM load succeeded and
/// kept a second datastream as the selected image; anything else is
/// decoded in both modes. The image data itself is not looked at: a stream
/// the CUSTOM load inflated to exactly the image with its Adler-32 holding
/// is one zlib inflates alike, except one built on purpose around the
/// few Huffman code forms libdeflate decodes and zlib refuses (damage does
/// not make those and keep the checksum).
bool ReadModesTakeAlike(const std::vector<uint8_t>& file, const WalkedFile& walked, uint32_t chunkLimit);
