// What one icon file may hold. The readers refuse, the savers never write
// and icontool's check reports anything beyond these, all from this one
// table: a save that succeeds always gives a file that loads again.
#pragma once

#include <cstdint>

/// Tool-type attributes in the attribute chunk. Far beyond any real icon:
/// a chunk of millions of (even empty) tool types would otherwise take a
/// block and an array entry for each.
constexpr uint32_t kMaxToolTypes = 16384;
/// Bytes of the string attributes of the attribute chunk (every tool type,
/// default tool and tool window), each counted as stored: the string with
/// its zero byte, a tool window with its padding spaces too.
constexpr uint32_t kMaxAttributeStringBytes = 16 * 1024 * 1024;
/// Bytes of the whole icon file, both datastreams. An image is at most
/// 256 x 256 pixels, so a real icon is far smaller; the rest is room for
/// big attribute and kept chunks.
constexpr uint32_t kMaxIconFileBytes = 64 * 1024 * 1024;

/// The limits of the table.
enum class IconLimit : uint8_t {
    None,
    ToolTypes,
    StringBytes,
    FileBytes,
};

/// An amount measured against one limit of the table.
struct LimitExcess {
    IconLimit limit = IconLimit::None;
    uint64_t amount = 0;  // what the icon holds, or would hold
    uint64_t most = 0;    // what the limit allows

    bool Exceeded() const { return limit != IconLimit::None; }
};

/// The tool types and string bytes of an attribute chunk.
struct AttributeMeasure {
    uint64_t toolTypes = 0;
    uint64_t stringBytes = 0;
};

/// The first limit the attributes pass, tool types before strings; None
/// when they are within both.
constexpr LimitExcess AttributeExcess(const AttributeMeasure& measure) {
    if (measure.toolTypes > kMaxToolTypes) return {IconLimit::ToolTypes, measure.toolTypes, kMaxToolTypes};
    if (measure.stringBytes > kMaxAttributeStringBytes) {
        return {IconLimit::StringBytes, measure.stringBytes, kMaxAttributeStringBytes};
    }
    return {};
}

/// FileBytes when a file of this many bytes is more than an icon may be.
constexpr LimitExcess FileExcess(uint64_t bytes) {
    if (bytes > kMaxIconFileBytes) return {IconLimit::FileBytes, bytes, kMaxIconFileBytes};
    return {};
}
