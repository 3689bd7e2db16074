// Real mixing through OpenAL Soft, captured by its file-writing output driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/audio.hpp"
#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/scene/object_store.hpp"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Power of one frequency over a window of samples (Goertzel, Hann-windowed so that nearby tones do not
// leak into it).
double tonePower(const std::vector<float>& x, size_t from, size_t count, double hz, int rate) {
    // Recurrence factor for the wanted frequency: 440 Hz at 22050 samples per second gives 2
    // cos(0.1254), about 1.984.
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    // Stops early if the samples run out. The window divides by count - 1, so count must not be 1.
    for (size_t i = 0; i < count && from + i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count - 1));
        const double s = hann * x[from + i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Squared magnitude from the last two states, without phase. It is not normalised, so only
    // results for the same count can be compared.
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Peaks at 0.4, so two clips mixed at unit gain stay within 0.8 and do not clip.
AudioClip sine(double hz, double seconds, int rate) {
    AudioClip clip;
    clip.sampleRate = rate;
    for (int i = 0; i < int(seconds * rate); ++i)
        clip.samples.push_back(float(0.4 * std::sin(2.0 * M_PI * hz * i / rate)));
    return clip;
}

class OpenAl : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        log::setListener([this](log::Level, std::string_view line) { lines_.emplace_back(line); });
        // The process id keeps concurrent test processes from sharing files.
        const std::string stem = "oxbrine_openal_" + std::to_string(getpid());
        out_ = fs::temp_directory_path() / (stem + ".wav");
        conf_ = fs::temp_directory_path() / (stem + ".conf");
        // The output rate equals the clip's rate. The temporary stream closes at the end of the
        // statement, so the settings are on disk before the device opens.
        std::ofstream(conf_) << "[general]\nchannels = mono\nsample-type = int16\nfrequency = 22050\n"
                             << "[wave]\nfile = " << out_.string() << "\n";
        // Has to be set before audio::init opens the device, which the test does after SetUp.
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf_.c_str(), 1);
    }
    void TearDown() override {
        // Closes the device before its output file is removed, also when a failed assertion left
        // the test early.
        audio::shutdown();
        unsetenv("ALSOFT_DRIVERS");
        unsetenv("ALSOFT_CONF");
        log::setListener(nullptr);
        log::setQuiet(false);
        fs::remove(out_);
        fs::remove(conf_);
    }
    Context context_;
    fs::path out_, conf_;
    std::vector<std::string> lines_;
};

TEST_F(OpenAl, TwoOverlappingOneShotsAtTwoPitchesAreBothHeard) {
    constexpr int kRate = 22050;
    ObjectStore& store = context_.objects();
    AudioSource& source = store.create("Source").add<AudioSource>();
    const AudioClip clip = sine(440.0, 0.3, kRate);

    audio::init(true);
    if (!audio::deviceOpen()) {
        // Still the null backend: it must have said so once and keep counting.
        EXPECT_EQ(lines_, (std::vector<std::string>{"audio: no device, sound is off"}));
        source.playOneShot(clip);
        source.playOneShot(clip);
        EXPECT_EQ(audio::playCount(), 2);
        GTEST_SKIP() << "OpenAL Soft's wave output driver did not open here";
    }
    EXPECT_TRUE(lines_.empty());
    source.pitch = 1.0f;
    source.playOneShot(clip);
    source.pitch = 1.5f;  // 660 Hz, playing over the first
    source.playOneShot(clip);
    EXPECT_EQ(audio::playCount(), 2);
    EXPECT_FLOAT_EQ(audio::lastPitch(), 1.5f);
    // Mixing runs in real time; 500 ms outlasts the clip, which takes 0.3 s at pitch 1 and 0.2 s
    // at pitch 1.5.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    audio::shutdown();  // closing the device completes the file

    const AudioClip written = AudioClip::loadWav(out_.string());
    ASSERT_FALSE(written.samples.empty()) << (lines_.empty() ? "" : lines_.back());
    // The file may begin with silence, so the measurement starts at the first sample of at least
    // 0.01.
    size_t first = 0;
    while (first < written.samples.size() && std::abs(written.samples[first]) < 0.01f) ++first;
    ASSERT_LT(first, written.samples.size()) << "the output is silent";

    // Within the first 0.15 s of sound both tones are present and an unplayed one is not.
    const size_t window = size_t(0.15 * written.sampleRate);
    ASSERT_GE(written.samples.size(), first + window);
    const double a = tonePower(written.samples, first, window, 440.0, written.sampleRate);
    const double b = tonePower(written.samples, first, window, 660.0, written.sampleRate);
    // 550 Hz lies midway, 110 Hz from each tone, far outside the main lobe of a 0.15 s Hann
    // window, which reaches about 13 Hz to either side.
    const double none = tonePower(written.samples, first, window, 550.0, written.sampleRate);
    EXPECT_GT(a, 100.0 * none);
    EXPECT_GT(b, 100.0 * none);
}

}  // namespace
