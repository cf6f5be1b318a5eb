#pragma once
// The libraries the player opens, on Linux: graphics and intuition are
// opened and closed only; datatypes plays sounds through SoundObject.

#include <functional>
#include <memory>
#include <string>

#include "platform/sound/datatypes.h"
#include "platform/sound/libraries.h"

namespace warbler {

/// Told, once for the whole run, when the output WARBLER_AUDIO asks for
/// cannot be had; the sound then plays silently (see OpenAudioSink).
using OutputProblemHandler = std::function<void(const std::string &why)>;

/// Sounds go to the output named by WARBLER_AUDIO, read when each sound
/// object is made; end-of-play signals are raised through exec.
class LinuxDataTypes final : public IDataTypes {
 public:
  explicit LinuxDataTypes(IExec &exec, OutputProblemHandler onOutputProblem = {});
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
  explicit LinuxLibraries(IExec &exec, OutputProblemHandler onOutputProblem = {});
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
