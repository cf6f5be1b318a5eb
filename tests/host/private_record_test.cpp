// AttachPrivate, DetachPrivate and DuplicatePrivate.
#include <cstring>

#include "support/module_fixture.h"
#include "support/tags.h"

namespace {

// Every test starts from a fresh icon and the free list belonging to it. The record, its entry
// array and the chunk data all go on that one list, so counting its blocks shows what a call took
// or left behind.
class PrivateRecord : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        LoadModule();
        icon = Icons().NewIcon();
        list = Icons().FreeListOf(icon);
    }
    ModulePrivate* Record() { return static_cast<ModulePrivate*>(Icons().ModulePrivatePointer(icon)); }
    // The tags hold the address of error, not its value. One tag array can therefore serve several
    // calls, each writing its code to the same variable, which must outlive them all.
    std::vector<TagItem> WithList(int32_t* error) {
        return Tags({{IMA_FreeList, TagData(list)}, {IMA_ErrorCode, TagData(error)}});
    }
    /// Hangs a record of ours with the given chunks on the icon.
    ModulePrivate* AttachWith(std::vector<SavedChunk> chunks) {
        auto tags = Tags({{IMA_FreeList, TagData(list)}});
        EXPECT_EQ(Main()->AttachPrivate(Main(), icon, tags.data()), 1);
        // AttachPrivate returns only a status, so the new record has to be read back from the
        // icon.
        ModulePrivate* record = Record();
        // The array is requested even for an empty vector, as a block of zero bytes. A test that
        // needs a null chunks pointer has to clear it afterwards.
        auto* entries = static_cast<SavedChunk*>(
            Icons().FreeAlloc(list, static_cast<uint32_t>(chunks.size() * sizeof(SavedChunk)), MEMF_SHARED));
        // Only the entries are copied. Their data pointers stay those of the caller's chunks, so a
        // test can compare a duplicate with the chunk it built.
        if (!chunks.empty()) std::memcpy(entries, chunks.data(), chunks.size() * sizeof(SavedChunk));
        record->chunks = entries;
        record->chunkCount = static_cast<uint32_t>(chunks.size());
        return record;
    }
    // With withData false the entry claims a size but has a null data pointer. A size of 0 also
    // leaves the pointer null.
    SavedChunk Chunk(const char* name, size_t size, uint8_t location, bool withData = true) {
        SavedChunk chunk{};
        // Five bytes are four letters and the terminating zero, so name must have four characters;
        // the string comparisons of names rely on that zero.
        std::memcpy(chunk.name, name, 5);
        chunk.size = size;
        chunk.location = location;
        if (withData && size > 0) {
            chunk.data = static_cast<uint8_t*>(Icons().FreeAlloc(list, static_cast<uint32_t>(size), 0));
            // The bytes run 1, 8, 15 and so on, wrapping at 256: byte 39 is 274 - 256 = 18. A
            // shifted or zeroed copy therefore differs from its source.
            for (size_t i = 0; i < size; ++i) chunk.data[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        return chunk;
    }

    DiskObject* icon = nullptr;
    FreeList* list = nullptr;
};

TEST_F(PrivateRecord, AttachHangsAnEmptyRecordOfOurs) {
    // Starting at -1 proves that success stores a 0 instead of leaving the variable alone.
    int32_t error = -1;
    auto tags = WithList(&error);
    EXPECT_EQ(Main()->AttachPrivate(Main(), icon, tags.data()), 1);
    EXPECT_EQ(error, 0);
    ModulePrivate* record = Record();
    ASSERT_NE(record, nullptr);
    // The owner field is what tells this module's records from foreign ones; Base() is the value
    // that marks them as its own.
    EXPECT_EQ(record->owner, Base());
    EXPECT_EQ(record->chunks, nullptr);
    EXPECT_EQ(record->chunkCount, 0u);

    // Counted after the first attach, so the + 1 below is the second record alone and also shows
    // that the first one was not freed.
    size_t blocks = Icons().BlocksOn(list);
    EXPECT_EQ(Main()->AttachPrivate(Main(), icon, tags.data()), 1);
    EXPECT_NE(Record(), record) << "the second record replaces the first";
    EXPECT_EQ(Icons().BlocksOn(list), blocks + 1) << "both stay on the free list";
}

TEST_F(PrivateRecord, MissingArgumentsAre116AndChangeNothing) {
    int32_t error = 0;
    auto noList = Tags({{IMA_ErrorCode, TagData(&error)}});
    auto withList = WithList(&error);
    EXPECT_EQ(Main()->AttachPrivate(Main(), icon, noList.data()), 0);
    EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
    EXPECT_EQ(Main()->AttachPrivate(Main(), nullptr, withList.data()), 0);
    EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
    // The DetachPrivate calls are judged by the error alone, so the code left by the calls before
    // must be cleared first.
    error = 0;
    Main()->DetachPrivate(Main(), nullptr, withList.data());
    EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
    error = 0;
    Main()->DetachPrivate(Main(), icon, noList.data());
    EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
    EXPECT_EQ(Main()->DuplicatePrivate(Main(), icon, noList.data()), nullptr);
    EXPECT_EQ(error, ERROR_REQUIRED_ARG_MISSING);
    EXPECT_EQ(Record(), nullptr);
    EXPECT_EQ(Icons().BlocksOn(list), 0u);
}

TEST_F(PrivateRecord, AttachWithoutMemoryIs103) {
    int32_t error = 0;
    auto tags = WithList(&error);
    // The fault is set as an absolute call number. The counter already includes earlier
    // allocations, so + 1 means the very next one, which is the record itself.
    Icons().fail_free_alloc_at = Icons().free_alloc_calls + 1;
    EXPECT_EQ(Main()->AttachPrivate(Main(), icon, tags.data()), 0);
    EXPECT_EQ(error, ERROR_NO_FREE_STORE);
    EXPECT_EQ(Record(), nullptr);
}

TEST_F(PrivateRecord, DetachReportsMissingAndForeignRecords) {
    int32_t error = 0;
    auto tags = WithList(&error);
    Main()->DetachPrivate(Main(), icon, tags.data());
    EXPECT_EQ(error, ERROR_OBJECT_NOT_FOUND);

    struct {
        void* owner;
        void* chunks;
        uint32_t count;
    } foreign{&error, nullptr, 0};
    // Set directly through IconControl, because AttachPrivate would hang a record with the
    // module's own owner. The address of error serves as an owner that cannot equal Base().
    Icons().IconControl(icon, ICONCTRLA_SetModulePrivate, &foreign, TAG_DONE);
    Main()->DetachPrivate(Main(), icon, tags.data());
    EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE);
    // A refused detach has to leave the foreign record on the icon, still in place for its owner.
    EXPECT_EQ(Icons().ModulePrivatePointer(icon), &foreign);
    EXPECT_EQ(Main()->DuplicatePrivate(Main(), icon, tags.data()), nullptr);
    EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE);
}

TEST_F(PrivateRecord, DetachUnhooksWithoutFreeing) {
    AttachWith({Chunk("icOn", 8, 0x0F)});
    // The list now holds the record, the entry array and the data block. Detaching must leave all
    // three, since only the icon's pointer is cleared.
    size_t blocks = Icons().BlocksOn(list);
    int32_t error = -1;
    auto tags = WithList(&error);
    Main()->DetachPrivate(Main(), icon, tags.data());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Record(), nullptr);
    EXPECT_EQ(Icons().BlocksOn(list), blocks);
    EXPECT_EQ(Main()->DuplicatePrivate(Main(), icon, tags.data()), nullptr);
    EXPECT_EQ(error, ERROR_OBJECT_WRONG_TYPE) << "a missing record is 212 here, not 205";
}

TEST_F(PrivateRecord, DuplicateOfARecordWithoutChunks) {
    AttachWith({});
    // AttachWith leaves a pointer to a zero-byte block here; clearing it gives the state that
    // AttachPrivate itself produces.
    Record()->chunks = nullptr;
    int32_t error = -1;
    auto tags = WithList(&error);
    ModulePrivate* copy = Main()->DuplicatePrivate(Main(), icon, tags.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(copy->owner, Base());
    EXPECT_EQ(copy->chunks, nullptr);
    EXPECT_EQ(copy->chunkCount, 0u);
}

// Three kinds of entry are copied: one with data, one of size 0, and one whose size has no data
// behind it. None may be dropped, so the count stays 3 and the order is kept.
TEST_F(PrivateRecord, DuplicateCopiesEveryEntryAndItsData) {
    SavedChunk attributes = Chunk("icOn", 40, 0x0F);
    SavedChunk empty = Chunk("zzZz", 0, 0x01);
    SavedChunk lying = Chunk("prVt", 12, 0x03, false);  // size without data
    ModulePrivate* source = AttachWith({attributes, empty, lying});
    int32_t error = -1;
    auto tags = WithList(&error);
    ModulePrivate* copy = Main()->DuplicatePrivate(Main(), icon, tags.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(copy->chunkCount, 3u);
    EXPECT_NE(copy->chunks, source->chunks);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(reinterpret_cast<char*>(copy->chunks[i].name),
                     reinterpret_cast<char*>(source->chunks[i].name));
        EXPECT_EQ(copy->chunks[i].location, source->chunks[i].location);
    }
    ASSERT_NE(copy->chunks[0].data, nullptr);
    // A different address with equal bytes shows that the copy owns its data and does not share
    // the source's block.
    EXPECT_NE(copy->chunks[0].data, attributes.data);
    EXPECT_EQ(copy->chunks[0].size, 40u);
    EXPECT_EQ(std::memcmp(copy->chunks[0].data, attributes.data, 40), 0);
    EXPECT_EQ(copy->chunks[1].data, nullptr);
    EXPECT_EQ(copy->chunks[1].size, 0u);
    EXPECT_EQ(copy->chunks[2].data, nullptr);
    // The source claims 12 bytes with a null pointer. The copy gets size 0, so its size never
    // promises bytes that are not there.
    EXPECT_EQ(copy->chunks[2].size, 0u);
}

TEST_F(PrivateRecord, DuplicateGivesBackAllItTookWhenTheThirdDataBlockIsRefused) {
    AttachWith({Chunk("aaAa", 5, 1), Chunk("bbBb", 6, 1), Chunk("ccCc", 7, 3), Chunk("ddDd", 8, 3),
                Chunk("icOn", 9, 0x0F)});
    // A separate list starts with no blocks, so a count of 0 after the failure means everything
    // was returned. On the icon's own list the source's blocks would hide a leftover.
    FreeList* target = Icons().NewFreeList();
    // Record, entry block, two data blocks, then the third data block fails.
    Icons().fail_free_alloc_at = Icons().free_alloc_calls + 5;
    int32_t error = 0;
    auto tags = Tags({{IMA_FreeList, TagData(target)}, {IMA_ErrorCode, TagData(&error)}});
    EXPECT_EQ(Main()->DuplicatePrivate(Main(), icon, tags.data()), nullptr);
    EXPECT_EQ(error, ERROR_NO_FREE_STORE);
    EXPECT_EQ(Icons().BlocksOn(target), 0u);
    EXPECT_EQ(Icons().foreign_frees, 0);
    Icons().DeleteFreeList(target);
}

TEST_F(PrivateRecord, EveryFailingBlockOfACopyIsGivenBack) {
    AttachWith({Chunk("aaAa", 5, 1), Chunk("bbBb", 0, 1), Chunk("icOn", 9, 0x0F)});
    FreeList* target = Icons().NewFreeList();
    // This copy takes four blocks: the record, the entry array, and the data of the 5-byte and the
    // 9-byte chunk. The empty chunk in the middle takes none, so 4 is the last allocation that can
    // fail.
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        // Set again on each pass, because the attempts before have moved the call counter on.
        Icons().fail_free_alloc_at = Icons().free_alloc_calls + failAt;
        int32_t error = 0;
        auto tags = Tags({{IMA_FreeList, TagData(target)}, {IMA_ErrorCode, TagData(&error)}});
        EXPECT_EQ(Main()->DuplicatePrivate(Main(), icon, tags.data()), nullptr);
        EXPECT_EQ(error, ERROR_NO_FREE_STORE);
        EXPECT_EQ(Icons().BlocksOn(target), 0u);
    }
    // This list belongs to no icon, so the test deletes it itself.
    Icons().DeleteFreeList(target);
}

}  // namespace
