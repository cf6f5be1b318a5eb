#pragma once
// Where a playing sound goes: ALSA, a silent sink paced in real time, an
// unpaced null sink, or a WAV file rendered in real time.

#include <cstddef>
#include <memory>
#include <string>

namespace warbler {

/// One small contract per output, so the sound object does not care which
/// one it drives. Write and Idle are called from the playing thread only;
/// Interrupt may come from any thread.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  /// Takes interleaved frames at the volume they are to be heard at. Returns
  /// once they are taken; a paced sink returns when their time is up.
  virtual void Write(const float *samples, std::size_t frames) = 0;
  /// Playing stopped; the next Write starts a new run.
  virtual void Idle() {}
  /// Cuts a paced wait short, for disposal.
  virtual void Interrupt() {}
};

enum class SinkKind { kDefault, kAlsa, kSilent, kNull, kFile };

struct SinkChoice {
  SinkKind kind = SinkKind::kDefault;
  std::string argument;  // ALSA device or file path
};

/// Reads a WARBLER_AUDIO value: unset or "default", "alsa:DEVICE", "silent",
/// "null", "file:PATH". Anything else counts as the default.
SinkChoice ParseSinkChoice(const char *setting);

/// Opens the chosen output for this rate and channel count. When the chosen
/// output cannot be opened, the paced silent sink takes its place, so the
/// sound plays for as long as it would have.
std::unique_ptr<AudioSink> OpenAudioSink(const SinkChoice &choice, unsigned rate, unsigned channels);

std::unique_ptr<AudioSink> OpenAlsaSink(const std::string &device, unsigned rate, unsigned channels);

}  // namespace warbler
