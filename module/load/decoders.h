// The two read passes: through the PNG library, and the module's own walker.
#pragma once

#include "codec/codec_context.h"

/// Decodes the datastream at *imagePos (0 or absent: the first one, read from
/// fileName) into the context. Returns 0 or an error number; on success
/// *imagePos is just past the datastream's end.
int32_t DecodePngImage(CodecContext* context, const char* fileName, uint32_t* imagePos);
int32_t DecodePngImageCustom(CodecContext* context, const char* fileName, uint32_t* imagePos);
