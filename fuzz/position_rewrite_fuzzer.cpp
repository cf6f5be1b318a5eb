// The position-only rewrite on arbitrary files, half of the time with one of
// its steps failing. When it gives up, the file is as it was and nothing is
// left beside it; it gives up only on a file it cannot walk, or when a step
// failed, or when the first datastream holds more than one attribute chunk
// (the full save then makes one) or a chunk whose CRC does not hold (its
// bytes would be copied as they are). When it rewrites, only the attribute
// chunk of the first datastream changes (or one is added before IEND), with
// a correct CRC, the new position and every other attribute as it was; an
// icon that loaded still loads, with the same image and the new position.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "fuzz_support.h"
#include "format/attribute_chunk.h"
#include "library/methods.h"
#include "module_parts.h"
#include "save/position_rewrite.h"

namespace {

using fuzz::Bytes;
using fuzz::Expect;

struct Harness {
    fuzz::ModuleParts parts;
    std::string dir = fuzz::MakeScratchDirectory();
    std::string path = dir + "/icon.info";

    ~Harness() { fuzz::RemoveTree(dir); }
};

Harness& TheHarness() {
    static Harness harness;
    return harness;
}

uint32_t ReadBE32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool IsPosition(uint32_t id) { return id == ICONATTR_CurrentX || id == ICONATTR_CurrentY; }

/// The attribute data without its position attributes; none when an
/// attribute runs past the data.
std::optional<Bytes> WithoutPosition(const uint8_t* data, size_t size) {
    Bytes rest;
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 4) return std::nullopt;
        uint32_t id = ReadBE32(data + pos);
        size_t length = 8;
        if (id == ICONATTR_ToolWindow || id == ICONATTR_DefaultTool || id == ICONATTR_ToolType) {
            const void* zero = std::memchr(data + pos + 4, 0, size - pos - 4);
            if (zero == nullptr) return std::nullopt;
            length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - (data + pos)) + 1;
        } else if (size - pos < 8) {
            return std::nullopt;
        }
        if (!IsPosition(id)) rest.insert(rest.end(), data + pos, data + pos + length);
        pos += length;
    }
    return rest;
}

/// What a load in one read mode gave.
struct Loaded {
    bool ok = false;
    fuzz::ImageSnapshot image;
    int32_t x = 0, y = 0;
};

Loaded Load(Harness& h, uint32_t mode) {
    IconLibrary& icons = h.parts.icons;
    h.parts.base.readMode = mode;
    DiskObject* icon = icons.NewIcon();
    int32_t error = 0;
    const TagItem tags[] = {
        {IMA_FreeList, reinterpret_cast<uintptr_t>(icons.FreeListOf(icon))},
        {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&error)},
        {TAG_DONE, 0},
    };
    Loaded loaded;
    loaded.ok = LoadIcon(&h.parts.main, h.path.c_str(), icon, tags) != nullptr;
    if (loaded.ok) {
        loaded.image = fuzz::TakeImage(icons, icon, 1);
        loaded.x = icon->do_CurrentX;
        loaded.y = icon->do_CurrentY;
    }
    icons.FreeIcon(icon);
    return loaded;
}

/// The chunk the rewrite replaces: the one "icOn" of the first datastream,
/// else its IEND; null when there are several "icOn" chunks.
const fuzz::Chunk* Spot(const fuzz::Datastream& stream) {
    const fuzz::Chunk* spot = &stream.chunks.back();
    int found = 0;
    for (const fuzz::Chunk& chunk : stream.chunks) {
        if (chunk.Is("icOn")) {
            spot = &chunk;
            ++found;
        }
    }
    return found > 1 ? nullptr : spot;
}

/// Checks the rewritten bytes against the original; returns whether they
/// hold an attribute chunk at the spot.
bool ExpectRewritten(Harness& h, const Bytes& before, const Bytes& after, const fuzz::Datastream& stream,
                     const DiskObject& wanted) {
    const fuzz::Chunk* spot = Spot(stream);
    bool hadChunk = spot->Is("icOn");
    size_t start = spot->offset;
    size_t oldEnd = hadChunk ? spot->End() : spot->offset;
    size_t tail = before.size() - oldEnd;
    Expect(after.size() >= start + tail, "the rewrite keeps the rest of the file");
    Expect(std::equal(before.begin(), before.begin() + static_cast<long>(start), after.begin()),
           "the bytes before the attribute chunk are kept");
    Expect(std::equal(before.begin() + static_cast<long>(oldEnd), before.end(),
                      after.end() - static_cast<long>(tail)),
           "the bytes after the attribute chunk are kept");

    std::optional<Bytes> oldRest =
        hadChunk ? WithoutPosition(before.data() + spot->DataOffset(), spot->length) : Bytes{};
    Expect(oldRest.has_value(), "the rewrite patched only a chunk it could walk");
    size_t middle = after.size() - start - tail;
    bool wantsPosition = wanted.do_CurrentX != NO_ICON_POSITION || wanted.do_CurrentY != NO_ICON_POSITION;
    if (middle == 0) {
        Expect(!wantsPosition && oldRest->empty(), "only an empty attribute chunk is left out");
        return false;
    }
    Expect(middle >= 12, "a whole chunk in the attribute chunk's place");
    const uint8_t* chunk = after.data() + start;
    uint32_t length = ReadBE32(chunk);
    Expect(length == middle - 12 && std::memcmp(chunk + 4, "icOn", 4) == 0,
           "the new attribute chunk has its length and type");
    Expect(crc32(crc32(0, nullptr, 0), chunk + 4, 4 + length) == ReadBE32(chunk + 8 + length),
           "the new attribute chunk has a correct CRC");
    std::optional<Bytes> newRest = WithoutPosition(chunk + 8, length);
    Expect(newRest == oldRest, "every attribute but the position is kept");

    IconLibrary& icons = h.parts.icons;
    DiskObject* read = icons.NewIcon();
    Expect(ApplyAttributeChunk(&h.parts.base, read, icons.FreeListOf(read), chunk + 8, length) == 0,
           "the new attribute chunk applies");
    Expect(read->do_CurrentX == wanted.do_CurrentX && read->do_CurrentY == wanted.do_CurrentY,
           "the new attribute chunk holds the new position");
    icons.FreeIcon(read);
    return true;
}

size_t AttributeChunks(const Bytes& bytes) {
    size_t n = 0;
    for (const fuzz::Chunk& chunk : fuzz::WalkDatastream(bytes.data(), bytes.size(), 0).chunks) {
        n += chunk.Is("icOn") ? 1 : 0;
    }
    return n;
}

/// Half of the time one step of the rewrite fails: an allocation, the look
/// at the icon file, the open of the new file or of the icon file, the
/// rights, a read, a write (or half of one), the sync or the rename.
/// True when a fault was planned (it may lie past the calls made).
bool PlanFault(FakeSystem& system, uint64_t choice) {
    FakeExec& exec = system.exec;
    FakeDOS& dos = system.dos;
    int n = 1 + static_cast<int>((choice / 16) % 4);
    switch (choice % 16) {
        case 0:
            exec.fail_alloc_at = exec.alloc_calls + n;
            return true;
        case 1:
            dos.fail_open_temporary_at = dos.open_temporary_calls + 1;
            return true;
        case 2:
            dos.fail_read_at = dos.read_calls + n;
            return true;
        case 3:
            dos.fail_write_at = dos.write_calls + n;
            return true;
        case 4:
            dos.short_write_at = dos.write_calls + n;
            return true;
        case 5:
            dos.fail_sync_at = dos.sync_calls + 1;
            return true;
        case 6:
            dos.fail_rename_at = dos.rename_calls + 1;
            return true;
        case 7:
            dos.fail_alloc_dos_object_at = dos.alloc_dos_object_calls + 1;
            return true;
        case 8:
            dos.fail_open_at = dos.open_calls + 1;
            return true;
        case 9:
            dos.fail_examine_target_at = dos.examine_target_calls + 1;
            return true;
        case 10:
            dos.fail_protection_at = dos.protection_calls + 1;
            return true;
        default:
            return false;
    }
}

void ClearFaults(FakeSystem& system) {
    system.exec.fail_alloc_at = 0;
    FakeDOS& dos = system.dos;
    dos.fail_open_at = dos.fail_read_at = dos.fail_write_at = dos.short_write_at = 0;
    dos.fail_sync_at = dos.fail_rename_at = dos.fail_alloc_dos_object_at = 0;
    dos.fail_open_temporary_at = dos.fail_examine_target_at = dos.fail_protection_at = 0;
}

}  // namespace

size_t fuzz_accepted_inputs = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    Harness& h = TheHarness();
    fuzz::EndOfRun endOfRun(h.parts.system);
    // Half of the inputs with their CRCs set right, so that the library's
    // pass reads past the critical chunks that changed.
    uint64_t seed = fuzz::Hash(input, inputSize);
    fuzz::Bytes bytes =
        seed % 2 == 0 ? fuzz::WithCorrectCrcs(input, inputSize) : fuzz::Bytes(input, input + inputSize);
    const uint8_t* data = bytes.data();
    size_t size = bytes.size();
    fuzz::WriteFile(h.path, data, size);
    const uint32_t modes[] = {READMODE_STANDARD, READMODE_CUSTOM};
    Loaded before[2];
    for (int m = 0; m < 2; ++m) before[m] = Load(h, modes[m]);

    static const int32_t positions[][2] = {
        {17, -3}, {NO_ICON_POSITION, 42}, {NO_ICON_POSITION, NO_ICON_POSITION}, {-1, INT32_MAX}};
    const int32_t* position = positions[(seed / 2) % 4];
    DiskObject wanted{};
    wanted.do_CurrentX = position[0];
    wanted.do_CurrentY = position[1];

    FakeSystem& system = h.parts.system;
    size_t liveBefore = system.exec.LiveAllocations();
    bool faulty = PlanFault(system, seed / 8);
    int32_t result = RewriteIconPosition(&h.parts.base, h.path.c_str(), &wanted);
    Expect(result == 0 || result == kRewriteGaveUp, "a file small enough is rewritten or given up");
    bool done = result == 0;
    ClearFaults(system);
    Expect(system.exec.LiveAllocations() == liveBefore, "nothing left with the general allocator");
    Expect(system.dos.OpenFiles() == 0 && system.dos.LiveDosObjects() == 0 && system.dos.HeldLocks() == 0,
           "no file, lock or dos object left");
    Expect(fuzz::DirectoryEntries(h.dir) == std::vector<std::string>{"icon.info"},
           "no temporary file left beside the icon");

    Bytes original(data, data + size);
    Bytes after = fuzz::ReadFile(h.path);
    fuzz::Datastream stream = fuzz::WalkDatastream(data, size, 0);
    const fuzz::Chunk* spot = stream.ended ? Spot(stream) : nullptr;
    bool crcsHold = std::all_of(stream.chunks.begin(), stream.chunks.end(),
                                [](const fuzz::Chunk& chunk) { return chunk.crcOk; });
    bool walkable = spot != nullptr && crcsHold &&
                    (!spot->Is("icOn") || WithoutPosition(data + spot->DataOffset(), spot->length));
    if (!done) {
        Expect(after == original, "a rewrite that gives up leaves the file as it was");
        Expect(faulty || !walkable, "the rewrite gives up only on a file it cannot walk, or a failed step");
        return 0;
    }
    Expect(stream.ended, "a rewrite only of a file whose first datastream ends");
    Expect(crcsHold, "a rewrite only of a file whose first datastream's CRCs hold");
    Expect(spot != nullptr, "a rewrite only of a file with at most one attribute chunk");
    if (spot == nullptr) return 0;
    ++fuzz_accepted_inputs;
    bool chunkAtSpot = ExpectRewritten(h, original, after, stream, wanted);
    size_t chunks = AttributeChunks(after);

    for (int m = 0; m < 2; ++m) {
        if (!before[m].ok) continue;
        Loaded again = Load(h, modes[m]);
        Expect(again.ok, "an icon that loaded still loads after the rewrite");
        Expect(again.image == before[m].image, "the rewrite leaves the image as it was");
        // Both read modes take the first attribute chunk: the rewritten one,
        // the only one. Without any, the icon has no position, and none was
        // asked for.
        bool takesNewChunk = chunks == 0 || (chunks == 1 && chunkAtSpot);
        if (takesNewChunk) {
            Expect(again.x == wanted.do_CurrentX && again.y == wanted.do_CurrentY,
                   "the loaded icon has the new position");
        }
    }
    return 0;
}
