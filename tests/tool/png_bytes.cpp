/*
 * Splits a file into PNG chunks over at most two datastreams laid end to end and cuts byte ranges
 * out of it, while a separate path decodes pixels through libpng. FileChunks makes the list that
 * FindChunk searches; ChunkData then slices by offset without a bounds check, so the chunk must
 * come from those same file bytes.
 */
#include "png_bytes.h"

#include <png.h>

#include "support/png_builder.h"

std::vector<FileChunk> FileChunks(const std::vector<uint8_t>& file) {
    std::vector<FileChunk> chunks;
    size_t at = 0;
    for (int stream = 0; stream < 2 && testpng::SignatureAt(file, at); ++stream) {
        size_t end = 0;
        std::vector<testpng::ParsedChunk> parsed = testpng::ParseChunks(file, at, &end);
        for (const testpng::ParsedChunk& chunk : parsed)
            chunks.push_back({chunk.type, chunk.offset, chunk.length, stream});
        // Only a stream closed by IEND can have another behind it.
        if (parsed.empty() || parsed.back().type != "IEND") break;
        at = end;
    }
    return chunks;
}

// The result points into chunks and lasts only while that vector is unchanged; null means no
// match.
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
    std::vector<uint8_t> rest;
    size_t end = 0;
    for (const testpng::ParsedAttribute& attribute : testpng::ParseAttributes(attributes)) {
        // Moves on before the skip, or a position attribute standing last would come back with the
        // tail copied below.
        end = attribute.offset + attribute.size;
        if (attribute.id == ICONATTR_CurrentX || attribute.id == ICONATTR_CurrentY) continue;
        rest.insert(rest.end(), attributes.begin() + static_cast<long>(attribute.offset),
                    attributes.begin() + static_cast<long>(end));
    }
    // What is cut short stays as it was.
    rest.insert(rest.end(), attributes.begin() + static_cast<long>(end), attributes.end());
    return rest;
}

bool ReadRgbaPng(const std::string& path, RgbaImage* image) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
    reader.format = PNG_FORMAT_RGBA;
    image->width = reader.width;
    image->height = reader.height;
    image->pixels.resize(PNG_IMAGE_SIZE(reader));
    // A row stride of 0 means rows packed without gaps, width * 4 bytes each.
    bool done = png_image_finish_read(&reader, nullptr, image->pixels.data(), 0, nullptr) != 0;
    png_image_free(&reader);
    return done;
}
