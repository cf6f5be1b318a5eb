// Loads under exhausted memory: each input is loaded in both read modes once
// as it is and once with the general allocator, the icon's free list and dos
// objects failing at calls chosen by a generator seeded from the input. A
// load either succeeds or reports an error; a failure of memory never makes
// an icon of a file that does not load, nor changes the images of one that
// does (only kept chunks and the selected image may be lost quietly); the
// planar images of an icon show its images; and after every load nothing is
// left with the general allocator or the dos library, nor freed that the
// icon's list does not hold.
#include <filesystem>

#include "fuzz_support.h"

namespace {

using fuzz::Expect;

fuzz::HostHarness& TheHarness() {
    static fuzz::HostHarness harness;
    return harness;
}

/// What one load gave, with the images it holds.
struct Outcome {
    bool loaded = false;
    int32_t error = 0;
    fuzz::ImageSnapshot images[2];
};

Outcome LoadChecked(fuzz::HostHarness& h, const std::string& path, uint32_t mode) {
    FakeExec& exec = h.system.exec;
    FakeDOS& dos = h.system.dos;
    size_t liveBefore = exec.LiveAllocations();
    int foreignBefore = h.Icons().foreign_frees;
    Outcome outcome;
    DiskObject* icon = h.Load(path, mode, &outcome.error);
    outcome.loaded = icon != nullptr;
    Expect(outcome.loaded == (outcome.error == 0), "a load succeeds or reports an error");
    Expect(exec.LiveAllocations() == liveBefore, "nothing of the load left with the general allocator");
    Expect(dos.OpenFiles() == 0 && dos.HeldLocks() == 0 && dos.LiveDosObjects() == 0,
           "no file, lock or dos object left");
    Expect(h.Icons().foreign_frees == foreignBefore, "no block freed that the icon's list does not hold");
    if (icon != nullptr) {
        fuzz::ExpectPlanarImages(h.Icons(), icon);
        outcome.images[0] = fuzz::TakeImage(h.Icons(), icon, 1);
        outcome.images[1] = fuzz::TakeImage(h.Icons(), icon, 2);
        h.Icons().FreeIcon(icon);
    }
    return outcome;
}

/// Plans the failures of one load: the Nth call of one allocator or of
/// both, and sometimes every call after it; now and then a dos object too.
void PlanFailures(fuzz::HostHarness& h, uint64_t seed) {
    FakeExec& exec = h.system.exec;
    FakeIconLibrary& icons = h.Icons();
    uint64_t state = seed;
    uint64_t which = fuzz::NextRandom(&state) % 3;
    exec.ResetCounts();
    h.system.dos.ResetCounts();
    icons.free_alloc_calls = 0;
    if (which != 1) {
        // The PNG library's working memory comes from the general allocator too.
        exec.fail_alloc_at = 1 + static_cast<int>(fuzz::NextRandom(&state) % 64);
        exec.fail_all_allocs_after = fuzz::NextRandom(&state) % 4 == 0;
    }
    if (which != 0) {
        icons.fail_free_alloc_at = 1 + static_cast<int>(fuzz::NextRandom(&state) % 80);
        icons.fail_all_free_allocs_after = fuzz::NextRandom(&state) % 4 == 0;
    }
    if (fuzz::NextRandom(&state) % 4 == 0) {
        h.system.dos.fail_alloc_dos_object_at = 1 + static_cast<int>(fuzz::NextRandom(&state) % 3);
    }
}

void ClearFailures(fuzz::HostHarness& h) {
    h.system.exec.fail_alloc_at = 0;
    h.system.exec.fail_all_allocs_after = false;
    h.Icons().fail_free_alloc_at = 0;
    h.Icons().fail_all_free_allocs_after = false;
    h.system.dos.fail_alloc_dos_object_at = 0;
}

}  // namespace

size_t fuzz_accepted_inputs = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    fuzz::HostHarness& h = TheHarness();
    fuzz::EndOfRun endOfRun(h.system);
    // Most inputs with their CRCs set right, so that the library's pass gets
    // far enough to run short of memory.
    uint64_t seed = fuzz::Hash(input, inputSize);
    fuzz::Bytes bytes =
        seed % 4 != 0 ? fuzz::WithCorrectCrcs(input, inputSize) : fuzz::Bytes(input, input + inputSize);
    // Named by its object, a directory, so that the load also forms the
    // file's name and examines the object for its type.
    std::string object = h.Path("Work");
    std::filesystem::create_directories(object);
    fuzz::WriteFile(object + ".info", bytes.data(), bytes.size());
    for (uint32_t mode : {READMODE_STANDARD, READMODE_CUSTOM}) {
        Outcome plain = LoadChecked(h, object, mode);
        PlanFailures(h, seed ^ mode);
        Outcome starved = LoadChecked(h, object, mode);
        ClearFailures(h);
        if (plain.loaded) ++fuzz_accepted_inputs;
        if (!starved.loaded) {
            // The library's pass reports memory it lacked inside the library as 212.
            bool expected = starved.error == ERROR_NO_FREE_STORE || starved.error == plain.error ||
                            (mode == READMODE_STANDARD && starved.error == ERROR_OBJECT_WRONG_TYPE);
            Expect(expected, "a load short of memory fails with ERROR_NO_FREE_STORE");
            continue;
        }
        Expect(plain.loaded, "a failure of memory never makes an icon of a file that does not load");
        Expect(starved.images[0] == plain.images[0], "the image is the same short of memory");
        Expect(!starved.images[1].present || starved.images[1] == plain.images[1],
               "a selected image is the same short of memory, or missing");
    }
    return 0;
}
