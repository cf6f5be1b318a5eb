/*
 * Gives fuzz targets their shared groundwork: scratch files, repeatable hashing and random
 * numbers, PNG chunk walking, and checks that end the process when a property does not hold. Icon
 * checks work by comparison: an image is copied out of the library into a snapshot, and the planar
 * images or a second reading are held against what was copied or read first. The harness at the
 * end ties a loaded module to a scratch directory for as long as it lives, and its loads hand each
 * icon over to the caller.
 */
#include "fuzz_support.h"

#include "format/chunk_cursor.h"
#include "format/icon_file.h"
#include "load/planar_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

// Does not return, so callers such as MakeScratchDirectory need no error path after it. The abort
// is what libFuzzer records as a crash, together with the input that led to it.
void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: property failed: %s\n", what);
    std::abort();
}

// Xor before multiply for each byte, so the order of the bytes counts. The same data gives the
// same value in every run, which keeps choices derived from it repeatable; empty data gives the
// starting constant.
uint64_t Hash(const uint8_t* data, size_t size) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

uint64_t NextRandom(uint64_t* state) {
    // Shifts and xors of zero give zero again, so a zero state would stay stuck there; it is
    // replaced by a fixed nonzero seed.
    if (*state == 0) *state = 0x9E3779B97F4A7C15ull;
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
}

std::string MakeScratchDirectory() {
    // mkdtemp overwrites the X characters in place, so the string has to be writable and holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("no scratch directory");
    return pattern;
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) Fail("cannot write a scratch file");
    // With no bytes fwrite is skipped, so data may be null and the result is an empty file.
    bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also reports buffered bytes that could not be flushed.
    if (std::fclose(out) != 0 || !written) Fail("cannot write a scratch file");
}

// A file that cannot be opened gives the same empty result as an empty file.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting lets two listings be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Compares exactly four bytes, so name must have at least four, and case matters.
bool Chunk::Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }

Datastream WalkDatastream(const uint8_t* data, size_t size, size_t start) {
    Datastream stream;
    stream.end = start;
    // The order matters: the size test makes the casts to 32 bits lossless, and start > size keeps
    // size - start from wrapping around. When any test fails the result has no chunks and its end
    // equals start.
    if (size > UINT32_MAX || start > size ||
        !IsPngSignature(data + start, static_cast<uint32_t>(size - start))) {
        return stream;
    }
    stream.end = start + kPngSignatureSize;
    ChunkCursor cursor(data, static_cast<uint32_t>(size), static_cast<uint32_t>(stream.end));
    for (::Chunk found; cursor.Next(&found);) {
        Chunk chunk{};
        chunk.offset = found.offset;
        chunk.length = found.length;
        std::memcpy(chunk.type, found.type, 4);
        chunk.crcOk = ChunkCrcHolds(data, found);
        stream.chunks.push_back(chunk);
        // Moved on after each chunk found, so when the walk stops early end still marks the end of
        // the last chunk the cursor gave.
        stream.end = found.End();
    }
    stream.ended = cursor.End() == WalkEnd::DatastreamEnd;
    return stream;
}

Bytes WithCorrectCrcs(const uint8_t* data, size_t size) {
    Bytes bytes(data, data + size);
    // Each round starts where the previous datastream ended, so several joined datastreams are all
    // corrected. The first walk that does not reach a datastream's end is the last one, though the
    // chunks it did find are corrected too.
    for (size_t start = 0;;) {
        Datastream stream = WalkDatastream(bytes.data(), bytes.size(), start);
        for (const Chunk& chunk : stream.chunks) {
            ::Chunk walked{static_cast<uint32_t>(chunk.offset), chunk.length, nullptr, nullptr};
            // The CRC is the last four bytes of a chunk: one ending at offset 33 has it in bytes
            // 29 to 32. Lengths are untouched, so the offsets found by the walk stay valid while
            // the bytes change.
            PutBE32(bytes.data() + chunk.End() - 4, ComputedChunkCrc(bytes.data(), walked));
        }
        if (!stream.ended) break;
        start = stream.end;
    }
    return bytes;
}

ImageSnapshot TakeImage(IconLibrary& icons, DiskObject* icon, int which) {
    ImageSnapshot snapshot;
    IconImage image = icons.Image(icon, which);
    if (image.pixels == nullptr) return snapshot;
    snapshot.present = true;
    snapshot.format = icons.ImageDataFormat(icon);
    snapshot.width = icons.Width(icon);
    snapshot.height = icons.Height(icon);
    size_t bytesPerPixel = snapshot.format == IDFMT_DIRECTMAPPED ? 4 : 1;
    // Widened before multiplying so that the product is formed in size_t. A 16 by 16 image takes
    // 1024 bytes in direct colour and 256 with a palette.
    size_t size = size_t{snapshot.width} * snapshot.height * bytesPerPixel;
    snapshot.pixels.assign(image.pixels, image.pixels + size);
    if (snapshot.format != IDFMT_DIRECTMAPPED) {
        snapshot.paletteSize = image.paletteSize;
        snapshot.transparent = image.transparentColor;
        if (image.palette != nullptr) {
            snapshot.palette.assign(image.palette, image.palette + size_t{image.paletteSize} * 3);
        }
    }
    return snapshot;
}

// Takes the image by value, so the caller's snapshot stays as it was. Pixels with zero alpha, the
// first of their four bytes, become all zero, so images that differ only in such hidden colours
// compare equal.
ImageSnapshot ClearedTransparentColours(ImageSnapshot image) {
    if (image.format != IDFMT_DIRECTMAPPED) return image;
    for (size_t p = 0; p + 4 <= image.pixels.size(); p += 4) {
        if (image.pixels[p] == 0) std::fill_n(image.pixels.begin() + static_cast<long>(p), 4, 0);
    }
    return image;
}

std::vector<std::string> ToolTypes(const DiskObject* icon) {
    std::vector<std::string> out;
    if (icon->do_ToolTypes == nullptr) return out;
    for (char** entry = icon->do_ToolTypes; *entry != nullptr; ++entry) out.emplace_back(*entry);
    return out;
}

namespace {

constexpr int32_t kStackMinimum = 4096;

bool HasDrawerBlock(uint8_t type) { return type == WBDISK || type == WBDRAWER || type == WBGARBAGE; }

// Null equals only null: a missing text and an empty one count as different.
bool SameText(const char* a, const char* b) {
    return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

}  // namespace

void ExpectAttributesReadBack(IconLibrary& icons, DiskObject* first, DiskObject* again) {
    Expect(again->do_CurrentX == first->do_CurrentX && again->do_CurrentY == first->do_CurrentY,
           "the position reads back");
    Expect(again->do_Type == first->do_Type, "the type reads back");
    // A stack size of 0 has to come back as 4096, while 8192 comes back unchanged.
    Expect(again->do_StackSize == (first->do_StackSize < kStackMinimum ? kStackMinimum : first->do_StackSize),
           "the stack size reads back, at least 4096");
    Expect(icons.Frameless(again) == icons.Frameless(first), "frameless reads back");
    Expect(ToolTypes(again) == ToolTypes(first), "the tool types read back");
    Expect(SameText(again->do_ToolWindow, first->do_ToolWindow), "the tool window reads back");
    Expect(SameText(again->do_DefaultTool, first->do_Type == WBPROJECT ? first->do_DefaultTool : nullptr),
           "a project's default tool reads back, and only a project keeps one");
    if (!HasDrawerBlock(first->do_Type)) {
        Expect(again->do_DrawerData == nullptr, "only disks, drawers and trashcans keep a drawer");
        return;
    }
    Expect(again->do_DrawerData != nullptr, "a drawer block reads back as a drawer record");
    // Stands in when the first icon has a drawer type but no drawer record: the second must then
    // show this window box, with scroll offsets, flags and view modes zero.
    DrawerData standard{};
    standard.dd_NewWindow.LeftEdge = 50;
    standard.dd_NewWindow.TopEdge = 50;
    standard.dd_NewWindow.Width = 400;
    standard.dd_NewWindow.Height = 100;
    const DrawerData& want = first->do_DrawerData != nullptr ? *first->do_DrawerData : standard;
    const DrawerData& got = *again->do_DrawerData;
    Expect(got.dd_NewWindow.LeftEdge == want.dd_NewWindow.LeftEdge &&
               got.dd_NewWindow.TopEdge == want.dd_NewWindow.TopEdge &&
               got.dd_NewWindow.Width == want.dd_NewWindow.Width &&
               got.dd_NewWindow.Height == want.dd_NewWindow.Height,
           "the drawer window box reads back");
    Expect(got.dd_CurrentX == want.dd_CurrentX && got.dd_CurrentY == want.dd_CurrentY,
           "the drawer scroll offsets read back");
    Expect(got.dd_Flags == want.dd_Flags && got.dd_ViewModes == want.dd_ViewModes,
           "the drawer flags and view modes read back");
}

namespace {

/// The pen pixel p must have, or -1 when any will do (an index beyond the
/// palette has no colour).
int ExpectedPen(const ImageSnapshot& image, size_t p, bool inverted) {
    int pen;
    if (image.format == IDFMT_DIRECTMAPPED) {
        const uint8_t* pixel = &image.pixels[4 * p];
        // Returns before the inversion below, so a mostly transparent pixel keeps pen 0 in an
        // inverted image too.
        if (pixel[0] < 128) return 0;
        pen = PenOfColour(pixel[1], pixel[2], pixel[3]);
    } else {
        uint32_t index = image.pixels[p];
        if (static_cast<int32_t>(index) == image.transparent) return 0;
        // Also guards the palette access below, which would otherwise read past the copied
        // colours.
        if (index >= image.paletteSize) return -1;
        const uint8_t* colour = &image.palette[3 * index];
        pen = PenOfColour(colour[0], colour[1], colour[2]);
    }
    // Swaps pens 0 with 3 and 1 with 2.
    return inverted ? 3 - pen : pen;
}

void ExpectPlanarImage(const void* render, const ImageSnapshot& image, bool inverted) {
    const auto* planar = static_cast<const Image*>(render);
    Expect(planar != nullptr && planar->ImageData != nullptr, "a planar image");
    Expect(planar->Width == static_cast<int16_t>(image.width) &&
               planar->Height == static_cast<int16_t>(image.height) && planar->Depth == 2 &&
               planar->PlanePick == 3 && planar->PlaneOnOff == 0 && planar->NextImage == nullptr,
           "the planar image has the image's size and two planes");
    const auto* planes = reinterpret_cast<const uint8_t*>(planar->ImageData);
    // Rows are padded to whole 16-bit words: a width of 16 gives 2 bytes, 17 gives 4.
    size_t rowBytes = ((image.width + 15) / 16) * 2;
    size_t planeBytes = rowBytes * image.height;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            size_t p = size_t{y} * image.width + x;
            int want = ExpectedPen(image, p, inverted);
            if (want < 0) continue;
            size_t at = y * rowBytes + x / 8;
            // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of the row's second
            // byte.
            int bit = 7 - static_cast<int>(x % 8);
            // The second plane follows the first directly and supplies the pen's high bit, so bits
            // 0 and 1 from the two planes make pen 2.
            int pen = ((planes[at] >> bit) & 1) | (((planes[planeBytes + at] >> bit) & 1) << 1);
            Expect(pen == want, "each pixel of the planar image has its colour's pen");
        }
    }
}

}  // namespace

void ExpectPlanarImages(IconLibrary& icons, DiskObject* icon) {
    ImageSnapshot first = TakeImage(icons, icon, 1);
    ImageSnapshot second = TakeImage(icons, icon, 2);
    const Gadget& gadget = icon->do_Gadget;
    Expect(gadget.Width == first.width && gadget.Height == first.height, "the gadget has the image's size");
    ExpectPlanarImage(gadget.GadgetRender, first, false);
    if (second.present) {
        ExpectPlanarImage(gadget.SelectRender, second, false);
    } else if (gadget.SelectRender != nullptr) {
        // Without a second image, a selected rendering may still exist; it must then be the first
        // image with its pens inverted.
        ExpectPlanarImage(gadget.SelectRender, first, true);
    }
    uint16_t flags =
        gadget.SelectRender != nullptr ? GFLG_GADGIMAGE | GFLG_GADGHIMAGE : GFLG_GADGIMAGE | GFLG_GADGHBOX;
    Expect(gadget.Flags == flags, "the gadget's flags say whether it has a selected image");
}

HostHarness::HostHarness() {
    dir = MakeScratchDirectory();
    // Set before the load, so that the variable is in place for whatever runs during it.
    setenv("TESSEL_ENV_DIR", dir.c_str(), 1);
    if (!host.Load("tessel", TESSEL_FUZZ_MODULE_DIR)) {
        std::fprintf(stderr, "fuzz: %s\n", host.Error().c_str());
        std::abort();
    }
}

HostHarness::~HostHarness() {
    // The module goes first, so that the directory is still there while it unloads.
    host.Unload();
    RemoveTree(dir);
}

DiskObject* HostHarness::Load(const std::string& name, uint32_t readMode, int32_t* error) {
    // Stays set on the module after this call; each load through here sets it anew.
    Base()->readMode = readMode;
    IconLibrary& icons = Icons();
    DiskObject* icon = icons.NewIcon();
    *error = 0;
    // The tags carry addresses as integers: the free list belongs to the icon just made, and the
    // error code is written through the caller's pointer, cleared beforehand.
    const TagItem tags[] = {
        {IMA_FreeList, reinterpret_cast<uintptr_t>(icons.FreeListOf(icon))},
        {IMA_ErrorCode, reinterpret_cast<uintptr_t>(error)},
        {TAG_DONE, 0},
    };
    TesselIFace* main = host.Main();
    DiskObject* loaded = main->LoadIcon(main, name.c_str(), icon, tags);
    if (loaded == nullptr) {
        // On failure the record made here is freed and only the error code remains; on success the
        // caller has to free the icon.
        icons.FreeIcon(icon);
        return nullptr;
    }
    Expect(loaded == icon, "LoadIcon gives back the record it was handed");
    return loaded;
}

}  // namespace fuzz
