// Helpers both decoders use to bring a decoded image into its final form.
#pragma once

#include "codec/codec_context.h"

/// 2 when any alpha lies from 1 to 254, else 1 when any is 0, else 0.
int ClassifyAlpha(const uint8_t* alpha, uint32_t count);
/// Merges every fully transparent palette entry into the first one; sets
/// transparentIndex to it, or -1.
void MergeTransparentEntries(CodecContext* context, const uint8_t* alpha, uint32_t count);
/// Turns one-byte grey samples into indexes of a palette of the levels used,
/// in increasing order; transparentGrey (or -1) gives the transparent index.
/// Leaves palette null when its allocation fails.
void BuildGreyPalette(CodecContext* context, int32_t transparentGrey);
