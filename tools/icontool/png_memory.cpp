#include "png_memory.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "icon_pictures.h"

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
/// destructor, so the library's long jump skips no cleanup. Rows hold one
/// pen a byte; libpng packs them to two bits.
bool EncodePenRows(std::vector<uint8_t>* out, uint32_t width, uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToBuffer, NoFlush);
    png_color greys[4];
    for (unsigned pen = 0; pen < 4; ++pen) greys[pen].red = greys[pen].green = greys[pen].blue = PenGrey(pen);
    png_byte alpha[1] = {0};
    png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, greys, 4);
    png_set_tRNS(png, info, alpha, 1, nullptr);
    png_write_info(png, info);
    png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePensPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens) {
    std::vector<uint8_t> out;
    if (width == 0 || height == 0 || pens.size() != static_cast<size_t>(width) * height) return out;
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(pens.data() + static_cast<size_t>(y) * width);
    }
    if (!EncodePenRows(&out, width, height, rows.data())) out.clear();
    return out;
}
