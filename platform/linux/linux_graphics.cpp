#include "platform/linux_graphics.h"

void LinuxGraphics::InitBitMap(BitMap* bitmap, int32_t depth, int32_t width, int32_t height) {
    bitmap->BytesPerRow = static_cast<uint16_t>(((width + 15) >> 4) << 1);
    bitmap->Rows = static_cast<uint16_t>(height);
    bitmap->Flags = 0;
    bitmap->Depth = static_cast<uint8_t>(depth);
    bitmap->pad = 0;
}

void LinuxGraphics::InitRastPort(RastPort* rastPort) { rastPort->BitMap = nullptr; }

void LinuxGraphics::WriteChunkyPixels(RastPort* rastPort, uint32_t xStart, uint32_t yStart,
                                      uint32_t xStop, uint32_t yStop, const uint8_t* array,
                                      int32_t bytesPerRow) {
    BitMap* bitmap = rastPort->BitMap;
    if (bitmap == nullptr || xStop < xStart || yStop < yStart) return;
    for (uint32_t y = yStart; y <= yStop && y < bitmap->Rows; ++y) {
        const uint8_t* pens = array + static_cast<size_t>(y - yStart) * bytesPerRow;
        for (uint32_t x = xStart; x <= xStop && x < bitmap->BytesPerRow * 8u; ++x) {
            uint8_t pen = pens[x - xStart];
            size_t offset = static_cast<size_t>(y) * bitmap->BytesPerRow + x / 8;
            uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
            for (int plane = 0; plane < bitmap->Depth && plane < 8; ++plane) {
                uint8_t* row = bitmap->Planes[plane];
                if (row == nullptr) continue;
                if (pen & (1 << plane)) {
                    row[offset] |= mask;
                } else {
                    row[offset] &= static_cast<uint8_t>(~mask);
                }
            }
        }
    }
}
