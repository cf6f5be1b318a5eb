// Writing one image of the context as one PNG datastream.
#pragma once

#include "codec/codec_context.h"

/// Writes the context's image and kept chunks into fileName: created anew
/// when position is absent or 0, else appended at *position of the existing
/// file. A null fileName writes into the context's file instead, which the
/// caller opened and marked NotOwnedFile; the stream ends synced there and
/// the file stays open. On success stores the offset just past the stream
/// in *position.
/// Returns 0 or an error number.
int32_t EncodePngImage(CodecContext* context, const char* fileName, uint32_t* position);
