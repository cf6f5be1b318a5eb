/*
 * Stands in for the datatypes calls by recording what it is given and playing nothing. Creation
 * hands out the address of objectToken_ as the object, a play is checked against that address, and
 * the calls go to the shared log when one is set.
 */
#include "platform/fake_datatypes.h"

#include <cerrno>
#include <string>

void FakeDataTypes::Log(const char* call) {
    if (log != nullptr) log->emplace_back(call);
}

Object* FakeDataTypes::NewDTObjectA(const char* name, const TagItem* tags) noexcept {
    if (log != nullptr) log->push_back(std::string("NewDTObject ") + name);
    creation_tags.clear();
    // The list must end with TAG_DONE. Tags are kept before the fault is tested, so a failed
    // creation shows its tags too.
    for (const TagItem* t = tags; t->ti_Tag != TAG_DONE; ++t) creation_tags.push_back(*t);
    if (fail_new) {
        errno = new_errno;
        return nullptr;
    }
    ++live;
    return reinterpret_cast<Object*>(&objectToken_);
}

uint32_t FakeDataTypes::DoDTMethodA(Object* o, Window* win, Requester* req, const dtTrigger* msg) noexcept {
    const bool good = o == reinterpret_cast<Object*>(&objectToken_) && win == nullptr && req == nullptr &&
                      msg->MethodID == DTM_TRIGGER && msg->dtt_GInfo == nullptr &&
                      msg->dtt_Function == STM_PLAY && msg->dtt_Data == nullptr;
    // An unexpected play still counts in plays and returns 0; just the log entry differs.
    Log(good ? "Play" : "Play ?");
    ++plays;
    return 0;
}

uint32_t FakeDataTypes::SetDTAttrsA(Object*, Window*, Requester*, const TagItem* tags) noexcept {
    for (const TagItem* t = tags; t->ti_Tag != TAG_DONE; ++t)
        if (t->ti_Tag == SDTA_Volume) volumes.push_back(static_cast<int32_t>(t->ti_Data));
    Log("SetVolume");
    return 1;
}

void FakeDataTypes::DisposeDTObject(Object*) noexcept {
    Log("DisposeDTObject");
    --live;
}
