// Objects a run keeps until the process ends: the command line's parser,
// the session with its module.
#pragma once

#include <memory>

/// Whether such objects are freed before the process ends. The system takes
/// back a process's memory and mappings at once, so freeing them one by one
/// (the parser's options, the icon library, unloading the module) is only
/// worth it where a leak check looks: the sanitizer builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kFreedBeforeExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kFreedBeforeExit = true;
#else
inline constexpr bool kFreedBeforeExit = false;
#endif
#else
inline constexpr bool kFreedBeforeExit = false;
#endif

template <typename T>
struct FreeBeforeExit {
    void operator()(T* object) const {
        if constexpr (kFreedBeforeExit) delete object;
    }
};

/// Owns an object that lives as long as the process does.
template <typename T>
using KeptUntilExit = std::unique_ptr<T, FreeBeforeExit<T>>;
