// Which kept chunks are valid in the image a save writes, and where.
#pragma once

#include "codec/codec_context.h"

/// Whether a kept chunk may be written with the image in the context: 8-bit
/// palette-mapped (its palette and paletteCount as they will be written) or
/// 8-bit with alpha. The chunks laid out by the image's form ("bKGD", "sBIT",
/// "hIST") must have the length and values of that form; the loads bring
/// them there, but the icon's images may since have been replaced. Frames of
/// an animation ("acTL", "fcTL", "fdAT") never fit: the save writes one still
/// image, and the frames hold pixels laid out for the image they came with.
/// Every other chunk fits.
bool ChunkFitsImage(const SavedChunk& chunk, const CodecContext& context);

/// The location to write a kept chunk at. "sBIT" must stand before the
/// palette, "bKGD" and "hIST" after it, all three before the image data: one
/// recorded elsewhere (a grey image's "bKGD" had no palette to follow) is
/// moved to the nearest such place. Every other chunk keeps its location.
uint8_t WrittenLocation(const SavedChunk& chunk, bool paletted);
