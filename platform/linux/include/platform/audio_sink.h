#pragma once
// Where a playing sound goes: ALSA, a silent sink paced in real time, an
// unpaced null sink, or a WAV file rendered in real time.

#include <cstddef>
#include <memory>
#include <string>

namespace tessel {

/// One small contract per output, so the sound object does not care which
/// one it drives. Write and Idle are called from the playing thread only;
/// Interrupt may come from any thread.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    /// Takes interleaved frames at the volume they are to be heard at. Returns
    /// once they are taken; a paced sink returns when their time is up.
    virtual void Write(const float* samples, std::size_t frames) = 0;
    /// Playing stopped; the next Write starts a new run.
    virtual void Idle() {}
    /// Cuts a paced wait short, for disposal.
    virtual void Interrupt() {}
};

/// kUnknown: a setting that names no output; it plays as the default.
enum class SinkKind { kDefault, kAlsa, kSilent, kNull, kFile, kUnknown };

struct SinkChoice {
    SinkKind kind = SinkKind::kDefault;
    std::string argument;  // ALSA device, file path, or the unknown setting
};

/// Reads a WARBLER_AUDIO value: unset, empty or "default", "alsa:DEVICE",
/// "silent", "null", "file:PATH". Anything else is kUnknown.
SinkChoice ParseSinkChoice(const char* setting);

/// Opens the chosen output for this rate and channel count. When the chosen
/// output cannot be opened, the paced silent sink takes its place, so the
/// sound plays for as long as it would have. What the user asked for and
/// does not get (an unknown setting, an ALSA device or a file that cannot be
/// opened, the default device missing) is told in *problem, one line, empty
/// when the output plays as asked.
std::unique_ptr<AudioSink> OpenAudioSink(const SinkChoice& choice, unsigned rate, unsigned channels,
                                         std::string* problem = nullptr);

/// Null when the device cannot be opened for this rate and channel count,
/// with ALSA's reason in *why.
std::unique_ptr<AudioSink> OpenAlsaSink(const std::string& device, unsigned rate, unsigned channels,
                                        std::string* why = nullptr);

}  // namespace tessel

using tessel::AudioSink;
using tessel::OpenAlsaSink;
using tessel::OpenAudioSink;
using tessel::ParseSinkChoice;
using tessel::SinkChoice;
using tessel::SinkKind;
