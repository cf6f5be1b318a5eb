// The stand-in libraries with the exec and dos doubles, for tests. Not
// installed: programs built against an installation use StandardSystem.
#pragma once

#include "platform/fake_dos.h"
#include "platform/fake_exec.h"
#include "platform/system.h"

using FakeSystem = BasicSystem<FakeExec, FakeDOS>;
