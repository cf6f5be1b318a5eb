/*
 * Serves a fixed table of three libraries and plays sounds behind the datatypes one. A caller
 * opens a library, gets its main interface and, with datatypes.library, makes sound objects,
 * drives them by trigger and attribute calls and disposes of them. Opens and gets are counted per
 * table index. An Object pointer handed out is the address of a SoundObject owned by the state's
 * list, and later calls match it against that list before they act on it.
 */
#include "platform/sound/linux_libraries.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/sound/sound_object.h"

namespace warbler {

struct LinuxDataTypes::State {
  State(IExec &e, OutputProblemHandler tell) : exec(e), tellOutputProblem(std::move(tell)) {}
  IExec &exec;
  OutputProblemHandler tellOutputProblem;
  bool outputProblemTold = false;
  // Declared last, so destroyed first: the sounds go while the handler and the flag that their
  // callbacks use still exist.
  std::vector<std::unique_ptr<SoundObject>> objects;

  SoundObject *Find(Object *o) {
    for (auto &object : objects)
      if (reinterpret_cast<Object *>(object.get()) == o) return object.get();
    return nullptr;
  }
};

LinuxDataTypes::LinuxDataTypes(IExec &exec, OutputProblemHandler onOutputProblem)
    : state_(std::make_unique<State>(exec, std::move(onOutputProblem))) {}
LinuxDataTypes::~LinuxDataTypes() = default;

Object *LinuxDataTypes::NewDTObjectA(const char *name, const TagItem *tags) noexcept {
  if (name == nullptr) return nullptr;
  try {
    SoundSettings settings;
    ULONG group = GID_SOUND;
    Task *signalTask = nullptr;
    ULONG signalMask = 0;
    // Tags are read in list order, so the last of a repeated tag wins; a null list leaves the
    // defaults.
    for (const TagItem *tag = tags; tag != nullptr && tag->ti_Tag != TAG_DONE; ++tag) {
      // Narrowing to 32 bits brings back the sign of a widened value: -10 stored at pointer size
      // reads as -10 again.
      const auto value = static_cast<std::int32_t>(tag->ti_Data);
      switch (tag->ti_Tag) {
        case DTA_GroupID: group = static_cast<ULONG>(tag->ti_Data); break;
        case SDTA_Volume: settings.volume = value; break;
        case DTA_Repeat: settings.repeat = tag->ti_Data != 0; break;
        case SDTA_Pan: settings.pan = value; break;
        case SDTA_SignalTask: signalTask = reinterpret_cast<Task *>(tag->ti_Data); break;
        // Taken as a ready mask, not a bit number: it goes to Signal unshifted.
        case SDTA_SignalBit: signalMask = static_cast<ULONG>(tag->ti_Data); break;
        default: break;
      }
    }
    if (group != GID_SOUND) return nullptr;  // only sounds are known here
    settings.output = ParseSinkChoice(std::getenv("WARBLER_AUDIO"));
    if (state_->tellOutputProblem) {
      State *state = state_.get();
      settings.onOutputProblem = [state](const std::string &why) {
        // exchange returns the old flag while setting it: the first report finds false and goes
        // on, later ones stop here.
        if (std::exchange(state->outputProblemTold, true)) return;
        state->tellOutputProblem(why);
      };
    }
    if (signalTask != nullptr && signalMask != 0) {
      IExec &exec = state_->exec;
      settings.onEnd = [&exec, signalTask, signalMask] { exec.Signal(signalTask, signalMask); };
    }
    auto object = SoundObject::Open(name, std::move(settings));
    if (!object) return nullptr;
    state_->objects.push_back(std::move(object));
    return reinterpret_cast<Object *>(state_->objects.back().get());
  } catch (...) {
    // An exception leaving this noexcept method would end the program, so it becomes the same null
    // result as a sound that does not open.
    return nullptr;
  }
}

ULONG LinuxDataTypes::DoDTMethodA(Object *o, Window *, Requester *, const dtTrigger *msg) noexcept {
  SoundObject *object = state_->Find(o);
  if (object == nullptr || msg == nullptr) return 0;
  if (msg->MethodID != DTM_TRIGGER || msg->dtt_Function != STM_PLAY) return 0;
  object->Play();
  return 1;
}

ULONG LinuxDataTypes::SetDTAttrsA(Object *o, Window *, Requester *, const TagItem *tags) noexcept {
  SoundObject *object = state_->Find(o);
  if (object == nullptr) return 0;
  // Counts volume tags only: two of them give 2, with the second volume set last.
  ULONG applied = 0;
  for (const TagItem *tag = tags; tag != nullptr && tag->ti_Tag != TAG_DONE; ++tag) {
    if (tag->ti_Tag == SDTA_Volume) {
      object->SetVolume(static_cast<std::int32_t>(tag->ti_Data));
      ++applied;
    }
  }
  return applied;
}

void LinuxDataTypes::DisposeDTObject(Object *o) noexcept {
  // Erasing the unique_ptr destroys the sound; a pointer not in the list, null included, changes
  // nothing.
  std::erase_if(state_->objects, [&](auto &object) { return reinterpret_cast<Object *>(object.get()) == o; });
}

namespace {

/// graphics.library and intuition.library: the player only opens them.
class EmptyInterface final : public Interface {};

struct KnownLibrary {
  const char *name;
  std::uint16_t version;
};
// The index in this table is also the index into bases, opens, gets and InterfaceAt's array, so
// their orders must agree.
constexpr KnownLibrary kKnown[] = {{"graphics.library", 54}, {"intuition.library", 54}, {"datatypes.library", 54}};

}  // namespace

struct LinuxLibraries::State {
  State(IExec &exec, OutputProblemHandler onOutputProblem) : datatypes(exec, std::move(onOutputProblem)) {}
  Library bases[3];
  int opens[3] = {};
  EmptyInterface graphics;
  EmptyInterface intuition;
  LinuxDataTypes datatypes;
  int gets[3] = {};

  int IndexOf(const Library *library) const {
    for (int i = 0; i < 3; ++i)
      if (library == &bases[i]) return i;
    return -1;
  }
  Interface *InterfaceAt(int i) {
    Interface *all[3] = {&graphics, &intuition, &datatypes};
    return all[i];
  }
};

LinuxLibraries::LinuxLibraries(IExec &exec, OutputProblemHandler onOutputProblem)
    : state_(std::make_unique<State>(exec, std::move(onOutputProblem))) {
  for (int i = 0; i < 3; ++i) state_->bases[i] = Library{kKnown[i].name, kKnown[i].version};
}
LinuxLibraries::~LinuxLibraries() = default;

Library *LinuxLibraries::OpenLibrary(const char *name, std::uint32_t version) noexcept {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < 3; ++i) {
    // The version asked for is a minimum: 39 passes against 54, while 55 gives null.
    if (std::strcmp(name, kKnown[i].name) == 0 && version <= kKnown[i].version) {
      ++state_->opens[i];
      return &state_->bases[i];
    }
  }
  return nullptr;
}

void LinuxLibraries::CloseLibrary(Library *library) noexcept {
  const int i = state_->IndexOf(library);
  if (i >= 0 && state_->opens[i] > 0) --state_->opens[i];
}

Interface *LinuxLibraries::GetInterface(Library *library, const char *name, std::uint32_t version) noexcept {
  const int i = state_->IndexOf(library);
  // An interface is given only while its library is open, under the name "main" and for version 0
  // or 1.
  if (i < 0 || state_->opens[i] == 0 || name == nullptr || std::strcmp(name, "main") != 0 || version > 1) return nullptr;
  ++state_->gets[i];
  return state_->InterfaceAt(i);
}

void LinuxLibraries::DropInterface(Interface *iface) noexcept {
  for (int i = 0; i < 3; ++i)
    if (iface == state_->InterfaceAt(i) && state_->gets[i] > 0) --state_->gets[i];
}

}  // namespace warbler
