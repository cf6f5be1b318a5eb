// AttachPrivate, DetachPrivate and DuplicatePrivate.
#include "library/private_record.h"

#include "library/method_tags.h"
#include "library/methods.h"

// Needs base->IIcon to be set and a non-null icon, which the callers check first. The record
// starts as null, so a control call that stores nothing reads as no record.
ModulePrivate* GetModulePrivate(ModuleBase* base, DiskObject* icon) {
    ModulePrivate* record = nullptr;
    base->IIcon->IconControl(icon, ICONCTRLA_GetModulePrivate, &record, TAG_DONE);
    return record;
}

// A null record unhooks the current one, which is how DetachPrivate uses it.
void SetModulePrivate(ModuleBase* base, DiskObject* icon, ModulePrivate* record) {
    base->IIcon->IconControl(icon, ICONCTRLA_SetModulePrivate, record, TAG_DONE);
}

// Gives the icon an empty record taken from the caller's free list, so the record must not be used
// once that list has been freed.
int32_t AttachPrivate(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept {
    ModuleBase* base = BaseOf(self);
    MethodTags args = ReadMethodTags(base, tags);
    if (icon == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    auto* record = static_cast<ModulePrivate*>(
        base->IIcon->FreeAlloc(args.freeList, sizeof(ModulePrivate), MEMF_SHARED));
    if (record == nullptr) {
        ReportError(args, ERROR_NO_FREE_STORE);
        return 0;
    }
    // The owner is the mark IsOwnRecord compares. The fields are filled before the record goes on
    // the icon, so a half-made one is never reachable there; null chunks with a count of 0 stand
    // for a record without chunks.
    record->owner = base;
    record->chunks = nullptr;
    record->chunkCount = 0;
    // A record the icon had is replaced unseen; it stays on the icon's list.
    SetModulePrivate(base, icon, record);
    return 1;
}

void DetachPrivate(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept {
    ModuleBase* base = BaseOf(self);
    MethodTags args = ReadMethodTags(base, tags);
    // The list is required even though nothing is taken from it or given back to it here.
    if (icon == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return;
    }
    // Unlike DuplicatePrivate, which answers ERROR_OBJECT_WRONG_TYPE in both cases, this tells a
    // missing record from one with another owner.
    ModulePrivate* record = GetModulePrivate(base, icon);
    if (record == nullptr) {
        ReportError(args, ERROR_OBJECT_NOT_FOUND);
        return;
    }
    if (!IsOwnRecord(base, record)) {
        ReportError(args, ERROR_OBJECT_WRONG_TYPE);
        return;
    }
    // Only unhooked: the record's blocks stay on the list they came from.
    SetModulePrivate(base, icon, nullptr);
}

// Makes a deep copy in three steps, the record, the entry array and then each entry's data, all
// from the caller's list, so that the copy shares no block with the source. The result is a
// complete copy, or null after the blocks taken so far have been given back. The source record is
// only read.
ModulePrivate* DuplicatePrivate(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept {
    ModuleBase* base = BaseOf(self);
    IconIFace* iconLib = base->IIcon;
    MethodTags args = ReadMethodTags(base, tags);
    if (icon == nullptr || args.freeList == nullptr) {
        ReportError(args, ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    ModulePrivate* source = GetModulePrivate(base, icon);
    if (!IsOwnRecord(base, source)) {
        ReportError(args, ERROR_OBJECT_WRONG_TYPE);
        return nullptr;
    }
    FreeList* list = args.freeList;
    auto* copy = static_cast<ModulePrivate*>(iconLib->FreeAlloc(list, sizeof(ModulePrivate), MEMF_SHARED));
    if (copy == nullptr) {
        ReportError(args, ERROR_NO_FREE_STORE);
        return nullptr;
    }
    // Made a valid empty record first, so it can be returned as it is when the source has no
    // chunks.
    copy->owner = base;
    copy->chunks = nullptr;
    copy->chunkCount = 0;
    if (source->chunks == nullptr || source->chunkCount == 0) return copy;

    uint32_t count = source->chunkCount;
    auto* entries = static_cast<SavedChunk*>(
        iconLib->FreeAlloc(list, static_cast<uint32_t>(count * sizeof(SavedChunk)), MEMF_SHARED));
    if (entries == nullptr) {
        iconLib->FreeFree(list, copy);
        ReportError(args, ERROR_NO_FREE_STORE);
        return nullptr;
    }
    // Brings over names, sizes and locations at once. The data pointers copied with them still
    // refer to the source's blocks until the loop below replaces them one by one.
    base->IExec->CopyMem(source->chunks, entries, static_cast<uint32_t>(count * sizeof(SavedChunk)));
    for (uint32_t i = 0; i < count; ++i) {
        SavedChunk& entry = entries[i];
        // Brought to null and 0 together, so that the clean-up below can tell from the data
        // pointer alone whether an entry holds a block of this call.
        if (entry.size == 0 || entry.data == nullptr) {
            entry.data = nullptr;
            entry.size = 0;
            continue;
        }
        auto* data =
            static_cast<uint8_t*>(iconLib->FreeAlloc(list, static_cast<uint32_t>(entry.size), MEMF_SHARED));
        if (data == nullptr) {
            // Give back everything this call took, in reverse.
            for (uint32_t j = 0; j < i; ++j) {
                // Stops short of entry i, because from there on the entries still hold the
                // source's pointers, which must not be freed here. If entry 2 fails, the blocks of
                // entries 0 and 1 are released, then the array and the record.
                if (entries[j].data != nullptr) iconLib->FreeFree(list, entries[j].data);
            }
            iconLib->FreeFree(list, entries);
            iconLib->FreeFree(list, copy);
            ReportError(args, ERROR_NO_FREE_STORE);
            return nullptr;
        }
        base->IExec->CopyMem(source->chunks[i].data, data, static_cast<uint32_t>(entry.size));
        entry.data = data;
    }
    // Hooked in only now that no entry refers to the source's data any more.
    copy->chunks = entries;
    copy->chunkCount = count;
    return copy;
}
