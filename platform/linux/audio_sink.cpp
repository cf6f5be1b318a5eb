/*
 * Turns an output setting into a sink that takes interleaved float frames, falling back to a
 * silent one when the wanted output cannot be opened. ParseSinkChoice sorts the text into a kind
 * and an argument, and OpenAudioSink builds the sink from them. Sinks with no device to hold them
 * back share a pacing clock that blocks in Write, unless the output is meant to run unpaced. Idle
 * and Interrupt act on that clock alone.
 */
#include "platform/audio_sink.h"

#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace tessel {
namespace {

using Clock = std::chrono::steady_clock;

/// Sleeps so that frames leave at the rate they would be heard. The clock
/// starts at the first frame of a run, so an idle gap is not caught up.
class Pacer {
public:
    explicit Pacer(unsigned rate) : rate_(rate) {}

    // The deadline comes from the run's start and its total frames, so late wake-ups do not add
    // up. At rate 48000, two writes of 480 frames are due 10 ms and 20 ms after the start.
    void Advance(std::size_t frames) {
        std::unique_lock lock(mutex_);
        if (!running_) {
            start_ = Clock::now();
            framesDone_ = 0;
            running_ = true;
        }
        framesDone_ += frames;
        const auto due = start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                      static_cast<double>(framesDone_) / rate_));
        // Waiting releases the mutex, so Idle and Interrupt can get in meanwhile. A deadline
        // already past returns at once, and as interrupted_ is never cleared, so does every wait
        // after an interrupt.
        wake_.wait_until(lock, due, [&] { return interrupted_; });
    }
    void Idle() {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    void Interrupt() {
        {
            // Set under the mutex, so that a writer between testing the flag and falling asleep
            // cannot miss the notification.
            std::lock_guard lock(mutex_);
            interrupted_ = true;
        }
        wake_.notify_all();
    }

private:
    const unsigned rate_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    bool interrupted_ = false;
    Clock::time_point start_;
    unsigned long long framesDone_ = 0;
};

// Returns at once, so the caller runs as fast as it can produce samples.
class NullSink final : public AudioSink {
public:
    void Write(const float*, std::size_t) override {}
};

class SilentSink final : public AudioSink {
public:
    explicit SilentSink(unsigned rate) : pacer_(rate) {}
    void Write(const float*, std::size_t frames) override { pacer_.Advance(frames); }
    void Idle() override { pacer_.Idle(); }
    void Interrupt() override { pacer_.Interrupt(); }

private:
    Pacer pacer_;
};

/// Writes what would be heard as 16-bit WAV. The header is brought up to date
/// with every write, so the file is whole however the player ends.
class FileSink final : public AudioSink {
public:
    FileSink(SNDFILE* file, unsigned rate) : file_(file), pacer_(rate) {}
    ~FileSink() override { sf_close(file_); }
    // Samples go to the file before the wait, so an interrupt shortens the pacing but loses no
    // audio.
    void Write(const float* samples, std::size_t frames) override {
        sf_writef_float(file_, samples, static_cast<sf_count_t>(frames));
        pacer_.Advance(frames);
    }
    void Idle() override { pacer_.Idle(); }
    void Interrupt() override { pacer_.Interrupt(); }

private:
    SNDFILE* file_;
    Pacer pacer_;
};

std::unique_ptr<AudioSink> OpenFileSink(const std::string& path, unsigned rate, unsigned channels,
                                        std::string* why) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *why = sf_strerror(nullptr);
        return nullptr;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // Samples beyond full scale are held at the 16-bit limit instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::make_unique<FileSink>(file, rate);
}

}  // namespace

SinkChoice ParseSinkChoice(const char* setting) {
    if (setting == nullptr) return {};
    const std::string value(setting);
    if (value.empty() || value == "default") return {};
    if (value == "silent") return {SinkKind::kSilent, {}};
    if (value == "null") return {SinkKind::kNull, {}};
    // rfind from position 0 is a prefix test. Something must follow the colon: "alsa:hw:0" yields
    // "hw:0", while a bare "alsa:" ends up as kUnknown.
    if (value.rfind("alsa:", 0) == 0 && value.size() > 5) return {SinkKind::kAlsa, value.substr(5)};
    if (value.rfind("file:", 0) == 0 && value.size() > 5) return {SinkKind::kFile, value.substr(5)};
    return {SinkKind::kUnknown, value};
}

// Never returns null. When given, problem is always overwritten, and is left empty if the choice
// was met.
std::unique_ptr<AudioSink> OpenAudioSink(const SinkChoice& choice, unsigned rate, unsigned channels,
                                         std::string* problem) {
    std::unique_ptr<AudioSink> sink;
    std::string why;
    std::string told;
    switch (choice.kind) {
        case SinkKind::kUnknown:
            sink = OpenAlsaSink("default", rate, channels, &why);
            told = "WARBLER_AUDIO=\"" + choice.argument +
                   "\" names no output (default, alsa:DEVICE, silent, null, file:PATH); " +
                   (sink ? "playing through the default output"
                         : "no sound device for the default either (" + why + "); playing silently");
            break;
        case SinkKind::kDefault:
            sink = OpenAlsaSink("default", rate, channels, &why);
            if (!sink) told = "no sound device (the ALSA device \"default\": " + why + "); playing silently";
            break;
        case SinkKind::kAlsa:
            sink = OpenAlsaSink(choice.argument, rate, channels, &why);
            if (!sink)
                told =
                    "cannot open the ALSA device \"" + choice.argument + "\" (" + why + "); playing silently";
            break;
        case SinkKind::kFile:
            sink = OpenFileSink(choice.argument, rate, channels, &why);
            if (!sink) told = "cannot create \"" + choice.argument + "\" (" + why + "); playing silently";
            break;
        case SinkKind::kNull:
            sink = std::make_unique<NullSink>();
            break;
        case SinkKind::kSilent:
            break;
    }
    // Serves both kSilent, which left sink null on purpose, and every failed open.
    if (!sink) sink = std::make_unique<SilentSink>(rate);
    if (problem != nullptr) *problem = told;
    return sink;
}

}  // namespace tessel
