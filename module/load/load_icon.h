// The load method of the main interface.
#pragma once

#include "library/module_base.h"

DiskObject* LoadIcon(TesselIFace* self, const char* name, DiskObject* icon, const TagItem* tags) noexcept;
