// The "icOn" attribute chunk: reading it into an icon record, and building
// it from one.
#pragma once

#include <cstddef>

#include "tessel/tessel.h"

/// One attribute as the walk finds it.
struct Attribute {
    uint32_t id;
    uint32_t value;    // numeric attributes
    const char* text;  // string attributes: the bytes before the zero byte
    size_t length;
};

constexpr uint32_t kNumericAttributeSize = 8;  // identifier and value

bool IsStringAttribute(uint32_t id);

/// Reads the attribute at *pos of the chunk data and steps over it. False,
/// with *pos unchanged, when none starts there (*pos == size) or it is cut
/// short by the end of the data: nothing past `size` is read.
bool NextAttribute(const uint8_t* data, size_t size, size_t* pos, Attribute* out);

/// Writes one numeric attribute, kNumericAttributeSize bytes.
void PutNumericAttribute(uint8_t* at, uint32_t id, uint32_t value);

/// True for the record of an "icOn" chunk among the kept chunks.
bool IsAttributeChunk(const SavedChunk& chunk);
/// The first "icOn" record of the list, or null.
SavedChunk* FindAttributeChunk(SavedChunk* chunks, uint32_t count);

/// Bounds on what one attribute chunk may make, far beyond any real icon: a
/// chunk of millions of (even empty) tool types would otherwise take a block
/// and an array entry for each. Strings count with their zero bytes: every
/// tool type, default tool and tool window attribute of the chunk.
constexpr uint32_t kMaxToolTypes = 16384;
constexpr uint32_t kMaxAttributeStringBytes = 16 * 1024 * 1024;

/// Applies the chunk's attributes to the icon record, taking what the record
/// keeps from freeList. Returns 0; ERROR_OBJECT_TOO_LARGE, with the record
/// untouched, for a chunk beyond the bounds above; or ERROR_NO_FREE_STORE
/// when some allocation failed (the walk is finished first).
int32_t ApplyAttributeChunk(ModuleBase* base, DiskObject* icon, FreeList* freeList, const uint8_t* data,
                            size_t size);

/// Bytes of the attribute data a full save writes for the icon.
uint32_t AttributeChunkSize(const DiskObject* icon, bool frameless);
/// Writes exactly AttributeChunkSize(icon, frameless) bytes to out.
void WriteAttributeChunk(const DiskObject* icon, bool frameless, uint8_t* out);
