/*
 * Takes PNG files apart for the tests, byte by byte, so that results can be checked without the
 * tool's own reader. A file is first split into a chunk list; a chunk is then looked up by type
 * and stream, and its data copied out of the same file bytes. Icon attributes can be compared with
 * their position left out. Decoding to RGBA pixels is separate and uses libpng.
 */
#include "png_bytes.h"

#include <png.h>

#include <cstring>

namespace {

// Reads a big-endian number: 00 00 01 2c is 300. The caller makes sure that four bytes are there.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

}  // namespace

std::vector<FileChunk> FileChunks(const std::vector<uint8_t>& file) {
    std::vector<FileChunk> chunks;
    size_t at = 0;
    // A second PNG stream may follow directly after the first one's IEND.
    for (int stream = 0; stream < 2; ++stream) {
        if (file.size() < at + 8 || std::memcmp(file.data() + at, kSignature, 8) != 0) break;
        at += 8;
        // An empty chunk takes 12 bytes: length, type and checksum, four each.
        while (at + 12 <= file.size()) {
            FileChunk chunk;
            chunk.offset = at;
            chunk.length = Word(file, at);
            chunk.type.assign(reinterpret_cast<const char*>(file.data() + at + 4), 4);
            chunk.stream = stream;
            // A chunk running past the end is not listed; those before it are.
            if (chunk.End() > file.size()) return chunks;
            chunks.push_back(chunk);
            at = chunk.End();
            if (chunk.type == "IEND") break;
        }
    }
    return chunks;
}

// The pointer leads into the caller's list and lasts only as long as that.
const FileChunk* FindChunk(const std::vector<FileChunk>& chunks, const std::string& type, int stream) {
    for (const FileChunk& chunk : chunks) {
        if (chunk.type == type && chunk.stream == stream) return &chunk;
    }
    return nullptr;
}

std::vector<uint8_t> ChunkData(const std::vector<uint8_t>& file, const FileChunk& chunk) {
    return std::vector<uint8_t>(file.begin() + static_cast<long>(chunk.DataOffset()),
                                file.begin() + static_cast<long>(chunk.DataOffset() + chunk.length));
}

std::vector<uint8_t> WithoutPosition(const std::vector<uint8_t>& attributes) {
    constexpr uint32_t kCurrentX = 0x80001001, kCurrentY = 0x80001002;
    constexpr uint32_t kToolWindow = 0x80001008, kDefaultTool = 0x8000100A, kToolType = 0x8000100B;
    std::vector<uint8_t> rest;
    size_t at = 0;
    while (at + 4 <= attributes.size()) {
        uint32_t id = Word(attributes, at);
        size_t end = at + 8;
        if (id == kToolWindow || id == kDefaultTool || id == kToolType) {
            // These entries hold text up to a zero byte instead of a four-byte value.
            end = at + 4;
            while (end < attributes.size() && attributes[end] != 0) ++end;
            ++end;
        }
        // Keeps a cut-off entry from being copied beyond the data.
        if (end > attributes.size()) end = attributes.size();
        if (id != kCurrentX && id != kCurrentY)
            rest.insert(rest.end(), attributes.begin() + static_cast<long>(at),
                        attributes.begin() + static_cast<long>(end));
        at = end;
    }
    return rest;
}

bool ReadRgbaPng(const std::string& path, RgbaImage* image) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
    // Set after the header is read, which fills in the file's own format; the buffer size depends
    // on it.
    reader.format = PNG_FORMAT_RGBA;
    image->width = reader.width;
    image->height = reader.height;
    image->pixels.resize(PNG_IMAGE_SIZE(reader));
    bool done = png_image_finish_read(&reader, nullptr, image->pixels.data(), 0, nullptr) != 0;
    png_image_free(&reader);
    return done;
}
