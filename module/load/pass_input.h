// The icon file held in memory: the first step of every read pass.
#pragma once

#include "codec/codec_context.h"
#include "format/icon_file.h"

/// Brings the file data of a read pass into the context. For the first
/// image (*imagePos absent or 0) the whole file is read into fileData; for a
/// later image a datastream must start at *imagePos of the data already
/// held. On success readPos is just past the signature. Returns 0 or the
/// error (ReadIconFile's, or 212 for no datastream at *imagePos); the pass
/// that called it resets the context.
int32_t StartReadPass(CodecContext* context, const char* fileName, const uint32_t* imagePos);
