// Feeds arbitrary bytes to the module as an icon file, in both read modes,
// and saves and reloads what loads. Built as a libFuzzer target with clang
// (TESSEL_FUZZ=ON), or linked with replay_main.cpp to run a corpus.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "iconhost/icon_host.h"
#include "platform/system.h"

namespace {

struct Harness {
    StandardSystem system;
    IconHost host{&system.exec};
    std::string dir;

    Harness() {
        char pattern[] = "/tmp/tessel-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        dir = made;
        // No user setting may change what is exercised.
        setenv("TESSEL_ENV_DIR", dir.c_str(), 1);
        if (!host.Load("tessel", TESSEL_FUZZ_MODULE_DIR)) {
            std::fprintf(stderr, "fuzz: %s\n", host.Error().c_str());
            std::abort();
        }
    }
};

Harness& TheHarness() {
    static Harness harness;
    return harness;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);
}

}  // namespace

/// Loads that succeeded, for the replay runner's summary.
size_t fuzz_loaded_icons = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = TheHarness();
    std::string input = h.dir + "/input.info";
    std::string output = h.dir + "/output.info";
    WriteAll(input, data, size);
    auto* base = reinterpret_cast<ModuleBase*>(h.host.Base());
    for (uint32_t mode : {READMODE_STANDARD, READMODE_CUSTOM}) {
        base->readMode = mode;
        int32_t error = 0;
        DiskObject* icon = h.host.LoadIcon(input.c_str(), &error);
        if (icon == nullptr) continue;
        ++fuzz_loaded_icons;
        if (h.host.SaveIcon(output.c_str(), icon, false, &error)) {
            DiskObject* again = h.host.LoadIcon(output.c_str(), &error);
            if (again == nullptr) std::abort();  // what we wrote must read back
            h.host.Icons().FreeIcon(again);
        }
        h.host.Icons().FreeIcon(icon);
    }
    base->readMode = READMODE_STANDARD;
    return 0;
}
