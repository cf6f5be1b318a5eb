// One block of the icon's free list for a decoded image: its pixels and,
// behind them, its palette and the planar images the load will draw of it.
// Each is the icon's as long as the pixels are: one allocation and one free
// instead of one for each.
#pragma once

#include "codec/codec_context.h"

/// Takes the block for an image of width x height: pixelBytes for the
/// pixels (as the decoder lays them out), then paletteBytes (at most 768)
/// for its palette, found again by TakePaletteRoom, then room for
/// `planarImages` planar images (context->planarRoom), then, when the
/// context wants it, the icon's private record (context->recordRoom). Sets
/// context->pixels; false, with nothing taken, when memory ran out.
bool TakeImageBlock(CodecContext* context, uint32_t width, uint32_t height, uint32_t pixelBytes,
                    uint32_t paletteBytes, uint32_t planarImages);

/// The planar images a pass makes room for: what the load wants, less the
/// counterpart when something follows the datastream (a second image).
uint32_t PlanarRoomFor(const CodecContext* context, bool nothingFollows);

/// `bytes` for the context's palette: the room TakeImageBlock left, when it
/// is large enough (the palette then goes with the pixels: NotOwnedPalette),
/// or a block of its own from the free list. Sets context->palette; null
/// when memory ran out.
uint8_t* TakePaletteRoom(CodecContext* context, uint32_t bytes);

/// The room of a whole palette: 256 entries of red, green and blue.
constexpr uint32_t kFullPaletteBytes = 3 * 256;
