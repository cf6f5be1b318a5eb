// The bundled example icons, described once: the generator writes them from
// this table and the tool's tests check what the tool reports against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icon.h"

/// A chunk the example carries besides its image and attributes, and where.
struct ExampleChunk {
    std::string name;
    std::string data;
    uint8_t location;  // 0x01 before the palette, 0x02 before the image data, 0x08 after it
};

struct ExampleIcon {
    const char* file;
    uint8_t type;
    const char* defaultTool;  // null: none
    std::vector<std::string> toolTypes;
    const char* toolWindow;  // null: none
    int32_t stackSize;
    int32_t x;
    int32_t y;
    bool drawer;
    int16_t box[4];  // left, top, width, height
    int32_t scroll[2];
    uint32_t drawerFlags;
    uint16_t viewModes;
    bool frameless;
    bool palette;      // palette-mapped with a transparent entry 0, else direct colour
    uint32_t colours;  // palette size
    uint32_t width;
    uint32_t height;
    int images;                 // 1 or 2
    uint8_t attributeLocation;  // where the attribute chunk stands
    std::vector<ExampleChunk> chunks;
};

const std::vector<ExampleIcon>& ExampleIcons();

/// The image as the module hands it over: palette indexes, or alpha, red,
/// green, blue per pixel. which is 1 (normal) or 2 (selected).
std::vector<uint8_t> ExamplePixels(const ExampleIcon& icon, int which);
/// Red, green, blue triplets of a palette-mapped example.
std::vector<uint8_t> ExamplePalette(const ExampleIcon& icon);
/// The data of the attribute chunk as a writer of this format lays it out.
std::vector<uint8_t> ExampleAttributes(const ExampleIcon& icon);

/// A PNG datastream of the given pixels (module form, as above), with extra
/// chunks at their locations. Returns an empty vector on failure.
std::vector<uint8_t> EncodeExamplePng(const ExampleIcon& icon, const std::vector<uint8_t>& pixels,
                                      const std::vector<ExampleChunk>& chunks);
/// The whole icon file: the first datastream with the attribute and extra
/// chunks, then the selected image's datastream when there is one.
std::vector<uint8_t> ExampleIconFile(const ExampleIcon& icon);
