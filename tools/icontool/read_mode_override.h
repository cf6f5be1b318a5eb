// A read mode chosen on the command line, for this run only.
#pragma once

#include <optional>
#include <string>

/// The module takes its read mode from its global variable when it is first
/// opened. To change it for one run without touching the user's setting, the
/// variable is written into a private ENV directory of its own, which
/// TESSEL_ENV_DIR names while the module opens; afterwards the environment
/// is put back and the directory removed.
class ReadModeOverride {
public:
    ReadModeOverride() = default;
    ~ReadModeOverride() { End(); }
    ReadModeOverride(const ReadModeOverride&) = delete;
    ReadModeOverride& operator=(const ReadModeOverride&) = delete;

    /// value is the variable's keyword value, "STANDARD" or "CUSTOM".
    bool Begin(const std::string& value, std::string* error);
    void End();

private:
    void RemoveDirectory();

    std::string directory_;
    std::optional<std::string> previous_;
    bool active_ = false;
};
