// The working record of one load or save: creation, the calls that each
// release a part of it, and appending kept chunks.
#include <cstring>
#include <string>
#include <vector>

#include "custom_fixture.h"

namespace {

// Tests the life of a CodecContext: what a new one holds, what each release call frees or keeps,
// how scratch blocks are carved, and how kept chunks are appended. Fill puts something into each
// releasable part except the scratch arena, so a test can run one release call and compare fields,
// live allocations, open files and free list blocks with the counts from before. Pixels, palette
// and chunks come from the icon's free list, the file copy and row pointers from the general
// allocator, and the two are counted separately. The base fixture disposes of the context
// afterwards and then expects no general allocation and no open file.
class CodecContextTest : public ContextFixture {
protected:
    uint8_t* Block(uint32_t size, uint8_t fill) {
        auto* block = static_cast<uint8_t*>(icons.FreeAlloc(freeList, size, MEMF_SHARED));
        std::memset(block, fill, size);
        return block;
    }
    /// Fills every buffer the context can hold.
    void Fill() {
        std::string path = WriteScratch("f", {1, 2, 3});
        context->file = base.IDOS->Open(path.c_str(), MODE_OLDFILE);
        ASSERT_NE(context->file, 0);
        context->fileData = static_cast<uint8_t*>(base.IExec->AllocVec(16, MEMF_ANY));
        context->fileSize = 16;
        // An arbitrary place inside the 16 bytes, not 0, so that a reset of the read position
        // shows.
        context->readPos = 9;
        context->rowPointers = static_cast<uint8_t**>(base.IExec->AllocVec(16, MEMF_ANY));
        context->pixels = Block(4, 1);
        context->width = 2;
        context->height = 2;
        context->bytesPerPixel = 1;
        context->palette = Block(6, 2);
        context->paletteCount = 2;
        context->transparentIndex = 1;
        SavedChunk records[2] = {};
        // Five bytes take the terminator along with the four letters.
        std::memcpy(records[0].name, "tEXt", 5);
        records[0].data = Block(3, 3);
        records[0].size = 3;
        // This record has no data, so the two chunks add only two blocks to the free list: the
        // array and the three bytes of the first.
        std::memcpy(records[1].name, "icOn", 5);
        ASSERT_TRUE(AppendSavedChunks(context, records, 2));
        // Appending copied the data, so the source block goes back here. What Fill leaves on the
        // list is four blocks: pixels, palette, chunk array and one chunk's data.
        icons.FreeFree(freeList, records[0].data);
    }
};

TEST_F(CodecContextTest, NewContextIsClear) {
    EXPECT_EQ(context->module, &base);
    // No transparent colour is -1, since 0 is a valid palette index.
    EXPECT_EQ(context->transparentIndex, -1);
    EXPECT_EQ(context->file, 0);
    EXPECT_EQ(context->fileData, nullptr);
    EXPECT_EQ(context->pixels, nullptr);
    EXPECT_EQ(context->chunks, nullptr);
    EXPECT_EQ(context->notOwned, 0u);
    EXPECT_EQ(context->bytesPerPixel, 0);
}

TEST_F(CodecContextTest, NewContextWithoutMemory) {
    // The counter runs on from the fixture's own allocations, so one more than its present value
    // is the very next call.
    system.exec.fail_alloc_at = system.exec.alloc_calls + 1;
    EXPECT_EQ(NewCodecContext(&base), nullptr);
}

TEST_F(CodecContextTest, DisposingOfNoContextDoesNothing) { DisposeCodecContext(&base, nullptr); }

// One release call and the parts it must clear. A part whose flag is false must come through
// untouched, so each row checks both directions.
struct ResetCase {
    const char* name;
    void (*reset)(CodecContext*);
    bool pass, fileCopy, image;  // what it releases
};

TEST_F(CodecContextTest, ScratchBlocks) {
    // Blocks carved from the arena are aligned and do not overlap; one too
    // large for what is left comes from the general allocator; once every
    // carved block is back the arena starts over at its beginning.
    int callsBefore = system.exec.alloc_calls;
    // The first three take at least 1264 + 5 + 7160 = 8429 bytes, so a piece of the arena size
    // less 8000 cannot fit in the rest. The 5-byte piece leaves the next free byte off a 16-byte
    // boundary, which makes the third one show the alignment.
    struct Piece {
        uint32_t size;
        uint8_t* at;
    } pieces[] = {{1264, nullptr}, {5, nullptr}, {7160, nullptr}, {kScratchArenaSize - 8000, nullptr}};
    for (Piece& piece : pieces) {
        piece.at = static_cast<uint8_t*>(ScratchAlloc(context, piece.size));
        ASSERT_NE(piece.at, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(piece.at) % 16, 0u);
        // Writes each piece in full, so blocks that overlapped or ran past their memory would do
        // real damage.
        std::memset(piece.at, 0xA5, piece.size);
    }
    uint8_t* arena = context->scratch.block;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(pieces[i].at, arena);
        EXPECT_LE(pieces[i].at + pieces[i].size, arena + kScratchArenaSize);
        if (i > 0) {
            // Starting at or after the end of the one before rules out overlap while still
            // allowing alignment gaps.
            EXPECT_GE(pieces[i].at, pieces[i - 1].at + pieces[i - 1].size);
        }
    }
    EXPECT_TRUE(pieces[3].at < arena || pieces[3].at >= arena + kScratchArenaSize) << "did not fit";
    EXPECT_EQ(system.exec.alloc_calls - callsBefore, 2) << "the arena and the one that did not fit";
    // Only carved blocks count as live. The fourth piece came from the general allocator and is
    // not among them.
    EXPECT_EQ(context->scratch.live, 3u);
    // One call takes back both kinds of block, carved or separately allocated. The live count
    // reaching 0 is what lets the arena start over.
    for (Piece& piece : pieces) ScratchFree(context, piece.at);
    EXPECT_EQ(context->scratch.live, 0u);
    EXPECT_EQ(context->scratch.used, 0u);
    EXPECT_EQ(ScratchAlloc(context, 32), arena) << "started over";
    ScratchFree(context, arena);
    // Disposing of the context gives the arena back (the fixture checks
    // that no general allocator block is left).
}

TEST_F(CodecContextTest, ScratchWithoutMemoryForTheArena) {
    system.exec.fail_alloc_at = system.exec.alloc_calls + 1;
    // A small block does not fall back to the general allocator when the arena cannot be had. The
    // request fails and the context stays usable.
    EXPECT_EQ(ScratchAlloc(context, 64), nullptr);
    EXPECT_EQ(context->scratch.block, nullptr);
    // The fault hits one call only, so this request tries for the arena again and gets it.
    void* block = ScratchAlloc(context, 64);
    EXPECT_NE(block, nullptr) << "the next pass may have one";
    ScratchFree(context, block);
}

TEST_F(CodecContextTest, EachResetReleasesItsOwnPart) {
    const ResetCase cases[] = {
        {"end of a pass", EndPass, true, false, false},
        {"file copy", ReleaseFileCopy, false, true, false},
        {"between images", ReleaseImage, false, false, true},
        {"everything", ReleaseAll, true, true, true},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties what the previous row left in place. Fill overwrites the pointers, so anything
        // still held would be lost.
        ReleaseAll(context);
        Fill();
        // The list may hold blocks from before Fill, so the check below works on the difference.
        size_t held = icons.BlocksOn(freeList);
        c.reset(context);
        EXPECT_EQ(context->file == 0, c.pass);
        EXPECT_EQ(system.dos.OpenFiles(), c.pass ? 0u : 1u);
        EXPECT_EQ(context->rowPointers == nullptr, c.pass);
        EXPECT_EQ(context->fileData == nullptr, c.fileCopy);
        EXPECT_EQ(context->fileSize, c.fileCopy ? 0u : 16u);
        // Releasing the image keeps the file copy and the read position, so a later datastream can
        // be decoded from the same copy.
        EXPECT_EQ(context->readPos, c.fileCopy ? 0u : 9u);
        // the context, and the file copy and the row pointers where kept
        EXPECT_EQ(system.exec.LiveAllocations(), 1u + (c.fileCopy ? 0u : 1u) + (c.pass ? 0u : 1u));
        EXPECT_EQ(context->pixels == nullptr, c.image);
        EXPECT_EQ(context->palette == nullptr, c.image);
        EXPECT_EQ(context->chunks == nullptr, c.image);
        EXPECT_EQ(context->chunkCount, c.image ? 0u : 2u);
        EXPECT_EQ(context->width, c.image ? 0u : 2u);
        EXPECT_EQ(context->paletteCount, c.image ? 0u : 2u);
        // Cleared means -1 here, while the other image fields go to 0.
        EXPECT_EQ(context->transparentIndex, c.image ? -1 : 1);
        EXPECT_EQ(context->bytesPerPixel, 1) << "no reset changes it";
        // pixels, palette, chunk array and one chunk's data
        EXPECT_EQ(icons.BlocksOn(freeList), c.image ? held - 4 : held);
    }
}

TEST_F(CodecContextTest, TheCallersFileIsForgottenNotClosed) {
    std::string path = WriteScratch("theirs", {1});
    BPTR theirs = base.IDOS->Open(path.c_str(), MODE_OLDFILE);
    ASSERT_NE(theirs, 0);
    context->file = theirs;
    context->notOwned |= NotOwnedFile;
    EndPass(context);
    EXPECT_EQ(context->file, 0);
    // The bit goes together with the file. Left set, it would mark the next file put into the
    // context as the caller's too.
    EXPECT_EQ(context->notOwned & NotOwnedFile, 0u);
    EXPECT_EQ(system.dos.OpenFiles(), 1u) << "still the caller's";
    // The fixture expects no open file at the end, so the test closes its own.
    base.IDOS->Close(theirs);
}

TEST_F(CodecContextTest, SecondResetDoesNothing) {
    Fill();
    ReleaseAll(context);
    size_t held = icons.BlocksOn(freeList);
    ReleaseAll(context);
    // The first call cleared the pointers as it freed the buffers, so the second finds nothing to
    // free. The one live allocation is the context itself.
    EXPECT_EQ(icons.BlocksOn(freeList), held);
    EXPECT_EQ(icons.foreign_frees, 0);
    EXPECT_EQ(system.exec.LiveAllocations(), 1u);
}

TEST_F(CodecContextTest, TransparencyIsForgottenWithoutPalette) {
    // There is neither palette nor image here, so the index must be cleared without depending on a
    // buffer being present.
    context->transparentIndex = 4;
    ReleaseImage(context);
    EXPECT_EQ(context->transparentIndex, -1);
}

struct OwnershipCase {
    const char* name;
    uint32_t notOwned;
};

// A buffer marked as not owned is dropped from the context without being freed, while the others
// are freed as usual.
TEST_F(CodecContextTest, BorrowedBuffersAreForgotten) {
    const OwnershipCase cases[] = {
        {"pixels", NotOwnedPixels},
        {"palette", NotOwnedPalette},
        {"chunks", NotOwnedChunks},
        {"all three", NotOwnedPixels | NotOwnedPalette | NotOwnedChunks},
    };
    for (const OwnershipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseAll(context);
        Fill();
        // The context forgets these pointers, so the test keeps them to look at the buffers and
        // free them itself.
        uint8_t* pixels = context->pixels;
        uint8_t* palette = context->palette;
        SavedChunk* chunks = context->chunks;
        size_t held = icons.BlocksOn(freeList);
        context->notOwned = c.notOwned;
        ReleaseImage(context);
        EXPECT_EQ(context->notOwned, 0u) << "each bit is cleared as its buffer is forgotten";
        EXPECT_EQ(context->pixels, nullptr);
        EXPECT_EQ(context->palette, nullptr);
        EXPECT_EQ(context->chunks, nullptr);
        if (c.notOwned & NotOwnedPixels) {
            // The fill value shows that the block was left alone.
            EXPECT_EQ(pixels[0], 1);
            icons.FreeFree(freeList, pixels);
        }
        if (c.notOwned & NotOwnedPalette) {
            EXPECT_EQ(palette[5], 2);
            icons.FreeFree(freeList, palette);
        }
        if (c.notOwned & NotOwnedChunks) {
            EXPECT_EQ(chunks[0].data[2], 3);
            // One bit covers the array and the data of its chunks, so both are the test's to free.
            icons.FreeFree(freeList, chunks[0].data);
            icons.FreeFree(freeList, chunks);
        }
        // Each row ends four blocks lower, whoever freed them. For "pixels" the release frees the
        // palette, the array and the chunk data, and the test frees the pixels.
        EXPECT_EQ(icons.BlocksOn(freeList), held - 4);
        EXPECT_EQ(icons.foreign_frees, 0);
    }
}

// Appending kept chunks.

SavedChunk Record(const char* name, uint8_t* data, size_t size, uint8_t location) {
    return ChunkRecord(name, data, size, location);
}

TEST_F(CodecContextTest, AppendToThree) {
    uint8_t a[] = {1}, b[] = {2, 2}, c[] = {3, 3, 3}, d[] = {4, 4, 4, 4}, e[] = {5};
    SavedChunk first[3] = {Record("aaAa", a, 1, 1), Record("bbBb", b, 2, 2), Record("ccCc", c, 3, 3)};
    ASSERT_TRUE(AppendSavedChunks(context, first, 3));
    SavedChunk* oldArray = context->chunks;
    uint8_t* oldData[3] = {context->chunks[0].data, context->chunks[1].data, context->chunks[2].data};
    size_t held = icons.BlocksOn(freeList);

    SavedChunk more[2] = {Record("ddDd", d, 4, 8), Record("eeEe", e, 1, 15)};
    ASSERT_TRUE(AppendSavedChunks(context, more, 2));
    ASSERT_EQ(context->chunkCount, 5u);
    // The array does not grow in place: a new one takes over the old records. That is why a failed
    // allocation can leave the old array as it was.
    EXPECT_NE(context->chunks, oldArray);
    // One new array for the old one, and two data copies.
    EXPECT_EQ(icons.BlocksOn(freeList), held + 2);
    const char* names[] = {"aaAa", "bbBb", "ccCc", "ddDd", "eeEe"};
    const uint8_t locations[] = {1, 2, 3, 8, 15};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(reinterpret_cast<const char*>(context->chunks[i].name), names[i]);
        EXPECT_EQ(context->chunks[i].location, locations[i]);
        // The expected sizes are 1, 2, 3, 4 and 1, those of the five source arrays.
        EXPECT_EQ(context->chunks[i].size, i < 3 ? i + 1 : (i == 3 ? 4u : 1u));
    }
    // The chunks already present keep their data blocks. Only the records move to the new array.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(context->chunks[i].data, oldData[i]);
    // New data is copied, so the caller's arrays need not outlive the call.
    EXPECT_NE(context->chunks[3].data, d);
    EXPECT_EQ(std::memcmp(context->chunks[3].data, d, 4), 0);
    EXPECT_NE(context->chunks[4].data, e);
    EXPECT_EQ(context->chunks[4].data[0], 5);
}

TEST_F(CodecContextTest, AppendWithoutData) {
    uint8_t byte = 7;
    // Size 0 with a pointer and size 5 without one both mean no data. Each is stored as a null
    // pointer with size 0, so the two fields agree.
    SavedChunk records[2] = {Record("zeRo", &byte, 0, 1), Record("noNe", nullptr, 5, 2)};
    ASSERT_TRUE(AppendSavedChunks(context, records, 2));
    ASSERT_EQ(context->chunkCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(context->chunks[i].data, nullptr);
        EXPECT_EQ(context->chunks[i].size, 0u);
        EXPECT_EQ(context->chunks[i].name[4], 0);
    }
    EXPECT_EQ(context->chunks[1].location, 2);
}

TEST_F(CodecContextTest, AppendWithoutMemoryForTheArray) {
    uint8_t a[] = {1};
    SavedChunk one = Record("aaAa", a, 1, 1);
    ASSERT_TRUE(AppendSavedChunks(context, &one, 1));
    SavedChunk* array = context->chunks;
    // The new array is the first thing an append allocates, so this fails before anything has
    // changed.
    icons.fail_free_alloc_at = icons.free_alloc_calls + 1;
    EXPECT_FALSE(AppendSavedChunks(context, &one, 1));
    EXPECT_EQ(context->chunks, array);
    EXPECT_EQ(context->chunkCount, 1u);
}

TEST_F(CodecContextTest, AppendWithoutMemoryForData) {
    uint8_t a[] = {1}, b[] = {2}, c[] = {3};
    SavedChunk present = Record("prEs", a, 1, 1);
    ASSERT_TRUE(AppendSavedChunks(context, &present, 1));
    SavedChunk records[3] = {Record("bbBb", b, 1, 1), Record("ccCc", c, 1, 1), Record("ddDd", a, 1, 1)};
    // The array, "bbBb"'s data, then "ccCc"'s data fails.
    icons.fail_free_alloc_at = icons.free_alloc_calls + 3;
    EXPECT_FALSE(AppendSavedChunks(context, records, 3));
    // A failure part way keeps what was complete: the chunk from before and "bbBb". The count
    // stops there, so no record without its data is reachable, and "ddDd" is not tried.
    ASSERT_EQ(context->chunkCount, 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(context->chunks[0].name), "prEs");
    EXPECT_EQ(context->chunks[0].data[0], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(context->chunks[1].name), "bbBb");
    EXPECT_EQ(context->chunks[1].data[0], 2);
}

TEST_F(CodecContextTest, AppendKeepsTheOwnershipBit) {
    uint8_t a[] = {1};
    SavedChunk one = Record("aaAa", a, 1, 1);
    ASSERT_TRUE(AppendSavedChunks(context, &one, 1));
    context->notOwned = NotOwnedChunks;
    ASSERT_TRUE(AppendSavedChunks(context, &one, 1));
    EXPECT_EQ(context->notOwned, NotOwnedChunks);
    EXPECT_EQ(icons.foreign_frees, 0);
    // Returns the chunks to the context, so that they are freed with it and not forgotten as
    // borrowed.
    context->notOwned = 0;
}

}  // namespace
