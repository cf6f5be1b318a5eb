// The chunks of an icon file as they stand in its bytes, walked with the
// format's chunk cursor and without decoding anything: what `check` says
// about signatures, lengths, CRCs and what follows the datastreams comes
// from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/chunk_cursor.h"

struct WalkedChunk {
    size_t offset = 0;  // of its length field
    uint32_t length = 0;
    std::string type;  // four bytes as they stand
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;

    bool CrcMatches() const { return storedCrc == computedCrc; }
    /// Critical by the PNG naming rules (upper-case first letter; PNG 5.4).
    bool Critical() const { return !type.empty() && (type[0] & 0x20) == 0; }
    const uint8_t* Data(const std::vector<uint8_t>& file) const {
        return file.data() + offset + kChunkHeaderSize;
    }
};

struct WalkedStream {
    size_t start = 0;  // of its signature
    size_t end = 0;    // just past its last whole chunk
    std::vector<WalkedChunk> chunks;
    bool ended = false;  // it has its IEND
    /// Set when the walk stopped at a chunk that does not fit in the file:
    /// its offset and declared length.
    bool cutShort = false;
    size_t cutOffset = 0;
    uint32_t cutLength = 0;
};

struct WalkedFile {
    bool signature = false;             // the file starts with the PNG signature
    std::vector<WalkedStream> streams;  // at most two: the normal and the selected image
    size_t trailingStart = 0;           // bytes from here on belong to no datastream
    size_t size = 0;
};

/// The datastreams of file: the first from offset 0, a second where the
/// first's IEND ends when the PNG signature follows there. What follows the
/// last datastream is left as trailing bytes.
WalkedFile WalkIconFile(const std::vector<uint8_t>& file);

/// True for four ASCII letters (IsValidChunkType).
bool ValidChunkType(const std::string& type);
