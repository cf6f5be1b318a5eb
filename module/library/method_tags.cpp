/*
 * Turns a method's tag list into a record of addresses in one walk, leaving absent tags at null so
 * that callers can test for each. Nothing is read through the addresses here; once the walk is
 * over, the two error outputs are cleared.
 */
#include "library/method_tags.h"

MethodTags ReadMethodTags(ModuleBase* base, const TagItem* tags) {
    MethodTags found;
    const TagItem* state = tags;
    while (const TagItem* item = base->IUtility->NextTagItem(&state)) {
        switch (item->ti_Tag) {
            case IMA_ErrorCode:
                found.errorCode = reinterpret_cast<int32_t*>(item->ti_Data);
                break;
            case IMA_ErrorTag:
                found.errorTag = reinterpret_cast<const TagItem**>(item->ti_Data);
                break;
            case IMA_FreeList:
                found.freeList = reinterpret_cast<FreeList*>(item->ti_Data);
                break;
            case IMA_SaveTags:
                found.saveTags = reinterpret_cast<const TagItem*>(item->ti_Data);
                break;
            case IMA_FormatFound:
                found.formatFound = reinterpret_cast<const char**>(item->ti_Data);
                break;
            case IMA_SaveFormat:
                found.saveFormat = reinterpret_cast<const char*>(item->ti_Data);
                break;
            case IMA_ErrorCause:
                found.errorCause = reinterpret_cast<char*>(item->ti_Data);
                break;
            default:
                break;
        }
    }
    // Cleared after the walk, so of two equal tags only the last one's variable is written.
    // ModuleQuery relies on these zeros: it takes any other value as a failure.
    if (found.errorCode != nullptr) *found.errorCode = 0;
    if (found.errorTag != nullptr) *found.errorTag = nullptr;
    return found;
}
