// Storing a new position into an existing icon file: what the patched file
// looks like, found from the file's bytes alone, before anything is written.
#pragma once

#include <cstdint>

/// Where the position-only rewrite patches the first datastream, and the
/// size of what it writes.
struct PositionPatch {
    uint32_t start = 0;       // of the attribute chunk, else of the first end chunk
    uint32_t dataLength = 0;  // of the attribute chunk's data
    bool attributes = false;  // an attribute chunk was found
    uint32_t newLength = 0;   // of the patched chunk's data; 0: the chunk is left out
    bool appendX = false;     // no position attribute to patch: one is appended
    bool appendY = false;
    uint64_t resultSize = 0;  // bytes of the rewritten file
    /// The attribute chunk holds more than a load takes (tool types or
    /// string bytes): the rewrite refuses the file rather than store a
    /// position into an icon no load reads.
    bool attributesExceed = false;
};

/// Plans the patch of the file (size bytes from its signature) for an icon
/// that wants an X position, a Y position, or neither. False when the file
/// cannot be patched so and needs a full save: its first datastream has no
/// end chunk lying wholly within the file, a chunk whose CRC does not hold
/// (the bytes would be copied as they are), more than one attribute chunk,
/// or an attribute cut short by its chunk's end.
bool PlanPositionPatch(const uint8_t* file, uint32_t size, bool wantX, bool wantY, PositionPatch* patch);
