// The stand-in libraries of the sound programs: exec with graphics,
// intuition and datatypes in its list. platform/fake_sound_system.h swaps in
// the doubles.
#pragma once

#include <utility>

#include "platform/linux_datatypes.h"
#include "platform/linux_exec.h"
#include "platform/linux_graphics.h"
#include "platform/linux_intuition.h"

namespace tessel {

/// The player opens graphics and intuition without calling them, and plays
/// through datatypes.
inline void AddSoundLibraries(LinuxExec& exec, GraphicsIFace& graphics, IntuitionIFace& intuition,
                              DataTypesIFace& datatypes) {
    exec.AddSystemLibrary("graphics.library", 54, &graphics);
    exec.AddSystemLibrary("intuition.library", 54, &intuition);
    exec.AddSystemLibrary("datatypes.library", 54, &datatypes);
}

struct SoundSystem {
    LinuxExec exec;
    LinuxGraphics graphics;
    LinuxIntuition intuition;
    LinuxDataTypes datatypes;

    explicit SoundSystem(OutputProblemHandler onOutputProblem = {})
        : datatypes(exec, std::move(onOutputProblem)) {
        AddSoundLibraries(exec, graphics, intuition, datatypes);
    }
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;
};

}  // namespace tessel

using tessel::SoundSystem;
