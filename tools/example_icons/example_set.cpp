/*
 * Builds the example icons in memory from a fixed table, so the same entry gives the tests both
 * the file and the values to expect in it. ExampleIconFile takes the entry's own chunks, adds one
 * made by ExampleAttributes, and passes them with the output of ExamplePixels to EncodeExamplePng.
 * That function checks the size, prepares the row, palette and chunk arrays and lets libpng write
 * into a byte vector. An icon with two images gets a second complete PNG appended. Failures come
 * back as an empty vector.
 */
#include "example_set.h"

#include <png.h>

#include <csetjmp>

#include "tessel/icon_attributes.h"

namespace {

// Where a chunk goes, as the PNG library's location bits that the module
// keeps too: after the header (before any palette), after the palette
// (before the image data), after the image data.
constexpr uint8_t kBeforePalette = CHUNK_AFTER_HEADER;
constexpr uint8_t kBeforeImageData = CHUNK_AFTER_PALETTE;
constexpr uint8_t kAfterImageData = CHUNK_AFTER_IMAGE_DATA;

// High byte first whatever the machine's own order: 16384 is written as 00 00 40 00.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutNumber(std::vector<uint8_t>& out, uint32_t id, uint32_t value) {
    PutWord(out, id);
    PutWord(out, value);
}

// The padding is spaces placed before the closing zero, so it becomes part of the string a reader
// gets. An attribute takes 4 + text + padding + 1 bytes.
void PutString(std::vector<uint8_t>& out, uint32_t id, const std::string& text, size_t padding = 0) {
    PutWord(out, id);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), padding, ' ');
    out.push_back(0);
}

/// The one frame between setjmp and libpng; it owns nothing with a destructor.
bool Encode(png_structp png, png_infop info, const ExampleIcon& icon, png_bytep* rows, png_color* palette,
            png_byte* alpha, png_unknown_chunk* chunks, int chunkCount) {
    // libpng reports an error by jumping back to this line, which then answers false. The jump
    // runs no destructors, so the vectors behind these pointers belong to the caller.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, icon.width, icon.height, 8,
                 icon.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (icon.palette) {
        png_set_PLTE(png, info, palette, static_cast<int>(icon.colours));
        // One alpha value covers palette entry 0 and makes it fully transparent. PNG treats
        // entries without a value as opaque.
        png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    if (chunkCount > 0) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, chunks, chunkCount);
        for (int i = 0; i < chunkCount; ++i) png_set_unknown_chunk_location(png, info, i, chunks[i].location);
    }
    // The chunks must be in info by now, since this call writes those placed before the image
    // data. Those placed after it are written by png_write_end, which is why that call gets info
    // as well.
    png_write_info(png, info);
    if (!icon.palette) png_set_swap_alpha(png);  // the rows are alpha, red, green, blue
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// The pointer given to png_set_write_fn comes back here as the vector to fill. libpng delivers a
// file in many small pieces, so each is appended.
void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The bytes are already in memory, so there is nothing to flush. Passing no function instead would
// make libpng fall back on its own flush, which takes the pointer for a FILE.
void NoFlush(png_structp) {}

}  // namespace

const std::vector<ExampleIcon>& ExampleIcons() {
    // The entries are filled by position, so their order has to follow the fields of ExampleIcon.
    // Byte strings with zeros inside are given an explicit length, as they would otherwise end at
    // the first zero. The list is built on the first call and shared from then on.
    static const std::vector<ExampleIcon> icons = {
        {"Tool.info",
         WBTOOL,
         nullptr,
         {},
         "CON:0/0/640/200/Tool output",
         16384,
         12,
         34,
         false,
         {},
         {},
         0,
         0,
         false,
         false,
         0,
         40,
         32,
         1,
         kAfterImageData,
         {{"dbGz", std::string("\x01\x02\x00\xff", 4), kBeforeImageData}}},
        {"Project.info",
         WBPROJECT,
         "Work:Tools/Viewer",
         {"PUBSCREEN=Desktop", "(DONOTWAIT)", "SIZE=12"},
         nullptr,
         8192,
         100,
         60,
         false,
         {},
         {},
         0,
         0,
         false,
         true,
         16,
         32,
         32,
         1,
         kBeforePalette,
         {{"tEXt", std::string("Comment\0made by the example generator", 37), kBeforePalette}}},
        {"Drawer.info",
         WBDRAWER,
         nullptr,
         {},
         nullptr,
         4096,
         200,
         8,
         true,
         {60, 40, 320, 200},
         {5, 7},
         DDFLAGS_SHOWALL,
         DDVM_BYNAME,
         false,
         true,
         8,
         48,
         40,
         1,
         kBeforeImageData,
         {{"prVt", "private bytes kept 1", kBeforeImageData}}},
        {"TwoImage.info",
         WBTOOL,
         nullptr,
         {"ICONIFIED"},
         nullptr,
         4096,
         NO_ICON_POSITION,
         NO_ICON_POSITION,
         false,
         {},
         {},
         0,
         0,
         true,
         false,
         0,
         32,
         32,
         2,
         kAfterImageData,
         {}},
    };
    return icons;
}

// Three bytes per colour, red, green and blue. With 16 colours entry 1 is 17, 243, 97 and entry 15
// is 255, 68, 175. No colours gives an empty palette; otherwise there must be at least two,
// because red divides by the count less one.
std::vector<uint8_t> ExamplePalette(const ExampleIcon& icon) {
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < icon.colours; ++i) {
        palette.push_back(static_cast<uint8_t>(i * 255 / (icon.colours - 1)));
        palette.push_back(static_cast<uint8_t>(255 - i * 200 / icon.colours));
        palette.push_back(static_cast<uint8_t>((i * 97) & 0xff));
    }
    return palette;
}

std::vector<uint8_t> ExamplePixels(const ExampleIcon& icon, int which) {
    std::vector<uint8_t> pixels;
    uint32_t cx = icon.width / 2;
    uint32_t cy = icon.height / 2;
    for (uint32_t y = 0; y < icon.height; ++y) {
        for (uint32_t x = 0; x < icon.width; ++x) {
            // The coordinates are unsigned, so the smaller is taken from the larger; a plain
            // difference would wrap around left of or above the centre.
            uint32_t dx = x > cx ? x - cx : cx - x;
            uint32_t dy = y > cy ? y - cy : cy - y;
            // Adding the two distances gives a diamond around the centre. At 32 by 32 its limit is
            // 64 / 4 = 16, and 18 for the second image, so the two images differ in outline as
            // well as in colour.
            bool inside = dx + dy < (icon.width + icon.height) / 4 + (which == 2 ? 2 : 0);
            if (icon.palette) {
                // Inside, the index runs from 1 to colours - 1, leaving the transparent entry 0 to
                // the outside. With 16 colours the first image has 1 + 32 % 15 = 3 at x = y = 16.
                pixels.push_back(
                    inside ? static_cast<uint8_t>(1 + (x + y * (which == 2 ? 3 : 1)) % (icon.colours - 1))
                           : 0);
            } else {
                // Four bytes in the order alpha, red, green, blue, which Encode tells libpng to
                // rearrange. Alpha outside the diamond stays below 128, so much of the background
                // is partly transparent and not simply clear.
                pixels.push_back(inside ? 255 : static_cast<uint8_t>(x * 4 % 128));
                pixels.push_back(static_cast<uint8_t>(which == 2 ? 255 - x * 6 : x * 6));
                pixels.push_back(static_cast<uint8_t>(y * 7));
                // The cast keeps the low byte: x = 32 and y = 31 give 63 * 5 = 315, stored as 59.
                pixels.push_back(static_cast<uint8_t>((x ^ y) * 5));
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> ExampleAttributes(const ExampleIcon& icon) {
    std::vector<uint8_t> data;
    // Each axis is left out on its own when it has no position, so TwoImage.info carries neither
    // attribute.
    if (icon.x != NO_ICON_POSITION) PutNumber(data, ICONATTR_CurrentX, static_cast<uint32_t>(icon.x));
    if (icon.y != NO_ICON_POSITION) PutNumber(data, ICONATTR_CurrentY, static_cast<uint32_t>(icon.y));
    PutNumber(data, ICONATTR_Type, icon.type);
    PutNumber(data, ICONATTR_StackSize, static_cast<uint32_t>(icon.stackSize));
    if (icon.frameless) PutNumber(data, ICONATTR_Frameless, 1);
    if (icon.drawer) {
        // Going through a signed 32-bit value keeps the sign of a negative coordinate: -1 is
        // stored as ff ff ff ff.
        PutNumber(data, ICONATTR_DrawerLeft, static_cast<uint32_t>(static_cast<int32_t>(icon.box[0])));
        PutNumber(data, ICONATTR_DrawerTop, static_cast<uint32_t>(static_cast<int32_t>(icon.box[1])));
        PutNumber(data, ICONATTR_DrawerWidth, static_cast<uint32_t>(static_cast<int32_t>(icon.box[2])));
        PutNumber(data, ICONATTR_DrawerHeight, static_cast<uint32_t>(static_cast<int32_t>(icon.box[3])));
        uint32_t modes = icon.viewModes;
        // Bit 0 is taken from bit 1 of the drawer flags. View modes 0 and 1 add 2, and higher ones
        // add four times their distance from 2, so mode 2 adds 0 and mode 3 adds 4.
        uint32_t show = ((icon.drawerFlags >> 1) & 1) | (modes <= 1 ? 2 : (modes - 2) * 4);
        PutNumber(data, ICONATTR_DrawerShow, show);
        PutNumber(data, ICONATTR_DrawerSort, modes <= 1 ? 0 : modes - 2);
        PutNumber(data, ICONATTR_DrawerCurrentX, static_cast<uint32_t>(icon.scroll[0]));
        PutNumber(data, ICONATTR_DrawerCurrentY, static_cast<uint32_t>(icon.scroll[1]));
        PutNumber(data, ICONATTR_DrawerFlags, icon.drawerFlags);
        PutNumber(data, ICONATTR_DrawerViewModes, modes);
    }
    if (icon.toolWindow != nullptr) {
        std::string window = icon.toolWindow;
        size_t length = window.size();
        // Text and padding together come to 3 more than a multiple of 8, so that id and closing
        // zero fill the attribute up to a multiple of 8. The 27 characters of Tool.info's window
        // need no padding and give 32 bytes; 28 characters would get 7 spaces and give 40.
        PutString(data, ICONATTR_ToolWindow, window, ((length + 4) & ~size_t{7}) + 3 - length);
    }
    // A project gets this attribute even without a default tool, then as an empty string; other
    // types do not get it at all.
    if (icon.type == WBPROJECT)
        PutString(data, ICONATTR_DefaultTool, icon.defaultTool ? icon.defaultTool : "");
    for (const std::string& toolType : icon.toolTypes) PutString(data, ICONATTR_ToolType, toolType);
    return data;
}

std::vector<uint8_t> EncodeExamplePng(const ExampleIcon& icon, const std::vector<uint8_t>& pixels,
                                      const std::vector<ExampleChunk>& chunks) {
    size_t bytesPerPixel = icon.palette ? 1 : 4;
    // The rows below point straight into pixels, so a buffer of the wrong size has to be turned
    // away before libpng reads through them.
    if (pixels.size() != static_cast<size_t>(icon.width) * icon.height * bytesPerPixel) return {};
    std::vector<png_bytep> rows(icon.height);
    for (uint32_t y = 0; y < icon.height; ++y) {
        rows[y] = const_cast<png_bytep>(pixels.data() + y * icon.width * bytesPerPixel);
    }
    std::vector<uint8_t> paletteBytes = ExamplePalette(icon);
    std::vector<png_color> palette(icon.colours);
    for (uint32_t i = 0; i < icon.colours; ++i) {
        palette[i] = {paletteBytes[i * 3], paletteBytes[i * 3 + 1], paletteBytes[i * 3 + 2]};
    }
    png_byte alpha[1] = {0};
    std::vector<png_unknown_chunk> unknown(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        // A chunk name is exactly four characters, and the fifth byte closes it for libpng.
        for (int k = 0; k < 4; ++k) unknown[i].name[k] = static_cast<png_byte>(chunks[i].name[k]);
        unknown[i].name[4] = 0;
        unknown[i].data = reinterpret_cast<png_bytep>(const_cast<char*>(chunks[i].data.data()));
        // The size comes from the string object and not from a search for a zero, so data such as
        // 01 02 00 ff goes out whole.
        unknown[i].size = chunks[i].data.size();
        unknown[i].location = chunks[i].location;
    }

    // The output lives here and not in Encode, so a libpng error cannot jump past its destructor.
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    bool done = false;
    if (info != nullptr) {
        png_set_write_fn(png, &out, AppendBytes, NoFlush);
        done = Encode(png, info, icon, rows.data(), palette.data(), alpha, unknown.data(),
                      static_cast<int>(unknown.size()));
    }
    // Runs after success and failure alike, and also when info could not be created. Whatever had
    // been written before an error is then dropped in favour of an empty result.
    png_destroy_write_struct(&png, &info);
    return done ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> ExampleIconFile(const ExampleIcon& icon) {
    std::vector<ExampleChunk> chunks = icon.chunks;
    std::vector<uint8_t> attributes = ExampleAttributes(icon);
    // Added behind the icon's own chunks, so where both share a place the attributes come second:
    // in Drawer.info the prVt chunk precedes them.
    chunks.push_back(
        {ICON_ATTRIBUTE_CHUNK, std::string(attributes.begin(), attributes.end()), icon.attributeLocation});
    std::vector<uint8_t> file = EncodeExamplePng(icon, ExamplePixels(icon, 1), chunks);
    if (file.empty() || icon.images < 2) return file;
    // The second image carries no chunks; the attributes belong to the first datastream alone.
    std::vector<uint8_t> selected = EncodeExamplePng(icon, ExamplePixels(icon, 2), {});
    if (selected.empty()) return {};
    // The second PNG, with a signature of its own, starts directly after the first one's IEND. If
    // it could not be made the result is empty rather than an icon with one image missing.
    file.insert(file.end(), selected.begin(), selected.end());
    return file;
}
