// The game scene's component: builds the world and the pipeline when the scene starts, runs the
// pipeline once per frame, and takes both down with the scene.
#pragma once
#include <memory>
#include <string>

#include "ecs/systems.hpp"
#include "engine/routine/routine.hpp"
#include "engine/scene/component.hpp"

namespace Oxbrine {

class StaticData;
class SceneData;
class RuntimeData;

class Game : public engine::Component {
public:
    Oxbrine::StaticData* StaticData = nullptr;
    engine::Ref<Oxbrine::SceneData> SceneData;
    std::unique_ptr<Oxbrine::RuntimeData> RuntimeData;

    Game();
    ~Game() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

    ecs::World* world() const { return _world.get(); }
    ecs::Systems* systems() const { return _systems.get(); }

private:
    std::unique_ptr<ecs::World> _world;
    std::unique_ptr<ecs::Systems> _systems;
};

// Adds the 21 systems in their fixed order, each removal point on the line after its system.
void BuildPipeline(ecs::Systems& systems);

// The boot scene's component: registers the configuration, starts the services, asks for remote
// settings, waits one frame and loads the current skin's game scene.
class Boot : public engine::Component {
public:
    Oxbrine::StaticData* StaticData = nullptr;
    void start() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    engine::Routine Run();
};

// Registers the content names of every game component ("CubeView", "Game", ...).
void RegisterGameComponents();

}  // namespace Oxbrine
