#include "load/planar_image.h"

namespace {

// Pens by colour index (red's top three bits, green's top three, blue's top
// two). One row per red level; each group of four is one green level over
// the four blue levels.
constexpr const char* kPenRows[8] = {
    "11111111111113333333333333333300",
    "11111111113333333333333333300000",
    "11111113133333333333333330000000",
    "11111333333333333333330000000000",
    "11133333333333333330300000000002",
    "13333333333333333300000000000222",
    "33333333333333300000000000022222",
    "33333333333330000000000202222222",
};

struct PenTable {
    uint8_t pens[256];
    constexpr PenTable() : pens{} {
        for (int i = 0; i < 256; ++i) pens[i] = static_cast<uint8_t>(kPenRows[i >> 5][i & 31] - '0');
    }
};

constexpr PenTable kPenTable;

uint8_t PenOf(const CodecContext* context, const uint8_t* pixel, bool inverted) {
    uint8_t pen;
    if (context->bytesPerPixel == 4) {
        if (pixel[0] < 128) return 0;
        pen = PenOfColour(pixel[1], pixel[2], pixel[3]);
    } else {
        uint32_t index = pixel[0];
        if (static_cast<int32_t>(index) == context->transparentIndex) return 0;
        // An index beyond the palette has no colour: it is drawn like a
        // transparent pixel rather than read from past the palette's end.
        if (context->palette == nullptr || index >= context->paletteCount) return 0;
        const uint8_t* colour = context->palette + 3 * index;
        pen = PenOfColour(colour[0], colour[1], colour[2]);
    }
    return inverted ? static_cast<uint8_t>(3 - pen) : pen;
}

}  // namespace

uint8_t PenOfColour(uint8_t red, uint8_t green, uint8_t blue) {
    return kPenTable.pens[(red & 0xE0) | ((green >> 3) & 0x1C) | (blue >> 6)];
}

bool BuildPlanarImage(CodecContext* context, void** destination, bool inverted) {
    uint32_t width = context->width;
    uint32_t height = context->height;
    if (context->pixels == nullptr || width == 0 || height == 0 ||
        (context->bytesPerPixel != 1 && context->bytesPerPixel != 4)) {
        return false;
    }
    ModuleBase* module = context->module;
    ExecIFace* exec = module->IExec;
    IconIFace* icons = module->IIcon;

    auto* pens = static_cast<uint8_t*>(exec->AllocVec(width * height, MEMF_ANY));
    if (pens == nullptr) return false;
    auto* image = static_cast<Image*>(icons->FreeAlloc(context->freeList, sizeof(Image), MEMF_SHARED));
    if (image == nullptr) {
        exec->FreeVec(pens);
        return false;
    }
    uint32_t rowBytes = ((width + 15) / 16) * 2;
    uint32_t planeBytes = rowBytes * height;
    auto* planes = static_cast<uint8_t*>(
        icons->FreeAlloc(context->freeList, 2 * planeBytes, MEMF_CHIP | MEMF_PUBLIC));
    if (planes == nullptr) {
        icons->FreeFree(context->freeList, image);
        exec->FreeVec(pens);
        return false;
    }

    GraphicsIFace* graphics = module->IGraphics;
    BitMap bitmap{};
    graphics->InitBitMap(&bitmap, 2, static_cast<int32_t>(width), static_cast<int32_t>(height));
    bitmap.Planes[0] = planes;
    bitmap.Planes[1] = planes + planeBytes;
    RastPort port{};
    graphics->InitRastPort(&port);
    port.BitMap = &bitmap;

    const uint8_t* pixel = context->pixels;
    for (uint32_t i = 0; i < width * height; ++i, pixel += context->bytesPerPixel) {
        pens[i] = PenOf(context, pixel, inverted);
    }
    graphics->WriteChunkyPixels(&port, 0, 0, width - 1, height - 1, pens,
                                static_cast<int32_t>(width));

    image->LeftEdge = 0;
    image->TopEdge = 0;
    image->Width = static_cast<int16_t>(width);
    image->Height = static_cast<int16_t>(height);
    image->Depth = 2;
    image->ImageData = reinterpret_cast<uint16_t*>(planes);
    image->PlanePick = 3;
    image->PlaneOnOff = 0;
    image->NextImage = nullptr;
    exec->FreeVec(pens);
    *destination = image;
    return true;
}
