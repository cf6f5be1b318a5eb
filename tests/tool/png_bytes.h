// Looking at icon files byte by byte: their chunks, and the attributes of
// the icOn chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileChunk {
    std::string type;
    size_t offset = 0;  // of the length field
    uint32_t length = 0;
    int stream = 0;  // 0 the first datastream, 1 the second
    size_t DataOffset() const { return offset + 8; }
    size_t End() const { return offset + 12 + length; }
};

/// Every chunk of every datastream; stops at anything that is not a chunk.
std::vector<FileChunk> FileChunks(const std::vector<uint8_t>& file);
const FileChunk* FindChunk(const std::vector<FileChunk>& chunks, const std::string& type, int stream = 0);
std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& file, const FileChunk& chunk);

/// The icOn data without its position attributes.
std::vector<uint8_t> WithoutPosition(const std::vector<uint8_t>& attributes);

/// An 8-bit RGBA reading of a PNG file through libpng's simplified reader.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};
bool ReadRgbaPng(const std::string& path, RgbaImage* image);
