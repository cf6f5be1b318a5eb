// Whether the two read modes take an icon file alike, told from its bytes:
// then a caller that needs both modes' verdicts (icontool's check) decodes
// the icon once, in the CUSTOM mode, and takes that load for both.
#pragma once

#include <cstdint>

/// True when the file is an icon that the STANDARD mode loads whenever the
/// CUSTOM mode does, into the same record as far as check reads one: the
/// same size, class, palette and transparent colour, attributes and kept
/// chunks. Only forms whose handling the two modes share qualify: every
/// CRC sound, one or two whole datastreams and nothing after them, 8-bit
/// grey, RGB, palette or RGBA images not interlaced, the critical chunks
/// in their one order, no transparency table the modes read differently,
/// no empty or animation chunk, fewer chunks to keep than either mode's
/// bound on them, kept chunks the budget (chunkLimit bytes per image) takes
/// alike in both, a zlib stream header zlib takes with a window that covers
/// the image, and deflate data that zlib inflates, as the STANDARD mode
/// inflates it, to exactly the image's bytes with its last block's end.
///
/// What the CUSTOM mode's own inflater takes is not asked here, nor the
/// stream's Adler-32, which that inflater checks: the caller must still see
/// that the CUSTOM load succeeded, and that it kept a second datastream as
/// the selected image; anything else is decoded in both modes.
bool ReadModesTakeAlike(const uint8_t* file, uint32_t size, uint32_t chunkLimit);
