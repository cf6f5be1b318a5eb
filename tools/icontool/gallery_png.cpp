/*
 * Encodes a picture as a PNG datastream by letting libpng write into a byte vector.
 * EncodePngInMemory checks the picture and builds the row pointers, EncodeRows drives the library,
 * and AppendToBuffer receives the output piece by piece.
 */
#include "gallery_png.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace {

void AppendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames: a full memory becomes its error.
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

/// The one frame between setjmp and libpng: it holds nothing with a
/// destructor, so the library's long jump skips no cleanup.
bool EncodeRows(std::vector<uint8_t>* out, uint32_t width, uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back here with a nonzero value, so this branch also cleans up
    // after failures in the calls below it.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToBuffer, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePngInMemory(const Picture& picture) {
    std::vector<uint8_t> out;
    // The rows are addressed by width and height alone, so the buffer must match them exactly: 2 x
    // 3 pixels need 24 bytes.
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
        return out;
    }
    std::vector<png_bytep> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        rows[y] = const_cast<png_bytep>(picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4);
    }
    // A failure midway leaves part of a datastream in out; clearing it makes empty the one sign of
    // failure.
    if (!EncodeRows(&out, picture.width, picture.height, rows.data())) out.clear();
    return out;
}
