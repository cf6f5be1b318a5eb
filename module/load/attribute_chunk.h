// The "icOn" attribute chunk: reading it into an icon record, and building
// it from one.
#pragma once

#include "tessel/tessel.h"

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

constexpr uint8_t kAttributeChunkName[5] = {'i', 'c', 'O', 'n', 0};

/// Bounds on what one attribute chunk may make, far beyond any real icon: a
/// chunk of millions of (even empty) tool types would otherwise take a block
/// and an array entry for each. Strings count with their zero bytes: every
/// tool type, default tool and tool window attribute of the chunk.
constexpr uint32_t kMaxToolTypes = 16384;
constexpr uint32_t kMaxAttributeStringBytes = 16 * 1024 * 1024;

/// Applies the chunk's attributes to the icon record, taking what the record
/// keeps from freeList. Returns 0; ERROR_OBJECT_TOO_LARGE, with the record
/// untouched, for a chunk beyond the bounds above; or ERROR_NO_FREE_STORE
/// when some allocation failed (the walk is finished first).
int32_t ApplyAttributeChunk(ModuleBase* base, DiskObject* icon, FreeList* freeList,
                            const uint8_t* data, size_t size);

/// Bytes of the attribute data a full save writes for the icon.
uint32_t AttributeChunkSize(const DiskObject* icon, bool frameless);
/// Writes exactly AttributeChunkSize(icon, frameless) bytes to out.
void WriteAttributeChunk(const DiskObject* icon, bool frameless, uint8_t* out);
