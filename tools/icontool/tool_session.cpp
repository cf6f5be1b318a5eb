/*
 * Finds the module's directory, loads the module through the host and keeps the format name it
 * reports. Open puts a chosen read mode in place just for the load, then asks the module for its
 * names; the other queries read the loaded module's base.
 */
#include "tool_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ProgramDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

// Compares the directories themselves, not their spelling, so a path through a symbolic link still
// matches; a missing directory counts as different.
bool SameDirectory(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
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
        // Looking for the file itself lets a program with no module installed beside it fall
        // through to the default directory.
        if (fs::is_regular_file(installed / "tessel.so", error)) {
            return installed.lexically_normal().string();
        }
    }
#endif
    return DefaultModuleDirectory();
}

// The host keeps to the exec inside system_, so system_ must stay declared first: it is then built
// before host_ and destroyed after it.
ToolSession::ToolSession() : host_(&system_.exec) {}

bool ToolSession::Open(ReadModeChoice readMode, std::string* error) {
    if (readMode != ReadModeChoice::UserSetting) {
        system_.dos.AnswerReadMode(readMode == ReadModeChoice::Custom ? "CUSTOM" : "STANDARD");
    }
    bool loaded = host_.Load("tessel", ModuleDirectoryForThisProgram());
    // Comes before the result is checked, so a failed load does not leave the override in force
    // either.
    system_.dos.StopAnswering();
    if (!loaded) {
        *error = host_.Error();
        return false;
    }

    const char* const* names = nullptr;
    const TagItem query[] = {
        {IMA_FormatNames, reinterpret_cast<uintptr_t>(&names)},
        {TAG_DONE, 0},
    };
    TesselIFace* main = host_.Main();
    main->ModuleQuery(main, nullptr, query);
    // names stays null if the query leaves the tag unanswered, and the name then falls back to
    // "PNG".
    formatName_ = (names != nullptr && names[0] != nullptr) ? names[0] : "PNG";
    return true;
}

// With no module base, or with a mode other than READMODE_CUSTOM, the answer is "STANDARD".
const char* ToolSession::ReadModeName() {
    const ModuleBase* base = Module();
    return base != nullptr && base->readMode == READMODE_CUSTOM ? "CUSTOM" : "STANDARD";
}
