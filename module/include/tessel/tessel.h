// The icon codec module as its callers see it: its main interface, its
// method and query tags, and the private record it hangs on icons. The
// module's base record stays opaque here; only the module knows its fields.
#pragma once

#include "platform/exec.h"
#include "platform/icon.h"
#include "tessel/icon_attributes.h"

// Method tags.
constexpr Tag IMA_ErrorCode = 0x80440001;
constexpr Tag IMA_FreeList = 0x80440002;
constexpr Tag IMA_SaveTags = 0x80440003;
constexpr Tag IMA_FormatFound = 0x80440004;
constexpr Tag IMA_SaveFormat = 0x80440007;
constexpr Tag IMA_ErrorTag = 0x80440008;
// Query tags.
constexpr Tag IMA_FormatNames = 0x80440009;
constexpr Tag IMA_FormatDescriptions = 0x8044000A;
constexpr Tag IMA_IconBase = 0x8044000B;
constexpr Tag IMA_IconIFace = 0x8044000C;
constexpr Tag IMA_ChunkLimit = 0x8044000D;
constexpr Tag IMA_Query0E = 0x8044000E;
constexpr Tag IMA_Query0F = 0x8044000F;
constexpr Tag IMA_Query10 = 0x80440010;
constexpr Tag IMA_IconFormat = 0x80440011;
constexpr Tag IMA_Query12 = 0x80440012;

// Why a LoadIcon or SaveIcon failed, in words, beside the error number:
// ti_Data is the address of a buffer of IMA_ERROR_CAUSE_SIZE bytes. An
// empty string is stored there at entry; on failure, when the module knows
// more than the number, one line of printable ASCII without a line end
// naming the fault: the chunk and its offset, the PNG library's message, or
// the limit or refusal ("IHDR chunk at offset 8: CRC error"). The words are
// for people and may change between releases; the error number is what a
// program tests. The text is carried by the call itself (no record is kept
// between calls), so loads on many tasks at once each get their own.
constexpr Tag IMA_ErrorCause = 0x80440013;
constexpr uint32_t IMA_ERROR_CAUSE_SIZE = 256;

// Read modes.
constexpr uint32_t READMODE_STANDARD = 0;
constexpr uint32_t READMODE_CUSTOM = 1;

constexpr uint32_t DEFAULT_CHUNK_LIMIT = 128;

// What ModuleQuery answers. It carries out each query tag of its list and
// returns how many it answered; where ti_Data is the address of a variable,
// the answer is stored there. A failing tag stores its error number through
// IMA_ErrorCode and its item through IMA_ErrorTag, when given.
//   IMA_FormatNames, IMA_FormatDescriptions: const char* const*, a constant
//     list ended by null: "PNG"; "Portable Network Graphics".
//   IMA_IconBase, IMA_IconIFace: the icon library's base and interface,
//     handed in (null: 122). The module calls the icon library through the
//     interface.
//   IMA_ChunkLimit: the bound, in bytes, on the chunk data kept while one
//     image is read (any value, 0 included; DEFAULT_CHUNK_LIMIT at first).
//     It survives closes and reopens of the module.
//   IMA_IconFormat: const char*, "PNG" when the query's icon carries this
//     module's private record (no icon: 116; none or another's: 212).
//   IMA_Query0E, IMA_Query0F, IMA_Query10, IMA_Query12: uint32_t, asked by
//     the icon library; the module answers 1, 1, 0 and 1, always, and gives
//     them no meaning of its own.
//   IMA_GetReadMode, IMA_GetChunkLimit: uint32_t, the read mode the module
//     took when it was first opened (READMODE_STANDARD or READMODE_CUSTOM)
//     and the chunk bound in force (no address: 116).
constexpr Tag IMA_GetReadMode = 0x80440020;
constexpr Tag IMA_GetChunkLimit = 0x80440021;

/// The largest icon file a load takes in and a save writes. An image is at
/// most 256 x 256 pixels, so a real icon is far smaller; the rest is room
/// for big attribute chunks. A load refuses a larger file with
/// ERROR_OBJECT_TOO_LARGE before anything of it is read; a save refuses with
/// it, leaving the icon file as it was, what would be larger. The module
/// checks this against its own table of limits at build time.
constexpr uint32_t MAX_ICON_FILE_SIZE = 64 * 1024 * 1024;

/// The module's base record; its address marks the module's private records.
struct ModuleBase;

/// One kept PNG chunk; laid out as the PNG library's unknown-chunk record so
/// that arrays of them are handed to it unchanged.
struct SavedChunk {
    uint8_t name[5];
    uint8_t* data;
    size_t size;
    uint8_t location;
};

/// The record the module hangs on each icon it reads.
struct ModulePrivate {
    ModuleBase* owner;  // first, so any module can tell its own records
    SavedChunk* chunks;
    uint32_t chunkCount;
};

/// The "main" interface: Obtain, Release, two unused slots, then the methods,
/// each followed by its twin that takes the tag items inline. The inline
/// items are (Tag, pointer-sized data) pairs ended by TAG_DONE or TAG_MORE;
/// integer data must be passed pointer-sized. Obtain and Release take any
/// interface, so that exec can call them without knowing the table.
struct TesselIFace {
    InterfaceData Data;
    uint32_t (*Obtain)(Interface* self) noexcept;
    uint32_t (*Release)(Interface* self) noexcept;
    void* Expunge;
    void* Clone;
    uint32_t (*ModuleQuery)(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
    uint32_t (*ModuleQueryTags)(TesselIFace* self, DiskObject* icon, ...) noexcept;
    DiskObject* (*LoadIcon)(TesselIFace* self, const char* name, DiskObject* icon,
                            const TagItem* tags) noexcept;
    DiskObject* (*LoadIconTags)(TesselIFace* self, const char* name, DiskObject* icon, ...) noexcept;
    int32_t (*SaveIcon)(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept;
    int32_t (*SaveIconTags)(TesselIFace* self, const char* name, DiskObject* icon, ...) noexcept;
    int32_t (*AttachPrivate)(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
    int32_t (*AttachPrivateTags)(TesselIFace* self, DiskObject* icon, ...) noexcept;
    void (*DetachPrivate)(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
    void (*DetachPrivateTags)(TesselIFace* self, DiskObject* icon, ...) noexcept;
    ModulePrivate* (*DuplicatePrivate)(TesselIFace* self, DiskObject* icon, const TagItem* tags) noexcept;
    ModulePrivate* (*DuplicatePrivateTags)(TesselIFace* self, DiskObject* icon, ...) noexcept;
    uint32_t (*ReservedMethod)(TesselIFace* self, uint32_t a, uint32_t b, const TagItem* tags) noexcept;
    uint32_t (*ReservedMethodTags)(TesselIFace* self, uint32_t a, uint32_t b, ...) noexcept;
};

/// The one symbol a module exports: the record the host builds the library from.
extern "C" const LibraryDescriptor* GetLibraryDescriptor(void);
constexpr const char* LIBRARY_DESCRIPTOR_SYMBOL = "GetLibraryDescriptor";
