// The null sound backend and the AudioSource content fields.
#include "engine/audio/audio.hpp"

#include <gtest/gtest.h>

#include "engine/core/engine.hpp"

namespace {

using namespace engine;

// Checks the audio module without a device, where init(false) selects a backend that counts
// one-shots and keeps settings, and checks that an AudioSource takes its fields from JSON. The
// counters and the listener volume are reached through free functions rather than the Context, so
// each backend test calls init first.
TEST(NullAudio, CountsOneShotsAndRemembersThePitchOfTheLast) {
    Context context;
    audio::init(false);
    EXPECT_FALSE(audio::deviceOpen());
    EXPECT_EQ(audio::playCount(), 0);

    ObjectStore& store = context.objects();
    AudioSource& source = store.create("Source").add<AudioSource>();
    AudioClip clip;
    clip.samples = {0.0f, 0.5f, -0.5f};
    source.pitch = 1.25f;
    source.playOneShot(clip);
    source.pitch = 0.8f;
    source.playOneShot(clip);
    EXPECT_EQ(audio::playCount(), 2);
    EXPECT_FLOAT_EQ(audio::lastPitch(), 0.8f);

    audio::init(false);
    EXPECT_EQ(audio::playCount(), 0) << "a fresh start counts from zero";
}

TEST(NullAudio, KeepsTheListenerVolume) {
    Context context;
    audio::init(false);
    audio::setListenerVolume(0.3f);
    EXPECT_FLOAT_EQ(audio::listenerVolume(), 0.3f);
    // A negative volume is clamped to 0.
    audio::setListenerVolume(-2.0f);
    EXPECT_FLOAT_EQ(audio::listenerVolume(), 0.0f);
    // Puts the volume back to 1 for whatever runs next in this process.
    audio::setListenerVolume(1.0f);
}

TEST(AudioSource, ReadsPitchAndVolumeFromContent) {
    // Comes before the build so that the type name in the JSON can be resolved.
    registerAudioComponents();
    Engine e(EngineConfig{}, std::make_unique<HeadlessBackend>());
    const Json j = Json::parse(R"({"components": [{"type": "AudioSource", "pitch": 1.5, "volume": 0.25}]})");
    const AudioSource& s = *e.assets().build({&j}, "test.json", nullptr).front()->get<AudioSource>();
    EXPECT_FLOAT_EQ(s.pitch, 1.5f);
    EXPECT_FLOAT_EQ(s.volume, 0.25f);
}

}  // namespace
