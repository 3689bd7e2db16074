#include "app/session.hpp"

#include <fmt/format.h>

#include <mutex>
#include <stdexcept>

#include "ecs/ecs.hpp"
#include "engine/audio/audio.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/registry/registry.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/destroy_after.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/components.hpp"
#include "game/core/game.hpp"
#include "game/core/run_stats.hpp"
#include "game/core/runtime_data.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/persistence/progress.hpp"
#include "services/ad_network.hpp"
#include "services/data_directory.hpp"
#include "services/remote_settings.hpp"

namespace oxbrine::app {

void registerContentTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::registerSceneComponents();
        engine::registerPhysicsComponents();
        engine::registerRenderComponents();
        engine::ui::registerUiComponents();
        engine::registerAudioComponents();
        Oxbrine::RegisterGameComponents();
    });
}

Session::Session(const SessionConfig& config, std::unique_ptr<engine::Backend> backend) {
    registerContentTypes();
    const auto opened = store_.open(config.dataDir + "/progress.db");
    if (opened.status == engine::PrefStore::OpenStatus::Locked)
        throw std::runtime_error("another Oxbrine is running with this data directory (" + config.dataDir +
                                 "); close it first or pass another --data-dir");
    if (!opened.usable()) throw std::runtime_error("cannot open the progress store: " + opened.message);
    if (config.onStoreOpened) config.onStoreOpened(store_);
    // Everything the game changes is made here, in the engine's context, and goes with it.
    const bool headless = backend->headless();
    engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{config.assetsDir, config.seed},
                                               std::move(backend));
    Oxbrine::Progress::Attach(&store_);
    services::setDataDirectory(config.dataDir);
    services::RemoteSettings::SetSource(config.remoteSettings);
    // Headless, answers apply in the frame after the refresh whenever the worker ends, so a seed gives
    // the same game.
    if (headless) services::RemoteSettings::SetArrival(services::RemoteSettings::Arrival::Steady);
    services::AdNetwork::Seed(config.seed);
    if (!config.adNetwork.empty()) services::AdNetwork::LoadProfile(config.adNetwork);
    // A headless game has no real time worth the name: the ad cool-down follows game time there, so a
    // seed gives the same ad history.
    if (headless) Oxbrine::Wrappers::IronSourceWrapper::SetRealtimeClock([] { return engine::time::now(); });
    engine::audio::init(config.audio);
    engine_->loadSceneNow("boot");
}

// The engine goes first, so objects that save on their way out still find the store.
Session::~Session() {
    engine_.reset();
}

ecs::World* Session::world() const {
    engine::ContextScope scope(engine_->context());
    ecs::World* w = engine::Registry::Get<ecs::World>();
    return w && !w->destroyed() ? w : nullptr;
}

Oxbrine::State Session::state() const {
    engine::ContextScope scope(engine_->context());
    if (!world()) return Oxbrine::State::None;
    const auto* rt = engine::Registry::Get<Oxbrine::RuntimeData>();
    return rt ? rt->State : Oxbrine::State::None;
}

int Session::fieldCubes() const {
    engine::ContextScope scope(engine_->context());
    ecs::World* w = world();
    return w ? int(w->filter<Oxbrine::Cube, Oxbrine::OnField>().size()) : 0;
}

std::string Session::summaryJson(long long frames, double msPerFrame, double p99FrameMs) const {
    engine::ContextScope scope(engine_->context());
    const auto& stats = Oxbrine::RunStats::Get();
    return fmt::format(
        "{{\"frames\":{},\"shots\":{},\"merges\":{},\"score\":{},\"best\":{},\"level\":{},\"state\":\"{}\","
        "\"cubes\":{},\"maxCube\":{},\"msPerFrame\":{:.4f},\"p99FrameMs\":{:.4f}}}",
        frames, stats.Shots, stats.Merges, Oxbrine::Progress::CurrentScore(), Oxbrine::Progress::MaxScore(),
        Oxbrine::Progress::CurrentLevel(), Oxbrine::ToString(state()), fieldCubes(), stats.MaxCube,
        msPerFrame, p99FrameMs);
}

}  // namespace oxbrine::app
