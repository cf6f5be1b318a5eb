/*
 * Answers one variable from text_ while that is set, and leaves other names, or every name once it
 * is reset, to LinuxDOS. lock_ lets the answer be changed from another thread.
 */
#include "files/read_mode_override.h"

#include <cstring>

namespace {

constexpr const char* kVariable = "DadeZorodis/tessel";

}  // namespace

void ReadModeDOS::AnswerReadMode(const std::string& value) {
    std::lock_guard guard(lock_);
    text_ = "READMODE=" + value + "\n";
}

void ReadModeDOS::StopAnswering() {
    std::lock_guard guard(lock_);
    text_.reset();
}

int32_t ReadModeDOS::GetVar(const char* name, char* buffer, int32_t size, uint32_t flags) {
    std::string text;
    {
        std::lock_guard guard(lock_);
        if (!text_ || name == nullptr || std::strcmp(name, kVariable) != 0) {
            // The base call runs with lock_ held, so it must not come back into this class's
            // methods.
            return LinuxDOS::GetVar(name, buffer, size, flags);
        }
        text = *text_;
    }
    // As the ENV directory would answer: a global variable, cut to fit.
    if (buffer == nullptr || size <= 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    if ((flags & GVF_LOCAL_ONLY) != 0) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    if ((flags & GVF_BINARY_VAR) == 0) text = text.substr(0, text.find('\n'));
    // One byte is kept for the terminator: with size 5, "READMODE=CUSTOM" is stored as "READ" and
    // 4 is returned.
    size_t stored = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), stored);
    buffer[stored] = '\0';
    return static_cast<int32_t>(stored);
}
