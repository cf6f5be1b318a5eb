// Writing one image of the context as one PNG datastream.
#pragma once

#include "codec/codec_context.h"

/// Writes the context's image and kept chunks into the context's file,
/// which the caller opened and marked NotOwnedFile, at *position (at its
/// start when position is absent); the file stays open and unsynced, for
/// the caller to sync once when every stream is written. On success stores
/// the offset just past the stream in *position. Returns 0 or an error
/// number.
int32_t EncodePngImage(CodecContext* context, uint32_t* position);

/// As EncodePngImage, into a file that already stands at *position (a file
/// just made, or where the last stream ended): nothing is asked of the file
/// but the writes, and *position is advanced by the bytes written.
int32_t EncodePngImageHere(CodecContext* context, uint32_t* position);
