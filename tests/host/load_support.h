// Loading icons through the module as the icon library does, for the load
// tests: direct calls with chosen tags, test icons and planar-image reading.
#pragma once

#include <string>

#include "support/module_fixture.h"
#include "support/png_builder.h"

struct LoadResult {
    DiskObject* icon = nullptr;  // the record handed in (freed by the fixture)
    DiskObject* returned = nullptr;
    int32_t error = -1;
    const char* format = nullptr;
};

class LoadFixture : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        LoadModule();
    }
    void TearDown() override {
        for (DiskObject* icon : icons_) Icons().FreeIcon(icon);
        ModuleFixture::TearDown();
    }

    /// LoadIcon on a fresh icon record (or none for test mode).
    LoadResult Load(const std::string& name, bool testMode = false, bool withFreeList = true) {
        LoadResult result;
        DiskObject* icon = Icons().NewIcon();
        icons_.push_back(icon);
        result.icon = icon;
        TagItem tags[] = {
            {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&result.error)},
            {IMA_FormatFound, reinterpret_cast<uintptr_t>(&result.format)},
            {withFreeList ? IMA_FreeList : TAG_IGNORE, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
            {TAG_DONE, 0},
        };
        result.returned = Main()->LoadIcon(Main(), name.c_str(), testMode ? nullptr : icon, tags);
        return result;
    }

    /// Writes an icon file for the object `object` in the scratch directory;
    /// returns the object's name.
    std::string WriteIcon(const std::string& object, const testpng::Bytes& bytes) {
        WriteFile(Scratch(object + ".info"), bytes);
        return Scratch(object);
    }

    std::vector<DiskObject*> icons_;
};

/// Pen of pixel (x, y) of a planar image.
inline int PenAt(const Image* image, int x, int y) {
    const auto* planes = reinterpret_cast<const uint8_t*>(image->ImageData);
    int rowBytes = ((image->Width + 15) / 16) * 2;
    size_t plane = static_cast<size_t>(rowBytes) * image->Height;
    size_t offset = static_cast<size_t>(y) * rowBytes + x / 8;
    int bit = 7 - x % 8;
    return ((planes[offset] >> bit) & 1) | (((planes[plane + offset] >> bit) & 1) << 1);
}

/// Opaque RGBA rows of one colour.
inline std::vector<testpng::Bytes> SolidRows(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b,
                                             uint8_t a = 255) {
    testpng::Bytes row;
    for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), {r, g, b, a});
    return std::vector<testpng::Bytes>(height, row);
}

/// Palette-index rows, all index 0.
inline std::vector<testpng::Bytes> IndexRows(uint32_t width, uint32_t height, uint8_t index = 0) {
    return std::vector<testpng::Bytes>(height, testpng::Bytes(width, index));
}

inline testpng::Bytes RgbaPng(uint32_t width, uint32_t height, const testpng::Bytes* attributes = nullptr,
                              uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
    return testpng::SimplePng(width, height, 8, 6, SolidRows(width, height, r, g, b), {}, {}, attributes);
}
