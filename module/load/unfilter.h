// Undoing PNG row filters in place, for the built-in read pass.
#pragma once

#include <cstdint>

/// Undoes the row filters (PNG standard, 9.2) where the rows lie: row r's
/// filter byte at r * (stride + 1), its `stride` bytes right after it. `bpp`
/// is the byte distance to the corresponding byte of the pixel on the left
/// (1, 3 or 4). False for a filter type above 4, which would shift every
/// later row, or for another byte distance.
bool UnfilterRows(uint8_t* data, uint32_t stride, uint32_t height, uint32_t bpp);
