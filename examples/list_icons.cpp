// A program of its own on the host API: loads the tessel module and prints
// the type, size and tool types of each icon named on its command line. The
// host finds the module of the installation it belongs to by itself.
//
//     c++ list_icons.cpp $(pkg-config --cflags --libs tessel-host) -o list_icons
//     ./list_icons icons/Tool icons/Drawer.info
//
// (add -Wl,-rpath,$(pkg-config --variable=libdir tessel-host) when the
// installation is not on the loader's path), or with CMake:
//
//     find_package(TesselHost CONFIG REQUIRED)
//     target_link_libraries(list_icons PRIVATE Tessel::Host)
#include <cstdio>

#include "iconhost/iconhost.h"

int main(int argc, char** argv) {
    StandardSystem system;
    IconHost host(&system.exec);
    if (!host.Load("tessel")) {
        std::fprintf(stderr, "list_icons: %s\n", host.Error().c_str());
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        int32_t error = 0;
        DiskObject* icon = host.LoadIcon(argv[i], &error);
        if (icon == nullptr) {
            std::fprintf(stderr, "%s: error %d (%s)\n", argv[i], error, DosErrorName(error));
            status = 2;
            continue;
        }
        IconLibrary& icons = host.Icons();
        std::printf("%s: type %u, %u x %u, %s\n", argv[i], icon->do_Type, icons.Width(icon),
                    icons.Height(icon),
                    icons.ImageDataFormat(icon) == IDFMT_DIRECTMAPPED ? "direct colour" : "palette");
        for (char** entry = icon->do_ToolTypes; entry != nullptr && *entry != nullptr; ++entry) {
            std::printf("    %s\n", *entry);
        }
        icons.FreeIcon(icon);
    }
    return status;
}
