// Loads the icon module through the host and prints what it answers.
#include <cstdio>

#include "iconhost/icon_host.h"
#include "platform/system.h"

// Exits with 1 if the module cannot be loaded, otherwise prints its name, version, answer count
// and formats, and exits with 0.
int main() {
    StandardSystem system;
    IconHost host(&system.exec);
    // The build directory is tried first, and the host's own search runs only if that fails; the
    // message printed is the one the host holds after both attempts.
    if (!host.Load("tessel", TESSEL_BUILD_MODULE_DIR) && !host.Load("tessel")) {
        std::fprintf(stderr, "module_info: %s\n", host.Error().c_str());
        return 1;
    }
    TesselIFace* main = host.Main();
    const char* const* names = nullptr;
    const char* const* descriptions = nullptr;
    const TagItem query[] = {
        {IMA_FormatNames, reinterpret_cast<uintptr_t>(&names)},
        {IMA_FormatDescriptions, reinterpret_cast<uintptr_t>(&descriptions)},
        {TAG_DONE, 0},
    };
    uint32_t answered = main->ModuleQuery(main, nullptr, query);
    Library* base = host.Base();
    std::printf("module: %s %u.%u\n", base->lib_Node.ln_Name, base->lib_Version, base->lib_Revision);
    std::printf("answers: %u\n", answered);
    // The list ends at a null entry, and a null list prints nothing; descriptions are matched to
    // names by index.
    for (int i = 0; names && names[i]; ++i) {
        std::printf("format: %s (%s)\n", names[i], descriptions ? descriptions[i] : "");
    }
    return 0;
}
