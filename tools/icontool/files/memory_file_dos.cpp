/*
 * Serves registered byte ranges as open files and hands everything else on to ReadModeDOS. A
 * Serving keeps an entry in served_ for its lifetime; Open looks there by thread and name and, on
 * a match, returns a tagged handle to a record with a position of its own. The other overrides
 * test that tag first to choose between memory and the base class. lock_ guards served_ and
 * nextSerial_ but not open records, so one handle must not be used from two threads at once. The
 * bytes are not copied on opening, so they must stay valid until the last handle is closed, even
 * if the Serving ended earlier.
 */
#include "files/memory_file_dos.h"

#include <algorithm>
#include <cstring>
#include <new>

/// An open file served from memory: its bytes and where reading stands.
struct MemoryFileDOS::MemoryFile {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

namespace {

// A memory file's handle is its record's address with the lowest bit set:
// the file system's handles are addresses of aligned records, so the two
// never meet, and telling them apart takes no lookup.
constexpr BPTR kMemoryTag = 1;
// Storage from new is aligned for any object of the size asked for, so the lowest bit of a
// record's address is free for the tag.
static_assert(alignof(std::max_align_t) > 1);

}  // namespace

MemoryFileDOS::Serving::Serving(MemoryFileDOS& dos, std::string name, const uint8_t* bytes, size_t size)
    : dos_(dos) {
    std::lock_guard guard(dos_.lock_);
    // The serial tells apart two Servings of the same name on the same thread, so that each
    // destructor removes its own entry.
    serial_ = dos_.nextSerial_++;
    dos_.served_.push_back({serial_, std::this_thread::get_id(), std::move(name), bytes, size});
}

MemoryFileDOS::Serving::~Serving() {
    std::lock_guard guard(dos_.lock_);
    auto it = std::find_if(dos_.served_.begin(), dos_.served_.end(),
                           [&](const Served& served) { return served.serial == serial_; });
    if (it != dos_.served_.end()) dos_.served_.erase(it);
}

MemoryFileDOS::MemoryFile* MemoryFileDOS::MemoryFileOf(BPTR file) {
    // A handle of 0 carries no tag, so it too goes to the base class.
    if ((file & kMemoryTag) == 0) return nullptr;
    return reinterpret_cast<MemoryFile*>(file & ~kMemoryTag);
}

BPTR MemoryFileDOS::Open(const char* name, int32_t mode) {
    if (mode == MODE_OLDFILE && name != nullptr) {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        bool found = false;
        {
            std::lock_guard guard(lock_);
            auto self = std::this_thread::get_id();
            // The loop runs on after a match, so the newest entry wins: an inner Serving hides an
            // outer one of the same name until it ends.
            for (const Served& served : served_) {
                if (served.thread == self && served.name == name) {
                    bytes = served.bytes;
                    size = served.size;
                    found = true;
                }
            }
        }
        // Tested instead of bytes, because an empty file may be served with a null pointer.
        if (found) {
            auto* file = new (std::nothrow) MemoryFile{bytes, size, 0};
            if (file == nullptr) {
                SetIoErr(ERROR_NO_FREE_STORE);
                return 0;
            }
            return reinterpret_cast<BPTR>(file) | kMemoryTag;
        }
    }
    return ReadModeDOS::Open(name, mode);
}

int32_t MemoryFileDOS::Close(BPTR file) {
    MemoryFile* memory = MemoryFileOf(file);
    if (memory == nullptr) return ReadModeDOS::Close(file);
    delete memory;
    return 1;
}

int32_t MemoryFileDOS::Read(BPTR file, void* buffer, int32_t length) {
    MemoryFile* memory = MemoryFileOf(file);
    if (memory == nullptr) return ReadModeDOS::Read(file, buffer, length);
    if (length < 0) {
        SetIoErr(ERROR_INVALID_LOCK);
        return -1;
    }
    // Seek may leave the position past the end, where the unsigned subtraction would wrap: size 10
    // and position 15 must give 0 left.
    size_t left = memory->position < memory->size ? memory->size - memory->position : 0;
    size_t count = std::min(left, static_cast<size_t>(length));
    // memcpy must not be given a null pointer even for 0 bytes, and an empty file may have one.
    if (count != 0) std::memcpy(buffer, memory->bytes + memory->position, count);
    memory->position += count;
    return static_cast<int32_t>(count);
}

int64_t MemoryFileDOS::Seek(BPTR file, int64_t position, int32_t mode) {
    MemoryFile* memory = MemoryFileOf(file);
    if (memory == nullptr) return ReadModeDOS::Seek(file, position, mode);
    auto before = static_cast<int64_t>(memory->position);
    // A mode other than the two named counts from the current position. With size 100, OFFSET_END
    // and -30 set the position to 70, and the call returns the position held before.
    int64_t base = mode == OFFSET_BEGINNING ? 0
                   : mode == OFFSET_END     ? static_cast<int64_t>(memory->size)
                                            : before;
    // As on a file, a position past the end may be sought, one before the start not.
    if ((position < 0 && base < -position) || (position > 0 && position > INT64_MAX - base)) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    memory->position = static_cast<size_t>(base + position);
    return before;
}

int32_t MemoryFileDOS::ExamineFH(BPTR file, FileInfoBlock* fib) {
    MemoryFile* memory = MemoryFileOf(file);
    if (memory == nullptr) return ReadModeDOS::ExamineFH(file, fib);
    if (fib == nullptr) {
        SetIoErr(ERROR_INVALID_LOCK);
        return 0;
    }
    *fib = FileInfoBlock{};
    fib->fib_DirEntryType = ST_FILE;
    fib->fib_Size = static_cast<int64_t>(memory->size);
    // In AmigaDOS these bits deny the action when set, so this describes a file that can only be
    // read.
    fib->fib_Protection = FIBF_WRITE | FIBF_DELETE | FIBF_EXECUTE;
    return 1;
}

int32_t MemoryFileDOS::Write(BPTR file, const void* buffer, int32_t length) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::Write(file, buffer, length);
    SetIoErr(ERROR_WRITE_PROTECTED);
    return -1;
}

int32_t MemoryFileDOS::Flush(BPTR file) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::Flush(file);
    return 1;  // nothing is ever buffered
}

int32_t MemoryFileDOS::Sync(BPTR file) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::Sync(file);
    return 1;
}

int32_t MemoryFileDOS::SetVBuf(BPTR file, void* buffer, int32_t type, int32_t size) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::SetVBuf(file, buffer, type, size);
    return 0;  // reads come straight from memory whatever the buffer
}

int64_t MemoryFileDOS::SetFileSize(BPTR file, int64_t position, int32_t mode) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::SetFileSize(file, position, mode);
    SetIoErr(ERROR_WRITE_PROTECTED);
    return -1;
}

int32_t MemoryFileDOS::CopyProtectionFH(BPTR directory, BPTR file, uint32_t deny) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::CopyProtectionFH(directory, file, deny);
    SetIoErr(ERROR_WRITE_PROTECTED);
    return 0;
}

int32_t MemoryFileDOS::SetProtectionFH(BPTR file, uint32_t protection) {
    if (MemoryFileOf(file) == nullptr) return ReadModeDOS::SetProtectionFH(file, protection);
    SetIoErr(ERROR_WRITE_PROTECTED);
    return 0;
}
