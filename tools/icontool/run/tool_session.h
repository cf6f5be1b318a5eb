// One run of the tool: the stand-in system, the icon-library host and the
// module loaded once for every icon the command touches.
#pragma once

#include <span>
#include <string>

#include "iconhost/icon_host.h"
#include "platform/system.h"
#include "files/tool_dos.h"

enum class ReadModeChoice { UserSetting, Standard, Custom };

/// Where this program finds tessel.so: $TESSEL_MODULE_DIR when set; the
/// module built beside it when the program runs from its build tree; the
/// module directory of the installation the program lives in; else the
/// host's default.
std::string ModuleDirectoryForThisProgram();

class ToolSession {
public:
    ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    /// Loads and opens the module, with the read mode chosen for this run.
    bool Open(ReadModeChoice readMode, std::string* error);

    IconHost& Host() { return host_; }
    IconLibrary& Icons() { return host_.Icons(); }
    /// The dos the module reaches the files through.
    ToolDOS& Dos() { return system_.dos; }
    /// The format the module names itself by ("PNG").
    const std::string& FormatName() const { return formatName_; }
    /// The read mode the module took when it opened: "STANDARD" or "CUSTOM".
    const char* ReadModeName() const { return IsCustomReadMode() ? "CUSTOM" : "STANDARD"; }
    bool IsCustomReadMode() const { return readMode_ == READMODE_CUSTOM; }
    /// The module's bound on the chunk data kept while one image is read.
    uint32_t ChunkLimit();
    /// The chunks the module kept with the icon, in its private record;
    /// none when the icon carries no record of this module's.
    std::span<const SavedChunk> KeptChunks(DiskObject* icon);
    /// The platform's last error of the calling thread (IoErr), and setting
    /// it back to 0 before a call whose failure it should explain.
    int32_t LastError() { return system_.dos.IoErr(); }
    void ClearLastError() { system_.dos.SetIoErr(0); }

private:
    BasicSystem<LinuxExec, ToolDOS> system_;
    IconHost host_;
    std::string formatName_;
    uint32_t readMode_ = READMODE_STANDARD;
};
