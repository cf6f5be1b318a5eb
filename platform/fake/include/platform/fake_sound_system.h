// The sound programs' stand-in libraries with the exec and datatypes
// doubles, for tests: one call log for all of them.
#pragma once

#include "platform/fake_datatypes.h"
#include "platform/fake_exec.h"
#include "platform/sound_system.h"

struct FakeSoundSystem {
    FakeExec exec;
    LinuxGraphics graphics;
    LinuxIntuition intuition;
    FakeDataTypes datatypes;

    explicit FakeSoundSystem(CallLog* log = nullptr) {
        exec.log = log;
        datatypes.log = log;
        AddSoundLibraries(exec, graphics, intuition, datatypes);
    }
    FakeSoundSystem(const FakeSoundSystem&) = delete;
    FakeSoundSystem& operator=(const FakeSoundSystem&) = delete;
};
