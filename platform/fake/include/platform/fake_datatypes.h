// Datatypes double: a sound object that plays nothing, with its creation
// tags, volumes and plays recorded and its creation failing on demand.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/datatypes.h"
#include "platform/fake_exec.h"

class FakeDataTypes : public DataTypesIFace {
public:
    // Faults.
    bool fail_new = false;  // NewDTObjectA gives null
    int new_errno = 0;      // and leaves errno at this, as the stand-in says why

    // What was served.
    std::vector<TagItem> creation_tags;  // of the last NewDTObjectA, TAG_DONE left out
    std::vector<long> volumes;           // each SDTA_Volume set
    int plays = 0;
    int live = 0;  // objects made and not yet disposed of
    /// When set, calls are logged here ("NewDTObject a.wav", "Play",
    /// "SetVolume", "DisposeDTObject"); a play of anything but the one
    /// object, with a window, a requester or another method is "Play ?".
    CallLog* log = nullptr;

    Object* NewDTObjectA(const char* name, const TagItem* tags) noexcept override;
    uint32_t DoDTMethodA(Object* o, Window* win, Requester* req, const dtTrigger* msg) noexcept override;
    uint32_t SetDTAttrsA(Object* o, Window* win, Requester* req, const TagItem* tags) noexcept override;
    void DisposeDTObject(Object* o) noexcept override;

private:
    void Log(const char* call);

    int objectToken_ = 0;
};
