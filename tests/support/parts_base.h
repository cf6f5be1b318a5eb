// A module base over the platform doubles and an icon library, as the
// module's methods see it once opened: the tests and fuzz targets that call
// the module's pieces directly wire it here.
#pragma once

#include "platform/fake_icon_library.h"
#include "platform/fake_system.h"
#include "tessel/tessel.h"

inline void WirePartsBase(ModuleBase* base, FakeSystem* system, FakeIconLibrary* icons) {
    base->IExec = &system->exec;
    base->IDOS = &system->dos;
    base->IUtility = &system->utility;
    base->IGraphics = &system->graphics;
    base->IIcon = icons;
    base->chunkLimit = DEFAULT_CHUNK_LIMIT;
    base->readMode = READMODE_STANDARD;
}
