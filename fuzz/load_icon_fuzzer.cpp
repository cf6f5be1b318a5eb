// Feeds arbitrary bytes to the module as an icon file, half of them with
// their chunks' CRCs set right, in both read modes: the planar images of what
// loads show its images; it is saved and must read back with the same images
// and attributes; a file of one datastream loaded with that datastream twice
// must give it as the selected image too; and a position is stored into the
// file in place. Built as a libFuzzer target with clang (TESSEL_FUZZ=ON), or
// linked with replay_main.cpp to run a corpus.
#include <cstring>

#include "fuzz_support.h"

namespace {

using fuzz::Expect;

fuzz::HostHarness& TheHarness() {
    static fuzz::HostHarness harness;
    return harness;
}

/// What a read gives back of an image, in the given read mode, after a save
/// of it: the module's own decoder clears the colour of clear pixels, and a
/// transparent index that names no palette entry (the module's decoder takes
/// a transparency chunk longer than the palette) cannot be written.
fuzz::ImageSnapshot AsReadBack(fuzz::ImageSnapshot image, uint32_t mode) {
    if (image.format == IDFMT_PALETTEMAPPED && image.transparent >= 0 &&
        static_cast<uint32_t>(image.transparent) >= image.paletteSize) {
        image.transparent = -1;
    }
    return mode == READMODE_CUSTOM ? fuzz::ClearedTransparentColours(image) : image;
}

/// A 1x1 palette icon to store when the input gives none.
DiskObject* TemplateIcon(fuzz::HostHarness& h) {
    IconLibrary& icons = h.Icons();
    DiskObject* icon = icons.NewIcon();
    FreeList* list = icons.FreeListOf(icon);
    auto* pixels = static_cast<uint8_t*>(icons.FreeAlloc(list, 1, MEMF_CLEAR));
    auto* palette = static_cast<uint8_t*>(icons.FreeAlloc(list, 3, MEMF_CLEAR));
    icon->do_Type = WBTOOL;
    icons.IconControl(icon, ICONCTRLA_SetImageDataFormat, IDFMT_PALETTEMAPPED, ICONCTRLA_SetWidth, 1,
                      ICONCTRLA_SetHeight, 1, ICONCTRLA_SetImageData1, pixels, ICONCTRLA_SetPalette1, palette,
                      ICONCTRLA_SetPaletteSize1, 1, ICONCTRLA_SetTransparentColor1, -1, TAG_DONE);
    return icon;
}

/// Saves a loaded icon in full and reads it back in the same mode.
void SaveAndReload(fuzz::HostHarness& h, DiskObject* icon, uint32_t mode) {
    std::string output = h.Path("output.info");
    int32_t error = 0;
    if (!h.host.SaveIcon(output.c_str(), icon, false, &error)) return;
    DiskObject* again = h.Load(output, mode, &error);
    Expect(again != nullptr, "what was saved reads back");
    fuzz::ExpectAttributesReadBack(h.Icons(), icon, again);
    fuzz::ExpectPlanarImages(h.Icons(), again);
    for (int which : {1, 2}) {
        fuzz::ImageSnapshot saved = fuzz::TakeImage(h.Icons(), icon, which);
        fuzz::ImageSnapshot read = fuzz::TakeImage(h.Icons(), again, which);
        Expect(AsReadBack(saved, mode) == AsReadBack(read, mode), "a saved image reads back the same");
    }
    h.Icons().FreeIcon(again);
}

/// A file holding the input's one datastream twice must give it as both images.
void LoadTwice(fuzz::HostHarness& h, DiskObject* icon, uint32_t mode, const uint8_t* data, size_t size) {
    fuzz::Datastream stream = fuzz::WalkDatastream(data, size, 0);
    if (!stream.ended || stream.end != size) return;
    fuzz::Bytes twice(data, data + size);
    twice.insert(twice.end(), data, data + size);
    std::string path = h.Path("twice.info");
    fuzz::WriteFile(path, twice.data(), twice.size());
    int32_t error = 0;
    DiskObject* both = h.Load(path, mode, &error);
    Expect(both != nullptr, "a datastream twice loads as its first one does");
    fuzz::ImageSnapshot first = fuzz::TakeImage(h.Icons(), icon, 1);
    Expect(fuzz::TakeImage(h.Icons(), both, 1) == first, "the first image is the same");
    Expect(fuzz::TakeImage(h.Icons(), both, 2) == first, "the repeated datastream is the selected image");
    fuzz::ExpectPlanarImages(h.Icons(), both);
    h.Icons().FreeIcon(both);
}

/// Stores only a position into the input file, which exercises the in-place
/// rewrite (or the full save it falls back to) on whatever the file holds;
/// what was loadable must stay loadable and carry the new position.
void MovePosition(fuzz::HostHarness& h, const std::string& input, const uint8_t* data, size_t size) {
    // With several attribute chunks the rewrite patches the last one while the
    // standard reader takes the first, so the position is checked only with one.
    int attributeChunks = 0;
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, "icOn", 4) == 0) ++attributeChunks;
    }
    int32_t error = 0;
    DiskObject* icon = h.Load(input, READMODE_STANDARD, &error);
    bool loadable = icon != nullptr;
    if (!loadable) icon = TemplateIcon(h);
    icon->do_CurrentX = 17;
    icon->do_CurrentY = -3;
    if (h.host.SaveIcon(input.c_str(), icon, true, &error)) {
        DiskObject* again = h.Load(input, READMODE_STANDARD, &error);
        Expect(!loadable || again != nullptr, "a loadable icon stays loadable after a move");
        Expect(
            again == nullptr || attributeChunks > 1 || (again->do_CurrentX == 17 && again->do_CurrentY == -3),
            "a moved icon carries its new position");
        if (again != nullptr) h.Icons().FreeIcon(again);
    }
    h.Icons().FreeIcon(icon);
}

}  // namespace

size_t fuzz_accepted_inputs = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HostHarness& h = TheHarness();
    fuzz::EndOfRun endOfRun(h.system);
    // Half of the inputs with their CRCs set right, so that the library's
    // pass reads past the critical chunks that changed.
    fuzz::Bytes bytes =
        fuzz::Hash(data, size) % 2 == 0 ? fuzz::WithCorrectCrcs(data, size) : fuzz::Bytes(data, data + size);
    std::string input = h.Path("input.info");
    fuzz::WriteFile(input, bytes.data(), bytes.size());
    bool accepted = false;
    for (uint32_t mode : {READMODE_STANDARD, READMODE_CUSTOM}) {
        int32_t error = 0;
        DiskObject* icon = h.Load(input, mode, &error);
        Expect(icon != nullptr || error != 0, "a failed load reports an error");
        if (icon == nullptr) continue;
        accepted = true;
        fuzz::ExpectPlanarImages(h.Icons(), icon);
        SaveAndReload(h, icon, mode);
        LoadTwice(h, icon, mode, bytes.data(), bytes.size());
        h.Icons().FreeIcon(icon);
    }
    if (accepted) ++fuzz_accepted_inputs;
    MovePosition(h, input, bytes.data(), bytes.size());
    return 0;
}
