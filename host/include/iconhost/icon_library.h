// The icon library's side of the module interface: icon records with their
// free lists, images and private pointers.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/icon.h"

namespace tessel {

/// One image of an icon as the icon library holds it.
struct IconImage {
    uint8_t* pixels = nullptr;
    uint8_t* palette = nullptr;
    uint32_t paletteSize = 0;
    int32_t transparentColor = -1;
};

/// Safe to call from several threads at once, as the platform's icon
/// library is called from several tasks: for different icons freely; for
/// one icon, queries from many threads, while nothing frees it.
class IconLibrary : public IconIFace {
public:
    IconLibrary();
    ~IconLibrary() override;
    IconLibrary(const IconLibrary&) = delete;
    IconLibrary& operator=(const IconLibrary&) = delete;

    /// A new, empty icon record with a free list of its own.
    DiskObject* NewIcon();
    /// Frees the icon and every block on its free list.
    void FreeIcon(DiskObject* icon);
    bool IsOurIcon(const DiskObject* icon);
    FreeList* FreeListOf(DiskObject* icon);
    size_t BlocksOn(FreeList* list);

    // What the icon library holds besides the record.
    IconImage Image(DiskObject* icon, int which);
    uint32_t Width(DiskObject* icon);
    uint32_t Height(DiskObject* icon);
    uint32_t ImageDataFormat(DiskObject* icon);
    bool Frameless(DiskObject* icon);
    bool HasImage2(DiskObject* icon);
    void* ModulePrivatePointer(DiskObject* icon);

    /// A free list of its own, not tied to an icon (for module tests).
    /// Lists never given back go with the library.
    FreeList* NewFreeList();
    /// Frees a list from NewFreeList and every block on it. Any other list,
    /// an icon's own among them, is refused and left alone: returns false.
    bool DeleteFreeList(FreeList* list);

    void* FreeAlloc(FreeList* freeList, uint32_t size, uint32_t attributes) override;
    void FreeFree(FreeList* freeList, void* block) override;
    uint32_t IconControlA(DiskObject* icon, const TagItem* tags) override;

protected:
    /// FreeFree's work: frees the block when the list holds it. False only
    /// for a block the list does not hold: not ours to free, left alone.
    bool ReleaseBlock(FreeList* freeList, void* block);

private:
    /// The blocks a list holds. Most lists hold a few dozen blocks and give
    /// them back newest first, so a vector searched from the back finds a
    /// block in a step or two; past kIndexFrom blocks a hash index of their
    /// positions keeps every free O(1), in any order, for icons with
    /// thousands of tool types. Only block addresses are compared: a
    /// pointer the list does not hold is never read through.
    class Blocks {
    public:
        size_t Size() const { return held_.size(); }
        /// False when memory for the bookkeeping ran out; nothing changed.
        bool Add(void* block) noexcept;
        /// False for a block the list does not hold; nothing changed.
        bool Remove(void* block) noexcept;
        /// Frees every block held and forgets them.
        void FreeAll() noexcept;

    private:
        static constexpr size_t kIndexFrom = 32;
        std::vector<void*> held_;
        std::unordered_map<void*, size_t> position_;  // block -> index in held_, once indexed_
        bool indexed_ = false;
    };
    struct Record;
    /// One part of the registry of icons and lists, with its own lock. An
    /// icon or list is in the shard its address picks, and a list's blocks
    /// are changed under that shard's lock: loads of different icons on
    /// different threads seldom wait for each other, as they would for one
    /// lock over everything.
    struct Shard {
        std::mutex lock;
        std::unordered_map<const DiskObject*, Record*> icons;
        std::unordered_set<Blocks*> lists;
    };
    static constexpr size_t kShards = 64;  // ShardOf takes the top 6 bits of a hash

    Shard& ShardOf(const void* key);
    Record* Find(const DiskObject* icon);

    Shard shards_[kShards];
    std::mutex standaloneLock_;
    std::unordered_set<FreeList*> standaloneLists_;  // made by NewFreeList, not yet deleted
};

}  // namespace tessel

using tessel::IconImage;
using tessel::IconLibrary;
