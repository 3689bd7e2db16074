// The sound device: OpenAL Soft when a device opens, else a null backend that only counts plays.
#include "engine/audio/audio.hpp"

#include <al.h>
#include <alc.h>
#include <efx.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"

namespace engine {
namespace {

constexpr int kPoolSize = 16;  // one-shots that can sound at once; the oldest is cut beyond that

struct Sound {
    ALuint buffer = 0;
    size_t samples = 0;
    int sampleRate = 0;
};

struct Device;
void close(Device& d);

// One game's sound device; closed with the game.
struct Device {
    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() { close(*this); }

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::array<ALuint, kPoolSize> sources{};
    int sourceCount = 0;
    int next = 0;
    std::unordered_map<uint32_t, Sound> sounds;
    std::vector<int16_t> scratch;
    float listenerVolume = 1.0f;
    int plays = 0;
    float lastPitch = 1.0f;
    uint32_t lastSoundId = 0;
};

Device& device() {
    return context().state<Device>();
}

void close(Device& d) {
    if (!d.device) return;
    for (int i = 0; i < d.sourceCount; ++i) {
        alSourceStop(d.sources[size_t(i)]);
        alSourcei(d.sources[size_t(i)], AL_BUFFER, 0);
    }
    if (d.sourceCount > 0) alDeleteSources(d.sourceCount, d.sources.data());
    d.sourceCount = 0;
    for (auto& [id, sound] : d.sounds) alDeleteBuffers(1, &sound.buffer);
    d.sounds.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(d.context);
    alcCloseDevice(d.device);
    d.context = nullptr;
    d.device = nullptr;
}

ALuint upload(Device& d, const AudioClip& clip) {
    d.scratch.resize(clip.samples.size());
    for (size_t i = 0; i < clip.samples.size(); ++i)
        d.scratch[i] = int16_t(std::clamp(clip.samples[i], -1.0f, 1.0f) * 32767.0f);
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(buffer, AL_FORMAT_MONO16, d.scratch.data(), ALsizei(d.scratch.size() * sizeof(int16_t)),
                 clip.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

// The clip's buffer, uploaded on its first play on this device.
ALuint bufferFor(Device& d, const AudioClip& clip) {
    if (clip.soundId != 0) {
        auto it = d.sounds.find(clip.soundId);
        if (it != d.sounds.end()) {
            if (it->second.samples == clip.samples.size() && it->second.sampleRate == clip.sampleRate)
                return it->second.buffer;
            // A copy changed after its first play: it needs a sound of its own; the old one may still play.
            clip.soundId = 0;
        }
    }
    const ALuint buffer = upload(d, clip);
    if (buffer == 0) return 0;
    if (clip.soundId == 0) clip.soundId = ++d.lastSoundId;
    d.sounds[clip.soundId] = {buffer, clip.samples.size(), clip.sampleRate};
    return buffer;
}

// Round robin over the pool, preferring a source that has finished.
ALuint takeSource(Device& d) {
    for (int k = 0; k < d.sourceCount; ++k) {
        const int i = (d.next + k) % d.sourceCount;
        ALint state = AL_STOPPED;
        alGetSourcei(d.sources[size_t(i)], AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            d.next = (i + 1) % d.sourceCount;
            return d.sources[size_t(i)];
        }
    }
    const int i = d.next;
    d.next = (i + 1) % d.sourceCount;
    return d.sources[size_t(i)];
}

}  // namespace

void AudioSource::playOneShot(const AudioClip& clip) {
    Device& d = device();
    ++d.plays;
    d.lastPitch = pitch;
    if (!d.device || d.sourceCount == 0 || clip.samples.empty() || clip.sampleRate <= 0) return;
    const ALuint buffer = bufferFor(d, clip);
    if (buffer == 0) return;
    const ALuint source = takeSource(d);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcef(source, AL_PITCH, std::max(pitch, 0.01f));  // OpenAL rejects a pitch of 0 or less
    alSourcef(source, AL_GAIN, std::max(volume, 0.0f));
    alSourcePlay(source);
}

namespace audio {

void init(bool enabled) {
    Device& d = device();
    if (d.device && enabled) return;
    shutdown();
    d.plays = 0;
    d.lastPitch = 1.0f;
    if (!enabled) return;
    // OpenAL Soft reports missing sound servers on stderr unless told otherwise.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    ALCdevice* dev = alcOpenDevice(nullptr);
    // As many voices as the pool has sources and no effect sends: by default the mixer readies 256
    // voices with sends, megabytes that one-shots never use.
    const ALCint attributes[] = {
        ALC_MONO_SOURCES, kPoolSize, ALC_STEREO_SOURCES, 0, ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* context = dev ? alcCreateContext(dev, attributes) : nullptr;
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        if (dev) alcCloseDevice(dev);
        log::info("audio: no device, sound is off");
        return;
    }
    d.device = dev;
    d.context = context;
    d.sourceCount = 0;
    d.next = 0;
    alGetError();
    for (ALuint& source : d.sources) {
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) break;
        // Positionless: every one-shot sounds centred at full gain.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        ++d.sourceCount;
    }
    alListenerf(AL_GAIN, d.listenerVolume);
}

void shutdown() {
    close(device());
}

bool deviceOpen() {
    return device().device != nullptr;
}

void setListenerVolume(float volume) {
    Device& d = device();
    d.listenerVolume = std::max(volume, 0.0f);
    if (d.device) alListenerf(AL_GAIN, d.listenerVolume);
}

float listenerVolume() {
    return device().listenerVolume;
}

int playCount() {
    return device().plays;
}

float lastPitch() {
    return device().lastPitch;
}

}  // namespace audio
}  // namespace engine
