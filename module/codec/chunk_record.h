// Building a kept-chunk record from bytes the caller holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessel/tessel.h"

/// A record that points at `size` bytes of `data` without owning them, as
/// AppendSavedChunks copies from; `type` is the four letters of the chunk
/// type. The data pointer is not const only because the PNG library's
/// record, whose layout SavedChunk has, declares it so: nothing writes
/// through it.
inline SavedChunk ChunkRecord(const uint8_t* type, const uint8_t* data, size_t size, uint8_t location) {
    SavedChunk record{};
    for (int n = 0; n < 4; ++n) record.name[n] = type[n];
    record.name[4] = 0;
    record.data = const_cast<uint8_t*>(data);
    record.size = size;
    record.location = location;
    return record;
}

inline SavedChunk ChunkRecord(const char* type, const uint8_t* data, size_t size, uint8_t location) {
    return ChunkRecord(reinterpret_cast<const uint8_t*>(type), data, size, location);
}
