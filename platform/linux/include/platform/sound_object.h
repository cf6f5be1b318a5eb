#pragma once
// A sound played from a file on its own thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio_sink.h"

namespace tessel {

struct SoundSettings {
    std::int32_t volume = 64;  // 0 to 64, clamped
    bool repeat = false;
    std::int32_t pan = 0;  // 0 is centred; the sinks here only play it centred
    SinkChoice output;
    /// Called on the playing thread at each end of a play.
    std::function<void()> onEnd;
    /// Called while the object is made when the output asked for cannot be
    /// had, with one line saying why (see OpenAudioSink).
    std::function<void(const std::string&)> onOutputProblem;
};

/// The file is recognised by its content. It is read as it plays, so a long
/// file costs no more memory than a short one.
class SoundObject {
public:
    /// Null for a missing file, a file that is not a regular file, or one that
    /// is not a sound with at least one frame. *why then tells which: the
    /// errno of opening the file (EISDIR for a directory), or 0 for a file
    /// that opens but is not a sound.
    static std::unique_ptr<SoundObject> Open(const std::string& path, SoundSettings settings,
                                             int* why = nullptr);
    ~SoundObject();  // stops at once
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    /// Starts the sound from its beginning, also when it is playing.
    void Play();
    void SetVolume(std::int32_t volume);
    std::int32_t Volume() const { return volume_.load(); }

    unsigned Rate() const { return rate_; }
    unsigned Channels() const { return channels_; }

    /// Frames in one output period; a volume change is heard from the next one.
    static unsigned PeriodFrames(unsigned rate);

private:
    struct Decoder;
    SoundObject(std::unique_ptr<Decoder> decoder, SoundSettings settings);
    void Run();

    std::unique_ptr<Decoder> decoder_;
    SoundSettings settings_;
    unsigned rate_ = 0;
    unsigned channels_ = 0;
    std::unique_ptr<AudioSink> sink_;
    std::atomic<std::int32_t> volume_{64};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool playRequested_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace tessel

using tessel::SoundObject;
using tessel::SoundSettings;
