// Naming the icon file, and bringing it into memory.
#include "format/icon_file.h"

#include <cstring>

#include "format/icon_limits.h"
#include "library/module_base.h"

static_assert(MAX_ICON_FILE_SIZE == kMaxIconFileBytes, "the public file limit is the table's");

namespace {

constexpr char kIconSuffix[] = ".info";

/// The exact byte count of the open file: from its information block, or,
/// when none can be had, from seeking to its end and back. -1 when unknown.
int64_t FileSize(DOSIFace* dos, BPTR file) {
    if (auto* fib = static_cast<FileInfoBlock*>(dos->AllocDosObject(DOS_FIB, nullptr)); fib != nullptr) {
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

/// The read of an open file; the caller closes it. The size is known
/// before the read, so the file comes in with one Read (more only when the
/// dos hands back less), and the signature is looked at after it.
int32_t ReadOpenFile(ModuleBase* base, BPTR file, HeldFile* held) {
    DOSIFace* dos = base->IDOS;
    int64_t size = FileSize(dos, file);
    held->measured = size;
    if (size < 0) return ERROR_OBJECT_WRONG_TYPE;
    if (size <= static_cast<int64_t>(kPngSignatureSize)) return ERROR_OBJECT_WRONG_TYPE;
    if (FileExcess(static_cast<uint64_t>(size)).Exceeded()) return ERROR_OBJECT_TOO_LARGE;
    auto count = static_cast<uint32_t>(size);
    auto* data = static_cast<uint8_t*>(base->IExec->AllocVec(count, MEMF_ANY));
    if (data == nullptr) return ERROR_NO_FREE_STORE;
    held->data = data;
    held->size = count;
    bool whole = ReadFully(dos, file, data, count);
    if (!whole || !IsPngSignature(data, count)) {
        bool noSignature = whole;
        ReleaseIconFile(base, held);
        held->measured = size;
        held->noSignature = noSignature;
        return ERROR_OBJECT_WRONG_TYPE;
    }
    return 0;
}

}  // namespace

bool IsPngSignature(const uint8_t* bytes, uint32_t count) {
    return count >= kPngSignatureSize && std::memcmp(bytes, kPngSignature, kPngSignatureSize) == 0;
}

bool HasIconSuffix(ModuleBase* base, const char* name) {
    size_t length = std::strlen(name);
    return length >= kIconSuffixLength &&
           base->IUtility->Stricmp(name + length - kIconSuffixLength, kIconSuffix) == 0;
}

const char* FormIconFileName(ModuleBase* base, const char* name, char** copy, char* room, size_t roomSize) {
    *copy = nullptr;
    if (HasIconSuffix(base, name)) return name;
    size_t length = std::strlen(name);
    if (length > UINT32_MAX - kIconSuffixLength - 1) return nullptr;
    auto size = static_cast<uint32_t>(length + kIconSuffixLength + 1);
    char* file = room;
    if (room == nullptr || size > roomSize) {
        file = static_cast<char*>(base->IExec->AllocVec(size, MEMF_ANY));
        if (file == nullptr) return nullptr;
        *copy = file;
    }
    std::memcpy(file, name, length);
    std::memcpy(file + length, kIconSuffix, kIconSuffixLength + 1);
    return file;
}

int32_t ReadIconFile(ModuleBase* base, const char* fileName, HeldFile* held) {
    *held = HeldFile{};
    DOSIFace* dos = base->IDOS;
    BPTR file = dos->Open(fileName, MODE_OLDFILE);
    if (file == 0) {
        int32_t error = dos->IoErr();
        // A failure must never read as success to the caller.
        return error != 0 ? error : ERROR_OBJECT_NOT_FOUND;
    }
    int32_t error = ReadOpenFile(base, file, held);
    dos->Close(file);
    return error;
}

int32_t ReadOpenIconFile(ModuleBase* base, BPTR file, HeldFile* held) {
    *held = HeldFile{};
    return ReadOpenFile(base, file, held);
}

void ReleaseIconFile(ModuleBase* base, HeldFile* held) {
    if (held->data != nullptr) base->IExec->FreeVec(held->data);
    *held = HeldFile{};
}
