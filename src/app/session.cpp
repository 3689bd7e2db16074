#include "app/session.hpp"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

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

namespace {

// The files the boot scene reads: its own, the game's configuration, the skins and the templates.
std::vector<std::string> bootContent(const std::string& assetsDir) {
    std::vector<std::string> files{"scenes/boot.json", "config/static_data.json", "config/levels.json"};
    std::error_code ec;
    for (const char* dir : {"skins", "templates"}) {
        const std::filesystem::path base = std::filesystem::path(assetsDir) / dir;
        for (std::filesystem::recursive_directory_iterator it(base, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".json" && it->is_regular_file(ec))
                files.push_back(std::string(dir) + "/" +
                                it->path().lexically_relative(base).generic_string());
    }
    return files;
}

// Parses the boot scene's content on a few threads while the store opens (a fresh one mostly waits for
// the disk). Only the threads' own results are written until take(); a file that does not parse is left
// for the scene load to report as it always does.
class ContentPrefetch {
public:
    explicit ContentPrefetch(const std::string& assetsDir)
        : root_(assetsDir), files_(bootContent(assetsDir)), parsed_(files_.size()) {
        for (int i = 0; i < kThreads; ++i)
            threads_.emplace_back([this] {
                for (size_t f; (f = next_.fetch_add(1)) < files_.size();) {
                    try {
                        parsed_[f] = engine::Assets::parseFile(root_, files_[f]);
                    } catch (const std::exception&) {
                    }
                }
            });
    }

    void take(engine::Assets& assets) {
        threads_.clear();  // joins
        for (size_t f = 0; f < files_.size(); ++f)
            if (parsed_[f]) assets.adopt(files_[f], std::move(*parsed_[f]));
    }

private:
    static constexpr int kThreads = 2;
    std::string root_;
    std::vector<std::string> files_;
    std::vector<std::optional<engine::Json>> parsed_;
    std::atomic<size_t> next_{0};
    std::vector<std::jthread> threads_;
};

}  // namespace

Session::Session(const SessionConfig& config, std::unique_ptr<engine::Backend> backend) {
    registerContentTypes();
    ContentPrefetch prefetch(config.assetsDir);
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
    prefetch.take(engine_->context().assets());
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
