#include "save/position_rewrite.h"

#include <zlib.h>

#include <cstring>

#include "format/attribute_chunk.h"
#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/icon_limits.h"
#include "format/position_patch.h"
#include "save/icon_replacement.h"

namespace {

/// Patches the position attributes of the chunk data in place, removing
/// those no longer wanted, as the plan found them (the walk never reads
/// beyond the data). *length shrinks with each removal; *needX and *needY
/// are cleared for a position that was patched.
void PatchAttributes(uint8_t* data, uint32_t* length, const DiskObject* icon, bool* needX, bool* needY) {
    bool wantX = icon->do_CurrentX != NO_ICON_POSITION;
    bool wantY = icon->do_CurrentY != NO_ICON_POSITION;
    size_t pos = 0;
    for (Attribute attr{};;) {
        size_t at = pos;
        if (!NextAttribute(data, *length, &pos, &attr)) return;
        if (attr.id != ICONATTR_CurrentX && attr.id != ICONATTR_CurrentY) continue;
        bool isX = attr.id == ICONATTR_CurrentX;
        if (!(isX ? wantX : wantY)) {
            for (size_t i = at; i + kNumericAttributeSize < *length; ++i) {
                data[i] = data[i + kNumericAttributeSize];
            }
            *length -= kNumericAttributeSize;
            pos = at;  // the same offset holds the next attribute now
            continue;
        }
        PutNumericAttribute(data + at, attr.id,
                            static_cast<uint32_t>(isX ? icon->do_CurrentX : icon->do_CurrentY));
        (isX ? *needX : *needY) = false;
    }
}

/// Writes the new file with one Write: the bytes before the replaced chunk,
/// the patched attribute chunk (left out when empty), the bytes after it,
/// put together in memory, in the held bytes themselves when the chunk
/// keeps its length. The attribute data at the chunk's place is already
/// patched (dataLength bytes). False when memory ran out or the write failed.
bool WriteRewritten(ModuleBase* base, BPTR file, const HeldFile& held, const PositionPatch& spot,
                    uint32_t dataLength, const DiskObject* icon, bool needX, bool needY) {
    uint32_t after = spot.attributes ? spot.start + kChunkOverhead + spot.dataLength : spot.start;
    uint32_t newLength =
        dataLength + (needX ? kNumericAttributeSize : 0) + (needY ? kNumericAttributeSize : 0);
    uint32_t newChunk = newLength != 0 ? kChunkOverhead + newLength : 0;
    uint32_t total = spot.start + newChunk + (held.size - after);
    bool inPlace = spot.attributes && newLength == spot.dataLength;
    uint8_t* out = held.data;
    if (!inPlace) {
        out = static_cast<uint8_t*>(base->IExec->AllocVec(total, MEMF_ANY));
        if (out == nullptr) return false;
        std::memcpy(out, held.data, spot.start);
        std::memcpy(out + spot.start + newChunk, held.data + after, held.size - after);
    }
    if (newLength != 0) {
        uint8_t* chunk = out + spot.start;
        if (!inPlace && dataLength != 0) {
            std::memcpy(chunk + kChunkHeaderSize, held.data + spot.start + kChunkHeaderSize, dataLength);
        }
        PutBE32(chunk, newLength);
        for (int n = 0; n < 4; ++n) chunk[4 + n] = static_cast<uint8_t>(ICON_ATTRIBUTE_CHUNK[n]);
        uint8_t* end = chunk + kChunkHeaderSize + dataLength;
        if (needX) {
            PutNumericAttribute(end, ICONATTR_CurrentX, static_cast<uint32_t>(icon->do_CurrentX));
            end += kNumericAttributeSize;
        }
        if (needY) {
            PutNumericAttribute(end, ICONATTR_CurrentY, static_cast<uint32_t>(icon->do_CurrentY));
            end += kNumericAttributeSize;
        }
        PutBE32(end, static_cast<uint32_t>(crc32(0, chunk + 4, 4 + newLength)));
    }
    bool written = base->IDOS->Write(file, out, static_cast<int32_t>(total)) == static_cast<int32_t>(total);
    if (!inPlace) base->IExec->FreeVec(out);
    return written;
}

/// Writes the rewritten file into the replacement and puts it in the icon
/// file's place. The replacement gave it the icon file's own access rights.
bool ReplaceIconFile(ModuleBase* base, FileReplacement* replacement, const HeldFile& held,
                     const PositionPatch& spot, uint32_t dataLength, const DiskObject* icon, bool needX,
                     bool needY) {
    if (!WriteRewritten(base, replacement->file, held, spot, dataLength, icon, needX, needY)) {
        AbandonIconReplacement(base, replacement);
        return false;
    }
    return CommitIconReplacement(base, replacement) == 0;
}

/// Plans the rewrite of the file in memory and, when it can be done and
/// its result is within the file limit, makes it. The replacement is
/// committed or abandoned in every case.
int32_t PlannedRewrite(ModuleBase* base, FileReplacement* replacement, const HeldFile& held,
                       const DiskObject* icon, FailureCause* cause) {
    bool needX = icon->do_CurrentX != NO_ICON_POSITION;
    bool needY = icon->do_CurrentY != NO_ICON_POSITION;
    PositionPatch spot;
    if (!PlanPositionPatch(held.data, held.size, needX, needY, &spot)) {
        AbandonIconReplacement(base, replacement);
        return kRewriteGaveUp;
    }
    // A file a load would refuse is never written: known before the first byte.
    if (LimitExcess excess = FileExcess(spot.resultSize); excess.Exceeded()) {
        NoteLimitCause(cause, "", excess, "the icon file would be");
        AbandonIconReplacement(base, replacement);
        return ERROR_OBJECT_TOO_LARGE;
    }
    // Nor is a position stored into an icon whose attributes no load takes.
    if (spot.attributesExceed) {
        const uint8_t* data = held.data + spot.start + kChunkHeaderSize;
        NoteLimitCause(cause, "its icOn chunk holds ",
                       AttributeExcess(MeasureAttributeChunk(data, spot.dataLength)), "");
        AbandonIconReplacement(base, replacement);
        return ERROR_OBJECT_TOO_LARGE;
    }
    uint32_t dataLength = spot.dataLength;
    if (spot.attributes) {
        PatchAttributes(held.data + spot.start + kChunkHeaderSize, &dataLength, icon, &needX, &needY);
    }
    return ReplaceIconFile(base, replacement, held, spot, dataLength, icon, needX, needY) ? 0
                                                                                          : kRewriteGaveUp;
}

}  // namespace

int32_t RewriteIconPosition(ModuleBase* base, const char* iconFile, const DiskObject* icon,
                            FailureCause* cause) {
    // Only an ordinary file that may be written is rewritten, and it is
    // examined before it is opened: a FIFO is never read, and what is
    // refused here the full save reports. The file read is the one
    // examined, opened through its directory; its rights are kept as they
    // are.
    FileReplacement replacement = {};
    if (BeginIconReplacement(base, iconFile, {FIBF_EXECUTE, 0}, &replacement) != 0) return kRewriteGaveUp;
    HeldFile held;
    BPTR file = replacement.target->rt_Kind == TARGET_FILE ? OpenReplacedFile(base->IDOS, &replacement) : 0;
    int32_t read = file != 0 ? ReadOpenIconFile(base, file, &held) : ERROR_OBJECT_NOT_FOUND;
    if (file != 0) base->IDOS->Close(file);
    if (read != 0) {
        AbandonIconReplacement(base, &replacement);
        return kRewriteGaveUp;
    }
    int32_t result = PlannedRewrite(base, &replacement, held, icon, cause);
    ReleaseIconFile(base, &held);
    return result;
}
