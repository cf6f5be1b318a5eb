// The "icOn" attribute chunk of a PNG icon file: its chunk type and the
// identifiers of its attributes, and the location bits of a kept chunk.
// Plain constants, so that programs that write icon files themselves (the
// example icons, the fuzz seeds, the benchmarks' corpus, the tests'
// builders) take them from here.
#pragma once

#include <cstdint>

/// The attribute chunk's type: ancillary, private, safe to copy.
constexpr char ICON_ATTRIBUTE_CHUNK[5] = "icOn";

// Attribute identifiers, each 32-bit big-endian. String attributes (tool
// window, default tool, tool type) are followed by their bytes and a zero
// byte; every other attribute, known or not, by a 32-bit value.
constexpr uint32_t ICONATTR_CurrentX = 0x80001001;
constexpr uint32_t ICONATTR_CurrentY = 0x80001002;
constexpr uint32_t ICONATTR_DrawerLeft = 0x80001003;
constexpr uint32_t ICONATTR_DrawerTop = 0x80001004;
constexpr uint32_t ICONATTR_DrawerWidth = 0x80001005;
constexpr uint32_t ICONATTR_DrawerHeight = 0x80001006;
constexpr uint32_t ICONATTR_DrawerShow = 0x80001007;
constexpr uint32_t ICONATTR_ToolWindow = 0x80001008;
constexpr uint32_t ICONATTR_StackSize = 0x80001009;
constexpr uint32_t ICONATTR_DefaultTool = 0x8000100A;
constexpr uint32_t ICONATTR_ToolType = 0x8000100B;
constexpr uint32_t ICONATTR_DrawerSort = 0x8000100C;
constexpr uint32_t ICONATTR_DrawerCurrentX = 0x8000100D;
constexpr uint32_t ICONATTR_DrawerCurrentY = 0x8000100E;
constexpr uint32_t ICONATTR_Type = 0x8000100F;
constexpr uint32_t ICONATTR_Frameless = 0x80001010;
constexpr uint32_t ICONATTR_DrawerFlags = 0x80001011;
constexpr uint32_t ICONATTR_DrawerViewModes = 0x80001012;

// Location bits of a kept chunk: what came before it in its datastream.
constexpr uint8_t CHUNK_AFTER_HEADER = 0x01;
constexpr uint8_t CHUNK_AFTER_PALETTE = 0x02;
constexpr uint8_t CHUNK_IMAGE_DATA_MET = 0x04;
constexpr uint8_t CHUNK_AFTER_IMAGE_DATA = 0x08;
