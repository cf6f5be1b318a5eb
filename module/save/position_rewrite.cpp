#include "position_rewrite.h"

#include <png.h>
#include <zlib.h>

#include "big_endian.h"
#include "load/attribute_chunk.h"
#include "temp_file.h"

namespace {

constexpr int32_t kFileBufferSize = 32768;
constexpr uint32_t kSignatureSize = 8;
constexpr uint32_t kChunkOverhead = 12;  // length, type, CRC
/// Icon files are a few kilobytes; a file far beyond that is not one to
/// hold in memory for a position.
constexpr int64_t kMaxIconFileSize = MAX_ICON_FILE_SIZE;


bool TypeIs(const uint8_t* type, const char* name) {
    return type[0] == name[0] && type[1] == name[1] && type[2] == name[2] && type[3] == name[3];
}

/// The icon file held in memory for the rewrite.
struct HeldFile {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

int64_t FileSize(DOSIFace* dos, BPTR file) {
    if (auto* fib = static_cast<FileInfoBlock*>(dos->AllocDosObject(DOS_FIB, nullptr))) {
        int64_t size = dos->ExamineFH(file, fib) != 0 ? fib->fib_Size : -1;
        dos->FreeDosObject(DOS_FIB, fib);
        if (size >= 0) return size;
    }
    // No information to be had: the end of the file tells.
    if (dos->Seek(file, 0, OFFSET_END) < 0) return -1;
    int64_t size = dos->Seek(file, 0, OFFSET_BEGINNING);
    return size;
}

bool ReadWhole(DOSIFace* dos, BPTR file, uint8_t* into, uint32_t count) {
    return dos->Read(file, into, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

/// Reads the whole file and checks the PNG signature. False (nothing held)
/// when the file cannot be read or is no PNG datastream.
bool ReadIconFile(ModuleBase* base, const char* iconFile, HeldFile* held) {
    DOSIFace* dos = base->IDOS;
    BPTR file = dos->Open(iconFile, MODE_OLDFILE);
    if (file == 0) return false;
    dos->SetVBuf(file, nullptr, BUF_FULL, kFileBufferSize);
    int64_t size = FileSize(dos, file);
    bool ok = size > kSignatureSize && size <= kMaxIconFileSize;
    uint8_t* data = nullptr;
    if (ok) {
        data = static_cast<uint8_t*>(base->IExec->AllocVec(static_cast<uint32_t>(size), MEMF_ANY));
        ok = data != nullptr;
    }
    ok = ok && ReadWhole(dos, file, data, kSignatureSize) &&
         png_sig_cmp(data, 0, kSignatureSize) == 0 &&
         ReadWhole(dos, file, data + kSignatureSize, static_cast<uint32_t>(size) - kSignatureSize);
    dos->Close(file);
    if (!ok) {
        if (data != nullptr) base->IExec->FreeVec(data);
        return false;
    }
    held->data = data;
    held->size = static_cast<uint32_t>(size);
    return true;
}

/// Where the chunk of the first datastream that the rewrite replaces lies.
struct ChunkSpot {
    uint32_t start = 0;       // of the attribute chunk, else of the end chunk
    uint32_t dataLength = 0;  // of the attribute chunk
    bool attributes = false;  // an attribute chunk was found
};

/// Walks the chunks of the first datastream up to its end chunk (PNG
/// section 5.3: length, type, data, CRC). False when no end chunk lies
/// wholly within the file, or when there is more than one attribute chunk.
bool FindChunkSpot(const HeldFile& file, ChunkSpot* spot) {
    uint32_t pos = kSignatureSize;
    while (file.size - pos >= kChunkOverhead) {
        uint32_t length = ReadBE32(file.data + pos);
        const uint8_t* type = file.data + pos + 4;
        if (length > file.size - pos - kChunkOverhead) return false;  // runs past the end
        if (TypeIs(type, "IEND")) {
            if (!spot->attributes) spot->start = pos;
            return true;
        }
        if (TypeIs(type, "icOn")) {
            // A file holds one attribute chunk. Of several, readers and this
            // rewrite could take different ones: the full save makes one.
            if (spot->attributes) return false;
            spot->start = pos;
            spot->dataLength = length;
            spot->attributes = true;
        }
        pos += kChunkOverhead + length;
    }
    return false;
}

/// Patches the position attributes of the chunk data in place, removing
/// those no longer wanted. False when an attribute runs past the data (the
/// walk never reads beyond it). *length shrinks with each removal; *needX and
/// *needY are cleared for a position that was patched.
bool PatchAttributes(uint8_t* data, uint32_t* length, const DiskObject* icon, bool* needX,
                     bool* needY) {
    bool wantX = icon->do_CurrentX != NO_ICON_POSITION;
    bool wantY = icon->do_CurrentY != NO_ICON_POSITION;
    uint32_t pos = 0;
    while (pos < *length) {
        uint32_t left = *length - pos;
        if (left < 4) return false;
        uint32_t id = ReadBE32(data + pos);
        if (id == ICONATTR_ToolWindow || id == ICONATTR_DefaultTool || id == ICONATTR_ToolType) {
            uint32_t end = pos + 4;
            while (end < *length && data[end] != 0) ++end;
            if (end == *length) return false;  // no terminating zero within the chunk
            pos = end + 1;
            continue;
        }
        if (left < 8) return false;
        if (id == ICONATTR_CurrentX || id == ICONATTR_CurrentY) {
            bool isX = id == ICONATTR_CurrentX;
            if (!(isX ? wantX : wantY)) {
                for (uint32_t i = pos; i + 8 < *length; ++i) data[i] = data[i + 8];
                *length -= 8;
                continue;  // the same offset holds the next attribute now
            }
            PutBE32(data + pos + 4, static_cast<uint32_t>(isX ? icon->do_CurrentX
                                                               : icon->do_CurrentY));
            (isX ? *needX : *needY) = false;
        }
        pos += 8;
    }
    return true;
}

bool WriteAll(DOSIFace* dos, BPTR file, const uint8_t* bytes, uint32_t count) {
    if (count == 0) return true;
    return dos->Write(file, bytes, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

/// Writes the new file: the bytes before the replaced chunk, the patched
/// attribute chunk (left out when empty), the bytes after it. False on any
/// failed write.
bool WriteRewritten(DOSIFace* dos, BPTR file, const HeldFile& held, const ChunkSpot& spot,
                    uint32_t dataLength, const DiskObject* icon, bool needX, bool needY) {
    const uint8_t* chunkData = held.data + spot.start + 8;
    uint32_t after = spot.attributes ? spot.start + kChunkOverhead + spot.dataLength : spot.start;
    if (!WriteAll(dos, file, held.data, spot.start)) return false;

    uint32_t newLength = dataLength + (needX ? 8 : 0) + (needY ? 8 : 0);
    if (newLength != 0) {
        uint8_t header[8];
        PutBE32(header, newLength);
        for (int n = 0; n < 4; ++n) header[4 + n] = kAttributeChunkName[n];
        uLong crc = crc32(0, header + 4, 4);
        if (!WriteAll(dos, file, header, 8)) return false;
        if (dataLength != 0) {
            crc = crc32(crc, chunkData, dataLength);
            if (!WriteAll(dos, file, chunkData, dataLength)) return false;
        }
        uint8_t position[8];
        if (needX) {
            PutBE32(position, ICONATTR_CurrentX);
            PutBE32(position + 4, static_cast<uint32_t>(icon->do_CurrentX));
            crc = crc32(crc, position, 8);
            if (!WriteAll(dos, file, position, 8)) return false;
        }
        if (needY) {
            PutBE32(position, ICONATTR_CurrentY);
            PutBE32(position + 4, static_cast<uint32_t>(icon->do_CurrentY));
            crc = crc32(crc, position, 8);
            if (!WriteAll(dos, file, position, 8)) return false;
        }
        uint8_t crcBytes[4];
        PutBE32(crcBytes, static_cast<uint32_t>(crc));
        if (!WriteAll(dos, file, crcBytes, 4)) return false;
    }
    return WriteAll(dos, file, held.data + after, held.size - after);
}

/// Writes the rewritten file into the replacement and puts it in the icon
/// file's place. The replacement gave it the icon file's own access rights.
bool ReplaceIconFile(ModuleBase* base, Replacement* replacement, const HeldFile& held,
                     const ChunkSpot& spot, uint32_t dataLength, const DiskObject* icon,
                     bool needX, bool needY) {
    DOSIFace* dos = base->IDOS;
    if (!WriteRewritten(dos, replacement->file, held, spot, dataLength, icon, needX, needY)) {
        AbandonReplacement(base, replacement);
        return false;
    }
    return CommitReplacement(base, replacement) == 0;
}

}  // namespace

bool RewriteIconPosition(ModuleBase* base, const char* iconFile, const DiskObject* icon) {
    // Only an ordinary file that may be written is rewritten, and it is
    // examined before it is opened: a FIFO is never read, and what is
    // refused here the full save reports.
    Replacement replacement = {};
    if (BeginReplacement(base, iconFile, FIBF_EXECUTE, &replacement) != 0) return false;
    HeldFile held;
    if (replacement.target->rt_Kind != TARGET_FILE ||
        !ReadIconFile(base, replacement.target->rt_Name, &held)) {
        AbandonReplacement(base, &replacement);
        return false;
    }
    ChunkSpot spot;
    bool done = false;
    bool needX = icon->do_CurrentX != NO_ICON_POSITION;
    bool needY = icon->do_CurrentY != NO_ICON_POSITION;
    uint32_t dataLength = 0;
    bool patched = FindChunkSpot(held, &spot);
    if (patched) {
        dataLength = spot.dataLength;
        patched = !spot.attributes ||
                  PatchAttributes(held.data + spot.start + 8, &dataLength, icon, &needX, &needY);
    }
    if (patched) {
        done = ReplaceIconFile(base, &replacement, held, spot, dataLength, icon, needX, needY);
    } else {
        AbandonReplacement(base, &replacement);
    }
    base->IExec->FreeVec(held.data);
    return done;
}
