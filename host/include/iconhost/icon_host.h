// The host of icon modules: loads a module by name at run time, opens it,
// hands it the icon library, and calls its methods.
#pragma once

#include <memory>
#include <string>

#include "iconhost/icon_library.h"
#include "platform/linux_exec.h"
#include "tessel/tessel.h"

// The host library exports only names in this namespace.
namespace tessel {

/// Where modules are looked for: $TESSEL_MODULE_DIR when set, else
/// tessel/modules in the directory of the host library (lib/tessel/modules
/// of the installation it belongs to).
std::string DefaultModuleDirectory();

class IconHost {
public:
    /// The exec to run on; its list must hold dos, utility and graphics.
    /// Modules are handed `icons`, which must outlive the host, or when
    /// null an icon library of the host's own.
    explicit IconHost(LinuxExec* exec, IconLibrary* icons = nullptr);
    ~IconHost();
    IconHost(const IconHost&) = delete;
    IconHost& operator=(const IconHost&) = delete;

    /// Loads "<directory>/<name>.so", builds the library from its descriptor,
    /// opens it and calls ModuleQuery with the icon library's base and
    /// interface. An empty directory means DefaultModuleDirectory(). On
    /// failure returns false and tells why in Error().
    bool Load(const std::string& name, const std::string& directory = "");
    /// Drops the interface, closes the library and asks it to expunge.
    void Unload();

    bool Loaded() const { return main_ != nullptr; }
    const std::string& Error() const { return error_; }

    TesselIFace* Main() { return main_; }
    Library* Base() { return library_; }
    IconLibrary& Icons() { return *icons_; }
    LinuxExec* Exec() { return exec_; }
    /// Set once the loaded code was unloaded (the segment list came back).
    bool CodeUnloaded() const { return codeUnloaded_; }

    /// A new icon filled by the module from a file, or null with *error set.
    DiskObject* LoadIcon(const char* name, int32_t* error);
    /// Stores the icon through the module; onlyPosition asks for the
    /// position-only rewrite.
    bool SaveIcon(const char* name, DiskObject* icon, bool onlyPosition, int32_t* error);
    /// The same calls, telling a failure's cause as well: the module's
    /// words (IMA_ErrorCause) in *cause, empty when it had none beyond the
    /// number; "the chunk at offset 8: CRC error". Added beside the calls
    /// above rather than changing them, so that programs built against
    /// them keep working.
    DiskObject* LoadIcon(const char* name, int32_t* error, std::string* cause);
    bool SaveIcon(const char* name, DiskObject* icon, bool onlyPosition, int32_t* error, std::string* cause);

private:
    static void UnloadSegList(BPTR segList, void* self);

    LinuxExec* exec_;
    std::unique_ptr<IconLibrary> ownIcons_;  // when the caller gave none
    IconLibrary* icons_;
    Library* iconBase_ = nullptr;
    Library* library_ = nullptr;
    TesselIFace* main_ = nullptr;
    std::string error_;
    bool codeUnloaded_ = false;
};

}  // namespace tessel

using tessel::DefaultModuleDirectory;
using tessel::IconHost;
