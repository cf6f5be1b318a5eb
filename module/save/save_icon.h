// The save method of the main interface.
#pragma once

#include "tessel/tessel.h"

int32_t SaveIcon(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept;
