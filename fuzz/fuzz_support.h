// What the fuzz targets share: failing a run so that the fuzzer keeps the
// input, scratch files, a walk over the chunks of a PNG datastream, the images
// an icon holds, and the module loaded by name through the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iconhost/icon_host.h"
#include "library/module_base.h"
#include "platform/fake_icon_library.h"
#include "platform/fake_system.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

/// Ends the run with a crash that names the property that did not hold; the
/// fuzzer stores the input that got there.
[[noreturn]] void Fail(const char* what);
inline void Expect(bool holds, const char* what) {
    if (!holds) Fail(what);
}

/// FNV-1a over the input: the seed of the choices a target makes from it, so
/// that every input replays the same way.
uint64_t Hash(const uint8_t* data, size_t size);

/// The next value of a xorshift generator over *state (never 0).
uint64_t NextRandom(uint64_t* state);

/// A new directory under the system's temporary directory, removed again by
/// RemoveTree.
std::string MakeScratchDirectory();
void RemoveTree(const std::string& path);
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
Bytes ReadFile(const std::string& path);
/// The names in a directory, sorted.
std::vector<std::string> DirectoryEntries(const std::string& path);

/// One chunk of a datastream (PNG standard, 5.3).
struct Chunk {
    size_t offset;  // of its length field
    uint32_t length;
    char type[5];
    bool crcOk;

    size_t DataOffset() const { return offset + 8; }
    size_t End() const { return offset + 12 + length; }
    bool Is(const char* name) const;
};

struct Datastream {
    std::vector<Chunk> chunks;  // in file order, IEND included
    bool ended = false;         // an IEND chunk was found
    size_t end = 0;             // just past the last whole chunk
};

/// The chunks of the datastream whose signature starts at `start`, up to its
/// IEND; the walk stops before a chunk that runs past the bytes. Without a
/// signature at `start` the result has no chunks.
Datastream WalkDatastream(const uint8_t* data, size_t size, size_t start);

/// The bytes with the CRC of every whole chunk of every datastream set right,
/// so that changed bytes reach past the library's check of critical chunks.
Bytes WithCorrectCrcs(const uint8_t* data, size_t size);

/// One image of an icon as the icon library holds it, copied out.
struct ImageSnapshot {
    bool present = false;
    uint32_t format = 0;  // IDFMT_PALETTEMAPPED or IDFMT_DIRECTMAPPED
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;
    Bytes palette;  // palette-mapped images only
    uint32_t paletteSize = 0;
    int32_t transparent = -1;

    bool operator==(const ImageSnapshot&) const = default;
};

/// Image 1 or 2 of an icon the module loaded.
ImageSnapshot TakeImage(IconLibrary& icons, DiskObject* icon, int which);
/// The same with the colour of every fully transparent direct-colour pixel
/// cleared, as the module's own decoder delivers them.
ImageSnapshot ClearedTransparentColours(ImageSnapshot image);

/// The icon's tool types, in order.
std::vector<std::string> ToolTypes(const DiskObject* icon);

/// What the attribute chunk's writer stores of `first`, the reader must give
/// back in `again`: the attributes the icon's type keeps, a stack size of at
/// least 4096, and a drawer record (the default one if there was none) for
/// disks, drawers and trashcans alone.
void ExpectAttributesReadBack(IconLibrary& icons, DiskObject* first, DiskObject* again);

/// The gadget's planar images must show the icon's images: each visible
/// pixel in the pen of its colour, each transparent one in pen 0, the
/// selected image being the second image or, without one, the first with its
/// pens inverted (or none), and the gadget's flags saying which.
void ExpectPlanarImages(IconLibrary& icons, DiskObject* icon);

/// Clears, when a run ends, what the doubles log of the calls they served
/// (the names of the files opened among them), so that a run ends holding
/// what it started with and the fuzzer's leak check stays quiet.
class EndOfRun {
public:
    explicit EndOfRun(FakeSystem& system) : system_(system) {}
    ~EndOfRun() {
        system_.exec.ResetCounts();
        system_.dos.ResetCounts();
    }
    EndOfRun(const EndOfRun&) = delete;
    EndOfRun& operator=(const EndOfRun&) = delete;

private:
    FakeSystem& system_;
};

/// The module loaded through the host over the platform doubles, with a
/// scratch directory that is also the ENV directory, so that no setting of
/// the user changes what is run.
class HostHarness {
public:
    HostHarness();
    ~HostHarness();
    HostHarness(const HostHarness&) = delete;
    HostHarness& operator=(const HostHarness&) = delete;

    ModuleBase* Base() { return reinterpret_cast<ModuleBase*>(host.Base()); }
    FakeIconLibrary& Icons() { return icons; }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    /// LoadIcon in the given read mode on a new icon record. On failure the
    /// record is freed, null returned and *error holds what the module
    /// reported (0 if it reported nothing).
    DiskObject* Load(const std::string& name, uint32_t readMode, int32_t* error);

    std::string dir;
    FakeSystem system;
    FakeIconLibrary icons;
    IconHost host{&system.exec, &icons};
};

}  // namespace fuzz
