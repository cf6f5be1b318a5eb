/*
 * Tag-list walking and string comparison behind utility.library. A walk keeps its position in the
 * caller's state pointer, which NextTagItem advances.
 */
#pragma once

#include "platform/utility.h"

namespace tessel {

class LinuxUtility : public UtilityIFace {
public:
    const TagItem* NextTagItem(const TagItem** state) override;
    const TagItem* FindTagItem(Tag tag, const TagItem* list) override;
    int32_t Stricmp(const char* a, const char* b) override;
    int32_t Strnicmp(const char* a, const char* b, int32_t length) override;
};

}  // namespace tessel

using tessel::LinuxUtility;
