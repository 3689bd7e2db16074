// Sound: clips, sources with pitch and overlapping one-shots, and the listener volume. OpenAL Soft
// when a device opens; otherwise (headless, no device) a silent null backend that still counts plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.hpp"

namespace engine {

struct AudioClip {
    int sampleRate = 44100;
    std::vector<float> samples;  // mono, -1..1
    float seconds() const { return sampleRate ? float(samples.size()) / float(sampleRate) : 0.0f; }
    // 8/16-bit PCM WAV (also 32-bit float and the extensible header); channels are mixed to mono. An
    // empty clip (and one log line) when the file is unreadable.
    static AudioClip loadWav(const std::string& path);

    // Names the sound uploaded for this clip, given on its first play and shared by copies; set the
    // samples before the first play.
    mutable uint32_t soundId = 0;
};

class AudioSource : public Component {
public:
    float pitch = 1.0f;
    float volume = 1.0f;
    // Plays the clip once at the current pitch, overlapping any sound still playing.
    void playOneShot(const AudioClip& clip);
    void load(const nlohmann::json& j, LoadContext& ctx) override;
};

namespace audio {
// Opens the current game's device unless `enabled` is false; falls back to the null backend with one
// log line. The device closes with the game, or earlier by shutdown().
void init(bool enabled);
void shutdown();
bool deviceOpen();
void setListenerVolume(float volume);
float listenerVolume();
// One-shots started so far (both backends); for tests.
int playCount();
float lastPitch();
}  // namespace audio

void registerAudioComponents();

}  // namespace engine
