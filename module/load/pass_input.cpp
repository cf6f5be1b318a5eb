/*
 * Reads the icon file into the context for a first image, or finds a further datastream in the
 * bytes already held, so a first-image pass must come before a later one.
 */
#include "load/pass_input.h"

namespace {

int32_t HoldFirstImage(CodecContext* context, const char* fileName) {
    HeldFile held;
    if (int32_t error = ReadIconFile(context->module, fileName, &held); error != 0) return error;
    context->fileData = held.data;
    context->fileSize = held.size;
    context->readPos = kPngSignatureSize;
    return 0;
}

int32_t FindLaterImage(CodecContext* context, uint32_t imagePos) {
    if (context->fileData == nullptr || imagePos >= context->fileSize) return ERROR_OBJECT_WRONG_TYPE;
    context->readPos = imagePos;
    // The subtraction cannot wrap, as imagePos is below fileSize here. A signature with nothing
    // after it is refused too: imagePos 92 of 100 leaves just its 8 bytes.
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
