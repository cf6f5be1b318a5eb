// The icon file held in memory: the first step of every read pass.
#pragma once

#include "codec_context.h"

constexpr uint32_t kPngSignatureSize = 8;

/// Brings the file data of a read pass into the context and checks the PNG
/// signature. For the first image (*imagePos absent or 0) it opens fileName,
/// reads the whole file into fileData and closes it; for a later image it
/// checks that a datastream starts at *imagePos of the data already held.
/// On success readPos is just past the signature. On failure the context is
/// reset with (true, true) and the error number returned (IoErr of the open,
/// 212, 103, or 207 for a file above MAX_ICON_FILE_SIZE, refused unread).
int32_t ReadIconFile(CodecContext* context, const char* fileName, const uint32_t* imagePos);

/// True when the first count bytes (at least 8) are the PNG signature; the
/// test mode of the load uses it on the bytes it read itself.
bool IsPngSignature(const uint8_t* bytes, uint32_t count);
