// The "icOn" attribute reader on arbitrary chunk data: it must read nothing
// past the data and leave a well-formed record; writing that record and
// reading it back must give the same record (up to what the format does not
// keep) and the same bytes again; and with one of its allocations failing it
// reports ERROR_NO_FREE_STORE and still leaves a well-formed record.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "format/attribute_chunk.h"
#include "module_parts.h"

namespace {

using fuzz::Expect;

fuzz::ModuleParts& TheParts() {
    static fuzz::ModuleParts parts;
    return parts;
}

/// How often the identifier's four bytes occur anywhere in the data.
size_t Occurrences(const uint8_t* data, size_t size, uint32_t id) {
    const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    size_t n = 0;
    for (size_t i = 0; i + 4 <= size; ++i) n += std::memcmp(data + i, bytes, 4) == 0 ? 1 : 0;
    return n;
}

/// A stored string is never empty and never ends in a space.
bool TrimmedOrAbsent(const char* text) {
    if (text == nullptr) return true;
    size_t length = std::strlen(text);
    return length != 0 && text[length - 1] != ' ';
}

/// What any read leaves in the record, whatever the data.
void ExpectWellFormed(const DiskObject* icon, const uint8_t* data, size_t size) {
    Expect(icon->do_Type <= WBKICK, "a type beyond the known ones is left to be derived");
    Expect(fuzz::ToolTypes(icon).size() <= Occurrences(data, size, ICONATTR_ToolType),
           "no more tool types than tool-type attributes");
    Expect(TrimmedOrAbsent(icon->do_DefaultTool), "a default tool without trailing spaces");
    Expect(TrimmedOrAbsent(icon->do_ToolWindow), "a tool window without trailing spaces");
    bool box = false;
    for (uint32_t id = ICONATTR_DrawerLeft; id <= ICONATTR_DrawerHeight; ++id) {
        box = box || Occurrences(data, size, id) != 0;
    }
    Expect(icon->do_DrawerData == nullptr || box, "a drawer record only from a window box");
}

fuzz::Bytes Write(IconLibrary& icons, DiskObject* icon) {
    bool frameless = icons.Frameless(icon);
    fuzz::Bytes bytes(AttributeChunkSize(icon, frameless));
    if (!bytes.empty()) WriteAttributeChunk(icon, frameless, bytes.data());
    return bytes;
}

}  // namespace

size_t fuzz_accepted_inputs = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    fuzz::ModuleParts& parts = TheParts();
    fuzz::EndOfRun endOfRun(parts.system);
    FakeIconLibrary& icons = parts.icons;
    // A block of exactly the data's size, so that any read past it is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(exact.get(), input, size);
    const uint8_t* data = exact.get();
    size_t liveBefore = parts.system.exec.LiveAllocations();
    int foreignBefore = icons.foreign_frees;

    DiskObject* first = icons.NewIcon();
    int callsBefore = icons.free_alloc_calls;
    Expect(ApplyAttributeChunk(&parts.base, first, icons.FreeListOf(first), data, size) == 0,
           "with memory to spare the chunk applies without error");
    int allocations = icons.free_alloc_calls - callsBefore;
    ExpectWellFormed(first, data, size);
    if (allocations != 0) ++fuzz_accepted_inputs;

    fuzz::Bytes written = Write(icons, first);
    DiskObject* again = icons.NewIcon();
    Expect(
        ApplyAttributeChunk(&parts.base, again, icons.FreeListOf(again), written.data(), written.size()) == 0,
        "written attributes apply without error");
    fuzz::ExpectAttributesReadBack(icons, first, again);
    Expect(Write(icons, again) == written, "what was read back writes the same bytes");

    if (allocations != 0) {
        // One allocation of the same read failing, chosen by the input.
        DiskObject* failing = icons.NewIcon();
        int n = static_cast<int>(fuzz::Hash(data, size) % static_cast<uint64_t>(allocations)) + 1;
        icons.fail_free_alloc_at = icons.free_alloc_calls + n;
        int32_t result = ApplyAttributeChunk(&parts.base, failing, icons.FreeListOf(failing), data, size);
        icons.fail_free_alloc_at = 0;
        Expect(result == ERROR_NO_FREE_STORE, "a failed allocation is reported");
        ExpectWellFormed(failing, data, size);
        icons.FreeIcon(failing);
    }

    icons.FreeIcon(again);
    icons.FreeIcon(first);
    Expect(parts.system.exec.LiveAllocations() == liveBefore, "nothing left with the general allocator");
    Expect(icons.foreign_frees == foreignBefore, "no block freed that the list does not hold");
    return 0;
}
