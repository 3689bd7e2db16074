// Content names and field readers of the audio components.
#include "engine/audio/audio.hpp"
#include "engine/scene/content.hpp"

namespace engine {

void AudioSource::load(const nlohmann::json& j, LoadContext& ctx) {
    ctx.read(j, "pitch", pitch);
    ctx.read(j, "volume", volume);
}

void registerAudioComponents() {
    ComponentTypes::add<AudioSource>("AudioSource");
}

}  // namespace engine
