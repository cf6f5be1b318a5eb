// Storing only an icon's position: the attribute chunk of the existing file
// patched, every other byte copied as it is.
#pragma once

#include "tessel/tessel.h"

/// Rewrites iconFile with the position of icon. True when done; false when
/// it gave up (the file is missing, is not PNG, has no end chunk, holds an
/// attribute chunk it cannot walk, or some step failed), with the file left
/// as it was, so that the caller makes a full save instead.
bool RewriteIconPosition(ModuleBase* base, const char* iconFile, const DiskObject* icon);
