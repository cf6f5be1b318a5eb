#include "platform/linux_graphics.h"

#include <algorithm>
#include <bit>
#include <cstring>

void LinuxGraphics::InitBitMap(BitMap* bitmap, int32_t depth, int32_t width, int32_t height) {
    bitmap->BytesPerRow = static_cast<uint16_t>(((width + 15) >> 4) << 1);
    bitmap->Rows = static_cast<uint16_t>(height);
    bitmap->Flags = 0;
    bitmap->Depth = static_cast<uint8_t>(depth);
    bitmap->pad = 0;
}

void LinuxGraphics::InitRastPort(RastPort* rastPort) { rastPort->BitMap = nullptr; }

namespace {

/// Pens for the pixels of one plane byte, pen k (the pixel at bit 7 - k) in
/// byte k of the result; positions outside first..last stay 0.
uint64_t GatherPens(const uint8_t* pens, uint32_t first, uint32_t last) {
    if (first == 0 && last == 7) {
        uint64_t group = 0;
        std::memcpy(&group, pens, 8);
        if constexpr (std::endian::native == std::endian::big) group = __builtin_bswap64(group);
        return group;
    }
    uint64_t group = 0;
    for (uint32_t k = first; k <= last; ++k) group |= uint64_t{pens[k - first]} << (8 * k);
    return group;
}

/// One plane's byte of eight pixels, the first pixel in the top bit: each
/// byte's bit of that plane is masked out and the multiply gathers the eight
/// bits, byte k's landing on bit 63 - k, into the top byte without carries.
uint8_t PlaneByte(uint64_t group, int plane) {
    uint64_t bits = (group >> plane) & 0x0101010101010101ULL;
    return static_cast<uint8_t>((bits * 0x8040201008040201ULL) >> 56);
}

}  // namespace

void LinuxGraphics::WriteChunkyPixels(RastPort* rastPort, uint32_t xStart, uint32_t yStart, uint32_t xStop,
                                      uint32_t yStop, const uint8_t* array, int32_t bytesPerRow) {
    BitMap* bitmap = rastPort->BitMap;
    if (bitmap == nullptr || xStop < xStart || yStop < yStart || bitmap->BytesPerRow == 0) return;
    int depth = bitmap->Depth < 8 ? bitmap->Depth : 8;
    uint32_t lastX = std::min<uint32_t>(xStop, bitmap->BytesPerRow * 8u - 1);
    if (lastX < xStart) return;
    // Plane bytes wholly inside the rectangle take eight pens at once; at
    // the ends of the rectangle only the bits inside it change.
    uint32_t firstFull = (xStart + 7) / 8;
    uint32_t endFull = (lastX + 1) / 8;
    bool twoPlanes = depth == 2 && bitmap->Planes[0] != nullptr && bitmap->Planes[1] != nullptr;
    auto putByte = [&](size_t rowOffset, const uint8_t* pens, uint32_t byte) {
        uint32_t first = std::max(xStart, byte * 8) - byte * 8;
        uint32_t last = std::min(lastX, byte * 8 + 7) - byte * 8;
        uint64_t group = GatherPens(pens + (byte * 8 + first - xStart), first, last);
        auto mask = static_cast<uint8_t>((0xFFu >> first) & (0xFFu << (7 - last)));
        for (int plane = 0; plane < depth; ++plane) {
            uint8_t* bits = bitmap->Planes[plane];
            if (bits == nullptr) continue;
            uint8_t& target = bits[rowOffset + byte];
            target = static_cast<uint8_t>((target & ~mask) | (PlaneByte(group, plane) & mask));
        }
    };
    for (uint32_t y = yStart; y <= yStop && y < bitmap->Rows; ++y) {
        const uint8_t* pens = array + static_cast<size_t>(y - yStart) * bytesPerRow;
        size_t rowOffset = static_cast<size_t>(y) * bitmap->BytesPerRow;
        if (xStart % 8 != 0) putByte(rowOffset, pens, xStart / 8);
        const uint8_t* group = pens + (firstFull * 8 - xStart);
        if (twoPlanes) {
            uint8_t* plane0 = bitmap->Planes[0] + rowOffset;
            uint8_t* plane1 = bitmap->Planes[1] + rowOffset;
            for (uint32_t byte = firstFull; byte < endFull; ++byte, group += 8) {
                uint64_t eight = GatherPens(group, 0, 7);
                plane0[byte] = PlaneByte(eight, 0);
                plane1[byte] = PlaneByte(eight, 1);
            }
        } else {
            for (uint32_t byte = firstFull; byte < endFull; ++byte, group += 8) {
                uint64_t eight = GatherPens(group, 0, 7);
                for (int plane = 0; plane < depth; ++plane) {
                    if (bitmap->Planes[plane] != nullptr) {
                        bitmap->Planes[plane][rowOffset + byte] = PlaneByte(eight, plane);
                    }
                }
            }
        }
        if ((lastX + 1) % 8 != 0 && lastX / 8 >= firstFull) putByte(rowOffset, pens, lastX / 8);
    }
}
