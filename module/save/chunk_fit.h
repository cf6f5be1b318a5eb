// Which kept chunks are valid in the image a save writes, and where: the
// format's rules (format/png_chunks.h) for the image in the context.
#pragma once

#include "codec/codec_context.h"

/// Whether a kept chunk may be written with the image in the context: 8-bit
/// palette-mapped (its palette and paletteCount as they will be written) or
/// 8-bit with alpha. The loads bring the layout chunks to that form, but the
/// icon's images may since have been replaced.
bool ChunkFitsImage(const SavedChunk& chunk, const CodecContext& context);

/// The location to write a kept chunk at (WrittenChunkLocation).
uint8_t WrittenLocation(const SavedChunk& chunk, bool paletted);
