#pragma once
// The libraries the player opens, on Linux: graphics and intuition are
// opened and closed only; datatypes plays sounds through SoundObject.

#include <memory>

#include "platform/sound/datatypes.h"
#include "platform/sound/libraries.h"

namespace warbler {

/// Sounds go to the output named by WARBLER_AUDIO, read when each sound
/// object is made; end-of-play signals are raised through exec.
class LinuxDataTypes final : public IDataTypes {
 public:
  explicit LinuxDataTypes(IExec &exec);
  ~LinuxDataTypes() override;
  Object *NewDTObjectA(const char *name, const TagItem *tags) noexcept override;
  ULONG DoDTMethodA(Object *o, Window *win, Requester *req, const dtTrigger *msg) noexcept override;
  ULONG SetDTAttrsA(Object *o, Window *win, Requester *req, const TagItem *tags) noexcept override;
  void DisposeDTObject(Object *o) noexcept override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class LinuxLibraries final : public ILibraries {
 public:
  explicit LinuxLibraries(IExec &exec);
  ~LinuxLibraries() override;
  Library *OpenLibrary(const char *name, std::uint32_t version) noexcept override;
  void CloseLibrary(Library *library) noexcept override;
  Interface *GetInterface(Library *library, const char *name, std::uint32_t version) noexcept override;
  void DropInterface(Interface *iface) noexcept override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace warbler
