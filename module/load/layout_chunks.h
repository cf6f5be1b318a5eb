// Kept chunks whose bytes are laid out by the image's colour type, bit depth
// or palette, brought into the form of the image as decoded.
#pragma once

#include "codec/codec_context.h"

/// Records in the context what a read pass found in the datastream's header
/// and transparency chunk; alpha is the tRNS table of a palette image (or
/// null), merged whether its fully transparent entries were merged.
void NoteSourceForm(CodecContext* context, uint8_t colourType, uint8_t bitDepth, const uint8_t* alpha,
                    uint32_t alphaCount, bool merged);

/// Rewrites the context's kept "bKGD", "sBIT" and "hIST" chunks, read in the
/// form context->source describes, for the image now in the context (8-bit,
/// palette-mapped or alpha, red, green, blue), where that form gives their
/// exact meaning; drops those that are invalid in the source or cannot be
/// carried over, and an "iCCP" of a grey image, whose profile cannot
/// describe colour samples. The source palette must still be in the context
/// (palette images shown in direct colour keep it until they are handed
/// over). A block that cannot be had drops the chunk: kept chunks are kept
/// as far as memory goes.
void AdaptLayoutChunks(CodecContext* context);
