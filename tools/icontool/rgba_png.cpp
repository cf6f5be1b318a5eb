#include "rgba_png.h"

#include <png.h>

#include <csetjmp>

#include "file_replace.h"
#include "platform/types.h"

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

/// The one frame between setjmp and libpng: it holds nothing with a
/// destructor, so the library's long jump skips no cleanup.
bool EncodeRows(std::vector<uint8_t>* out, uint32_t width, uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int32_t WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& rgba) {
    if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return ERROR_REQUIRED_ARG_MISSING;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4);
    }
    // Encoded in memory first (at most 256 x 256 pixels): the file is
    // touched only once the whole image is there.
    std::vector<uint8_t> encoded;
    if (!EncodeRows(&encoded, width, height, rows.data())) return ERROR_NO_FREE_STORE;
    return ReplaceFileContents(path, encoded);
}
