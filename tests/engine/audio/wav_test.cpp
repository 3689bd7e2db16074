// Reading WAV files: sample formats, channel mixing, chunk walking, and unreadable files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio.hpp"
#include "engine/log/log.hpp"

namespace {

using engine::AudioClip;
using Bytes = std::vector<uint8_t>;

// Builds WAV files byte by byte in memory, writes each to a temporary path and loads it back,
// comparing samples, rate and log lines. The put helpers append little-endian values to a byte
// vector; wav() uses them to lay out a file from a spec and raw sample data, and the fixture's
// load() makes the trip through the disk. The fixture also captures log output, since a readable
// file must log nothing and an unreadable one exactly one line.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// Copies exactly four characters, which is why the format tag is passed with its trailing space.
void putTag(Bytes& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// The defaults describe a valid plain 16-bit mono file, so a case names only the fields it
// changes.
struct WavSpec {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    bool extensible = false;
    bool oddChunkFirst = false;     // an odd-sized chunk before the format, padded to even length
    uint32_t dataSizeOverride = 0;  // claims more data than there is, as streaming writers do
};

Bytes wav(const WavSpec& s, const Bytes& data) {
    Bytes b;
    putTag(b, "RIFF");
    put32(b, 0);  // patched below
    putTag(b, "WAVE");
    if (s.oddChunkFirst) {
        putTag(b, "LIST");
        // The size counts the three data bytes but not the pad byte, so a reader must round up to
        // 4 to find the next chunk.
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    putTag(b, "fmt ");
    // The longer form adds 24 bytes: a 2-byte length, then the 22 bytes it announces.
    put32(b, s.extensible ? 40 : 16);
    put16(b, s.extensible ? 0xFFFE : s.format);
    put16(b, s.channels);
    put32(b, s.rate);
    put32(b, s.rate * s.channels * s.bits / 8);
    put16(b, uint16_t(s.channels * s.bits / 8));
    put16(b, s.bits);
    if (s.extensible) {
        put16(b, 22);
        put16(b, s.bits);
        put32(b, 0);
        put16(b, s.format);  // the sub-format GUID starts with the plain tag
        b.insert(b.end(),
                 {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
    putTag(b, "data");
    put32(b, s.dataSizeOverride ? s.dataSizeOverride : uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF size leaves out its own tag and size field, 8 bytes, and is known only once
    // everything is appended.
    const uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

Bytes pcm16(std::initializer_list<int16_t> v) {
    Bytes b;
    // The cast keeps the bit pattern: -32768 becomes 0x8000, stored as 00 80.
    for (int16_t x : v) put16(b, uint16_t(x));
    return b;
}
Bytes float32(std::initializer_list<float> v) {
    Bytes b;
    for (float x : v) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        put32(b, bits);
    }
    return b;
}

class Wav : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::setQuiet(true);
        engine::log::setListener(
            [this](engine::log::Level, std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
        std::filesystem::remove(path_);
    }
    AudioClip load(const Bytes& bytes) {
        // The temporary stream is closed at the end of the statement, before the file is read, and
        // each call replaces the previous contents.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return AudioClip::loadWav(path_);
    }
    std::string path_ =
        (std::filesystem::temp_directory_path() / ("oxbrine_wav_" + std::to_string(getpid()) + ".wav"))
            .string();
    std::vector<std::string> lines_;
};

struct ReadCase {
    const char* name;
    WavSpec format;
    Bytes data;
    std::vector<float> samples;
};

TEST_F(Wav, ReadsPcmAndFloatMixingChannelsToMono) {
    // 16-bit values are divided by 32768, and 8-bit ones are unsigned around 128, so 255 gives
    // 127/128. Stereo is averaged: 16384 and 0 give 8192, or 0.25. In the last case three samples
    // make one and a half stereo frames, and the half is dropped.
    const ReadCase cases[] = {
        {"16-bit mono", {}, pcm16({0, 16384, -32768, 32767}), {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        {"16-bit stereo", {.channels = 2}, pcm16({16384, 0, -16384, -16384}), {0.25f, -0.5f}},
        {"8-bit mono", {.bits = 8}, {128, 255, 0}, {0.0f, 127.0f / 128.0f, -1.0f}},
        {"float stereo, extensible",
         {.format = 3, .channels = 2, .bits = 32, .extensible = true},
         float32({0.5f, 0.25f, -1.0f, 1.0f}),
         {0.375f, 0.0f}},
        {"16-bit, extensible", {.extensible = true}, pcm16({8192}), {0.25f}},
        {"padded chunk before the format", {.oddChunkFirst = true}, pcm16({-8192}), {-0.25f}},
        {"data size past the end",
         {.channels = 2, .dataSizeOverride = 0xFFFFFFFF},
         pcm16({100, 100, 200}),
         {100.0f / 32768.0f}},  // only whole frames
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioClip clip = load(wav(c.format, c.data));
        EXPECT_EQ(clip.sampleRate, 8000);
        ASSERT_EQ(clip.samples.size(), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(clip.samples[i], c.samples[i], 1e-6f) << i;
    }
    EXPECT_TRUE(lines_.empty());
}

TEST_F(Wav, RoundTripsASineAndReportsItsLength) {
    Bytes data;
    std::vector<float> expected;
    for (int i = 0; i < 4000; ++i) {
        const int16_t v = int16_t(std::lround(std::sin(i * 0.05) * 20000.0));
        put16(data, uint16_t(v));
        // Taken from the rounded integer, and dividing by a power of two is exact here, so the
        // clip can be compared without a tolerance.
        expected.push_back(float(v) / 32768.0f);
    }
    const AudioClip clip = load(wav({.rate = 16000}, data));
    EXPECT_EQ(clip.sampleRate, 16000);
    EXPECT_EQ(clip.samples, expected);
    EXPECT_FLOAT_EQ(clip.seconds(), 0.25f);
}

TEST_F(Wav, UnreadableFilesGiveAnEmptyClipAndOneLogLine) {
    const std::pair<const char*, Bytes> cases[] = {
        {"not a WAV", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"24-bit", wav({.bits = 24}, {0, 0, 0})},
        {"8-bit float", wav({.format = 3, .bits = 8}, {0})},
        {"no channels", wav({.channels = 0}, pcm16({0}))},
        {"cut inside the format chunk",
         [] {
             Bytes b = wav({}, pcm16({1, 2}));
             // The RIFF header takes 12 bytes and the chunk header 8, so 10 of the 16 format bytes
             // remain.
             b.resize(30);
             return b;
         }()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Drops the previous case's line so that the count covers this file alone.
        lines_.clear();
        const AudioClip clip = load(bytes);
        EXPECT_TRUE(clip.samples.empty());
        EXPECT_EQ(lines_.size(), 1u);
    }
    lines_.clear();
    const AudioClip missing = AudioClip::loadWav("/nonexistent/oxbrine/sound.wav");
    EXPECT_TRUE(missing.samples.empty());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("/nonexistent/oxbrine/sound.wav"), std::string::npos);
}

}  // namespace
