#include "images/rgba_png.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "files/file_replace.h"
#include "images/icon_pictures.h"

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames: a full memory becomes its error.
    try {
        out->append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

/// The one frame between setjmp and libpng: it holds nothing with a
/// destructor, so the library's long jump skips no cleanup. Rows hold four
/// bytes a pixel (red, green, blue, alpha), or with pens one pen a byte,
/// which libpng packs to two bits of a four-grey palette.
bool EncodeRows(std::string* out, uint32_t width, uint32_t height, png_bytep* rows, bool pens) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, NoFlush);
    if (pens) {
        png_color greys[4];
        for (unsigned pen = 0; pen < 4; ++pen)
            greys[pen].red = greys[pen].green = greys[pen].blue = PenGrey(pen);
        png_byte alpha[1] = {0};
        png_set_IHDR(png, info, width, height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, greys, 4);
        png_set_tRNS(png, info, alpha, 1, nullptr);
    } else {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    if (pens) png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool Encode(uint32_t width, uint32_t height, const uint8_t* samples, size_t rowBytes, bool pens,
            std::string* png) {
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(samples + y * rowBytes);
    png->clear();
    if (EncodeRows(png, width, height, rows.data(), pens)) return true;
    png->clear();
    return false;
}

}  // namespace

bool EncodeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* png) {
    if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    return Encode(width, height, rgba.data(), static_cast<size_t>(width) * 4, false, png);
}

std::vector<uint8_t> EncodePensPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens) {
    std::string png;
    if (width == 0 || height == 0 || pens.size() != static_cast<size_t>(width) * height ||
        !Encode(width, height, pens.data(), width, true, &png)) {
        return {};
    }
    return std::vector<uint8_t>(png.begin(), png.end());
}

int32_t WriteFileWhole(const std::string& path, const std::string& bytes, tessel::LinuxDOS* through) {
    return ReplaceFileContents(path, std::vector<uint8_t>(bytes.begin(), bytes.end()), through);
}
