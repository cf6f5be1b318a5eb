// The "icOn" attribute chunk: reading it into an icon record, and building
// it from one.
#pragma once

#include <cstddef>
#include <cstring>

#include "format/big_endian.h"
#include "format/icon_limits.h"
#include "tessel/tessel.h"

/// One attribute as the walk finds it.
struct Attribute {
    uint32_t id;
    uint32_t value;    // numeric attributes
    const char* text;  // string attributes: the bytes before the zero byte
    size_t length;
};

constexpr uint32_t kNumericAttributeSize = 8;  // identifier and value
/// Shorter attribute chunks hold no whole attribute (an identifier and a
/// string's zero byte at the least): the readers keep none.
constexpr uint32_t kShortestAttributeChunk = 5;

inline bool IsStringAttribute(uint32_t id) {
    return id == ICONATTR_ToolWindow || id == ICONATTR_DefaultTool || id == ICONATTR_ToolType;
}
/// One of the identifiers the readers know (ICONATTR_CurrentX to
/// ICONATTR_DrawerViewModes); the rest are stepped over, and a save drops them.
bool IsKnownAttribute(uint32_t id);
/// An attribute of the drawer window's record, kept only by the types that
/// have one (format/icon_types.h).
bool IsDrawerAttribute(uint32_t id);

/// Reads the attribute at *pos of the chunk data and steps over it. False,
/// with *pos unchanged, when none starts there (*pos == size) or it is cut
/// short by the end of the data: nothing past `size` is read. Inline: a
/// load walks every attribute of its chunk twice (measure, then apply).
inline bool NextAttribute(const uint8_t* data, size_t size, size_t* pos, Attribute* out) {
    constexpr size_t kIdSize = 4;
    size_t at = *pos;
    if (at >= size || size - at < kIdSize) return false;
    out->id = ReadBE32(data + at);
    at += kIdSize;
    if (IsStringAttribute(out->id)) {
        const void* zero = std::memchr(data + at, 0, size - at);
        if (zero == nullptr) return false;
        out->text = reinterpret_cast<const char*>(data + at);
        out->length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + at));
        out->value = 0;
        *pos = at + out->length + 1;
        return true;
    }
    if (size - at < kNumericAttributeSize - kIdSize) return false;
    out->value = ReadBE32(data + at);
    out->text = nullptr;
    out->length = 0;
    *pos = at + (kNumericAttributeSize - kIdSize);
    return true;
}

/// Why no attribute could be read at pos (where NextAttribute stopped).
enum class AttributeStop : uint8_t {
    End,            // pos is the end of the data
    CutIdentifier,  // fewer than 4 bytes of an identifier are left
    UnendedString,  // a string attribute with no zero byte before the end
    CutValue,       // a numeric attribute with fewer than its 4 value bytes
};
AttributeStop AttributeStopAt(const uint8_t* data, size_t size, size_t pos);

/// Writes one numeric attribute, kNumericAttributeSize bytes.
void PutNumericAttribute(uint8_t* at, uint32_t id, uint32_t value);

/// True for the record of an "icOn" chunk among the kept chunks.
bool IsAttributeChunk(const SavedChunk& chunk);
/// The first "icOn" record of the list, or null.
SavedChunk* FindAttributeChunk(SavedChunk* chunks, uint32_t count);

/// The tool types and string bytes of the chunk data, as a load counts them
/// (format/icon_limits.h): every attribute the walk finds.
AttributeMeasure MeasureAttributeChunk(const uint8_t* data, size_t size);
/// The same measure of the attribute data a full save writes for the icon,
/// found from the icon alone, before anything is built or written.
AttributeMeasure MeasureIconAttributes(const DiskObject* icon);

/// Applies the chunk's attributes to the icon record, taking what the record
/// keeps from freeList. Returns 0; ERROR_OBJECT_TOO_LARGE, with the record
/// untouched, for a chunk beyond the limits of format/icon_limits.h; or
/// ERROR_NO_FREE_STORE when some allocation failed (the walk is finished
/// first).
int32_t ApplyAttributeChunk(ModuleBase* base, DiskObject* icon, FreeList* freeList, const uint8_t* data,
                            size_t size);

/// Bytes of the attribute data a full save writes for the icon; only for
/// an icon within the limits (MeasureIconAttributes), which keeps it far
/// from overflowing.
uint32_t AttributeChunkSize(const DiskObject* icon, bool frameless);
/// Writes exactly AttributeChunkSize(icon, frameless) bytes to out.
void WriteAttributeChunk(const DiskObject* icon, bool frameless, uint8_t* out);
