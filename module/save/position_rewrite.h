// Storing only an icon's position: the attribute chunk of the existing file
// patched, every other byte copied as it is.
#pragma once

#include "codec/failure_cause.h"
#include "library/module_base.h"

/// What RewriteIconPosition answers when it gave up.
constexpr int32_t kRewriteGaveUp = -1;

/// Rewrites iconFile with the position of icon. Returns 0 when done;
/// ERROR_OBJECT_TOO_LARGE when the rewritten file would be more than a load
/// takes, refused before anything is written; kRewriteGaveUp when it gave
/// up (the file is missing, is not PNG, has no end chunk, a chunk whose CRC
/// does not hold, an attribute chunk it cannot walk, or some step failed),
/// with the file left as it was, so that the caller makes a full save. A
/// refusal notes its cause.
int32_t RewriteIconPosition(ModuleBase* base, const char* iconFile, const DiskObject* icon,
                            FailureCause* cause = nullptr);
