/*
 * Runs a game scene's cube world from start to teardown, and boots the program into a level. For
 * Game, load must come first, because start uses the static and scene data it resolves; start then
 * builds the world and its systems, update runs them once per call, and onDestroy takes them
 * apart. Boot shares the static data loading but owns no world: its routine prepares the data and
 * asks for a level.
 */
#include "game/core/game.hpp"

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "game/core/helper.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/fading_trails.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "game/ui/screens.hpp"
#include "services/remote_settings.hpp"

namespace Oxbrine {

namespace {
// The configuration asset every scene points at.
constexpr const char* kStaticDataFile = "config/static_data.json";

Oxbrine::StaticData* loadStaticData(const nlohmann::json& j, engine::LoadContext& ctx) {
    const std::string file = ctx.getString(j, "StaticData", kStaticDataFile);
    return &StaticData::Load(ctx.assets(), file);
}
}  // namespace

Game::Game() = default;
Game::~Game() = default;

void Game::start() {
    _world = std::make_unique<ecs::World>();
    _systems = std::make_unique<ecs::Systems>(*_world);
    // An exception handed to this callback is logged under the system's name and not rethrown.
    _systems->SetErrorHandler([](const ecs::System& s, const std::exception& e) {
        engine::log::error("{}: {}", s.Name(), e.what());
    });
    RuntimeData = std::make_unique<Oxbrine::RuntimeData>();

    engine::Registry::Set<Oxbrine::StaticData>(StaticData);
    engine::Registry::Set<ecs::World>(_world.get());
    engine::Registry::Set<Oxbrine::RuntimeData>(RuntimeData.get());

    Helper::FullInit();

    // Physics settings of the game scene: layers that pass through each other.
    for (auto [a, b] : StaticData->IgnoredLayerCollisions) engine::physics().setLayerCollision(a, b, false);

    BuildPipeline(*_systems);
    // These are the objects the systems fetch by type in their Inject methods, so they are
    // supplied before Init and the first Run.
    _systems->Inject(engine::Registry::Get<UI>())
        .Inject(engine::Registry::Get<Wrappers::IronSourceWrapper>())
        .Inject(SceneData.get())
        .Inject(RuntimeData.get())
        .Inject(StaticData);
    _systems->Init();
}

void Game::update() {
    // Null before start and after onDestroy, when there is no world to update either.
    if (!_systems) return;
    _systems->Run();
    HideFadedTrails(*_world);
}

void Game::onDestroy() {
    if (!_systems) return;
    // Systems go first, while the world and runtime data they point to still exist.
    _systems->Destroy();
    _systems.reset();
    // The world and its runtime data leave the registry as they die, so nothing reaches freed memory.
    _world->destroy();
    // The entry is cleared only if it is still this game's own, so a world registered since by
    // another Game stays in place.
    if (engine::Registry::Get<ecs::World>() == _world.get()) engine::Registry::Set<ecs::World>(nullptr);
    if (engine::Registry::Get<Oxbrine::RuntimeData>() == RuntimeData.get())
        engine::Registry::Set<Oxbrine::RuntimeData>(nullptr);
    _world.reset();
    RuntimeData.reset();
}

void Game::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    StaticData = loadStaticData(j, ctx);
    ctx.readRef<Oxbrine::SceneData>(j, "SceneData", SceneData);
    // Failing here gives a load error instead of systems that run without their scene objects.
    if (!SceneData) ctx.fail("SceneData", "a game scene needs its SceneData");
}

void Boot::start() {
    startRoutine(Run());
}

engine::Routine Boot::Run() {
    engine::Registry::Set<Oxbrine::StaticData>(StaticData);
    Helper::FullInit();
    services::RemoteSettings::ForceUpdate();
    // Puts the level load in the next frame instead of inside start().
    co_await engine::nextFrame();
    Helper::LoadLevel(false);
}

void Boot::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    StaticData = loadStaticData(j, ctx);
}

}  // namespace Oxbrine
