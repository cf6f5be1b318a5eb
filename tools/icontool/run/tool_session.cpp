#include "run/tool_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// The link read with readlink alone (the library's read_symlink asks
/// lstat for its length first); the buffer grows for a longer name.
fs::path ProgramDirectory() {
    std::string self(256, '\0');
    while (true) {
        ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length <= 0) return {};
        if (static_cast<size_t>(length) < self.size()) {
            self.resize(static_cast<size_t>(length));
            return fs::path(self).parent_path();
        }
        self.resize(self.size() * 2);
    }
}

/// `program` is where this program runs from; `other` may not exist, and
/// it is examined first, so that a missing one costs one call only.
bool SameDirectory(const fs::path& program, const fs::path& other) {
    if (program == other) return true;
    struct stat a;
    struct stat b;
    return ::stat(other.c_str(), &b) == 0 && ::stat(program.c_str(), &a) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

std::string ModuleDirectoryForThisProgram() {
    if (const char* dir = std::getenv("TESSEL_MODULE_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    fs::path program = ProgramDirectory();
#if defined(TESSEL_BUILD_TOOL_DIR) && defined(TESSEL_BUILD_MODULE_DIR)
    // The build-tree module is only right for the build-tree program; an
    // installed copy must never pick up a build directory that happens to
    // still exist.
    if (!program.empty() && SameDirectory(program, TESSEL_BUILD_TOOL_DIR)) {
        return TESSEL_BUILD_MODULE_DIR;
    }
#endif
#ifdef TESSEL_INSTALL_MODULE_SUBDIR
    if (!program.empty()) {
        std::error_code error;
        fs::path installed = program / TESSEL_INSTALL_MODULE_SUBDIR;
        if (fs::is_regular_file(installed / "tessel.so", error)) {
            return installed.lexically_normal().string();
        }
    }
#endif
    return DefaultModuleDirectory();
}

ToolSession::ToolSession() : host_(&system_.exec) {}

bool ToolSession::Open(ReadModeChoice readMode, std::string* error) {
    if (readMode != ReadModeChoice::UserSetting) {
        system_.dos.AnswerReadMode(readMode == ReadModeChoice::Custom ? "CUSTOM" : "STANDARD");
    }
    bool loaded = host_.Load("tessel", ModuleDirectoryForThisProgram());
    system_.dos.StopAnswering();
    if (!loaded) {
        *error = host_.Error();
        return false;
    }

    const char* const* names = nullptr;
    uint32_t mode = READMODE_STANDARD;
    const TagItem query[] = {
        {IMA_FormatNames, reinterpret_cast<uintptr_t>(&names)},
        {IMA_GetReadMode, reinterpret_cast<uintptr_t>(&mode)},
        {TAG_DONE, 0},
    };
    TesselIFace* main = host_.Main();
    main->ModuleQuery(main, nullptr, query);
    formatName_ = (names != nullptr && names[0] != nullptr) ? names[0] : "PNG";
    readMode_ = mode;  // taken at the first open, which this was
    return true;
}

uint32_t ToolSession::ChunkLimit() {
    uint32_t limit = 0;
    const TagItem query[] = {
        {IMA_GetChunkLimit, reinterpret_cast<uintptr_t>(&limit)},
        {TAG_DONE, 0},
    };
    TesselIFace* main = host_.Main();
    if (main == nullptr || main->ModuleQuery(main, nullptr, query) != 1) return 0;
    return limit;
}

std::span<const SavedChunk> ToolSession::KeptChunks(DiskObject* icon) {
    TesselIFace* main = host_.Main();
    if (main == nullptr || icon == nullptr) return {};
    // The module alone tells its own records from another module's.
    const char* format = nullptr;
    const TagItem query[] = {
        {IMA_IconFormat, reinterpret_cast<uintptr_t>(&format)},
        {TAG_DONE, 0},
    };
    if (main->ModuleQuery(main, icon, query) != 1) return {};
    const auto* record = static_cast<const ModulePrivate*>(Icons().ModulePrivatePointer(icon));
    if (record == nullptr || record->chunks == nullptr) return {};
    return {record->chunks, record->chunkCount};
}
