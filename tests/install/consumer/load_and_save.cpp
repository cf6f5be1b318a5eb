// A program of its own on an installed host: loads the icon named on its
// command line, stores a new position with a full save, and reads it back.
// It is given no module directory, so it checks that the host finds the
// module of the installation it was built against.
#include <cstdio>

#include "iconhost/iconhost.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_and_save ICON\n");
        return 1;
    }
    StandardSystem system;
    IconHost host(&system.exec);
    if (!host.Load("tessel")) {
        std::fprintf(stderr, "load_and_save: %s\n", host.Error().c_str());
        return 2;
    }
    int32_t error = 0;
    DiskObject* icon = host.LoadIcon(argv[1], &error);
    if (icon == nullptr) {
        std::fprintf(stderr, "%s: load: error %d (%s)\n", argv[1], error, DosErrorName(error));
        return 2;
    }
    icon->do_CurrentX = 123;
    icon->do_CurrentY = 45;
    bool saved = host.SaveIcon(argv[1], icon, false, &error);
    host.Icons().FreeIcon(icon);
    if (!saved) {
        std::fprintf(stderr, "%s: save: error %d (%s)\n", argv[1], error, DosErrorName(error));
        return 2;
    }
    icon = host.LoadIcon(argv[1], &error);
    if (icon == nullptr) {
        std::fprintf(stderr, "%s: reload: error %d (%s)\n", argv[1], error, DosErrorName(error));
        return 2;
    }
    std::printf("%s: saved and read back at %d,%d, %u x %u\n", argv[1], icon->do_CurrentX, icon->do_CurrentY,
                host.Icons().Width(icon), host.Icons().Height(icon));
    host.Icons().FreeIcon(icon);
    return 0;
}
