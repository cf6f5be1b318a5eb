// The datatypes interface, sound group: create, trigger, set, dispose.
#pragma once

#include "platform/types.h"

constexpr Tag DTA_GroupID = 0x8000101f;
constexpr Tag DTA_Repeat = 0x80001026;
constexpr Tag SDTA_Volume = 0x800011f9;
constexpr Tag SDTA_SignalTask = 0x800011fb;
constexpr Tag SDTA_SignalBit = 0x800011fc;
constexpr Tag SDTA_Pan = 0x80001203;

constexpr uint32_t GID_SOUND = 0x736f756e;  // "soun"

constexpr uint32_t DTM_TRIGGER = 0x631;
constexpr uint32_t STM_PLAY = 2;

struct Object;
struct Window;
struct Requester;
struct GadgetInfo;

struct dtTrigger {
    uint32_t MethodID;
    GadgetInfo* dtt_GInfo;
    uint32_t dtt_Function;
    void* dtt_Data;
};

/// The main interface of datatypes.library, as far as a sound player uses it.
/// Every call is noexcept: failures come back as null or 0.
class DataTypesIFace : public Interface {
public:
    virtual ~DataTypesIFace() = default;

    /// Null when the file is missing or is not something of the asked group;
    /// errno then says why (0: the file is there but not of the group).
    virtual Object* NewDTObjectA(const char* name, const TagItem* tags) noexcept = 0;
    virtual uint32_t DoDTMethodA(Object* o, Window* win, Requester* req, const dtTrigger* msg) noexcept = 0;
    virtual uint32_t SetDTAttrsA(Object* o, Window* win, Requester* req, const TagItem* tags) noexcept = 0;
    virtual void DisposeDTObject(Object* o) noexcept = 0;
};
