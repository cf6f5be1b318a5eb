#pragma once
// How the sound programs end and say why on standard error. Standard output
// keeps only the texts of a run; a failure gets one line on standard error
// and the shell's failure code.

#include <cstdio>

namespace warbler {

inline constexpr int kReturnOk = 0;
/// The platform's RETURN_FAIL: the run did not do what it was asked to.
inline constexpr int kReturnFail = 20;

/// Writes text so that a terminal shows it and is not driven by it: C0
/// controls, DEL and C1 controls become \xNN (NN the character's code), all
/// else stays. C1 is U+0080 to U+009F as a UTF-8 pair in UTF-8 text, else the
/// byte 0x80 to 0x9F taken as ISO-8859-1. Allocates nothing.
void WritePrintable(std::FILE* out, const char* text) noexcept;

/// One line on err: `program: before"quoted"after`, the quoted text written
/// through WritePrintable, then " (reason)" when there is a reason. Flushed,
/// so the line is out before the program goes on or ends.
void Complain(std::FILE* err, const char* program, const char* before, const char* quoted, const char* after,
              const char* reason = nullptr) noexcept;

}  // namespace warbler
