// The floor under the CUSTOM read mode, the whole-process peer of `icontool
// info --read-mode custom`: reads each icon file named (open, fstat, read,
// close) and, for each of its datastreams (at most two), inflates the image
// data with one libdeflate decompressor kept for the process and undoes the
// row filters with the module's own unfilter; nothing else.
//   peer_floor FILE...
// Prints nothing; names each file it cannot take (a datastream that is not
// 8-bit and non-interlaced, or that does not inflate) on standard error and
// ends with status 2 when any.
#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "load/unfilter.h"
#include "peer_decode.h"

namespace {

uint32_t Be32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

/// One datastream from `at` to `end`: 0, or -1 when it is not taken.
int InflateAndUnfilter(libdeflate_decompressor* inflater, const unsigned char* bytes, size_t at, size_t end) {
    size_t pos = at + 8;
    uint32_t width = 0, height = 0, bpp = 0, idatCount = 0;
    size_t idatTotal = 0;
    const unsigned char* first = nullptr;
    while (pos + 12 <= end) {
        uint32_t length = Be32(bytes + pos);
        const unsigned char* type = bytes + pos + 4;
        const unsigned char* data = bytes + pos + 8;
        if (length > end - pos - 12) return -1;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = Be32(data);
            height = Be32(data + 4);
            if (data[8] != 8 || data[12] != 0) return -1;
            switch (data[9]) {
                case 0:
                case 3:
                    bpp = 1;
                    break;
                case 2:
                    bpp = 3;
                    break;
                case 6:
                    bpp = 4;
                    break;
                default:
                    return -1;
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (idatCount++ == 0) first = data;
            idatTotal += length;
        }
        pos += size_t{length} + 12;
    }
    if (bpp == 0 || idatCount == 0 || width == 0 || height == 0 || width > 256 || height > 256) return -1;
    const unsigned char* source = first;
    unsigned char* joined = nullptr;
    if (idatCount > 1) {
        joined = static_cast<unsigned char*>(std::malloc(idatTotal));
        if (joined == nullptr) return -1;
        size_t into = 0;
        for (size_t p = at + 8; p + 12 <= end;) {
            uint32_t length = Be32(bytes + p);
            if (std::memcmp(bytes + p + 4, "IDAT", 4) == 0) {
                std::memcpy(joined + into, bytes + p + 8, length);
                into += length;
            }
            p += size_t{length} + 12;
        }
        source = joined;
    }
    uint32_t stride = width * bpp;
    size_t expected = size_t{stride + 1} * height;
    auto* pixels = static_cast<unsigned char*>(std::malloc(expected));
    int status = -1;
    if (pixels != nullptr &&
        libdeflate_zlib_decompress(inflater, source, idatTotal, pixels, expected, nullptr) ==
            LIBDEFLATE_SUCCESS &&
        UnfilterRows(pixels, stride, height, bpp)) {
        status = 0;
    }
    std::free(pixels);
    std::free(joined);
    return status;
}

int FloorOfFile(libdeflate_decompressor* inflater, const char* path) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (peer_read_file(path, &bytes, &size) != 0) return -1;
    int status = 0;
    size_t at = 0;
    for (int stream = 0; stream < 2 && at < size && status == 0; ++stream) {
        size_t end = peer_stream_end(bytes, size, at);
        if (end == 0) {
            if (stream == 0) status = -1;
            break;
        }
        status = InflateAndUnfilter(inflater, bytes, at, end);
        at = end;
    }
    std::free(bytes);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 1;
    }
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (inflater == nullptr) return 1;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (FloorOfFile(inflater, argv[i]) != 0) {
            std::fprintf(stderr, "%s: cannot decode\n", argv[i]);
            status = 2;
        }
    }
    libdeflate_free_decompressor(inflater);
    return status;
}
