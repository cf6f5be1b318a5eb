// What the host builds the library from, and the entry point that runs when
// the shared object is started as a command.
#include "library/methods.h"

namespace {

const void* const kManagerVectors[] = {
    reinterpret_cast<const void*>(&InterfaceObtain),
    reinterpret_cast<const void*>(&InterfaceRelease),
    nullptr,
    nullptr,
    reinterpret_cast<const void*>(&LibOpen),
    reinterpret_cast<const void*>(&LibClose),
    reinterpret_cast<const void*>(&LibExpunge),
};

const void* const kMainVectors[] = {
    reinterpret_cast<const void*>(&InterfaceObtain),
    reinterpret_cast<const void*>(&InterfaceRelease),
    nullptr,  // no expunge entry
    nullptr,  // no clone entry
    reinterpret_cast<const void*>(&ModuleQuery),
    reinterpret_cast<const void*>(&ModuleQueryTags),
    reinterpret_cast<const void*>(&LoadIcon),
    reinterpret_cast<const void*>(&LoadIconTags),
    reinterpret_cast<const void*>(&SaveIcon),
    reinterpret_cast<const void*>(&SaveIconTags),
    reinterpret_cast<const void*>(&AttachPrivate),
    reinterpret_cast<const void*>(&AttachPrivateTags),
    reinterpret_cast<const void*>(&DetachPrivate),
    reinterpret_cast<const void*>(&DetachPrivateTags),
    reinterpret_cast<const void*>(&DuplicatePrivate),
    reinterpret_cast<const void*>(&DuplicatePrivateTags),
    reinterpret_cast<const void*>(&ReservedMethod),
    reinterpret_cast<const void*>(&ReservedMethodTags),
};

static_assert(sizeof(kMainVectors) + sizeof(InterfaceData) == sizeof(TesselIFace),
              "the main interface table and its C layout disagree");
static_assert(sizeof(kManagerVectors) + sizeof(InterfaceData) == sizeof(LibraryManagerInterface),
              "the library interface table and its C layout disagree");

const InterfaceDescriptor kInterfaces[] = {
    {"__library", 1, kManagerVectors, sizeof(kManagerVectors) / sizeof(kManagerVectors[0])},
    {"main", 1, kMainVectors, sizeof(kMainVectors) / sizeof(kMainVectors[0])},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// Read by version tools.
extern "C" __attribute__((used, visibility("default"))) const char tessel_version_string[] =
    "$VER: tessel 53.1 (26.8.2008)";

namespace {

const LibraryDescriptor kDescriptor = {
    "tessel", 53, 1, "tessel 53.1 (26.8.2008)\r\n", sizeof(ModuleBase), &LibInit, kInterfaces,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LibraryDescriptor* GetLibraryDescriptor(void) {
    return &kDescriptor;
}

#ifdef TESSEL_PROGRAM_INTERPRETER
// Started as a command, the library does nothing and returns 10. The loader
// has not set up the C library for us here, so leave through the kernel.
extern "C" const char tessel_interp[] __attribute__((used, section(".interp"))) = TESSEL_PROGRAM_INTERPRETER;

extern "C" __attribute__((noreturn, used)) void TesselCommandEntry(void) {
#if defined(__x86_64__)
    asm volatile("mov $231, %%eax\n\tmov $10, %%edi\n\tsyscall" ::: "memory");
#elif defined(__aarch64__)
    asm volatile("mov x8, #94\n\tmov x0, #10\n\tsvc #0" ::: "memory");
#endif
    __builtin_unreachable();
}
#endif
