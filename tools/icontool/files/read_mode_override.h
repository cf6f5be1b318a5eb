// A read mode chosen on the command line, for this run only.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/linux_dos.h"

/// The dos of the tool's own platform stand-in. The module takes its read
/// mode from its global variable when it is first opened; to change it for
/// one run, this dos answers that variable itself while the module opens,
/// so that neither the user's setting nor any file is touched.
class ReadModeDOS : public LinuxDOS {
public:
    /// value is the variable's keyword value, "STANDARD" or "CUSTOM".
    void AnswerReadMode(const std::string& value);
    /// From here on the variable is read from the ENV directory again.
    void StopAnswering();

    int32_t GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) override;

private:
    std::mutex lock_;
    std::optional<std::string> text_;
};
