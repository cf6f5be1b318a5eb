// Feeds arbitrary bytes to the module as an icon file, in both read modes,
// saves and reloads what loads, and stores a position into the file in place.
// Built as a libFuzzer target with clang
// (TESSEL_FUZZ=ON), or linked with replay_main.cpp to run a corpus.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/// A 1x1 palette icon to store when the input gives none.
DiskObject* TemplateIcon(Harness& h) {
    IconLibrary& icons = h.host.Icons();
    DiskObject* icon = icons.NewIcon();
    FreeList* list = icons.FreeListOf(icon);
    auto* pixels = static_cast<uint8_t*>(icons.FreeAlloc(list, 1, MEMF_CLEAR));
    auto* palette = static_cast<uint8_t*>(icons.FreeAlloc(list, 3, MEMF_CLEAR));
    icon->do_Type = WBTOOL;
    icons.IconControl(icon, ICONCTRLA_SetImageDataFormat, IDFMT_PALETTEMAPPED, ICONCTRLA_SetWidth, 1,
                      ICONCTRLA_SetHeight, 1, ICONCTRLA_SetImageData1, pixels, ICONCTRLA_SetPalette1,
                      palette, ICONCTRLA_SetPaletteSize1, 1, ICONCTRLA_SetTransparentColor1, -1,
                      TAG_DONE);
    return icon;
}

/// Stores only a position into the input file, which exercises the in-place
/// rewrite on whatever the file holds; what was loadable must stay loadable
/// and carry the new position.
void MovePosition(Harness& h, const std::string& input, const uint8_t* data, size_t size) {
    // With several attribute chunks the rewrite patches the last one while the
    // standard reader takes the first, so the position is checked only with one.
    int attributeChunks = 0;
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "icOn", 4) == 0) ++attributeChunks;
    }
    int32_t error = 0;
    DiskObject* icon = h.host.LoadIcon(input.c_str(), &error);
    bool loadable = icon != nullptr;
    if (!loadable) icon = TemplateIcon(h);
    icon->do_CurrentX = 17;
    icon->do_CurrentY = -3;
    if (h.host.SaveIcon(input.c_str(), icon, true, &error)) {
        DiskObject* again = h.host.LoadIcon(input.c_str(), &error);
        if (loadable && again == nullptr) std::abort();
        if (again != nullptr && attributeChunks <= 1 &&
            (again->do_CurrentX != 17 || again->do_CurrentY != -3)) {
            std::abort();
        }
        if (again != nullptr) h.host.Icons().FreeIcon(again);
    }
    h.host.Icons().FreeIcon(icon);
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
    MovePosition(h, input, data, size);
    return 0;
}
