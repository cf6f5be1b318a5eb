// The icon codec module: its base record, its main interface, its method
// tags and error numbers, and the private record it hangs on icons.
#pragma once

#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/graphics.h"
#include "platform/icon.h"
#include "platform/utility.h"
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
constexpr Tag IMA_FirstQuery = IMA_FormatNames;
constexpr Tag IMA_LastQuery = IMA_Query12;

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

/// The largest icon file a load takes in and a save writes. An image is at
/// most 256 x 256 pixels, so a real icon is far smaller; the rest is room
/// for big attribute chunks. A load refuses a larger file with
/// ERROR_OBJECT_TOO_LARGE before anything of it is read; a save refuses with
/// it, leaving the icon file as it was, what would be larger. The module
/// checks this against its own table of limits at build time.
constexpr uint32_t MAX_ICON_FILE_SIZE = 64 * 1024 * 1024;

/// How many idle decompressors a module base keeps: one per task that loads
/// at once, up to this; a load beyond it makes its own and frees it after.
constexpr int kIdleInflaterSlots = 32;

struct libdeflate_decompressor;

struct ModuleBase {
    Library libNode;
    BPTR segList;
    SignalSemaphore openLock;
    uint32_t chunkLimit;
    uint32_t readMode;
    Library* SysBase;
    Library* DOSBase;
    Library* UtilityBase;
    Library* GfxBase;
    Library* IconBase;
    ExecIFace* IExec;
    DOSIFace* IDOS;
    UtilityIFace* IUtility;
    GraphicsIFace* IGraphics;
    IconIFace* IIcon;
    struct TesselIFace* IMain;
    /// Decompressors of the module's own read pass that no load is using,
    /// kept for the next loads; a slot is null when empty. Loads run on
    /// many tasks at once, so each takes one for itself (load/inflater_pool.h).
    struct libdeflate_decompressor* idleInflaters[kIdleInflaterSlots];
};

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
