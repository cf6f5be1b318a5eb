// The one chunk walk of the readers and the position-only rewrite: where it
// stops, and what it checks in each mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/chunk_cursor.h"
#include "support/png_builder.h"

namespace {

using testpng::Bytes;

// Drives a ChunkCursor over small PNG datastreams built in memory and checks which chunks it hands
// out, where it ends and why. Walk runs a cursor from offset 8 until Next returns false and
// records the chunk types, the end reason and the position, which the first test compares with a
// table. The second test runs the same loop itself and reads Stopped, which adds the offset and
// declared length of the chunk that ended the walk. In both, the end state is read only after Next
// has returned false.
struct Walked {
    std::vector<std::string> types;
    WalkEnd end;
    uint32_t position;
};

Walked Walk(const Bytes& file, ChunkChecks checks) {
    Walked walked{};
    // The walk starts at offset 8, just past the PNG signature, so IHDR is the first chunk met.
    ChunkCursor cursor(file.data(), static_cast<uint32_t>(file.size()), 8, checks);
    for (Chunk chunk; cursor.Next(&chunk);) {
        // A chunk type is four bytes with no terminator, so the length has to be given.
        walked.types.emplace_back(reinterpret_cast<const char*>(chunk.type), 4);
        // Next has already moved the cursor past the chunk it hands out, so inside the loop the
        // position is that chunk's end.
        EXPECT_EQ(chunk.End(), cursor.Position());
    }
    walked.end = cursor.End();
    walked.position = cursor.Position();
    return walked;
}

TEST(ChunkCursor, StopsWhereTheDatastreamOrTheDataEnds) {
    const Bytes header = testpng::HeaderData(1, 1, 8, 0);
    const Bytes whole = testpng::PngStream().Add("IHDR", header).Add("prVt", {1, 2}).End();
    const Bytes second = testpng::IconFile(whole, whole);
    // whole is 59 bytes: signature 8, IHDR 25, prVt 14, IEND 12. prVt runs from 33 to 47, but 46
    // bytes remain, so it is one byte short.
    const Bytes cut = testpng::Truncate(whole, whole.size() - 13);    // prVt's CRC cut off
    // IEND starts at 47 and 11 bytes are left, fewer than the 12 of an empty chunk. That counts as
    // running out of data, not as a chunk cut short.
    const Bytes ragged = testpng::Truncate(whole, whole.size() - 1);  // IEND's CRC cut short
    const Bytes tail = testpng::PngStream().Add("IHDR", header).AddBytes({0, 0, 0, 0, 'a'});
    const Bytes badAncillary = testpng::PngStream().Add("IHDR", header).AddBadCrc("prVt", {1}).End();
    const Bytes badCritical = testpng::PngStream().Add("IHDR", header).AddBadCrc("IDAT", {1}).End();
    // Added up in 32 bits, 33 + 12 + 0xFFFFFFFF wraps to 44, which lies inside this 45-byte file.
    // The row holds only if the length check does not wrap.
    const Bytes huge = testpng::PngStream().Add("IHDR", header).AddRaw("prVt", {}, 0xFFFFFFFF, 0);
    const struct {
        const char* name;
        // A reference, not a copy: the position check below recognises the two-datastream file by
        // its address.
        const Bytes& file;
        ChunkChecks checks;
        std::vector<std::string> types;
        WalkEnd end;
    } cases[] = {
        {"to IEND only", second, ChunkChecks::None, {"IHDR", "prVt", "IEND"}, WalkEnd::DatastreamEnd},
        {"cut chunk never handed out", cut, ChunkChecks::CriticalCrc, {"IHDR"}, WalkEnd::CutShort},
        {"end chunk shorter than a chunk", ragged, ChunkChecks::None, {"IHDR", "prVt"}, WalkEnd::OutOfData},
        {"length beyond any file", huge, ChunkChecks::None, {"IHDR"}, WalkEnd::CutShort},
        {"less than a chunk left", tail, ChunkChecks::None, {"IHDR"}, WalkEnd::OutOfData},
        {"lenient: no CRC", badCritical, ChunkChecks::None, {"IHDR", "IDAT", "IEND"}, WalkEnd::DatastreamEnd},
        {"ancillary CRC not checked",
         badAncillary,
         ChunkChecks::CriticalCrc,
         {"IHDR", "prVt", "IEND"},
         WalkEnd::DatastreamEnd},
        {"critical CRC checked", badCritical, ChunkChecks::CriticalCrc, {"IHDR"}, WalkEnd::BadCrc},
        {"every CRC: ancillary", badAncillary, ChunkChecks::EveryCrc, {"IHDR"}, WalkEnd::BadCrc},
        {"every CRC: critical", badCritical, ChunkChecks::EveryCrc, {"IHDR"}, WalkEnd::BadCrc},
        {"every CRC holding", whole, ChunkChecks::EveryCrc, {"IHDR", "prVt", "IEND"}, WalkEnd::DatastreamEnd},
    };
    for (const auto& c : cases) {
        Walked walked = Walk(c.file, c.checks);
        EXPECT_EQ(walked.types, c.types) << c.name;
        EXPECT_EQ(walked.end, c.end) << c.name;
        if (c.end == WalkEnd::DatastreamEnd) {
            // Just past the first IEND, never into a second datastream.
            size_t streamEnd = &c.file == &second ? whole.size() : c.file.size();
            EXPECT_EQ(walked.position, streamEnd) << c.name;
        }
    }
}

// Where a walk stopped is what check names: the chunk it could not hand
// out, and for one running past the data the length it declares.
TEST(ChunkCursor, StopNamesTheOffsetAndTheDeclaredLength) {
    const Bytes header = testpng::HeaderData(1, 1, 8, 0);
    const Bytes start = testpng::PngStream().Add("IHDR", header);
    const uint32_t next = static_cast<uint32_t>(start.size());  // the chunk after IHDR
    const Bytes whole = testpng::PngStream().Add("IHDR", header).Add("prVt", {1, 2}).End();
    const struct {
        const char* name;
        // Held by value, because the rows are built from temporaries.
        Bytes file;
        ChunkChecks checks;
        WalkEnd why;
        uint32_t offset;
        uint32_t declared;
    } cases[] = {
        {"data cut", testpng::Truncate(whole, whole.size() - 13), ChunkChecks::None, WalkEnd::CutShort, next,
         2},
        {"length beyond any file", testpng::PngStream().Add("IHDR", header).AddRaw("prVt", {}, 0xFFFFFFFF, 0),
         ChunkChecks::None, WalkEnd::CutShort, next, 0xFFFFFFFF},
        {"a length's bytes only", testpng::PngStream().Add("IHDR", header).AddBytes({0, 0, 0, 9}),
         ChunkChecks::None, WalkEnd::OutOfData, next, 0},
        {"bad CRC", testpng::PngStream().Add("IHDR", header).AddBadCrc("IDAT", {1}).End(),
         ChunkChecks::CriticalCrc, WalkEnd::BadCrc, next, 0},
        {"datastream end", whole, ChunkChecks::EveryCrc, WalkEnd::DatastreamEnd,
         static_cast<uint32_t>(whole.size()), 0},
        {"no IEND", start, ChunkChecks::None, WalkEnd::OutOfData, next, 0},
    };
    for (const auto& c : cases) {
        ChunkCursor cursor(c.file.data(), static_cast<uint32_t>(c.file.size()), 8, c.checks);
        for (Chunk chunk; cursor.Next(&chunk);) {}
        WalkStop stop = cursor.Stopped();
        EXPECT_EQ(stop.why, c.why) << c.name;
        EXPECT_EQ(stop.offset, c.offset) << c.name;
        // Only a chunk cut short has a declared length to report. The other ends give 0, even
        // where four length bytes saying 9 are present.
        EXPECT_EQ(stop.declaredLength, c.declared) << c.name;
    }
}

}  // namespace
