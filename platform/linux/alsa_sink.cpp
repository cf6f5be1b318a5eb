#include <alsa/asoundlib.h>

#include <cstdarg>
#include <mutex>

#include "platform/audio_sink.h"

namespace tessel {
namespace {

// ALSA prints its own complaints to stderr; the player prints only what it
// was asked to, so they go nowhere.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kLatencyMicroseconds = 60000;

class AlsaSink final : public AudioSink {
public:
    AlsaSink(snd_pcm_t* pcm, unsigned channels) : pcm_(pcm), channels_(channels) {}
    ~AlsaSink() override {
        snd_pcm_drop(pcm_);  // disposal stops the sound at once
        snd_pcm_close(pcm_);
    }
    void Write(const float* samples, std::size_t frames) override {
        while (frames > 0) {
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, samples, frames);
            if (written < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0)
                    return;  // device gone: drop the rest
                continue;
            }
            frames -= static_cast<std::size_t>(written);
            samples += static_cast<std::size_t>(written) * channels_;
        }
    }

private:
    snd_pcm_t* pcm_;
    unsigned channels_;
};

}  // namespace

std::unique_ptr<AudioSink> OpenAlsaSink(const std::string& device, unsigned rate, unsigned channels,
                                        std::string* why) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking so a busy device fails instead of hanging.
    if (const int error = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        error < 0) {
        if (why != nullptr) *why = snd_strerror(error);
        return nullptr;
    }
    int error = snd_pcm_nonblock(pcm, 0);
    if (error >= 0) {
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate,
                                   1, kLatencyMicroseconds);
    }
    if (error < 0) {
        if (why != nullptr) *why = snd_strerror(error);
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaSink>(pcm, channels);
}

}  // namespace tessel
