// Which instruction set extensions this process may use, for the passes
// chosen at run time.
//
// The C library has read the processor's identification once, at the
// program's start, and keeps what the system enables of it; asking it runs
// no CPUID. Under a hypervisor each CPUID is a trap costing microseconds,
// and the compiler's own feature test (`__builtin_cpu_supports`) links a
// constructor that runs a dozen of them at every open of the module.
#pragma once

// The C library's header spells its answers as C's _Bool, which GCC takes in
// C++ and clang does not.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TESSEL_FEATURES_FROM_LIBC 1
#endif

#if defined(__x86_64__) && defined(__GNUC__)
inline bool ProcessorRunsSsse3() {
#if defined(TESSEL_FEATURES_FROM_LIBC)
    return CPU_FEATURE_ACTIVE(SSSE3);
#else
    return __builtin_cpu_supports("ssse3");
#endif
}

inline bool ProcessorRunsAvx() {
#if defined(TESSEL_FEATURES_FROM_LIBC)
    return CPU_FEATURE_ACTIVE(AVX);
#else
    return __builtin_cpu_supports("avx");
#endif
}

inline bool ProcessorRunsAvx2() {
#if defined(TESSEL_FEATURES_FROM_LIBC)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return __builtin_cpu_supports("avx2");
#endif
}
#endif
