#pragma once
// The sound group of the data-type system: create, trigger, set, dispose.

#include <cstdint>

#include "platform/sound/exec.h"
#include "platform/sound/libraries.h"

namespace warbler {

using Tag = std::uint32_t;

struct TagItem {
  Tag ti_Tag;
  std::uintptr_t ti_Data;
};

constexpr Tag TAG_DONE = 0;

constexpr Tag DTA_GroupID = 0x8000101f;
constexpr Tag DTA_Repeat = 0x80001026;
constexpr Tag SDTA_Volume = 0x800011f9;
constexpr Tag SDTA_SignalTask = 0x800011fb;
constexpr Tag SDTA_SignalBit = 0x800011fc;
constexpr Tag SDTA_Pan = 0x80001203;

constexpr ULONG GID_SOUND = 0x736f756e;  // "soun"

constexpr ULONG DTM_TRIGGER = 0x631;
constexpr ULONG STM_PLAY = 2;

struct Object;
struct Window;
struct Requester;
struct GadgetInfo;

struct dtTrigger {
  ULONG MethodID;
  GadgetInfo *dtt_GInfo;
  ULONG dtt_Function;
  void *dtt_Data;
};

/// The "main" interface of datatypes.library, as far as the player uses it.
class IDataTypes : public Interface {
 public:
  /// Null when the file is missing or is not something of the asked group.
  virtual Object *NewDTObjectA(const char *name, const TagItem *tags) noexcept = 0;
  virtual ULONG DoDTMethodA(Object *o, Window *win, Requester *req, const dtTrigger *msg) noexcept = 0;
  virtual ULONG SetDTAttrsA(Object *o, Window *win, Requester *req, const TagItem *tags) noexcept = 0;
  virtual void DisposeDTObject(Object *o) noexcept = 0;
};

}  // namespace warbler
