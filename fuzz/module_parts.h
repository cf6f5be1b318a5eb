// The module's pieces called directly: a module base over the platform
// doubles and an icon library, as the module's methods see it once opened.
#pragma once

#include "platform/fake_icon_library.h"
#include "load/inflater_pool.h"
#include "platform/fake_system.h"
#include "support/parts_base.h"
#include "tessel/tessel.h"

namespace fuzz {

struct ModuleParts {
    FakeSystem system;
    FakeIconLibrary icons;
    ModuleBase base{};
    /// The main interface's header alone: enough for the methods to find the base.
    TesselIFace main{};

    ModuleParts() {
        WirePartsBase(&base, &system, &icons);
        main.Data.LibBase = &base.libNode;
    }
    ~ModuleParts() { FreeIdleInflaters(&base); }  // as the module's expunge does
    ModuleParts(const ModuleParts&) = delete;
    ModuleParts& operator=(const ModuleParts&) = delete;
};

}  // namespace fuzz
