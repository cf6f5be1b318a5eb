/*
 * Concrete drawing interface that BasicSystem registers as graphics.library version 54. It
 * declares no fields of its own; bitmaps and rast ports come from the caller.
 */
#pragma once

#include "platform/graphics.h"

namespace tessel {

class LinuxGraphics : public GraphicsIFace {
public:
    void InitBitMap(BitMap* bitmap, int32_t depth, int32_t width, int32_t height) override;
    void InitRastPort(RastPort* rastPort) override;
    void WriteChunkyPixels(RastPort* rastPort, uint32_t xStart, uint32_t yStart, uint32_t xStop,
                           uint32_t yStop, const uint8_t* array, int32_t bytesPerRow) override;
};

}  // namespace tessel

using tessel::LinuxGraphics;
