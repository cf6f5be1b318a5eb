// What went wrong, in words a Linux user knows: the platform's error number
// and name stay, the cause follows in the system's words, and, where it
// helps, what to do. "Work/Viewer.info: error 205 (object not found):
// directory Work does not exist".
#pragma once

#include <cstdint>
#include <string>

/// A failure as the tool reports it.
struct Failure {
    int32_t code = 0;   // the platform's error number
    std::string cause;  // the cause in words; empty when nothing more is known
    /// The cause says it all ("foo.png: is a PNG file, not an icon; ..."):
    /// shown without the error number, which only JSON carries.
    bool causeAlone = false;
};

/// A file the tool reads or writes itself failed with this errno.
Failure FailureFromErrno(int error);

/// Why loading name (icon file file) failed with code: what the file
/// system says of the file, else moduleCause, the module's own words
/// (IMA_ErrorCause). custom: the CUSTOM read mode was used; its refusals
/// gain what to do.
Failure ExplainLoadFailure(const std::string& name, const std::string& file, int32_t code, bool custom,
                           const std::string& moduleCause = {});

/// Why saving the icon file file failed with code. lastError is the
/// platform's last error of the saving thread (IoErr) right after the save:
/// it still tells a full disk or a file-size limit that the module's
/// generic 212 hides. moduleCause is the module's own words for a refusal
/// of its own (a limit passed, no ordinary file, a write-protected one).
Failure ExplainSaveFailure(const std::string& file, int32_t code, int32_t lastError,
                           const std::string& moduleCause = {});

/// "FILE: error N (name): cause\n", or "FILE: cause\n" when the cause stands alone.
std::string FailureLine(const std::string& file, const Failure& failure);
