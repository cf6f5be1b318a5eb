// One assembled set of stand-in libraries: exec with dos, utility and
// graphics in its list. platform/fake_system.h swaps in the doubles.
#pragma once

#include "platform/linux_dos.h"
#include "platform/linux_exec.h"
#include "platform/linux_graphics.h"
#include "platform/linux_utility.h"

namespace tessel {

template <typename Exec, typename Dos>
struct BasicSystem {
    Exec exec;
    Dos dos;
    LinuxUtility utility;
    LinuxGraphics graphics;

    BasicSystem() {
        exec.AddSystemLibrary("dos.library", 53, &dos);
        exec.AddSystemLibrary("utility.library", 53, &utility);
        exec.AddSystemLibrary("graphics.library", 54, &graphics);
    }
    BasicSystem(const BasicSystem&) = delete;
    BasicSystem& operator=(const BasicSystem&) = delete;
};

using StandardSystem = BasicSystem<LinuxExec, LinuxDOS>;

}  // namespace tessel

using tessel::BasicSystem;
using tessel::StandardSystem;
