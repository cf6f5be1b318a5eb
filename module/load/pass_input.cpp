/*
 * Gives a read pass its bytes, choosing by the start position between reading the file and moving
 * on within data already held. A pass for the first image has to come first, since it sets the
 * fileData and fileSize that later passes search. Only a failed file read notes a cause here; a
 * missing later datastream is told by the error code alone.
 */
#include "load/pass_input.h"

namespace {

/// Why the file was refused before any chunk of it was looked at. An error
/// of the open is the file system's, told by its number.
void NoteRefusedFile(CodecContext* context, int32_t error, const HeldFile& held) {
    FailureCause* cause = context->cause;
    // A negative size would turn into a huge excess in the unsigned cast, so it must not get this
    // far.
    if (error == ERROR_OBJECT_TOO_LARGE && held.measured >= 0) {
        NoteLimitCause(cause, "", FileExcess(static_cast<uint64_t>(held.measured)), "the file is");
    } else if (error != ERROR_OBJECT_WRONG_TYPE) {
        return;
    } else if (held.measured < 0) {
        NoteCause(cause, "the size of the file cannot be told");
    } else if (held.measured == 0) {
        NoteCause(cause, "the file is empty");
    } else if (held.measured < kPngSignatureSize) {
        NoteCause(cause, "not a PNG file");
    } else if (held.measured == kPngSignatureSize) {
        NoteCause(cause, "the file holds only %u bytes, too few for a PNG datastream", kPngSignatureSize);
    } else if (held.noSignature) {
        NoteCause(cause, "not a PNG file");
    } else {
        // Reached only with a known size above the signature's and no missing signature noted.
        NoteCause(cause, "the file could not be read whole");
    }
}

int32_t HoldFirstImage(CodecContext* context, const char* fileName) {
    HeldFile held;
    if (int32_t error = ReadIconFile(context->module, fileName, &held); error != 0) {
        NoteRefusedFile(context, error, held);
        return error;
    }
    context->fileData = held.data;
    context->fileSize = held.size;
    context->readPos = kPngSignatureSize;
    return 0;
}

int32_t FindLaterImage(CodecContext* context, uint32_t imagePos) {
    // Ruling out positions at or past the end keeps the unsigned subtraction below from wrapping.
    if (context->fileData == nullptr || imagePos >= context->fileSize) return ERROR_OBJECT_WRONG_TYPE;
    context->readPos = imagePos;
    // At least one byte must follow the signature: with 100 bytes held and imagePos 92, the 8 left
    // are refused.
    if (context->fileSize - imagePos <= kPngSignatureSize ||
        !IsPngSignature(context->fileData + imagePos, kPngSignatureSize)) {
        return ERROR_OBJECT_WRONG_TYPE;
    }
    context->readPos += kPngSignatureSize;
    return 0;
}

}  // namespace

int32_t StartReadPass(CodecContext* context, const char* fileName, const uint32_t* imagePos) {
    if (imagePos == nullptr || *imagePos == 0) return HoldFirstImage(context, fileName);
    return FindLaterImage(context, *imagePos);
}
