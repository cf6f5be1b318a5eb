// Files that must never hang, crash or exhaust a command: FIFOs in place of
// an icon, the setting or the module; cut module files; files beyond the size
// limit; huge attribute chunks and floods of chunks, in both read modes; and
// damaged image data the rows do not need, which must not load as good.
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "load_support.h"

namespace {

using testpng::Attributes;
using testpng::Bytes;
using testpng::PngStream;

constexpr uint32_t kReadModes[] = {READMODE_STANDARD, READMODE_CUSTOM};

const char* ModeName(uint32_t mode) { return mode == READMODE_CUSTOM ? "custom" : "standard"; }

/// A 2 x 2 RGBA icon with the attribute data as its "icOn" chunk, and any
/// chunks given before it.
/// The ELF header at the start of a module file (zeros when it is shorter).
ElfW(Ehdr) HeaderOf(const Bytes& module) {
    ElfW(Ehdr) header{};
    if (module.size() > sizeof header) std::memcpy(&header, module.data(), sizeof header);
    return header;
}

/// The path of a module file in a directory of its own, nothing there yet.
std::string EmptyModulesDirectory(const std::filesystem::path& scratch) {
    std::filesystem::path dir = scratch / "modules";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return (dir / "tessel.so").string();
}

Bytes IconWith(const Bytes& attributes, const Bytes& chunksBefore = {}) {
    return PngStream()
        .Header(2, 2, 8, 6)
        .AddBytes(chunksBefore)
        .Add("icOn", attributes)
        .ImageData(SolidRows(2, 2, 10, 20, 30), 4)
        .End();
}

class HostileFiles : public LoadFixture {};

// Each open below has no writer at the other end: done the blocking way,
// it would never return.
TEST_F(HostileFiles, AFifoInPlaceOfTheIconIsRefused) {
    ASSERT_EQ(::mkfifo(Scratch("Pipe.info").c_str(), 0600), 0);
    for (uint32_t mode : kReadModes) {
        SCOPED_TRACE(ModeName(mode));
        Base()->readMode = mode;
        LoadResult r = Load(Scratch("Pipe"));
        EXPECT_EQ(r.returned, nullptr);
        EXPECT_EQ(r.error, ERROR_OBJECT_WRONG_TYPE);
    }
    LoadResult test = Load(Scratch("Pipe.info"), true);
    EXPECT_EQ(test.error, ERROR_OBJECT_WRONG_TYPE) << "test mode opens it the same way";
}

TEST_F(HostileFiles, AFifoInPlaceOfTheSettingCountsAsNoSetting) {
    host->Unload();
    std::filesystem::create_directories(envDir / "DadeZorodis");
    ASSERT_EQ(::mkfifo((envDir / "DadeZorodis" / "tessel").c_str(), 0600), 0);
    LoadModule();
    EXPECT_EQ(Base()->readMode, READMODE_STANDARD);
}

TEST_F(HostileFiles, AModuleFileThatCannotBeLoadedGivesAClearError) {
    host->Unload();
    Bytes module = ReadFile(std::string(TESSEL_TEST_MODULE_DIR) + "/tessel.so");
    ElfW(Ehdr) header = HeaderOf(module);
    ASSERT_GT(module.size(), sizeof header);
    // Where its segments end: what follows (symbols, debug data) is never mapped.
    size_t segmentsEnd = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, module.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        segmentsEnd = std::max<size_t>(segmentsEnd, segment.p_offset + segment.p_filesz);
    }
    ASSERT_GT(segmentsEnd, 4096u);
    struct Case {
        const char* name;
        size_t keep;  // bytes of the real module kept; SIZE_MAX: a FIFO instead
        const char* why;
    };
    const Case cases[] = {
        {"FIFO", SIZE_MAX, "not a regular file"},
        {"empty", 0, "too short"},
        {"header cut", 40, "too short"},
        {"ELF header only", 64, "program headers"},
        {"cut inside its first segments", 4096, "cut short"},
        {"cut one byte short of its last segment's end", segmentsEnd - 1, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = EmptyModulesDirectory(scratch);
        std::string dir = std::filesystem::path(path).parent_path().string();
        if (c.keep == SIZE_MAX) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            WriteFile(path, Bytes(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(c.keep)));
        }
        IconHost other(&system->exec);
        EXPECT_FALSE(other.Load("tessel", dir));
        EXPECT_NE(other.Error().find("cannot load " + path), std::string::npos) << other.Error();
        EXPECT_NE(other.Error().find(c.why), std::string::npos) << other.Error();
    }
}

TEST_F(HostileFiles, ProgramHeadersFarIntoTheFileAreReadWhereTheHeaderPutsThem) {
    host->Unload();
    Bytes module = ReadFile(std::string(TESSEL_TEST_MODULE_DIR) + "/tessel.so");
    ElfW(Ehdr) header = HeaderOf(module);
    ASSERT_GT(module.size(), sizeof header);
    size_t tableSize = size_t{header.e_phnum} * sizeof(ElfW(Phdr));
    // The real table, moved well past the bytes the first read takes; the
    // file ends soon after it, so the module's segments run past its end.
    constexpr size_t kMovedTo = 8192;
    ElfW(Ehdr) moved = header;
    moved.e_phoff = kMovedTo;
    Bytes whole(kMovedTo + tableSize, 0);
    std::memcpy(whole.data(), &moved, sizeof moved);
    std::memcpy(whole.data() + kMovedTo, module.data() + header.e_phoff, tableSize);
    struct Case {
        const char* name;
        size_t keep;
        const char* why;
    };
    const Case cases[] = {
        {"whole table", whole.size(), "a segment runs past the end"},
        {"table cut", whole.size() - 1, "its program headers are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = EmptyModulesDirectory(scratch);
        std::string dir = std::filesystem::path(path).parent_path().string();
        WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep)));
        IconHost other(&system->exec);
        EXPECT_FALSE(other.Load("tessel", dir));
        EXPECT_NE(other.Error().find(c.why), std::string::npos) << other.Error();
    }
}

TEST_F(HostileFiles, AFileAboveTheSizeLimitIsRefusedUnread) {
    // Sparse: the signature, then nothing but a hole up to one byte past the limit.
    std::string name = WriteIcon("Big", testpng::Signature());
    ASSERT_EQ(::truncate((name + ".info").c_str(), off_t{MAX_ICON_FILE_SIZE} + 1), 0);
    for (uint32_t mode : kReadModes) {
        SCOPED_TRACE(ModeName(mode));
        Base()->readMode = mode;
        system->dos.ResetCounts();
        LoadResult r = Load(name);
        EXPECT_EQ(r.returned, nullptr);
        EXPECT_EQ(r.error, ERROR_OBJECT_TOO_LARGE);
        EXPECT_EQ(system->dos.read_calls, 0) << "not a byte of it is read";
        EXPECT_EQ(system->exec.LiveAllocations(), 0u);
    }
}

TEST_F(HostileFiles, AnAttributeChunkAboveEightMegabytesReadsTheSameInBothModes) {
    // Above the PNG library's default chunk limit (8,000,000 bytes).
    const std::string longType(9'000'000, 'x');
    Bytes attributes = Attributes()
                           .Number(ICONATTR_Type, WBPROJECT)
                           .Number(ICONATTR_StackSize, 7777)
                           .String(ICONATTR_DefaultTool, "Work/Viewer")
                           .String(ICONATTR_ToolType, "SIZE=12")
                           .String(ICONATTR_ToolType, longType);
    std::string name = WriteIcon("Huge", IconWith(attributes));
    for (uint32_t mode : kReadModes) {
        SCOPED_TRACE(ModeName(mode));
        Base()->readMode = mode;
        LoadResult r = Load(name);
        ASSERT_NE(r.returned, nullptr) << r.error;
        EXPECT_EQ(r.icon->do_Type, WBPROJECT);
        EXPECT_EQ(r.icon->do_StackSize, 7777);
        ASSERT_NE(r.icon->do_DefaultTool, nullptr);
        EXPECT_STREQ(r.icon->do_DefaultTool, "Work/Viewer");
        ASSERT_NE(r.icon->do_ToolTypes, nullptr);
        EXPECT_STREQ(r.icon->do_ToolTypes[0], "SIZE=12");
        EXPECT_EQ(r.icon->do_ToolTypes[1], longType);
        EXPECT_EQ(r.icon->do_ToolTypes[2], nullptr);

        // A save writes back what was read, not the defaults.
        int32_t error = -1;
        ASSERT_TRUE(host->SaveIcon(name.c_str(), r.icon, false, &error)) << error;
        LoadResult again = Load(name);
        ASSERT_NE(again.returned, nullptr) << again.error;
        EXPECT_EQ(again.icon->do_Type, WBPROJECT);
        EXPECT_EQ(again.icon->do_StackSize, 7777);
    }
}

TEST_F(HostileFiles, AFloodOfChunksNeverCrowdsOutTheAttributeChunk) {
    // More empty chunks than are ever kept, all before the attribute chunk.
    PngStream flood(false);
    for (int i = 0; i < 1500; ++i) flood.Add("prVt", {});
    Bytes attributes = Attributes().Number(ICONATTR_Type, WBPROJECT).Number(ICONATTR_StackSize, 7777);
    std::string name = WriteIcon("Flood", IconWith(attributes, flood));
    for (uint32_t mode : kReadModes) {
        SCOPED_TRACE(ModeName(mode));
        Base()->readMode = mode;
        LoadResult r = Load(name);
        ASSERT_NE(r.returned, nullptr) << r.error;
        EXPECT_EQ(r.icon->do_Type, WBPROJECT);
        EXPECT_EQ(r.icon->do_StackSize, 7777);
        const auto* record = static_cast<const ModulePrivate*>(Icons().ModulePrivatePointer(r.icon));
        ASSERT_NE(record, nullptr);
        EXPECT_LE(record->chunkCount, 1000u);
    }
}

/// A 2 x 2 RGBA datastream whose zlib stream lies whole in its first IDAT
/// chunk, followed by three IDAT chunks of bytes past the stream's end that
/// both readers skip: more than the PNG library is handed after the last
/// row. The CRC of the IDAT chunk `badCrcAt` (from 0; -1 none) is wrong.
Bytes ImageDataPastTheRows(int badCrcAt) {
    PngStream png;
    png.Header(2, 2, 8, 6);
    for (int i = 0; i < 4; ++i) {
        Bytes data = i == 0 ? testpng::Deflate(testpng::FilterRows(SolidRows(2, 2, 10, 20, 30), 4))
                            : Bytes(2048, static_cast<uint8_t>(i));
        if (i == badCrcAt) {
            png.AddBadCrc("IDAT", data);
        } else {
            png.Add("IDAT", data);
        }
    }
    return png.End();
}

TEST_F(HostileFiles, ABadImageDataCrcFailsTheStandardLoadWhereverItLies) {
    const Bytes good = RgbaPng(2, 2, nullptr, 40, 50, 60);
    struct Case {
        const char* name;
        int badCrcAt;
    } cases[] = {
        {"all CRCs good", -1},           {"the chunk holding the rows", 0},
        {"the chunk after the rows", 1}, {"a middle chunk", 2},
        {"the last chunk", 3},
    };
    for (const Case& c : cases) {
        for (bool second : {false, true}) {
            Bytes damaged = ImageDataPastTheRows(c.badCrcAt);
            std::string name = WriteIcon("Crc", second ? testpng::IconFile(good, damaged) : damaged);
            for (uint32_t mode : kReadModes) {
                SCOPED_TRACE(std::string(c.name) + (second ? ", selected image, " : ", normal image, ") +
                             ModeName(mode));
                Base()->readMode = mode;
                LoadResult r = Load(name);
                // The built-in reader checks no CRC at all, by design.
                bool refused = c.badCrcAt >= 0 && mode == READMODE_STANDARD;
                if (!second) {
                    EXPECT_EQ(r.error, refused ? ERROR_OBJECT_WRONG_TYPE : 0);
                    EXPECT_EQ(r.returned == nullptr, refused);
                    continue;
                }
                // A selected image that does not load leaves the icon its normal one alone.
                ASSERT_NE(r.returned, nullptr) << r.error;
                EXPECT_EQ(r.icon->do_Gadget.Flags & 3u, refused ? 1u : 2u);
                EXPECT_EQ(r.icon->do_Gadget.SelectRender == nullptr, refused);
            }
        }
    }
}

}  // namespace
