/*
 * Walks tag lists and compares strings without regard to ASCII case. FindTagItem runs on
 * NextTagItem, so both follow the same control tags, and Stricmp is Strnicmp with the largest
 * length.
 */
#include "platform/linux_utility.h"

namespace {

int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

const TagItem* LinuxUtility::NextTagItem(const TagItem** state) {
    if (state == nullptr) return nullptr;
    const TagItem* item = *state;
    while (item != nullptr) {
        switch (item->ti_Tag) {
            case TAG_DONE:
                item = nullptr;
                break;
            case TAG_IGNORE:
                ++item;
                break;
            case TAG_MORE:
                item = reinterpret_cast<const TagItem*>(item->ti_Data);
                break;
            case TAG_SKIP:
                // With ti_Data 2 the step is 3: the skip item itself and the two after it.
                item += 1 + item->ti_Data;
                break;
            default:
                *state = item + 1;
                return item;
        }
    }
    *state = nullptr;
    return nullptr;
}

// The walk goes on to the end of the list, so with duplicates the last match wins.
const TagItem* LinuxUtility::FindTagItem(Tag tag, const TagItem* list) {
    const TagItem* found = nullptr;
    const TagItem* state = list;
    while (const TagItem* item = NextTagItem(&state)) {
        if (item->ti_Tag == tag) found = item;
    }
    return found;
}

int32_t LinuxUtility::Stricmp(const char* a, const char* b) { return Strnicmp(a, b, INT32_MAX); }

int32_t LinuxUtility::Strnicmp(const char* a, const char* b, int32_t length) {
    // Null sorts before every string, the empty one included, and equals another null.
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    for (int32_t i = 0; i < length; ++i) {
        int ca = Fold(static_cast<unsigned char>(a[i]));
        int cb = Fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}
