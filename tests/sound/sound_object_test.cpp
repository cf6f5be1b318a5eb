// The sound object: recognition by content, plays and their ends, restart,
// repeat, volume and the file sink.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "platform/linux_datatypes.h"
#include "platform/linux_exec.h"
#include "platform/sound_object.h"
#include "support.h"

namespace warbler::test {
namespace {

// Plays generated sound files through SoundObject and the audio sinks, and checks what was
// accepted, heard and reported. The fixture supplies a temporary directory, settings whose end
// callback counts into ends, and two signals: a square wave for volume and length, and a ramp
// whose samples reveal their position. Most playing tests start a sound, poll ends or the growing
// output file with Eventually, dispose of the object by leaving its scope, and only then read the
// finished WAV. The SinkChoiceTest cases need no fixture: they check how a setting is parsed and
// what is opened when the wanted output isn't available.
class SoundObjectTest : public ::testing::Test {
protected:
    TempDir dir;
    // Atomic because the end callback may run on another thread while the test polls the count.
    std::atomic<int> ends{0};

    SoundSettings Settings(SinkKind kind, const std::string& file = {}) {
        SoundSettings settings;
        settings.output = {kind, file};
        // The callback holds a pointer to the fixture, so a sound object made with these settings
        // must be gone before the fixture is. The tests keep theirs in local variables, which
        // ensures that.
        settings.onEnd = [this] { ++ends; };
        return settings;
    }
    std::string Square(int frames, const std::string& name = "square.wav") {
        const std::string path = dir.File(name);
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_TRUE(MakeSquareWave(path, frames));
        return path;
    }
    /// frame i holds (i % frames) / frames / 2, so any skip or repeat shows.
    std::string Ramp(int frames) {
        const std::string path = dir.File("ramp.wav");
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        std::vector<short> samples(frames);
        // Neighbours differ by 16 and only frame 0 is zero, which the tests use to find starts and
        // jumps. The values fit a short up to 2048 frames: the last one is then 2047 * 16 = 32752.
        for (int i = 0; i < frames; ++i) samples[i] = static_cast<short>(i * 16);
        sf_writef_short(file, samples.data(), frames);
        sf_close(file);
        return path;
    }
    // Works out the length from the file size alone, so it can be asked while the file is still
    // being written. It assumes a 44-byte header and mono 16-bit samples: 3244 bytes give (3244 -
    // 44) / 2 = 1600 frames. A missing file or a bare header counts as 0.
    static std::size_t WavFrames(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && st.st_size > 44 ? (st.st_size - 44) / 2 : 0;
    }
};

TEST_F(SoundObjectTest, OnlySoundsWithFramesAreAccepted) {
    const std::string text = dir.File("text.txt");
    std::ofstream(text) << "Warbler_Port_1 is not a sound\n";
    const std::string empty = dir.File("empty.wav");
    std::ofstream(empty).close();
    const std::string noFrames = dir.File("noframes.wav");
    ASSERT_TRUE(MakeSquareWave(noFrames, 0));
    const std::string good = Square(800);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string cut = dir.File("cut.wav");
    // 30 bytes end inside the 44-byte WAV header.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 30);
    const std::string fifo = dir.File("fifo");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang here instead of
    // failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string noise = dir.File("noise.bin");
    {
        std::ofstream out(noise, std::ios::binary);
        unsigned x = 12345;
        // A fixed seed gives the same noise on every run, and the unsigned arithmetic wraps by
        // definition.
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((x = x * 1103515245 + 12345) >> 16));
    }
    struct Case {
        std::string path;
        int why;  // errno of opening it, 0 for content that is no sound
    };
    const Case cases[] = {
        {dir.File("missing.wav"), ENOENT},
        {text, 0},
        {empty, 0},
        {noFrames, 0},
        {cut, 0},
        {fifo, 0},
        {noise, 0},
        {dir.Path(), EISDIR},
        {"/dev/zero", 0},
        {"", ENOENT},
        {text + "/a", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Neither 0 nor an errno value, so Open has to store a result in every case, also when the
        // content is at fault.
        int why = -1;
        EXPECT_EQ(SoundObject::Open(c.path, Settings(SinkKind::kNull), &why), nullptr);
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(SoundObjectTest, TheDatatypesLeaveErrnoSayingWhyThereIsNoObject) {
    LinuxExec exec;
    LinuxDataTypes datatypes(exec);
    const std::string text = dir.File("text.txt");
    std::ofstream(text) << "not a sound\n";
    const std::string good = Square(800);
    struct Case {
        std::string name;
        uint32_t group;
        int why;
    };
    // The last two files exist and can be read, so errno must end up 0 despite the stale value set
    // below: one holds no sound, the other is a good sound asked for under a different group.
    for (const Case& c :
         {Case{dir.File("missing.wav"), GID_SOUND, ENOENT}, Case{dir.Path(), GID_SOUND, EISDIR},
          Case{text, GID_SOUND, 0}, Case{good, 0x70696374 /* "pict" */, 0}}) {
        SCOPED_TRACE(c.name);
        const TagItem tags[] = {{DTA_GroupID, c.group}, {TAG_DONE, 0}};
        errno = EBADF;  // whatever came before
        EXPECT_EQ(datatypes.NewDTObjectA(c.name.c_str(), tags), nullptr);
        EXPECT_EQ(errno, c.why);
    }
    // Cleared first, so that EINVAL can only come from the call with null arguments.
    errno = 0;
    EXPECT_EQ(datatypes.NewDTObjectA(nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SoundObjectTest, RecognisesFormatsByContent) {
    struct Case {
        const char* name;
        int format;
        int channels;
    };
    const Case cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
        {"c.8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_S8, 1},
        {"d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
        {"e.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {"f.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2},
        {"g.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 2},
        {"h.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name says nothing: every one is called .snd.
        const std::string path = dir.File(std::string(c.name) + ".snd");
        // The mask drops the container and keeps the codec. Opus and Vorbis share the Ogg
        // container, so the container alone wouldn't tell them apart.
        const int sub = c.format & SF_FORMAT_SUBMASK;
        const int rate = sub == SF_FORMAT_OPUS ? 48000 : sub == SF_FORMAT_MPEG_LAYER_III ? 44100 : 8000;
        // rate / 4 frames make a quarter of a second in every format: 12000 frames at 48000, 11025
        // at 44100, 2000 at 8000.
        ASSERT_TRUE(MakeSquareWave(path, rate / 4, rate, c.channels, 0.5, c.format));
        auto sound = SoundObject::Open(path, Settings(SinkKind::kNull));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->Channels(), static_cast<unsigned>(c.channels));
        EXPECT_EQ(sound->Rate(), static_cast<unsigned>(rate));
    }
}

TEST_F(SoundObjectTest, EachPlayEndsOnceAndRestartsFromTheBeginning) {
    const std::string out = dir.File("out.wav");
    {
        auto sound = SoundObject::Open(Ramp(800), Settings(SinkKind::kFile, out));
        ASSERT_NE(sound, nullptr);
        sound->Play();
        ASSERT_TRUE(Eventually([&] { return ends.load() == 1; }));
        sound->Play();
        ASSERT_TRUE(Eventually([&] { return ends.load() == 2; }));
        // Started again while playing: back to the first frame, then to the end.
        sound->Play();
        // Two finished plays account for 1600 frames; 320 more show that the third is under way,
        // so the next Play interrupts it.
        ASSERT_TRUE(Eventually([&] { return WavFrames(out) >= 1600 + 320; }));
        sound->Play();
        ASSERT_TRUE(Eventually([&] { return ends.load() == 3; }));
    }
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    // Two whole plays, a cut one, a whole one: each begins at frame 0.
    std::vector<std::size_t> starts;
    // Only frame 0 of the ramp is zero, so every zero sample marks the beginning of a play.
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
        if (wav.samples[i] == 0) starts.push_back(i);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[1], 800u);
    EXPECT_EQ(starts[2], 1600u);
    // Where the third play was cut depends on timing, so the last one is measured from the end of
    // the file.
    EXPECT_EQ(wav.Frames() - starts[3], 800u);
    for (std::size_t i = 1; i < wav.samples.size(); ++i)
        if (wav.samples[i] != 0) {
            // Within a play, a lost frame would give a step of 32 and a doubled one a step of 0.
            // Starts are left out, as the value falls back to zero there.
            EXPECT_EQ(wav.samples[i] - wav.samples[i - 1], 16) << i;
        }
    // Four plays but three ends: the interrupted one raises none, nor does disposal.
    EXPECT_EQ(ends.load(), 3);
}

TEST_F(SoundObjectTest, RepeatLoopsWithoutAGapAndRaisesNoEnd) {
    const std::string out = dir.File("out.wav");
    SoundSettings settings = Settings(SinkKind::kFile, out);
    settings.repeat = true;
    {
        auto sound = SoundObject::Open(Ramp(400), settings);
        ASSERT_NE(sound, nullptr);
        sound->Play();
        // A repeating sound doesn't stop by itself, so the test waits for three passes and lets
        // the end of the scope stop it.
        ASSERT_TRUE(Eventually([&] { return WavFrames(out) >= 3 * 400; }));
    }
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    ASSERT_GE(wav.Frames(), 1200u);
    // Frame 399 holds 6384 and frame 400 must be 0 again; silence or a lost frame at the seam
    // would shift everything after it.
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
        ASSERT_EQ(wav.samples[i], static_cast<short>((i % 400) * 16)) << i;
    EXPECT_EQ(ends.load(), 0);
}

TEST_F(SoundObjectTest, VolumeIsClampedAndRenderedAsAGain) {
    struct Case {
        std::int32_t set;
        int heard;
    };
    // The range is 0 to 64: -5 becomes 0 and 100 becomes 64, while values inside it stay as they
    // are.
    for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{32, 32}, Case{63, 63}, Case{64, 64},
                          Case{100, 64}, Case{-32768, 0}}) {
        SCOPED_TRACE(c.set);
        const std::string out = dir.File("v" + std::to_string(c.set) + ".wav");
        SoundSettings settings = Settings(SinkKind::kFile, out);
        settings.volume = c.set;
        // The cases share one fixture, so the count of the previous case has to go before this one
        // waits for 1.
        ends = 0;
        {
            auto sound = SoundObject::Open(Square(400), settings);
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->Volume(), c.heard);
            sound->Play();
            ASSERT_TRUE(Eventually([&] { return ends.load() == 1; }));
        }
        Wav wav;
        ASSERT_TRUE(ReadWav(out, wav));
        EXPECT_EQ(wav.Frames(), 400u);
        // A single run means the same gain from the first frame to the last.
        EXPECT_EQ(VolumeRuns(wav), std::vector<int>{c.heard});
    }
}

TEST_F(SoundObjectTest, DisposalStopsAtOnceAndLeavesAWholeFile) {
    const std::string out = dir.File("out.wav");
    {
        auto sound = SoundObject::Open(Square(8000 * 30), Settings(SinkKind::kFile, out));
        ASSERT_NE(sound, nullptr);
        sound->Play();
        ASSERT_TRUE(Eventually([&] { return WavFrames(out) >= 320; }));
    }
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    // The sound has 240000 frames; fewer than 80000 in the file show that disposal didn't wait for
    // the rest to be played.
    EXPECT_LT(wav.Frames(), 8000u * 10);
    EXPECT_EQ(ends.load(), 0);
}

TEST_F(SoundObjectTest, NullSinkIsUnpacedAndSilentSinkIsPaced) {
    // A minute of sound through the null sink ends at once; the same through
    // the silent sink is still playing when we look.
    auto fast = SoundObject::Open(Square(8000 * 60), Settings(SinkKind::kNull));
    ASSERT_NE(fast, nullptr);
    fast->Play();
    EXPECT_TRUE(Eventually([&] { return ends.load() == 1; }, 30s));
    ends = 0;
    // A second file name, because the first object still exists and Square would overwrite the
    // file it was opened on.
    auto paced = SoundObject::Open(Square(8000 * 60, "long.wav"), Settings(SinkKind::kSilent));
    ASSERT_NE(paced, nullptr);
    paced->Play();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ends.load(), 0);
}

TEST(SinkChoiceTest, ReadsTheSetting) {
    struct Case {
        const char* setting;
        SinkKind kind;
        std::string argument;
    };
    // The text after the first colon is kept as it stands, with further colons, commas and spaces:
    // "alsa:hw:0,0" gives "hw:0,0". A prefix with nothing behind it is unknown, and an unknown
    // setting comes back whole as the argument, ready for the message. Unset and empty both mean
    // the default, and case counts.
    for (const Case& c :
         {Case{nullptr, SinkKind::kDefault, ""}, Case{"default", SinkKind::kDefault, ""},
          Case{"alsa:hw:0,0", SinkKind::kAlsa, "hw:0,0"}, Case{"silent", SinkKind::kSilent, ""},
          Case{"null", SinkKind::kNull, ""}, Case{"file:/tmp/a b.wav", SinkKind::kFile, "/tmp/a b.wav"},
          Case{"file:", SinkKind::kUnknown, "file:"}, Case{"alsa:", SinkKind::kUnknown, "alsa:"},
          Case{"NULL", SinkKind::kUnknown, "NULL"}, Case{"", SinkKind::kDefault, ""}}) {
        const SinkChoice choice = ParseSinkChoice(c.setting);
        EXPECT_EQ(choice.kind, c.kind) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(choice.argument, c.argument);
    }
}

TEST(SinkChoiceTest, AnOutputThatCannotOpenFallsBackToTheSilentSinkAndSaysWhy) {
    struct Case {
        SinkChoice choice;
        std::string problem;  // the start of what is told
    };
    for (const Case& c :
         {Case{{SinkKind::kAlsa, "no-such-device"}, "cannot open the ALSA device \"no-such-device\" ("},
          Case{{SinkKind::kFile, "/nonexistent/dir/out.wav"}, "cannot create \"/nonexistent/dir/out.wav\" ("},
          Case{{SinkKind::kUnknown, "speakers"}, "WARBLER_AUDIO=\"speakers\" names no output"}}) {
        std::string problem;
        auto sink = OpenAudioSink(c.choice, 8000, 1, &problem);
        ASSERT_NE(sink, nullptr);
        // rfind from position 0 tests for a prefix; the system's own reason follows the bracket
        // and may differ between machines.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        const float frames[160] = {};
        // 160 frames at 8000 per second are 20 ms of sound.
        sink->Write(frames, 160);  // must neither fail nor block for long
    }
    for (const SinkChoice& quiet : {SinkChoice{SinkKind::kSilent, ""}, SinkChoice{SinkKind::kNull, ""}}) {
        // A quiet output must clear the string, not merely leave it alone.
        std::string problem = "unchanged";
        ASSERT_NE(OpenAudioSink(quiet, 8000, 1, &problem), nullptr);
        EXPECT_EQ(problem, "");
    }
    // The default is quiet where it finds a sound device and says so where it
    // finds none (the end-to-end tests take the device away for sure).
    const bool device = OpenAlsaSink("default", 8000, 1) != nullptr;
    std::string problem = "unchanged";
    ASSERT_NE(OpenAudioSink({SinkKind::kDefault, ""}, 8000, 1, &problem), nullptr);
    if (device) {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_EQ(problem.rfind("no sound device (the ALSA device \"default\": ", 0), 0u) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
    // An unknown name falls back to the default output where a device opens and to silence
    // otherwise, and the message has to say which of the two happened.
    ASSERT_NE(OpenAudioSink({SinkKind::kUnknown, "speakers"}, 8000, 1, &problem), nullptr);
    EXPECT_NE(problem.find(device ? "; playing through the default output" : "; playing silently"),
              std::string::npos)
        << problem;
}

}  // namespace
}  // namespace warbler::test
