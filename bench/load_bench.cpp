// Loading icons through the host: the two read modes side by side on the
// same files, and a batch of icons read with one open module against a
// module opened anew for each icon (what a tool must not do).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "iconhost/icon_host.h"
#include "library/module_base.h"
#include "platform/system.h"

namespace {

// Files both read modes accept: 8-bit, not interlaced, grey, RGB, palette, RGBA.
const char* const kFiles[] = {"basn0g08.png", "basn2c08.png", "basn3p08.png", "basn6a08.png"};

// Owns the directory the benchmarks load from: the constructor fills it and the destructor removes
// it. The process id in its name keeps concurrent runs apart.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        dir = std::filesystem::temp_directory_path() / ("tessel-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "env");
        setenv("TESSEL_ENV_DIR", (dir / "env").c_str(), 1);
        // Each copy gains an ".info" ending that Icon() leaves off, since LoadIcon is given the
        // name without it: "basn0g08.png.info" is loaded as "basn0g08.png".
        for (const char* file : kFiles) {
            std::filesystem::copy_file(std::filesystem::path(TESSEL_PNGSUITE_DIR) / file,
                                       dir / (std::string(file) + ".info"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    // The index wraps over the four files, so i = 5 gives basn2c08.png and a batch of 100 loads
    // each file 25 times. It must not be negative.
    std::string Icon(int i) const { return (dir / kFiles[i % 4]).string(); }
};

// Built on the first call and shared by all the benchmarks; its destructor runs at normal process
// exit.
Scratch& Files() {
    static Scratch scratch;
    return scratch;
}

// The module is opened before the timed loop, so the result covers loading and freeing icons but
// not the opening.
void LoadAll(benchmark::State& state, uint32_t readMode) {
    StandardSystem system;
    IconHost host(&system.exec);
    if (!host.Load("tessel", TESSEL_BENCH_MODULE_DIR)) {
        state.SkipWithError(host.Error().c_str());
        return;
    }
    // The mode lives in the module's base, so it can be set only once Load has succeeded.
    reinterpret_cast<ModuleBase*>(host.Base())->readMode = readMode;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            int32_t error = 0;
            DiskObject* icon = host.LoadIcon(Files().Icon(i).c_str(), &error);
            if (icon == nullptr) {
                // SkipWithError does not leave the loop by itself, hence the return.
                state.SkipWithError("a file did not load");
                return;
            }
            host.Icons().FreeIcon(icon);
        }
    }
    // Four icons per iteration, so the rate reads as icons per second.
    state.SetItemsProcessed(state.iterations() * 4);
}

void BM_LoadStandard(benchmark::State& state) { LoadAll(state, READMODE_STANDARD); }
void BM_LoadCustom(benchmark::State& state) { LoadAll(state, READMODE_CUSTOM); }
BENCHMARK(BM_LoadStandard);
BENCHMARK(BM_LoadCustom);

// Host and module are set up inside the timed loop, spreading one opening over 100 loads.
void BM_BatchOneModuleOpen(benchmark::State& state) {
    for (auto _ : state) {
        StandardSystem system;
        IconHost host(&system.exec);
        host.Load("tessel", TESSEL_BENCH_MODULE_DIR);
        for (int i = 0; i < 100; ++i) {
            int32_t error = 0;
            if (DiskObject* icon = host.LoadIcon(Files().Icon(i).c_str(), &error))
                host.Icons().FreeIcon(icon);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// Here system and host live for a single icon, so each iteration pays for 100 openings and
// teardowns. The item count matches the other batch, which makes the two rates directly
// comparable.
void BM_BatchModulePerIcon(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            StandardSystem system;
            IconHost host(&system.exec);
            host.Load("tessel", TESSEL_BENCH_MODULE_DIR);
            int32_t error = 0;
            if (DiskObject* icon = host.LoadIcon(Files().Icon(i).c_str(), &error))
                host.Icons().FreeIcon(icon);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BatchOneModuleOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchModulePerIcon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
