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
#include "engine/platform/shared_library.hpp"

namespace engine {
namespace {

constexpr int kPoolSize = 16;  // one-shots that can sound at once; the oldest is cut beyond that

// OpenAL Soft is opened on the first window run's sound start: a headless run never maps it (nor the
// sound-server and codec libraries it pulls in).
#define OXBRINE_AL_FUNCTIONS(X) \
    X(alBufferData)             \
    X(alDeleteBuffers)          \
    X(alDeleteSources)          \
    X(alGenBuffers)             \
    X(alGenSources)             \
    X(alGetError)               \
    X(alGetSourcei)             \
    X(alListenerf)              \
    X(alSource3f)               \
    X(alSourcePlay)             \
    X(alSourceStop)             \
    X(alSourcef)                \
    X(alSourcei)                \
    X(alcCloseDevice)           \
    X(alcCreateContext)         \
    X(alcDestroyContext)        \
    X(alcMakeContextCurrent)    \
    X(alcOpenDevice)

struct OpenAl {
#define OXBRINE_AL_POINTER(name) decltype(&::name) name = nullptr;
    OXBRINE_AL_FUNCTIONS(OXBRINE_AL_POINTER)
#undef OXBRINE_AL_POINTER
};

bool bindOpenAl(const SharedLibrary& library, OpenAl& api, std::string& why) {
#define OXBRINE_AL_BIND(name) \
    if (!library.bind(api.name, #name, why)) return false;
    OXBRINE_AL_FUNCTIONS(OXBRINE_AL_BIND)
#undef OXBRINE_AL_BIND
    return true;
}

const OpenAl* loadOpenAl(std::string& error) {
    static const LibraryApi<OpenAl> openAl("libopenal.so.1", "OpenAL", "libopenal1", bindOpenAl);
    return openAl.get(error);
}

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

    const OpenAl* al = nullptr;  // set while a device is open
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
        d.al->alSourceStop(d.sources[size_t(i)]);
        d.al->alSourcei(d.sources[size_t(i)], AL_BUFFER, 0);
    }
    if (d.sourceCount > 0) d.al->alDeleteSources(d.sourceCount, d.sources.data());
    d.sourceCount = 0;
    for (auto& [id, sound] : d.sounds) d.al->alDeleteBuffers(1, &sound.buffer);
    d.sounds.clear();
    d.al->alcMakeContextCurrent(nullptr);
    d.al->alcDestroyContext(d.context);
    d.al->alcCloseDevice(d.device);
    d.context = nullptr;
    d.device = nullptr;
}

ALuint upload(Device& d, const AudioClip& clip) {
    d.scratch.resize(clip.samples.size());
    for (size_t i = 0; i < clip.samples.size(); ++i)
        d.scratch[i] = int16_t(std::clamp(clip.samples[i], -1.0f, 1.0f) * 32767.0f);
    d.al->alGetError();
    ALuint buffer = 0;
    d.al->alGenBuffers(1, &buffer);
    if (d.al->alGetError() != AL_NO_ERROR) return 0;
    d.al->alBufferData(buffer, AL_FORMAT_MONO16, d.scratch.data(),
                       ALsizei(d.scratch.size() * sizeof(int16_t)), clip.sampleRate);
    if (d.al->alGetError() != AL_NO_ERROR) {
        d.al->alDeleteBuffers(1, &buffer);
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
        d.al->alGetSourcei(d.sources[size_t(i)], AL_SOURCE_STATE, &state);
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
    d.al->alSourceStop(source);
    d.al->alSourcei(source, AL_BUFFER, ALint(buffer));
    d.al->alSourcef(source, AL_PITCH, std::max(pitch, 0.01f));  // OpenAL rejects a pitch of 0 or less
    d.al->alSourcef(source, AL_GAIN, std::max(volume, 0.0f));
    d.al->alSourcePlay(source);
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
    std::string why;
    d.al = loadOpenAl(why);
    if (!d.al) {
        log::info("audio: {}; sound is off", why);
        return;
    }
    ALCdevice* dev = d.al->alcOpenDevice(nullptr);
    // As many voices as the pool has sources and no effect sends: by default the mixer readies 256
    // voices with sends, megabytes that one-shots never use.
    const ALCint attributes[] = {
        ALC_MONO_SOURCES, kPoolSize, ALC_STEREO_SOURCES, 0, ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* context = dev ? d.al->alcCreateContext(dev, attributes) : nullptr;
    if (!context || !d.al->alcMakeContextCurrent(context)) {
        if (context) d.al->alcDestroyContext(context);
        if (dev) d.al->alcCloseDevice(dev);
        log::info("audio: no device, sound is off");
        return;
    }
    d.device = dev;
    d.context = context;
    d.sourceCount = 0;
    d.next = 0;
    d.al->alGetError();
    for (ALuint& source : d.sources) {
        d.al->alGenSources(1, &source);
        if (d.al->alGetError() != AL_NO_ERROR) break;
        // Positionless: every one-shot sounds centred at full gain.
        d.al->alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        d.al->alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        ++d.sourceCount;
    }
    d.al->alListenerf(AL_GAIN, d.listenerVolume);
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
    if (d.device) d.al->alListenerf(AL_GAIN, d.listenerVolume);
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
