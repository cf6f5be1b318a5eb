// Saving icons through the module as the icon library does: test icons with
// images of either kind, the save call with chosen tags, and what a saved
// file holds.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/chunk_record.h"
#include "support/module_fixture.h"
#include "support/png_builder.h"

using testpng::Bytes;
using testpng::ParsedChunk;

/// The images of a test icon.
struct ImageSpec {
    // Picks one layout for both images: four bytes per pixel without a palette when set, otherwise
    // one palette index per pixel.
    bool direct = false;
    uint32_t width = 6;
    uint32_t height = 5;
    uint32_t colours = 4;      // palette images
    // With -1 no tRNS chunk is expected in the saved file, while an index such as 2 gives one.
    int32_t transparent = -1;  // palette images
    bool second = false;       // a second image of its own
    // Zero still hangs a second image on the icon, but one with no colours, which a save is
    // expected to leave out.
    uint32_t colours2 = 3;     // of the second palette image
};

// Tests build icons here, save them through the module's own interface and read the files back.
// Blocks hung on an icon come from its free list, so a test releases nothing itself.
class SaveFixture : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        LoadModule();
        // A fixed mask keeps the file mode checks independent of the shell that runs the tests.
        oldMask = ::umask(022);
        // Counted after the module is loaded, so that what loading itself allocates is not taken
        // for a leak of a save.
        baseline = system->exec.LiveAllocations();
    }
    void TearDown() override {
        // Compared while the icons still live: a save must return its general allocations itself
        // and cannot leave them for FreeIcon.
        EXPECT_EQ(system->exec.LiveAllocations(), baseline) << "general allocator blocks left";
        EXPECT_EQ(system->dos.OpenFiles(), 0u) << "files left open";
        // The icons go before the base class tears down the host whose library frees them.
        for (DiskObject* icon : icons) Icons().FreeIcon(icon);
        ::umask(oldMask);
        ModuleFixture::TearDown();
    }

    uint8_t* Block(DiskObject* icon, const Bytes& bytes) {
        auto* block = static_cast<uint8_t*>(
            Icons().FreeAlloc(Icons().FreeListOf(icon), static_cast<uint32_t>(bytes.size()), MEMF_SHARED));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }

    // Values follow from the pixel number and the image number, so the two images differ. Pixel 5
    // of image 1 is 255, 5, 15, 40 when direct; with four colours the indices run 1, 2, 3, 0 and
    // repeat.
    static Bytes PixelsOf(const ImageSpec& look, int which) {
        Bytes pixels;
        uint32_t count = look.width * look.height;
        for (uint32_t i = 0; i < count; ++i) {
            if (look.direct) {
                pixels.insert(pixels.end(),
                              {static_cast<uint8_t>(which == 1 ? 255 : 128), static_cast<uint8_t>(i),
                               static_cast<uint8_t>(i * 3), static_cast<uint8_t>(which * 40)});
            } else {
                uint32_t colours = which == 1 ? look.colours : look.colours2;
                // Without colours the remainder would divide by zero, so each index is 0 then.
                pixels.push_back(static_cast<uint8_t>(colours != 0 ? (i + which) % colours : 0));
            }
        }
        return pixels;
    }
    static Bytes PaletteOf(uint32_t colours, int which) {
        Bytes palette;
        for (uint32_t i = 0; i < colours; ++i) {
            // Three bytes per entry: entry 2 of image 1 is 40, 1, 198. The first byte wraps from
            // entry 13 on, where 260 becomes 4.
            palette.insert(palette.end(), {static_cast<uint8_t>(i * 20), static_cast<uint8_t>(which),
                                           static_cast<uint8_t>(200 - i)});
        }
        return palette;
    }

    /// A tool icon without position holding the images that look describes.
    DiskObject* NewTestIcon(const ImageSpec& look = {}) {
        DiskObject* icon = Icons().NewIcon();
        // Listed at once, so TearDown frees the icon however the test ends.
        icons.push_back(icon);
        icon->do_Type = WBTOOL;
        IconIFace& lib = Icons();
        lib.IconControl(icon, ICONCTRLA_SetImageDataFormat,
                        look.direct ? IDFMT_DIRECTMAPPED : IDFMT_PALETTEMAPPED, ICONCTRLA_SetWidth,
                        look.width, ICONCTRLA_SetHeight, look.height, TAG_DONE);
        lib.IconControl(icon, ICONCTRLA_SetImageData1, Block(icon, PixelsOf(look, 1)), TAG_DONE);
        if (!look.direct) {
            lib.IconControl(icon, ICONCTRLA_SetPalette1, Block(icon, PaletteOf(look.colours, 1)),
                            ICONCTRLA_SetPaletteSize1, look.colours, ICONCTRLA_SetTransparentColor1,
                            look.transparent, TAG_DONE);
        }
        if (look.second) {
            lib.IconControl(icon, ICONCTRLA_SetImageData2, Block(icon, PixelsOf(look, 2)), TAG_DONE);
            if (!look.direct) {
                // With no colours one black entry is still handed over. The palette pointer is
                // then set and only the size of 0 marks the palette as empty.
                lib.IconControl(
                    icon, ICONCTRLA_SetPalette2,
                    look.colours2 != 0 ? Block(icon, PaletteOf(look.colours2, 2)) : Block(icon, {0, 0, 0}),
                    ICONCTRLA_SetPaletteSize2, look.colours2, TAG_DONE);
            }
        }
        return icon;
    }

    /// Hangs a private record of this module with copies of the chunks on the icon.
    ModulePrivate* GivePrivate(DiskObject* icon, const std::vector<SavedChunk>& chunks,
                               ModuleBase* owner = nullptr) {
        FreeList* list = Icons().FreeListOf(icon);
        auto* record =
            static_cast<ModulePrivate*>(Icons().FreeAlloc(list, sizeof(ModulePrivate), MEMF_SHARED));
        // A different owner makes the record foreign to the module under test.
        record->owner = owner != nullptr ? owner : Base();
        record->chunkCount = static_cast<uint32_t>(chunks.size());
        record->chunks = nullptr;
        if (!chunks.empty()) {
            record->chunks = static_cast<SavedChunk*>(Icons().FreeAlloc(
                list, static_cast<uint32_t>(chunks.size() * sizeof(SavedChunk)), MEMF_SHARED));
            for (size_t i = 0; i < chunks.size(); ++i) {
                // The copied record still points at the caller's bytes. The step below gives it a
                // block of its own, which the save may then overwrite without touching the test's
                // data.
                record->chunks[i] = chunks[i];
                if (chunks[i].size != 0) {
                    record->chunks[i].data =
                        Block(icon, Bytes(chunks[i].data, chunks[i].data + chunks[i].size));
                }
            }
        }
        Icons().IconControl(icon, ICONCTRLA_SetModulePrivate, record, TAG_DONE);
        return record;
    }

    // The location decides where the chunk lands in the file: the tests expect 0x01 before PLTE,
    // 0x03 between PLTE and IDAT, and 0x0F after IDAT.
    static SavedChunk Kept(const char* name, uint8_t location, const Bytes& data) {
        return ChunkRecord(name, data.data(), data.size(), location);
    }

    /// SaveIcon with its tags written out; a null format gives no format tag.
    bool Save(const std::string& name, DiskObject* icon, bool onlyPosition = false,
              const char* format = nullptr, int32_t* error = nullptr) {
        // Starts at a value other than 0, so a save that reports success without storing its error
        // number fails the check below.
        int32_t code = -1;
        const TagItem saveTags[] = {{ICONPUTA_OnlyUpdatePosition, onlyPosition ? 1u : 0u}, {TAG_DONE, 0}};
        // TAG_IGNORE makes a tag reader skip its entry, so one array serves calls with and without
        // a format.
        const TagItem tags[] = {
            {IMA_FreeList, reinterpret_cast<uintptr_t>(Icons().FreeListOf(icon))},
            {IMA_ErrorCode, reinterpret_cast<uintptr_t>(&code)},
            {IMA_SaveTags, reinterpret_cast<uintptr_t>(saveTags)},
            {format != nullptr ? IMA_SaveFormat : TAG_IGNORE, reinterpret_cast<uintptr_t>(format)},
            {TAG_DONE, 0},
        };
        bool saved = Main()->SaveIcon(Main(), name.c_str(), icon, tags) != 0;
        EXPECT_EQ(saved, code == 0) << "result and error number disagree: " << code;
        if (error != nullptr) *error = code;
        return saved;
    }

    /// Names in the scratch directory other than the ENV directory.
    std::vector<std::string> ScratchNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
            std::string name = entry.path().filename().string();
            if (name != "ENV") names.push_back(name);
        }
        // Directory iteration has no fixed order, so the names are sorted to compare with a
        // written list.
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t ModeOf(const std::string& path) {
        // Zeroed first, so a file that cannot be examined yields mode 0.
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    /// The attribute chunk of the first datastream, or null.
    static const ParsedChunk* AttributeChunk(const std::vector<ParsedChunk>& chunks) {
        // The result points into the given vector and is valid only as long as that vector is.
        for (const ParsedChunk& c : chunks) {
            if (c.type == "icOn") return &c;
        }
        return nullptr;
    }

    // File order is kept, so one comparison catches missing, extra and misplaced chunks alike.
    static std::vector<std::string> Types(const std::vector<ParsedChunk>& chunks) {
        std::vector<std::string> types;
        for (const ParsedChunk& c : chunks) types.push_back(c.type);
        return types;
    }

    // Everything in this list is freed by TearDown, including loaded icons that a test adds.
    std::vector<DiskObject*> icons;
    mode_t oldMask = 022;
    size_t baseline = 0;
};
