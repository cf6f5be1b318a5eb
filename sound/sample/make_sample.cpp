// Writes the short chime bundled with the player: two decaying partials.
//   make_sample OUTPUT.wav

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.wav\n");
        return 2;
    }
    constexpr int kRate = 22050;
    // Multiplied before the integer division: 132300 / 10 gives 13230 frames, or 0.6 seconds,
    // where 6 / 10 alone would be 0.
    constexpr int kFrames = kRate * 6 / 10;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> samples(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Rises from 0 to 1 over the first 5 ms, about 110 samples, so that the tone does not
        // start at full strength.
        const double attack = std::min(1.0, t / 0.005);
        const double envelope = attack * std::exp(-6.0 * t);
        // The two amplitudes add up to 0.65 at most, which stays inside the -1 to 1 range of float
        // samples.
        samples[i] = static_cast<float>(
            envelope * (0.45 * std::sin(2 * kPi * 880.0 * t) + 0.2 * std::sin(2 * kPi * 1320.0 * t)));
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make_sample: %s\n", sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), kFrames);
    sf_close(file);
    return written == kFrames ? 0 : 1;
}
