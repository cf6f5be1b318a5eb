/*
 * Keeps a registry of icon records and free lists, split into shards by address, and hands out
 * memory that is tied to a list. An icon is looked up by its address before its record is used,
 * and a single block is freed only when its list holds it. IconControlA sets the fields that the
 * plain getters return. FreeIcon and DeleteFreeList take their entries out of the registry first
 * and free the memory afterwards. Locks cover the registry and the block lists, not the fields of
 * a record.
 */
#include "iconhost/icon_library.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

// Callers hold pointers to object and freeList inside the record, and fl_Private points to blocks,
// so a record must stay at one address from NewIcon to FreeIcon.
struct IconLibrary::Record {
    DiskObject object{};
    FreeList freeList{};
    Blocks blocks;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    bool frameless = false;
    // Index 0 is image 1 and index 1 is image 2. The pixel and palette pointers are borrowed:
    // deleting the record does not free what they point to.
    IconImage images[2];
    void* modulePrivate = nullptr;
};

// The first 32 blocks go into the vector alone. The 33rd Add indexes those 32 and then enters the
// new block in both. From then on position_[held_[i]] == i must hold for every i, and the index
// stays until FreeAll, even when the list shrinks below 32 again.
bool IconLibrary::Blocks::Add(void* block) noexcept {
    try {
        if (held_.capacity() == 0) held_.reserve(kIndexFrom);  // one allocation for most lists
        if (!indexed_ && held_.size() >= kIndexFrom) {
            position_.reserve(2 * held_.size());
            for (size_t i = 0; i < held_.size(); ++i) position_.emplace(held_[i], i);
            // Set only after the whole index is built, so that running out of memory in the loop
            // leaves the list in its plain vector form.
            indexed_ = true;
        }
        if (!indexed_) {
            held_.push_back(block);
            return true;
        }
        // The size before the push is the new block's index. The index entry is made first and
        // taken back if the vector cannot grow, so the two stay in step.
        auto entry = position_.emplace(block, held_.size()).first;
        try {
            held_.push_back(block);
        } catch (const std::bad_alloc&) {
            position_.erase(entry);
            // Goes on to the outer handler, which keeps the index because indexed_ is true, and
            // returns false.
            throw;
        }
        return true;
    } catch (const std::bad_alloc&) {
        if (!indexed_) position_.clear();  // a half-built index is dropped, the vector is as it was
        return false;
    }
}

bool IconLibrary::Blocks::Remove(void* block) noexcept {
    if (!indexed_) {
        // Newest first is the common order: the search ends in a step or two.
        for (size_t i = held_.size(); i-- > 0;) {
            if (held_[i] == block) {
                // Erasing keeps the order of the other blocks, which the search from the back
                // relies on for its speed.
                held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }
    auto entry = position_.find(block);
    if (entry == position_.end()) return false;
    size_t at = entry->second;
    position_.erase(entry);
    void* last = held_.back();
    held_.pop_back();
    // With A, B, C held, removing A pops C and writes it to slot 0, and C's entry changes from 2
    // to 0. Removing C itself gives at == 2 with two blocks left, so there is no gap, and C's
    // entry is already gone.
    if (at < held_.size()) {  // the last block fills the gap
        held_[at] = last;
        position_.find(last)->second = at;
    }
    return true;
}

// Uses std::free because FreeAlloc gets its blocks from malloc or calloc. The list is empty and
// unindexed afterwards and could be filled again.
void IconLibrary::Blocks::FreeAll() noexcept {
    for (void* block : held_) std::free(block);
    held_.clear();
    position_.clear();
    indexed_ = false;
}

IconLibrary::IconLibrary() {
    Data.Version = 1;
    Data.Name = "main";
}

IconLibrary::~IconLibrary() {
    // FreeIcon erases the entry it is given, so begin() is asked for anew each time instead of
    // advancing an iterator that has become invalid.
    for (Shard& shard : shards_) {
        while (!shard.icons.empty()) FreeIcon(const_cast<DiskObject*>(shard.icons.begin()->first));
    }
    while (!standaloneLists_.empty()) DeleteFreeList(*standaloneLists_.begin());
}

IconLibrary::Shard& IconLibrary::ShardOf(const void* key) {
    // Each thread's blocks come from an arena of its own, at the same
    // offsets in every arena: the high bits of an address tell threads
    // apart, so a multiplicative hash mixes all bits into the index.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    // The product wraps at 64 bits, and the shift leaves its top 6 bits, an index from 0 to 63. An
    // address value of 1 would give 0x9E3779B97F4A7C15 >> 58, which is 39. A change to kShards
    // needs a matching change to the shift.
    return shards_[(bits * 0x9E3779B97F4A7C15ull) >> 58];
}

// The lock covers the lookup alone. The record returned stays valid only as long as nobody frees
// the icon.
IconLibrary::Record* IconLibrary::Find(const DiskObject* icon) {
    Shard& shard = ShardOf(icon);
    std::lock_guard guard(shard.lock);
    auto it = shard.icons.find(icon);
    return it == shard.icons.end() ? nullptr : it->second;
}

// The icon is registered by the address of its object and its list by the address of its blocks,
// so the two may fall into different shards.
DiskObject* IconLibrary::NewIcon() {
    auto* record = new Record;
    record->freeList.fl_Private = &record->blocks;
    record->object.do_Magic = WB_DISKMAGIC;
    record->object.do_Version = WB_DISKVERSION;
    record->object.do_CurrentX = NO_ICON_POSITION;
    record->object.do_CurrentY = NO_ICON_POSITION;
    {
        // The inner scope releases this lock before the next is taken. Both addresses can pick the
        // same shard, and locking its mutex twice would deadlock.
        Shard& shard = ShardOf(&record->object);
        std::lock_guard guard(shard.lock);
        shard.icons[&record->object] = record;
    }
    Shard& shard = ShardOf(&record->blocks);
    std::lock_guard guard(shard.lock);
    shard.lists.insert(&record->blocks);
    return &record->object;
}

void IconLibrary::FreeIcon(DiskObject* icon) {
    Record* record = nullptr;
    {
        Shard& shard = ShardOf(icon);
        std::lock_guard guard(shard.lock);
        auto it = shard.icons.find(icon);
        // A null or unregistered icon ends here. When two threads free the same icon at once, only
        // the one that finds the entry goes on.
        if (it == shard.icons.end()) return;
        record = it->second;
        shard.icons.erase(it);
    }
    {
        Shard& shard = ShardOf(&record->blocks);
        std::lock_guard guard(shard.lock);
        shard.lists.erase(&record->blocks);
    }
    // Unlisted, the record and its blocks are out of every other call's
    // reach (FreeAlloc and FreeFree check the list under its shard's lock),
    // so they are freed without holding a lock.
    record->blocks.FreeAll();
    delete record;
}

bool IconLibrary::IsOurIcon(const DiskObject* icon) { return Find(icon) != nullptr; }

FreeList* IconLibrary::FreeListOf(DiskObject* icon) {
    Record* record = Find(icon);
    return record == nullptr ? nullptr : &record->freeList;
}

// Returns 0 for a list that is not registered. The size is read under the shard's lock because
// FreeAlloc and FreeFree change it there.
size_t IconLibrary::BlocksOn(FreeList* list) {
    auto* blocks = static_cast<Blocks*>(list->fl_Private);
    Shard& shard = ShardOf(blocks);
    std::lock_guard guard(shard.lock);
    return shard.lists.count(blocks) ? blocks->Size() : 0;
}

// The unique_ptrs own both parts until both sets hold them, so an exception on the way frees them.
// The two releases at the end pass ownership to the registry.
FreeList* IconLibrary::NewFreeList() {
    auto blocks = std::make_unique<Blocks>();
    auto list = std::make_unique<FreeList>(FreeList{blocks.get()});
    {
        std::lock_guard guard(standaloneLock_);
        standaloneLists_.insert(list.get());
    }
    Shard& shard = ShardOf(blocks.get());
    std::lock_guard guard(shard.lock);
    try {
        shard.lists.insert(blocks.get());
    } catch (...) {
        // Here standaloneLock_ is taken while a shard's lock is held. No code may take them the
        // other way round, or two threads could deadlock; DeleteFreeList lets go of
        // standaloneLock_ before it locks a shard.
        std::lock_guard again(standaloneLock_);
        standaloneLists_.erase(list.get());  // no trace of a list that was never handed out
        throw;
    }
    blocks.release();
    return list.release();
}

bool IconLibrary::DeleteFreeList(FreeList* list) {
    Blocks* blocks = nullptr;
    {
        // Only the list's address is looked at until it is known to be ours.
        std::lock_guard guard(standaloneLock_);
        // Erasing is both the check and the claim: of two calls for the same list, the second
        // finds nothing and returns false.
        if (standaloneLists_.erase(list) == 0) return false;
        blocks = static_cast<Blocks*>(list->fl_Private);
    }
    {
        Shard& shard = ShardOf(blocks);
        std::lock_guard guard(shard.lock);
        shard.lists.erase(blocks);
    }
    blocks->FreeAll();
    delete blocks;
    delete list;
    return true;
}

// Images are numbered from 1. An unknown icon or number gives a default IconImage, with null
// pointers and transparentColor -1. The result is a copy, but its pointers still lead to the
// icon's own data.
IconImage IconLibrary::Image(DiskObject* icon, int which) {
    Record* record = Find(icon);
    if (record == nullptr || which < 1 || which > 2) return {};
    return record->images[which - 1];
}

uint32_t IconLibrary::Width(DiskObject* icon) {
    Record* record = Find(icon);
    return record ? record->width : 0;
}

uint32_t IconLibrary::Height(DiskObject* icon) {
    Record* record = Find(icon);
    return record ? record->height : 0;
}

uint32_t IconLibrary::ImageDataFormat(DiskObject* icon) {
    Record* record = Find(icon);
    return record ? record->format : 0;
}

bool IconLibrary::Frameless(DiskObject* icon) {
    Record* record = Find(icon);
    return record ? record->frameless : false;
}

bool IconLibrary::HasImage2(DiskObject* icon) {
    Record* record = Find(icon);
    return record ? record->images[1].pixels != nullptr : false;
}

void* IconLibrary::ModulePrivatePointer(DiskObject* icon) {
    Record* record = Find(icon);
    return record ? record->modulePrivate : nullptr;
}

// The memory is obtained before the shard is locked, which keeps the lock short. The block is
// handed out only once the list has recorded it.
void* IconLibrary::FreeAlloc(FreeList* freeList, uint32_t size, uint32_t attributes) {
    if (freeList == nullptr) return nullptr;
    auto* blocks = static_cast<Blocks*>(freeList->fl_Private);
    // A request for 0 bytes gets 1, so that a null result means failure and nothing else.
    size_t bytes = size == 0 ? 1 : size;
    void* block = (attributes & MEMF_CLEAR) ? std::calloc(1, bytes) : std::malloc(bytes);
    if (block == nullptr) return nullptr;
    {
        Shard& shard = ShardOf(blocks);
        std::lock_guard guard(shard.lock);
        if (shard.lists.count(blocks) && blocks->Add(block)) return block;
    }
    // Reached when the list is not registered or could not record the block; nobody else has seen
    // the pointer yet.
    std::free(block);
    return nullptr;
}

void IconLibrary::FreeFree(FreeList* freeList, void* block) { ReleaseBlock(freeList, block); }

bool IconLibrary::ReleaseBlock(FreeList* freeList, void* block) {
    if (freeList == nullptr || block == nullptr) return true;  // nothing to free
    auto* blocks = static_cast<Blocks*>(freeList->fl_Private);
    {
        Shard& shard = ShardOf(blocks);
        std::lock_guard guard(shard.lock);
        // Removing the block under the lock means that two calls for the same block cannot both
        // reach std::free.
        if (!shard.lists.count(blocks) || !blocks->Remove(block)) return false;
    }
    std::free(block);
    return true;
}

// Works through the tags in order, so a get sees the sets before it. {SetWidth 48, GetWidth &w, an
// unknown tag, TAG_DONE} stores 48 in w and returns 2. Control tags and unknown tags are not
// counted.
uint32_t IconLibrary::IconControlA(DiskObject* icon, const TagItem* tags) {
    Record* record = Find(icon);
    if (record == nullptr) return 0;  // a record we did not make is never touched
    uint32_t processed = 0;
    for (const TagItem* item = tags; item != nullptr;) {
        Tag tag = item->ti_Tag;
        uintptr_t data = item->ti_Data;
        if (tag == TAG_DONE) break;
        if (tag == TAG_IGNORE) {
            ++item;
            continue;
        }
        if (tag == TAG_MORE) {
            // Continues in another list and does not come back to this one. A null pointer ends
            // the loop through its condition.
            item = reinterpret_cast<const TagItem*>(data);
            continue;
        }
        if (tag == TAG_SKIP) {
            // Steps over this item and the next data items: a value of 2 moves on by 3.
            item += 1 + data;
            continue;
        }
        // Writes through the tag's pointer in the exact type of the value passed, so the caller's
        // variable must have that size: 4 bytes for a width, a whole pointer for pixels. A null
        // target is skipped, yet the tag still counts as processed.
        auto store = [&](auto value) {
            if (data != 0) *reinterpret_cast<decltype(value)*>(data) = value;
        };
        bool known = true;
        switch (tag) {
            case ICONCTRLA_SetTransparentColor1:
                record->images[0].transparentColor = static_cast<int32_t>(data);
                break;
            case ICONCTRLA_SetTransparentColor2:
                record->images[1].transparentColor = static_cast<int32_t>(data);
                break;
            case ICONCTRLA_GetTransparentColor1:
                store(record->images[0].transparentColor);
                break;
            case ICONCTRLA_GetTransparentColor2:
                store(record->images[1].transparentColor);
                break;
            case ICONCTRLA_SetPalette1:
                // Just the pointer is kept, so the palette must live as long as the icon uses it.
                // Memory from the icon's own free list does, since FreeIcon releases it. The same
                // holds for image data.
                record->images[0].palette = reinterpret_cast<uint8_t*>(data);
                break;
            case ICONCTRLA_SetPalette2:
                record->images[1].palette = reinterpret_cast<uint8_t*>(data);
                break;
            case ICONCTRLA_GetPalette1:
                store(record->images[0].palette);
                break;
            case ICONCTRLA_GetPalette2:
                store(record->images[1].palette);
                break;
            case ICONCTRLA_SetPaletteSize1:
                record->images[0].paletteSize = static_cast<uint32_t>(data);
                break;
            case ICONCTRLA_SetPaletteSize2:
                record->images[1].paletteSize = static_cast<uint32_t>(data);
                break;
            case ICONCTRLA_GetPaletteSize1:
                store(record->images[0].paletteSize);
                break;
            case ICONCTRLA_GetPaletteSize2:
                store(record->images[1].paletteSize);
                break;
            case ICONCTRLA_SetImageData1:
                record->images[0].pixels = reinterpret_cast<uint8_t*>(data);
                break;
            case ICONCTRLA_SetImageData2:
                record->images[1].pixels = reinterpret_cast<uint8_t*>(data);
                break;
            case ICONCTRLA_GetImageData1:
                store(record->images[0].pixels);
                break;
            case ICONCTRLA_GetImageData2:
                store(record->images[1].pixels);
                break;
            case ICONCTRLA_SetFrameless:
                record->frameless = data != 0;
                break;
            case ICONCTRLA_GetFrameless:
                store(static_cast<uint32_t>(record->frameless));
                // Widened from bool, so that store writes a full 32-bit value and not a single
                // byte.
                break;
            case ICONCTRLA_SetWidth:
                record->width = static_cast<uint32_t>(data);
                break;
            case ICONCTRLA_GetWidth:
                store(record->width);
                break;
            case ICONCTRLA_SetHeight:
                record->height = static_cast<uint32_t>(data);
                break;
            case ICONCTRLA_GetHeight:
                store(record->height);
                break;
            case ICONCTRLA_HasRealImage2:
                // The second image counts as real once its pixels are set, whatever its palette;
                // HasImage2 applies the same test.
                store(static_cast<uint32_t>(record->images[1].pixels != nullptr));
                break;
            case ICONCTRLA_SetImageDataFormat:
                record->format = static_cast<uint32_t>(data);
                break;
            case ICONCTRLA_GetImageDataFormat:
                store(record->format);
                break;
            case ICONCTRLA_SetModulePrivate:
                record->modulePrivate = reinterpret_cast<void*>(data);
                break;
            case ICONCTRLA_GetModulePrivate:
                store(record->modulePrivate);
                break;
            default:
                known = false;
                break;
        }
        if (known) ++processed;
        ++item;
    }
    return processed;
}
