/*
 * Encodes RGBA pixels into a PNG in memory and, as a separate step, puts finished bytes into a
 * file. EncodeRgbaPng checks the buffer size and builds the row pointers, then EncodeRows drives
 * libpng, whose output AppendToString gathers in the caller's string. The two steps share no
 * state.
 */
#include "rgba_png.h"

#include <png.h>

#include <csetjmp>

#include "file_replace.h"

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

void NoFlush(png_structp) {}

/// The one frame between setjmp and libpng: it holds nothing with a
/// destructor, so the library's long jump skips no cleanup.
bool EncodeRows(std::string* out, uint32_t width, uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in a later call lands here again with a nonzero value and takes this same
    // cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* png) {
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and match an empty
    // buffer.
    if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4);
    }
    // Input refused above leaves *png untouched; a libpng failure can leave part of a stream in
    // it.
    png->clear();
    return EncodeRows(png, width, height, rows.data());
}

int32_t WriteFileWhole(const std::string& path, const std::string& bytes) {
    return ReplaceFileContents(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
