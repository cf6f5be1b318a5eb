/*
 * Turns the attribute bytes of an icon's chunk into fields of the icon record, and builds the same
 * bytes back from a record. Reading goes over the data twice, first to measure it, then to apply
 * it, so that the limits are tested and one block is taken for the strings before the record
 * changes. Writing is split the same way: one function gives the size, another fills a buffer of
 * that size, and the two must test the same conditions. The small size helpers near the middle are
 * shared by the measuring, sizing and writing functions, which keeps their figures in step.
 */
#include "format/attribute_chunk.h"

#include <cstring>

#include "format/big_endian.h"
#include "format/icon_types.h"
#include "library/module_base.h"

namespace {

constexpr uint32_t kNumericSize = kNumericAttributeSize;
constexpr uint32_t kIdSize = 4;
constexpr int32_t kStackMinimum = 4096;
// Marks a show or sort value that no attribute has set. A stored 0xFFFFFFFF becomes -1 as well,
// and so counts as not given.
constexpr int32_t kNotGiven = -1;
constexpr uint8_t kHighestType = WBKICK;
constexpr uint32_t kToolWindowAlign = 8;

// ICONATTR_DrawerShow's bits.
constexpr uint32_t kShowAllFiles = 0x1;
constexpr uint32_t kShowAsIcons = 0x2;
constexpr uint32_t kSortShift = 2;
constexpr uint32_t kSortMask = 0x3;

// Drops the upper half and reads the rest as signed: both 0x0000FFF6 and 0xFFFFFFF6 give -10, so
// box edges left of or above the origin survive.
int16_t Low16Signed(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

/// The strings an icon keeps from its chunk, carved in turn from one block of
/// the free list: the tool-type array first (pointer-aligned at the block's
/// start), then each string as it is met. One allocation instead of one per
/// string; every piece stays on the icon's list with the block.
struct StringBlock {
    char* next = nullptr;
    char* end = nullptr;

    /// A copy of length bytes and a terminating zero; the room was measured
    /// for every string of the chunk, so it never runs out.
    char* Copy(const char* text, size_t length) {
        // A null next covers the chunk without strings and the block that could not be allocated.
        // The caller then gets null, and the walk can go on.
        if (next == nullptr || static_cast<size_t>(end - next) < length + 1) return nullptr;
        char* copy = next;
        if (length != 0) std::memcpy(copy, text, length);
        copy[length] = '\0';
        next += length + 1;
        return copy;
    }
    /// The same without the trailing spaces; null when nothing remains.
    char* CopyTrimmed(const char* text, size_t length) {
        while (length > 0 && text[length - 1] == ' ') --length;
        // A string of spaces alone takes no room from the block.
        return length == 0 ? nullptr : Copy(text, length);
    }
};

}  // namespace

// Relies on the identifiers being numbered without gaps between these two; a new one beyond the
// last needs this bound moved.
bool IsKnownAttribute(uint32_t id) { return id >= ICONATTR_CurrentX && id <= ICONATTR_DrawerViewModes; }

bool IsDrawerAttribute(uint32_t id) {
    return (id >= ICONATTR_DrawerLeft && id <= ICONATTR_DrawerShow) ||
           (id >= ICONATTR_DrawerSort && id <= ICONATTR_DrawerCurrentY) || id == ICONATTR_DrawerFlags ||
           id == ICONATTR_DrawerViewModes;
}

// Makes the same tests in the same order as NextAttribute, so the answer fits the reason that walk
// stopped. A position where a whole attribute starts also gives End, so ask only after the walk
// has returned false.
AttributeStop AttributeStopAt(const uint8_t* data, size_t size, size_t pos) {
    if (pos >= size) return AttributeStop::End;
    if (size - pos < kIdSize) return AttributeStop::CutIdentifier;
    if (IsStringAttribute(ReadBE32(data + pos))) {
        return std::memchr(data + pos + kIdSize, 0, size - pos - kIdSize) == nullptr
                   ? AttributeStop::UnendedString
                   : AttributeStop::End;
    }
    return size - pos < kNumericSize ? AttributeStop::CutValue : AttributeStop::End;
}

void PutNumericAttribute(uint8_t* at, uint32_t id, uint32_t value) {
    PutBE32(at, id);
    PutBE32(at + kIdSize, value);
}

bool IsAttributeChunk(const SavedChunk& chunk) {
    return std::memcmp(chunk.name, ICON_ATTRIBUTE_CHUNK, 4) == 0;
}

// The result points into the caller's array, so changes made through it reach the list itself. A
// count of 0 gives null.
SavedChunk* FindAttributeChunk(SavedChunk* chunks, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (IsAttributeChunk(chunks[i])) return &chunks[i];
    }
    return nullptr;
}

// Stops at the first attribute that is cut short and counts the whole ones before it. Tool types
// "A=1" and "B" give 2 tool types and 4 + 2 = 6 string bytes, the zero bytes included.
AttributeMeasure MeasureAttributeChunk(const uint8_t* data, size_t size) {
    AttributeMeasure measure;
    Attribute attr{};
    for (size_t pos = 0; NextAttribute(data, size, &pos, &attr);) {
        if (attr.id == ICONATTR_ToolType) ++measure.toolTypes;
        if (IsStringAttribute(attr.id)) measure.stringBytes += attr.length + 1;
    }
    return measure;
}

// Position, type, stack size, frameless state and tool types go into the record during the walk.
// Drawer values and the two single strings are gathered first and applied after it, so their order
// in the chunk does not matter and the last of any duplicates wins. After a failed allocation,
// what could be set stays set.
int32_t ApplyAttributeChunk(ModuleBase* base, DiskObject* icon, FreeList* freeList, const uint8_t* data,
                            size_t size) {
    IconIFace* iconLib = base->IIcon;
    bool failed = false;
    Attribute attr{};

    // Counting pass: the tool-type array is made once, with room for all;
    // a chunk that would make more than the limits allow is refused first.
    AttributeMeasure measure = MeasureAttributeChunk(data, size);
    // Must come before the first write to the record and before the narrowing casts below, which
    // count on the limits.
    if (AttributeExcess(measure).Exceeded()) return ERROR_OBJECT_TOO_LARGE;
    auto toolTypeCount = static_cast<uint32_t>(measure.toolTypes);
    char** toolTypes = nullptr;
    uint32_t toolTypesFilled = 0;
    StringBlock strings;
    // Within the limits the block's size is far below 4 GiB.
    uint64_t arrayBytes = toolTypeCount != 0 ? (uint64_t{toolTypeCount} + 1) * sizeof(char*) : 0;
    uint64_t blockBytes = arrayBytes + measure.stringBytes;
    if (blockBytes != 0) {
        auto* block =
            static_cast<char*>(iconLib->FreeAlloc(freeList, static_cast<uint32_t>(blockBytes), MEMF_SHARED));
        if (block == nullptr) {
            failed = true;
        } else {
            // The strings start right after the pointer array. With two tool types and 8-byte
            // pointers the array takes (2 + 1) * 8 = 24 bytes, so the first string is at offset
            // 24.
            strings.next = block + arrayBytes;
            strings.end = block + blockBytes;
            if (toolTypeCount != 0) {
                toolTypes = reinterpret_cast<char**>(block);
                // The list ends in a null from the start and after each entry added, so the record
                // never holds an unterminated one.
                toolTypes[0] = nullptr;
                icon->do_ToolTypes = toolTypes;
            }
        }
    }

    // Starts from the default box, so a chunk that gives only some of the four edges gets the
    // defaults for the rest.
    int16_t box[4] = {kDefaultDrawerBox.left, kDefaultDrawerBox.top, kDefaultDrawerBox.width,
                      kDefaultDrawerBox.height};
    int32_t scrollX = 0, scrollY = 0;
    int32_t show = kNotGiven, sort = kNotGiven;
    uint32_t rawFlags = 0, rawViewModes = 0;
    bool flagsGiven = false, viewModesGiven = false, drawerSeen = false;
    // These point into the chunk data, not into the icon's memory, so they must be copied before
    // this function returns.
    const char* defaultTool = nullptr;
    size_t defaultToolLength = 0;
    const char* toolWindow = nullptr;
    size_t toolWindowLength = 0;

    for (size_t pos = 0; NextAttribute(data, size, &pos, &attr);) {
        uint32_t v = attr.value;
        switch (attr.id) {
            case ICONATTR_CurrentX:
                icon->do_CurrentX = static_cast<int32_t>(v);
                break;
            case ICONATTR_CurrentY:
                icon->do_CurrentY = static_cast<int32_t>(v);
                break;
            case ICONATTR_DrawerLeft:
            case ICONATTR_DrawerTop:
            case ICONATTR_DrawerWidth:
            case ICONATTR_DrawerHeight:
                // The index works only because the four identifiers follow each other in the order
                // left, top, width, height, the order of the box.
                box[attr.id - ICONATTR_DrawerLeft] = Low16Signed(v);
                // Only the four box attributes ask for a drawer record. Show, sort, scroll or raw
                // flags without any of them are read and then dropped.
                drawerSeen = true;
                break;
            case ICONATTR_DrawerShow:
                show = static_cast<int32_t>(v);
                break;
            case ICONATTR_DrawerSort:
                sort = static_cast<int32_t>(v);
                break;
            case ICONATTR_DrawerCurrentX:
                scrollX = static_cast<int32_t>(v);
                break;
            case ICONATTR_DrawerCurrentY:
                scrollY = static_cast<int32_t>(v);
                break;
            case ICONATTR_DrawerFlags:
                rawFlags = v;
                flagsGiven = true;
                break;
            case ICONATTR_DrawerViewModes:
                rawViewModes = v;
                viewModesGiven = true;
                break;
            case ICONATTR_StackSize:
                icon->do_StackSize = static_cast<int32_t>(v);
                break;
            case ICONATTR_Type: {
                // Only the low byte counts, so 0x103 is taken as type 3.
                uint8_t type = static_cast<uint8_t>(v & 0xFF);
                icon->do_Type = type > kHighestType ? 0 : type;  // 0: derived later
                break;
            }
            case ICONATTR_Frameless:
                iconLib->IconControl(icon, ICONCTRLA_SetFrameless, v != 0 ? 1u : 0u, TAG_DONE);
                break;
            case ICONATTR_DefaultTool:
                defaultTool = attr.text;
                defaultToolLength = attr.length;
                break;
            case ICONATTR_ToolWindow:
                toolWindow = attr.text;
                toolWindowLength = attr.length;
                break;
            case ICONATTR_ToolType:
                // Null here means the block could not be allocated. Otherwise the array cannot
                // overflow, since the measuring walk counted the same entries in the same data.
                if (toolTypes == nullptr) break;
                toolTypes[toolTypesFilled++] = strings.Copy(attr.text, attr.length);
                toolTypes[toolTypesFilled] = nullptr;
                break;
            default:
                break;  // unknown: 8 bytes, stepped over by the walk
        }
    }

    if (drawerSeen) {
        // Cleared memory matters: flags and view modes stay zero when the chunk gives neither the
        // raw values nor a show value.
        auto* drawer = static_cast<DrawerData*>(
            iconLib->FreeAlloc(freeList, sizeof(DrawerData), MEMF_CLEAR | MEMF_SHARED));
        if (drawer == nullptr) {
            failed = true;
        } else {
            icon->do_DrawerData = drawer;
            drawer->dd_NewWindow.LeftEdge = box[0];
            drawer->dd_NewWindow.TopEdge = box[1];
            drawer->dd_NewWindow.Width = box[2];
            drawer->dd_NewWindow.Height = box[3];
            drawer->dd_CurrentX = scrollX;
            drawer->dd_CurrentY = scrollY;
            // The raw platform values win over the composed show/sort pair.
            uint32_t showBits = static_cast<uint32_t>(show);
            if (flagsGiven) {
                drawer->dd_Flags = rawFlags;
            } else if (show != kNotGiven) {
                drawer->dd_Flags = (showBits & kShowAllFiles) ? DDFLAGS_SHOWALL : DDFLAGS_SHOWICONS;
            }
            if (viewModesGiven) {
                drawer->dd_ViewModes = static_cast<uint16_t>(rawViewModes & 0xFFFF);
            } else if (show != kNotGiven) {
                if (showBits & kShowAsIcons) {
                    drawer->dd_ViewModes = DDVM_BYICON;
                } else if (sort != kNotGiven) {
                    // A separate sort value goes before the sort bits inside show. It is used only
                    // when show was given and does not ask for icons.
                    drawer->dd_ViewModes = static_cast<uint16_t>(DDVM_BYNAME + static_cast<uint32_t>(sort));
                } else {
                    // Show 8 has neither of the low bits set, and (8 >> 2) & 3 = 2 gives
                    // DDVM_BYNAME + 2.
                    drawer->dd_ViewModes =
                        static_cast<uint16_t>(DDVM_BYNAME + ((showBits >> kSortShift) & kSortMask));
                }
            }
        }
    }

    if (defaultTool != nullptr) {
        // The room was measured with trailing spaces and for every duplicate, so this copy fits.
        // When nothing remains after trimming, the field keeps the value it had before.
        if (char* copy = strings.CopyTrimmed(defaultTool, defaultToolLength)) icon->do_DefaultTool = copy;
    }
    if (toolWindow != nullptr) {
        if (char* copy = strings.CopyTrimmed(toolWindow, toolWindowLength)) icon->do_ToolWindow = copy;
    }
    return failed ? ERROR_NO_FREE_STORE : 0;
}

namespace {

// The type decides, not the presence of drawer data; a type with a window but no data gets a block
// of defaults.
bool HasDrawerBlock(const DiskObject* icon) { return HasDrawerWindow(icon->do_Type); }

// The whole attribute, identifier and zero byte included, rounded up to a multiple of 8. Length 3
// gives (7 & ~7) + 8 = 8, an exact fit; length 4 gives (8 & ~7) + 8 = 16.
uint64_t ToolWindowSize(uint64_t length) {
    return ((length + kIdSize) & ~uint64_t{kToolWindowAlign - 1}) + kToolWindowAlign;
}

uint64_t StringSize(uint64_t length) { return kIdSize + length + 1; }

bool HasToolWindow(const DiskObject* icon) {
    return icon->do_ToolWindow != nullptr && icon->do_ToolWindow[0] != 0;
}

// Ten numeric attributes, 80 bytes. Both branches of the drawer part in WriteAttributeChunk must
// write exactly ten.
constexpr uint32_t kDrawerBlockSize = 10 * kNumericSize;

/// Appends attributes big-endian at a running position.
struct Writer {
    uint8_t* at;

    void Put32(uint32_t value) {
        PutBE32(at, value);
        at += 4;
    }
    void Number(uint32_t id, uint32_t value) {
        PutNumericAttribute(at, id, value);
        at += kNumericSize;
    }
    // The padding goes before the zero byte, so a reader sees it as trailing spaces of the text
    // and still finds the next attribute right after the zero.
    void String(uint32_t id, const char* text, size_t length, size_t padding) {
        Put32(id);
        if (length != 0) std::memcpy(at, text, length);
        at += length;
        std::memset(at, ' ', padding);
        at += padding;
        *at++ = 0;
    }
};

// Keeps the bit pattern: -1 is stored as 0xFFFFFFFF, and the reader's cast to int32_t brings -1
// back.
uint32_t Signed(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

AttributeMeasure MeasureIconAttributes(const DiskObject* icon) {
    // The string attributes WriteAttributeChunk writes, each as a reader
    // counts it: everything after the identifier.
    AttributeMeasure measure;
    // The padding counts, as it will be part of the string when read. Five characters make an
    // attribute of 16 bytes, hence 12 here: 5 of text, 6 spaces and the zero.
    if (HasToolWindow(icon))
        measure.stringBytes += ToolWindowSize(std::strlen(icon->do_ToolWindow)) - kIdSize;
    if (KeepsDefaultTool(icon->do_Type)) {
        measure.stringBytes += (icon->do_DefaultTool != nullptr ? std::strlen(icon->do_DefaultTool) : 0) + 1;
    }
    if (icon->do_ToolTypes != nullptr) {
        for (char** entry = icon->do_ToolTypes; *entry != nullptr; ++entry) {
            ++measure.toolTypes;
            measure.stringBytes += std::strlen(*entry) + 1;
        }
    }
    return measure;
}

// Each condition here has its twin in WriteAttributeChunk; change them together, or the writer
// runs past the buffer or leaves its end unfilled. The icon must not change between the two calls.
uint32_t AttributeChunkSize(const DiskObject* icon, bool frameless) {
    uint64_t size = 0;
    if (icon->do_CurrentX != NO_ICON_POSITION) size += kNumericSize;
    if (icon->do_CurrentY != NO_ICON_POSITION) size += kNumericSize;
    size += 2 * kNumericSize;  // type and stack size
    if (frameless) size += kNumericSize;
    if (HasDrawerBlock(icon)) size += kDrawerBlockSize;
    if (HasToolWindow(icon)) size += ToolWindowSize(std::strlen(icon->do_ToolWindow));
    if (KeepsDefaultTool(icon->do_Type)) {
        size += StringSize(icon->do_DefaultTool != nullptr ? std::strlen(icon->do_DefaultTool) : 0);
    }
    if (icon->do_ToolTypes != nullptr) {
        for (char** entry = icon->do_ToolTypes; *entry != nullptr; ++entry) {
            size += StringSize(std::strlen(*entry));
        }
    }
    return static_cast<uint32_t>(size);
}

void WriteAttributeChunk(const DiskObject* icon, bool frameless, uint8_t* out) {
    Writer w{out};
    // An unset position is left out altogether, so reading the chunk leaves that field of the
    // record as it was.
    if (icon->do_CurrentX != NO_ICON_POSITION) w.Number(ICONATTR_CurrentX, Signed(icon->do_CurrentX));
    if (icon->do_CurrentY != NO_ICON_POSITION) w.Number(ICONATTR_CurrentY, Signed(icon->do_CurrentY));
    w.Number(ICONATTR_Type, icon->do_Type);
    // A smaller stack size is raised in the chunk only, the record keeping its own: 2048 is
    // written as 4096.
    w.Number(ICONATTR_StackSize,
             Signed(icon->do_StackSize < kStackMinimum ? kStackMinimum : icon->do_StackSize));
    if (frameless) w.Number(ICONATTR_Frameless, 1);

    if (HasDrawerBlock(icon)) {
        const DrawerData* drawer = icon->do_DrawerData;
        if (drawer != nullptr) {
            const NewWindow& box = drawer->dd_NewWindow;
            uint32_t viewModes = drawer->dd_ViewModes;
            // Values below DDVM_BYICON count as by icon too, which also keeps the subtraction of
            // DDVM_BYNAME from wrapping for them.
            bool byIcon = viewModes <= DDVM_BYICON;
            // Moves bit 1 of the flags down to bit 0, so flags of 2 give 1. The sort order goes
            // above the two low bits: DDVM_BYNAME + 1 adds 1 << 2 = 4.
            uint32_t show = ((drawer->dd_Flags >> 1) & kShowAllFiles) |
                            (byIcon ? kShowAsIcons : (viewModes - DDVM_BYNAME) << kSortShift);
            w.Number(ICONATTR_DrawerLeft, Signed(box.LeftEdge));
            w.Number(ICONATTR_DrawerTop, Signed(box.TopEdge));
            w.Number(ICONATTR_DrawerWidth, Signed(box.Width));
            w.Number(ICONATTR_DrawerHeight, Signed(box.Height));
            w.Number(ICONATTR_DrawerShow, show);
            w.Number(ICONATTR_DrawerSort, byIcon ? 0 : viewModes - DDVM_BYNAME);
            w.Number(ICONATTR_DrawerCurrentX, Signed(drawer->dd_CurrentX));
            w.Number(ICONATTR_DrawerCurrentY, Signed(drawer->dd_CurrentY));
            // The reader prefers these raw values to show and sort, so flags and view modes come
            // back unchanged even where the composed pair cannot express them.
            w.Number(ICONATTR_DrawerFlags, drawer->dd_Flags);
            w.Number(ICONATTR_DrawerViewModes, viewModes);
        } else {
            w.Number(ICONATTR_DrawerLeft, Signed(kDefaultDrawerBox.left));
            w.Number(ICONATTR_DrawerTop, Signed(kDefaultDrawerBox.top));
            w.Number(ICONATTR_DrawerWidth, Signed(kDefaultDrawerBox.width));
            w.Number(ICONATTR_DrawerHeight, Signed(kDefaultDrawerBox.height));
            w.Number(ICONATTR_DrawerShow, kShowAsIcons);
            w.Number(ICONATTR_DrawerSort, 0);
            w.Number(ICONATTR_DrawerCurrentX, 0);
            w.Number(ICONATTR_DrawerCurrentY, 0);
            w.Number(ICONATTR_DrawerFlags, 0);
            w.Number(ICONATTR_DrawerViewModes, 0);
        }
    }

    if (HasToolWindow(icon)) {
        // Five characters need 16 - 10 = 6 spaces.
        size_t length = std::strlen(icon->do_ToolWindow);
        // Spaces up to the next multiple of 8 for the whole attribute.
        auto padding = static_cast<size_t>(ToolWindowSize(length) - StringSize(length));
        w.String(ICONATTR_ToolWindow, icon->do_ToolWindow, length, padding);
    }
    if (KeepsDefaultTool(icon->do_Type)) {
        // A missing default tool is written as an empty string, 5 bytes, which AttributeChunkSize
        // counts too. Reading it back sets nothing.
        const char* tool = icon->do_DefaultTool != nullptr ? icon->do_DefaultTool : "";
        w.String(ICONATTR_DefaultTool, tool, std::strlen(tool), 0);
    }
    if (icon->do_ToolTypes != nullptr) {
        // The array must end in a null pointer. Empty entries are written as well and keep their
        // place in the list.
        for (char** entry = icon->do_ToolTypes; *entry != nullptr; ++entry) {
            w.String(ICONATTR_ToolType, *entry, std::strlen(*entry), 0);
        }
    }
}
