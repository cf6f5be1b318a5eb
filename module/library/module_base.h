// The module's base record: the system libraries and interfaces every part
// of the module calls through, its settings and its pool of decompressors.
// Only the module (and tests of its parts) see these fields; callers get
// the settings through ModuleQuery.
#pragma once

#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/graphics.h"
#include "platform/icon.h"
#include "platform/utility.h"
#include "tessel/tessel.h"

/// How many idle decompressors a module base keeps: one per task that loads
/// at once, up to this; a load beyond it makes its own and frees it after.
constexpr int kIdleInflaterSlots = 32;

struct libdeflate_decompressor;

struct ModuleBase {
    Library libNode;
    BPTR segList;
    SignalSemaphore openLock;
    uint32_t chunkLimit;
    uint32_t readMode;
    Library* SysBase;
    Library* DOSBase;
    Library* UtilityBase;
    Library* GfxBase;
    Library* IconBase;
    ExecIFace* IExec;
    DOSIFace* IDOS;
    UtilityIFace* IUtility;
    GraphicsIFace* IGraphics;
    IconIFace* IIcon;
    struct TesselIFace* IMain;
    /// Decompressors of the module's own read pass that no load is using,
    /// kept for the next loads; a slot is null when empty. Loads run on
    /// many tasks at once, so each takes one for itself (load/inflater_pool.h).
    struct libdeflate_decompressor* idleInflaters[kIdleInflaterSlots];
};
