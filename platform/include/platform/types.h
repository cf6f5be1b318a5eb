// Basic records and numbers of the platform that the module, the host and the
// stand-in layer share. Layouts are our own; names follow the platform.
#pragma once

#include <cstddef>
#include <cstdint>

using Tag = uint32_t;
using BPTR = intptr_t;  // file handles and locks; 0 is "none"

/// One tag item. On this host the data is pointer-sized.
struct TagItem {
    Tag ti_Tag;
    uintptr_t ti_Data;
};

// Control items understood by NextTagItem.
constexpr Tag TAG_DONE = 0;  // end of the list
constexpr Tag TAG_END = 0;
constexpr Tag TAG_IGNORE = 1;  // skip this item
constexpr Tag TAG_MORE = 2;    // ti_Data points at the list that continues this one
constexpr Tag TAG_SKIP = 3;    // skip this item and the next ti_Data items
constexpr Tag TAG_USER = 0x80000000u;

// Node types.
constexpr uint8_t NT_UNKNOWN = 0;
constexpr uint8_t NT_TASK = 1;
constexpr uint8_t NT_INTERFACE = 5;
constexpr uint8_t NT_MESSAGE = 5;
constexpr uint8_t NT_LIBRARY = 9;
constexpr uint8_t NT_PROCESS = 13;

struct Node {
    Node* ln_Succ;
    Node* ln_Pred;
    uint8_t ln_Type;
    int8_t ln_Pri;
    const char* ln_Name;
};

struct List {
    Node* lh_Head;
    Node* lh_Tail;
    Node* lh_TailPred;
    uint8_t lh_Type;
};

/// A task; a process is a task whose node type is NT_PROCESS.
struct Task {
    Node tc_Node;
};

// Library flags.
constexpr uint8_t LIBF_DELEXP = 0x08;  // expunge waits for the last close

struct Library {
    Node lib_Node;
    uint8_t lib_Flags;
    uint8_t lib_ABIVersion;
    uint16_t lib_NegSize;
    uint16_t lib_PosSize;
    uint16_t lib_Version;
    uint16_t lib_Revision;
    const char* lib_IdString;
    uint32_t lib_Sum;
    uint16_t lib_OpenCnt;
};

// Interface flags (InterfaceData::Flags).
constexpr uint32_t IFLF_VECTORS = 0x01;  // a table of C entries follows the header

/// Header of every interface.
struct InterfaceData {
    Library* LibBase = nullptr;
    uint32_t RefCount = 0;
    uint32_t Version = 0;
    uint32_t Flags = 0;
    const char* Name = nullptr;
    Library* Owner = nullptr;  // the library whose interface list holds this one
};

/// Common start of every interface. Interfaces of the stand-in libraries are
/// C++ classes derived from it; interfaces that a loaded library describes are
/// C tables that start with the same header, followed by Obtain and Release.
struct Interface {
    InterfaceData Data;
};

/// The C layout of an interface made from a library's vector table.
struct VectorInterface {
    InterfaceData Data;
    uint32_t (*Obtain)(Interface* self) noexcept;
    uint32_t (*Release)(Interface* self) noexcept;
};

struct SignalSemaphore;

// Memory attributes.
constexpr uint32_t MEMF_ANY = 0;
constexpr uint32_t MEMF_PUBLIC = 0x1;
constexpr uint32_t MEMF_CHIP = 0x2;
constexpr uint32_t MEMF_SHARED = 0x1000;
constexpr uint32_t MEMF_CLEAR = 0x10000;

// The platform's error numbers (what IoErr reports).
constexpr int32_t ERROR_NO_FREE_STORE = 103;
constexpr int32_t ERROR_BAD_TEMPLATE = 114;
constexpr int32_t ERROR_BAD_NUMBER = 115;
constexpr int32_t ERROR_REQUIRED_ARG_MISSING = 116;
constexpr int32_t ERROR_KEY_NEEDS_ARG = 117;
constexpr int32_t ERROR_TOO_MANY_ARGS = 118;
constexpr int32_t ERROR_UNMATCHED_QUOTES = 119;
constexpr int32_t ERROR_LINE_TOO_LONG = 120;
constexpr int32_t ERROR_INVALID_RESIDENT_LIBRARY = 122;
constexpr int32_t ERROR_OBJECT_IN_USE = 202;
constexpr int32_t ERROR_OBJECT_EXISTS = 203;
constexpr int32_t ERROR_DIR_NOT_FOUND = 204;
constexpr int32_t ERROR_OBJECT_NOT_FOUND = 205;
constexpr int32_t ERROR_OBJECT_TOO_LARGE = 207;
constexpr int32_t ERROR_ACTION_NOT_KNOWN = 209;
constexpr int32_t ERROR_INVALID_COMPONENT_NAME = 210;
constexpr int32_t ERROR_INVALID_LOCK = 211;
constexpr int32_t ERROR_OBJECT_WRONG_TYPE = 212;
constexpr int32_t ERROR_DISK_WRITE_PROTECTED = 214;
constexpr int32_t ERROR_RENAME_ACROSS_DEVICES = 215;
constexpr int32_t ERROR_DIRECTORY_NOT_EMPTY = 216;
constexpr int32_t ERROR_TOO_MANY_LEVELS = 217;
constexpr int32_t ERROR_SEEK_ERROR = 219;
constexpr int32_t ERROR_DISK_FULL = 221;
constexpr int32_t ERROR_DELETE_PROTECTED = 222;
constexpr int32_t ERROR_WRITE_PROTECTED = 223;
constexpr int32_t ERROR_READ_PROTECTED = 224;
constexpr int32_t ERROR_NOT_A_DOS_DISK = 225;
constexpr int32_t ERROR_NO_MORE_ENTRIES = 232;
constexpr int32_t ERROR_IS_SOFT_LINK = 233;
constexpr int32_t ERROR_NOT_IMPLEMENTED = 236;

namespace tessel {
/// Name of a platform error number, for messages ("object wrong type").
const char* DosErrorName(int32_t code);
}  // namespace tessel
using tessel::DosErrorName;
