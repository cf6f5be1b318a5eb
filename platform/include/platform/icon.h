// Icon records and the interface through which an icon module calls back into
// the icon library.
#pragma once

#include <type_traits>

#include "platform/types.h"

constexpr uint16_t WB_DISKMAGIC = 0xE310;
constexpr uint16_t WB_DISKVERSION = 1;
// As a signed value this is -2147483648, the lowest int32_t, so zero and ordinary negative
// coordinates stay distinct from it.
constexpr int32_t NO_ICON_POSITION = static_cast<int32_t>(0x80000000u);

// Icon types.
constexpr uint8_t WBDISK = 1;
constexpr uint8_t WBDRAWER = 2;
constexpr uint8_t WBTOOL = 3;
constexpr uint8_t WBPROJECT = 4;
constexpr uint8_t WBGARBAGE = 5;
constexpr uint8_t WBDEVICE = 6;
constexpr uint8_t WBKICK = 7;

struct Image {
    int16_t LeftEdge;
    int16_t TopEdge;
    int16_t Width;
    int16_t Height;
    int16_t Depth;
    uint16_t* ImageData;
    uint8_t PlanePick;
    uint8_t PlaneOnOff;
    Image* NextImage;
};

// Gadget flags.
constexpr uint16_t GFLG_GADGHBOX = 0x1;
constexpr uint16_t GFLG_GADGHIMAGE = 0x2;
constexpr uint16_t GFLG_GADGIMAGE = 0x4;

struct Gadget {
    Gadget* NextGadget;
    int16_t LeftEdge;
    int16_t TopEdge;
    uint16_t Width;
    uint16_t Height;
    uint16_t Flags;
    uint16_t Activation;
    uint16_t GadgetType;
    void* GadgetRender;
    void* SelectRender;
    void* GadgetText;
    int32_t MutualExclude;
    void* SpecialInfo;
    uint16_t GadgetID;
    uintptr_t UserData;
};

struct NewWindow {
    int16_t LeftEdge;
    int16_t TopEdge;
    int16_t Width;
    int16_t Height;
    uint8_t DetailPen;
    uint8_t BlockPen;
    uint32_t IDCMPFlags;
    uint32_t Flags;
    void* FirstGadget;
    void* CheckMark;
    char* Title;
    void* Screen;
    void* BitMap;
    int16_t MinWidth;
    int16_t MinHeight;
    uint16_t MaxWidth;
    uint16_t MaxHeight;
    uint16_t Type;
};

// Drawer flags and view modes.
constexpr uint32_t DDFLAGS_SHOWICONS = 1;
constexpr uint32_t DDFLAGS_SHOWALL = 2;
// View modes are consecutive numbers, not bits: DDVM_BYDATE (3) contains the bits of 1 and 2, so
// compare for equality instead of masking.
constexpr uint16_t DDVM_BYICON = 1;
constexpr uint16_t DDVM_BYNAME = 2;
constexpr uint16_t DDVM_BYDATE = 3;
constexpr uint16_t DDVM_BYSIZE = 4;
constexpr uint16_t DDVM_BYTYPE = 5;

struct DrawerData {
    NewWindow dd_NewWindow;
    int32_t dd_CurrentX;
    int32_t dd_CurrentY;
    uint32_t dd_Flags;
    uint16_t dd_ViewModes;
};

// The gadget is embedded, while strings, tool types and drawer data are pointers; a plain struct
// copy therefore shares them with the original.
struct DiskObject {
    uint16_t do_Magic;
    uint16_t do_Version;
    Gadget do_Gadget;
    uint8_t do_Type;
    char* do_DefaultTool;
    char** do_ToolTypes;
    int32_t do_CurrentX;
    int32_t do_CurrentY;
    DrawerData* do_DrawerData;
    char* do_ToolWindow;
    int32_t do_StackSize;
};

/// The blocks an icon owns; opaque to modules, which reach it only through
/// FreeAlloc and FreeFree.
struct FreeList {
    // Copying a FreeList copies just this pointer, so both copies refer to the same bookkeeping.
    void* fl_Private;
};

// IconControl tags: set and get twins one number apart; 1 and 2 name the images.
constexpr Tag ICONCTRLA_SetTransparentColor1 = 0x80009010;
constexpr Tag ICONCTRLA_GetTransparentColor1 = 0x80009011;
constexpr Tag ICONCTRLA_SetTransparentColor2 = 0x80009012;
constexpr Tag ICONCTRLA_GetTransparentColor2 = 0x80009013;
constexpr Tag ICONCTRLA_SetPalette1 = 0x80009014;
constexpr Tag ICONCTRLA_GetPalette1 = 0x80009015;
constexpr Tag ICONCTRLA_SetPalette2 = 0x80009016;
constexpr Tag ICONCTRLA_GetPalette2 = 0x80009017;
constexpr Tag ICONCTRLA_SetPaletteSize1 = 0x80009018;
constexpr Tag ICONCTRLA_GetPaletteSize1 = 0x80009019;
constexpr Tag ICONCTRLA_SetPaletteSize2 = 0x8000901A;
constexpr Tag ICONCTRLA_GetPaletteSize2 = 0x8000901B;
constexpr Tag ICONCTRLA_SetImageData1 = 0x8000901C;
constexpr Tag ICONCTRLA_GetImageData1 = 0x8000901D;
constexpr Tag ICONCTRLA_SetImageData2 = 0x8000901E;
constexpr Tag ICONCTRLA_GetImageData2 = 0x8000901F;
constexpr Tag ICONCTRLA_SetFrameless = 0x80009020;
constexpr Tag ICONCTRLA_GetFrameless = 0x80009021;
constexpr Tag ICONCTRLA_SetWidth = 0x80009026;
constexpr Tag ICONCTRLA_GetWidth = 0x80009027;
constexpr Tag ICONCTRLA_SetHeight = 0x80009028;
constexpr Tag ICONCTRLA_GetHeight = 0x80009029;
constexpr Tag ICONCTRLA_HasRealImage2 = 0x8000902C;
// Here the set tag is odd (0x67) and the get tag even (0x68), the reverse of the pairs above, so
// the low bit cannot tell a set from a get.
constexpr Tag ICONCTRLA_SetImageDataFormat = 0x80009067;
constexpr Tag ICONCTRLA_GetImageDataFormat = 0x80009068;
constexpr Tag ICONCTRLA_SetModulePrivate = 0x80009069;
constexpr Tag ICONCTRLA_GetModulePrivate = 0x8000906A;

constexpr Tag ICONPUTA_OnlyUpdatePosition = 0x80009048;

// Image data formats.
constexpr uint32_t IDFMT_PALETTEMAPPED = 1;
constexpr uint32_t IDFMT_DIRECTMAPPED = 2;

/// What an icon module may call in the icon library.
class IconIFace : public Interface {
public:
    virtual ~IconIFace() = default;

    // Can return null, so callers check before writing. Without MEMF_CLEAR the contents are
    // unspecified, and the caller has to fill every byte it later relies on.
    virtual void* FreeAlloc(FreeList* freeList, uint32_t size, uint32_t attributes) = 0;
    // The block must come from the same list it is released to.
    virtual void FreeFree(FreeList* freeList, void* block) = 0;
    virtual uint32_t IconControlA(DiskObject* icon, const TagItem* tags) = 0;

    /// Tags inline: IconControl(icon, TAG, value, ..., TAG_DONE). Values may be
    /// pointers or integers; each becomes one pointer-sized tag data word.
    template <typename... Args>
    uint32_t IconControl(DiskObject* icon, Args... args) {
        // Two pairs and TAG_DONE make five arguments, an odd count. Only the count is checked, not
        // that the last argument really is TAG_DONE.
        static_assert(sizeof...(Args) % 2 == 1, "tag/value pairs followed by TAG_DONE");
        uintptr_t words[] = {ToWord(args)...};
        // Integer division drops the closing argument: five arguments give two pairs, plus one
        // slot for the terminator. The array lives on this call's stack, so the pointer handed to
        // IconControlA is valid only until that call returns.
        TagItem items[sizeof...(Args) / 2 + 1];
        for (size_t i = 0; i < sizeof...(Args) / 2; ++i) {
            items[i].ti_Tag = static_cast<Tag>(words[2 * i]);
            items[i].ti_Data = words[2 * i + 1];
        }
        // The terminator is written here and not copied from the last argument, so the list is
        // ended even when there are no pairs.
        items[sizeof...(Args) / 2] = {TAG_DONE, 0};
        return IconControlA(icon, items);
    }

private:
    template <typename T>
    static uintptr_t ToWord(T value) {
        // The branches are chosen at compile time because a pointer needs reinterpret_cast and an
        // integer static_cast. A bare nullptr matches neither kind and does not compile; pass a
        // typed null pointer or 0.
        if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<uintptr_t>(value);
        } else if constexpr (std::is_signed_v<T>) {
            // Widening through intptr_t keeps the sign: an int32_t of -1 becomes a word with all
            // bits set, which reads as -1 again when cast back.
            return static_cast<uintptr_t>(static_cast<intptr_t>(value));
        } else {
            // Unsigned values are extended with zeros, so 0x80009010 keeps its value in a 64-bit
            // word.
            return static_cast<uintptr_t>(value);
        }
    }
};
