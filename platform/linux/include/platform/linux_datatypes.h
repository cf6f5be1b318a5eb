// Datatypes for Linux: sounds played through SoundObject to the output named
// by WARBLER_AUDIO. Not part of the host library: only the sound programs
// link it (with libsndfile and ALSA).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/datatypes.h"
#include "platform/exec.h"

namespace tessel {

/// Told, once for the whole run, when the output WARBLER_AUDIO asks for
/// cannot be had, or the default output finds no sound device; the sound
/// then plays silently (see OpenAudioSink).
using OutputProblemHandler = std::function<void(const std::string& why)>;

/// WARBLER_AUDIO is read when each sound object is made; end-of-play signals
/// are raised through exec.
class LinuxDataTypes final : public DataTypesIFace {
public:
    explicit LinuxDataTypes(ExecIFace& exec, OutputProblemHandler onOutputProblem = {});
    ~LinuxDataTypes() override;
    LinuxDataTypes(const LinuxDataTypes&) = delete;
    LinuxDataTypes& operator=(const LinuxDataTypes&) = delete;

    /// On failure errno says why: what opening the file gave (ENOENT,
    /// EACCES, EISDIR, ...), or 0 when the file opens but is not a sound.
    Object* NewDTObjectA(const char* name, const TagItem* tags) noexcept override;
    uint32_t DoDTMethodA(Object* o, Window* win, Requester* req, const dtTrigger* msg) noexcept override;
    uint32_t SetDTAttrsA(Object* o, Window* win, Requester* req, const TagItem* tags) noexcept override;
    void DisposeDTObject(Object* o) noexcept override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessel

using tessel::LinuxDataTypes;
using tessel::OutputProblemHandler;
