#include "platform/sound_object.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/unique_fd.h"

namespace tessel {
namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 768000;

}  // namespace

/// The file being played, opened by descriptor so that a FIFO or a device
/// given as the name cannot block or feed us forever.
struct SoundObject::Decoder {
    std::string path;
    UniqueFd fd;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    int error = 0;  // why the last Open failed: errno, or 0 when the content is no sound

    ~Decoder() { Close(); }
    void Close() {
        if (file != nullptr) sf_close(file);
        file = nullptr;
        fd.Reset();
    }

    bool Open() {
        Close();
        error = 0;
        fd.Reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd.Valid()) {
            error = errno;
            return false;
        }
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0) {
            error = errno;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) error = EISDIR;
            return false;
        }
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        info = SF_INFO{};
        file = sf_open_fd(fd.Get(), SFM_READ, &info, SF_FALSE);
        if (file == nullptr) return false;
        if (info.frames <= 0 || info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 ||
            info.samplerate > kMaxRate) {
            Close();
            return false;
        }
        return true;
    }

    /// Back to the first frame; some formats cannot seek, so they are opened anew.
    bool Rewind() {
        if (file != nullptr && sf_seek(file, 0, SEEK_SET) == 0) return true;
        const SF_INFO before = info;
        return Open() && info.channels == before.channels && info.samplerate == before.samplerate;
    }

    sf_count_t Read(float* samples, sf_count_t frames) {
        if (file == nullptr) return 0;
        return sf_readf_float(file, samples, frames);
    }
};

unsigned SoundObject::PeriodFrames(unsigned rate) { return std::max(1u, rate / 50); }  // 20 ms

std::unique_ptr<SoundObject> SoundObject::Open(const std::string& path, SoundSettings settings, int* why) {
    auto decoder = std::make_unique<Decoder>();
    decoder->path = path;
    if (why != nullptr) *why = 0;
    if (!decoder->Open()) {
        if (why != nullptr) *why = decoder->error;
        return nullptr;
    }
    // A header may promise frames that the data cannot give.
    float first[kMaxChannels];
    if (decoder->Read(first, 1) != 1 || !decoder->Rewind()) {
        if (why != nullptr) *why = decoder->error;
        return nullptr;
    }
    return std::unique_ptr<SoundObject>(new SoundObject(std::move(decoder), std::move(settings)));
}

SoundObject::SoundObject(std::unique_ptr<Decoder> decoder, SoundSettings settings)
    : decoder_(std::move(decoder)), settings_(std::move(settings)) {
    rate_ = static_cast<unsigned>(decoder_->info.samplerate);
    channels_ = static_cast<unsigned>(decoder_->info.channels);
    SetVolume(settings_.volume);
    std::string problem;
    sink_ = OpenAudioSink(settings_.output, rate_, channels_, &problem);
    if (!problem.empty() && settings_.onOutputProblem) settings_.onOutputProblem(problem);
    thread_ = std::thread([this] { Run(); });
}

SoundObject::~SoundObject() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    sink_->Interrupt();
    thread_.join();
}

void SoundObject::Play() {
    {
        std::lock_guard lock(mutex_);
        playRequested_ = true;
    }
    wake_.notify_all();
}

void SoundObject::SetVolume(std::int32_t volume) { volume_.store(std::clamp(volume, 0, 64)); }

void SoundObject::Run() {
    const unsigned period = PeriodFrames(rate_);
    std::vector<float> samples(static_cast<std::size_t>(period) * channels_);
    bool playing = false;
    sf_count_t framesThisPass = 0;
    for (;;) {
        bool restart = false;
        {
            std::unique_lock lock(mutex_);
            if (!playing) {
                sink_->Idle();
                wake_.wait(lock, [&] { return quit_ || playRequested_; });
            }
            if (quit_) return;
            restart = std::exchange(playRequested_, false);
        }
        if (restart) {
            playing = decoder_->Rewind();
            framesThisPass = 0;
            if (!playing) {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(20), [&] { return quit_; });
                lock.unlock();
                if (settings_.onEnd) settings_.onEnd();
                continue;
            }
        }
        const sf_count_t got = decoder_->Read(samples.data(), period);
        if (got <= 0) {
            // In repeat mode the sample starts over without a gap; a pass that gave
            // nothing at all ends the play so a broken file cannot spin.
            if (settings_.repeat && framesThisPass > 0 && decoder_->Rewind()) {
                framesThisPass = 0;
                continue;
            }
            playing = false;
            if (framesThisPass == 0) {
                // Nothing could be read (the file changed under us): take a period's
                // time anyway, so a player that starts it again at once cannot spin.
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::milliseconds(20), [&] { return quit_; });
            }
            if (settings_.onEnd) settings_.onEnd();
            continue;
        }
        framesThisPass += got;
        const float gain = static_cast<float>(volume_.load()) / 64.0f;
        const std::size_t count = static_cast<std::size_t>(got) * channels_;
        for (std::size_t i = 0; i < count; ++i) samples[i] *= gain;
        sink_->Write(samples.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace tessel
