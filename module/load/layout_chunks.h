// Kept chunks whose bytes are laid out by the image's colour type, bit depth
// or palette, brought into the form of the image as decoded.
#pragma once

#include "codec_context.h"

/// What the datastream's header and transparency chunk said: the facts a
/// layout-dependent chunk was written for, which the decoded image no longer
/// carries.
struct SourceForm {
    uint8_t colourType;   // PNG colour type of the datastream
    uint8_t bitDepth;
    const uint8_t* alpha;  // palette images: the tRNS entries, else null
    uint32_t alphaCount;
};

/// Rewrites the context's kept "bKGD", "sBIT" and "hIST" chunks for the
/// image now in the context (8-bit, palette-mapped or alpha, red, green,
/// blue), where the source form gives the exact meaning; drops those that
/// are invalid in the source or cannot be carried over, and an "iCCP" of a
/// grey image, whose profile cannot describe colour samples. The source
/// palette must still be in the context (palette images shown in direct
/// colour keep it). A block that cannot be had drops the chunk: kept chunks
/// are kept as far as memory goes.
void AdaptLayoutChunks(CodecContext* context, const SourceForm& source);
