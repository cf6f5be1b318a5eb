// Bringing the icon file into memory, and checking where a datastream starts.
#include "load/icon_file.h"

#include <png.h>

namespace {

constexpr int32_t kFileBufferSize = 32768;

int32_t Fail(CodecContext* context, int32_t error) {
    ResetCodecContext(context, true, true);
    return error;
}

/// The exact byte count of the open file: from its information block, or,
/// when none can be had, from seeking to its end and back. -1 when unknown.
int64_t FileSize(ModuleBase* module, BPTR file) {
    DOSIFace* dos = module->IDOS;
    if (auto* fib = static_cast<FileInfoBlock*>(dos->AllocDosObject(DOS_FIB, nullptr));
        fib != nullptr) {
        int32_t examined = dos->ExamineFH(file, fib);
        int64_t size = fib->fib_Size;
        dos->FreeDosObject(DOS_FIB, fib);
        if (examined) return size;
    }
    if (dos->Seek(file, 0, OFFSET_END) < 0) return -1;
    return dos->Seek(file, 0, OFFSET_BEGINNING);  // the position before the move: the end
}

/// Reads exactly length bytes; false on a short read or an error.
bool ReadFully(DOSIFace* dos, BPTR file, uint8_t* dest, uint32_t length) {
    while (length != 0) {
        int32_t piece = length > 0x40000000u ? 0x40000000 : static_cast<int32_t>(length);
        int32_t got = dos->Read(file, dest, piece);
        if (got <= 0) return false;
        dest += got;
        length -= static_cast<uint32_t>(got);
    }
    return true;
}

int32_t ReadFirstImage(CodecContext* context, const char* fileName) {
    ModuleBase* module = context->module;
    DOSIFace* dos = module->IDOS;
    context->file = dos->Open(fileName, MODE_OLDFILE);
    if (context->file == 0) {
        int32_t error = dos->IoErr();
        // A failure must never read as success to the caller.
        return Fail(context, error != 0 ? error : ERROR_OBJECT_NOT_FOUND);
    }
    dos->SetVBuf(context->file, nullptr, BUF_FULL, kFileBufferSize);

    int64_t size = FileSize(module, context->file);
    if (size < 0) return Fail(context, ERROR_OBJECT_WRONG_TYPE);
    if (size <= static_cast<int64_t>(kPngSignatureSize)) return Fail(context, ERROR_OBJECT_WRONG_TYPE);
    if (size > static_cast<int64_t>(MAX_ICON_FILE_SIZE)) return Fail(context, ERROR_OBJECT_TOO_LARGE);
    context->fileSize = static_cast<uint32_t>(size);

    context->fileData = static_cast<uint8_t*>(module->IExec->AllocVec(context->fileSize, MEMF_ANY));
    if (context->fileData == nullptr) return Fail(context, ERROR_NO_FREE_STORE);

    if (!ReadFully(dos, context->file, context->fileData, kPngSignatureSize) ||
        !IsPngSignature(context->fileData, kPngSignatureSize)) {
        return Fail(context, ERROR_OBJECT_WRONG_TYPE);
    }
    context->readPos = kPngSignatureSize;
    if (!ReadFully(dos, context->file, context->fileData + kPngSignatureSize,
                   context->fileSize - kPngSignatureSize)) {
        return Fail(context, ERROR_OBJECT_WRONG_TYPE);
    }
    dos->Close(context->file);
    context->file = 0;
    return 0;
}

int32_t FindLaterImage(CodecContext* context, uint32_t imagePos) {
    if (context->fileData == nullptr || imagePos >= context->fileSize) {
        return Fail(context, ERROR_OBJECT_WRONG_TYPE);
    }
    context->readPos = imagePos;
    if (context->fileSize - imagePos <= kPngSignatureSize ||
        !IsPngSignature(context->fileData + imagePos, kPngSignatureSize)) {
        return Fail(context, ERROR_OBJECT_WRONG_TYPE);
    }
    context->readPos += kPngSignatureSize;
    return 0;
}

}  // namespace

bool IsPngSignature(const uint8_t* bytes, uint32_t count) {
    return count >= kPngSignatureSize && png_sig_cmp(bytes, 0, kPngSignatureSize) == 0;
}

int32_t ReadIconFile(CodecContext* context, const char* fileName, const uint32_t* imagePos) {
    if (imagePos == nullptr || *imagePos == 0) return ReadFirstImage(context, fileName);
    return FindLaterImage(context, *imagePos);
}
