#include "gallery/gallery_png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <map>
#include <new>

#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "format/png_chunks.h"
#include "images/icon_pictures.h"

namespace {

struct Form {
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;  // of the palette entries, trailing opaque ones left out
};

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

/// The one frame between setjmp and libpng; it holds nothing with a
/// destructor, so the library's long jump skips no cleanup. Rows hold a
/// byte a pixel for a palette (libpng packs them) or whole samples.
bool WriteRows(std::string* out, uint32_t width, uint32_t height, const Form& form, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, NoFlush);
    // The page carries every byte as base64, and the default level left a
    // sixth more of them here.
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_set_IHDR(png, info, width, height, form.bitDepth, form.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (form.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, form.palette.data(), static_cast<int>(form.palette.size()));
        if (!form.alpha.empty())
            png_set_tRNS(png, info, form.alpha.data(), static_cast<int>(form.alpha.size()), nullptr);
        // A palette's rows are not helped by filters.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(png, info);
    if (form.colorType == PNG_COLOR_TYPE_PALETTE && form.bitDepth < 8) png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string Write(uint32_t width, uint32_t height, const Form& form, const uint8_t* samples,
                  size_t rowBytes) {
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(samples + y * rowBytes);
    std::string png;
    if (!WriteRows(&png, width, height, form, rows.data())) return {};
    return png;
}

int BitsFor(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

uint32_t Pack(const uint8_t* pixel) {
    return uint32_t{pixel[0]} << 24 | uint32_t{pixel[1]} << 16 | uint32_t{pixel[2]} << 8 | pixel[3];
}

/// The palette form of the pixels, or none when they have more than 256
/// colours. Translucent entries come first, so that tRNS stays short.
bool PaletteForm(const std::vector<uint8_t>& rgba, size_t pixels, Form* form, std::vector<uint8_t>* indexes) {
    std::map<uint32_t, uint8_t> entries;
    for (size_t i = 0; i < pixels; ++i) {
        entries.emplace(Pack(&rgba[i * 4]), 0);
        if (entries.size() > 256) return false;
    }
    std::vector<uint32_t> order;
    for (const auto& entry : entries)
        if ((entry.first & 0xff) != 0xff) order.push_back(entry.first);
    size_t translucent = order.size();
    for (const auto& entry : entries)
        if ((entry.first & 0xff) == 0xff) order.push_back(entry.first);
    form->colorType = PNG_COLOR_TYPE_PALETTE;
    form->bitDepth = BitsFor(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        uint32_t colour = order[i];
        entries[colour] = static_cast<uint8_t>(i);
        form->palette.push_back({static_cast<png_byte>(colour >> 24), static_cast<png_byte>(colour >> 16),
                                 static_cast<png_byte>(colour >> 8)});
        if (i < translucent) form->alpha.push_back(static_cast<png_byte>(colour));
    }
    indexes->resize(pixels);
    for (size_t i = 0; i < pixels; ++i) (*indexes)[i] = entries[Pack(&rgba[i * 4])];
    return true;
}

/// The payloads of the IDAT chunks of a datastream, one after the other.
std::string PixelData(const std::string& png) {
    std::string data;
    const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
    ChunkCursor cursor(bytes, static_cast<uint32_t>(png.size()), kPngSignatureSize);
    for (Chunk chunk; cursor.Next(&chunk);) {
        if (chunk.Is(kImageDataChunk)) data.append(reinterpret_cast<const char*>(chunk.data), chunk.length);
    }
    return cursor.End() == WalkEnd::DatastreamEnd ? data : std::string();
}

}  // namespace

std::string CompactRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    size_t pixels = static_cast<size_t>(width) * height;
    if (width == 0 || height == 0 || rgba.size() != pixels * 4) return {};
    Form form;
    std::vector<uint8_t> indexes;
    if (PaletteForm(rgba, pixels, &form, &indexes)) return Write(width, height, form, indexes.data(), width);
    bool opaque = true;
    for (size_t i = 0; i < pixels && opaque; ++i) opaque = rgba[i * 4 + 3] == 0xff;
    if (!opaque) return Write(width, height, form, rgba.data(), static_cast<size_t>(width) * 4);
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
    form.colorType = PNG_COLOR_TYPE_RGB;
    return Write(width, height, form, rgb.data(), static_cast<size_t>(width) * 3);
}

std::string PensPixelData(uint32_t width, uint32_t height, const std::vector<uint8_t>& pens) {
    if (width == 0 || height == 0 || pens.size() != static_cast<size_t>(width) * height) return {};
    Form form;
    form.colorType = PNG_COLOR_TYPE_PALETTE;
    form.bitDepth = 2;
    for (unsigned pen = 0; pen < 4; ++pen) form.palette.push_back({PenGrey(pen), PenGrey(pen), PenGrey(pen)});
    form.alpha = {0};
    return PixelData(Write(width, height, form, pens.data(), width));
}
