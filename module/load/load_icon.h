// The load method of the main interface.
#pragma once

#include "tessel/tessel.h"

DiskObject* LoadIcon(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept;
