// The utility interface: tag lists and string comparison.
#pragma once

#include "platform/types.h"

class UtilityIFace : public Interface {
public:
    virtual ~UtilityIFace() = default;

    /// Returns the next ordinary item of a tag list and advances the state,
    /// obeying TAG_DONE, TAG_IGNORE, TAG_SKIP and TAG_MORE; null at the end.
    virtual const TagItem* NextTagItem(const TagItem** state) = 0;
    /// The last item with the tag, or null.
    virtual const TagItem* FindTagItem(Tag tag, const TagItem* list) = 0;
    virtual int32_t Stricmp(const char* a, const char* b) = 0;
    virtual int32_t Strnicmp(const char* a, const char* b, int32_t length) = 0;
};
