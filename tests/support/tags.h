// Building tag lists in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

template <typename T>
uintptr_t TagData(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(value);
    } else {
        return static_cast<uintptr_t>(value);
    }
}

/// {tag, data} pairs followed by TAG_DONE.
inline std::vector<TagItem> Tags(std::initializer_list<TagItem> items) {
    std::vector<TagItem> list(items);
    list.push_back({TAG_DONE, 0});
    return list;
}
