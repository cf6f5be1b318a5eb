// The graphics interface: the part that turns pen arrays into bitplanes.
#pragma once

#include "platform/types.h"

struct BitMap {
    uint16_t BytesPerRow;
    uint16_t Rows;
    uint8_t Flags;
    uint8_t Depth;
    uint16_t pad;
    uint8_t* Planes[8];
};

struct RastPort {
    struct BitMap* BitMap;
};

class GraphicsIFace : public Interface {
public:
    virtual ~GraphicsIFace() = default;

    /// Sets up a bitmap record; rows are rounded up to whole 16-bit words.
    /// The plane pointers are the caller's.
    virtual void InitBitMap(BitMap* bitmap, int32_t depth, int32_t width, int32_t height) = 0;
    virtual void InitRastPort(RastPort* rastPort) = 0;
    /// Writes one pen byte per pixel of the rectangle into the planes of the
    /// port's bitmap: bit n of a pen goes to plane n, the leftmost pixel to the
    /// most significant bit.
    virtual void WriteChunkyPixels(RastPort* rastPort, uint32_t xStart, uint32_t yStart, uint32_t xStop,
                                   uint32_t yStop, const uint8_t* array, int32_t bytesPerRow) = 0;
};
