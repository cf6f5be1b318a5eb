// What the format says of a chunk by its type: which ones the decoders read
// into the image, which are laid out by the image's form, whether a kept
// chunk fits the image a save writes, and where it goes.
#pragma once

#include <cstddef>
#include <cstdint>

// Chunk types the rules below and their callers name (PNG standard, 11).
constexpr char kHeaderChunk[] = "IHDR";
constexpr char kImageDataChunk[] = "IDAT";
constexpr char kEndChunk[] = "IEND";
constexpr char kPaletteChunk[] = "PLTE";
constexpr char kTransparencyChunk[] = "tRNS";
constexpr char kBackgroundChunk[] = "bKGD";
constexpr char kSignificantBitsChunk[] = "sBIT";
constexpr char kHistogramChunk[] = "hIST";
// The frames of an animation (APNG): a still image's readers pass them by.
constexpr char kAnimationControlChunk[] = "acTL";
constexpr char kFrameControlChunk[] = "fcTL";
constexpr char kFrameDataChunk[] = "fdAT";

/// At most this many chunks are kept from one datastream, the attribute
/// chunk among them (the PNG library's pass is told to store no more): a
/// file of millions of tiny chunks keeps the first ones only.
constexpr uint32_t kMaxKeptChunks = 1000;

/// Four ASCII letters (PNG standard, 5.4).
bool IsValidChunkType(const uint8_t* type);

/// IHDR, PLTE, IDAT, IEND, tRNS: read into the image, never kept.
bool IsImageChunk(const uint8_t* type);

/// acTL, fcTL, fdAT: the frames of an animation.
bool IsAnimationChunk(const uint8_t* type);

/// bKGD, sBIT, hIST: their bytes are laid out by the image's colour type,
/// bit depth or palette, so a load converts them or leaves them out.
bool IsLayoutChunk(const uint8_t* type);

/// Whether a kept chunk may be written with an image of 8-bit samples:
/// palette-mapped (paletted, with paletteCount entries) or with alpha. The
/// layout chunks must have the length and values of that form. Frames of an
/// animation ("acTL", "fcTL", "fdAT") never fit: a save writes one still
/// image, and the frames hold pixels laid out for the image they came with.
/// Every other chunk fits.
bool KeptChunkFits(const uint8_t* type, const uint8_t* data, size_t size, bool paletted,
                   uint32_t paletteCount);

/// The location (the CHUNK_ bits) to write a kept chunk at. "sBIT" must
/// stand before the palette, "bKGD" and "hIST" after it, all three before
/// the image data: one recorded elsewhere (a grey image's "bKGD" had no
/// palette to follow) is moved to the nearest such place. Every other chunk
/// keeps its location.
uint8_t WrittenChunkLocation(const uint8_t* type, uint8_t location, bool paletted);
