#include "temp_file.h"

#include <unistd.h>

#include <atomic>

namespace {

/// Names made by this process so far: two saves at once never pick the same.
std::atomic<uint32_t> tempCounter{0};

constexpr uint32_t kMaxTempNameTries = 100;
/// The file part is cut to this many bytes in the name, so that the suffix
/// never makes a name the file system refuses.
constexpr uint32_t kMaxPartBytes = 128;

uint32_t Length(const char* text) {
    uint32_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

char* PutText(char* out, const char* text, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) *out++ = text[i];
    return out;
}

char* PutNumber(char* out, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

/// True when nothing (file, directory or link) is under name; false with
/// *error 0 when something is, or with the platform's error when that cannot
/// be told.
bool NameIsFree(DOSIFace* dos, const char* name, int32_t* error) {
    *error = 0;
    BPTR lock = dos->Lock(name, SHARED_LOCK);
    if (lock != 0) {
        dos->UnLock(lock);
        return false;
    }
    int32_t code = dos->IoErr();
    if (code == ERROR_OBJECT_NOT_FOUND) return true;
    *error = code != 0 ? code : ERROR_OBJECT_IN_USE;
    return false;
}

}  // namespace

char* NewTempName(ModuleBase* base, const char* fileName, int32_t* error) {
    const char* part = base->IDOS->FilePart(fileName);
    uint32_t dirBytes = static_cast<uint32_t>(part - fileName);
    uint32_t partBytes = Length(part);
    if (partBytes > kMaxPartBytes) partBytes = kMaxPartBytes;
    // ".", the part, ".tmp-", two numbers of up to ten digits, "-", zero.
    uint32_t size = dirBytes + partBytes + 1 + 5 + 10 + 1 + 10 + 1;
    auto* name = static_cast<char*>(base->IExec->AllocVec(size, MEMF_ANY));
    if (name == nullptr) {
        *error = ERROR_NO_FREE_STORE;
        return nullptr;
    }
    uint32_t process = static_cast<uint32_t>(::getpid());
    for (uint32_t attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
        char* out = PutText(name, fileName, dirBytes);
        *out++ = '.';
        out = PutText(out, part, partBytes);
        out = PutText(out, ".tmp-", 5);
        out = PutNumber(out, process);
        *out++ = '-';
        out = PutNumber(out, tempCounter.fetch_add(1, std::memory_order_relaxed));
        *out = '\0';
        if (NameIsFree(base->IDOS, name, error)) return name;
        if (*error != 0) break;
    }
    if (*error == 0) *error = ERROR_OBJECT_EXISTS;
    base->IExec->FreeVec(name);
    return nullptr;
}

void DiscardTempFile(ModuleBase* base, char* tempName) {
    if (tempName == nullptr) return;
    // The name was free when it was picked: whatever is there now is ours.
    base->IDOS->DeleteFile(tempName);
    base->IExec->FreeVec(tempName);
}

int32_t CommitTempFile(ModuleBase* base, char* tempName, const char* fileName) {
    DOSIFace* dos = base->IDOS;
    if (dos->Rename(tempName, fileName) != 0) {
        base->IExec->FreeVec(tempName);
        return 0;
    }
    int32_t error = dos->IoErr();
    DiscardTempFile(base, tempName);
    return error != 0 ? error : ERROR_OBJECT_WRONG_TYPE;
}
