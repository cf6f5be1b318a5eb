/*
 * Turns coded numeric fields into fixed English words, each function returning a string literal
 * that the caller must not free. The functions share no state, and a value that matches nothing
 * still gets a word, not null.
 */
#include "text/record_words.h"

#include "platform/icon.h"
#include "tessel/icon_attributes.h"

const char* ViewModeName(uint32_t mode) {
    switch (mode) {
        case 0:
            return "default";
        case DDVM_BYICON:
            return "by icon";
        case DDVM_BYNAME:
            return "by name";
        case DDVM_BYDATE:
            return "by date";
        case DDVM_BYSIZE:
            return "by size";
        case DDVM_BYTYPE:
            return "by type";
        default:
            return "unknown";
    }
}

const char* DrawerFlagsName(uint32_t flags) {
    switch (flags) {
        case 0:
            return "default";
        case DDFLAGS_SHOWICONS:
            return "show only icons";
        case DDFLAGS_SHOWALL:
            return "show all files";
        default:
            return "unknown";
    }
}

const char* LocationText(uint32_t location) {
    // Tested from the latest position to the earliest, so with several bits set the latest one
    // names the place.
    if (location & CHUNK_AFTER_IMAGE_DATA) return "after image data";
    if (location & CHUNK_AFTER_PALETTE) return "before image data";
    if (location & CHUNK_AFTER_HEADER) return "before palette";
    return "unplaced";
}
