// Runs the real game headless for scenario tests: a fresh data directory, the real content and
// physics, a scripted pointer, and the log lines it wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/session.hpp"
#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/components.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/scene_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/persistence/progress.hpp"

namespace oxtest {

inline std::string makeTempDir(const std::string& tag) {
    std::string tmpl = (std::filesystem::temp_directory_path() / ("oxbrine-" + tag + "-XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

// The scripted pointer: tests set `held` and `position`; down/up are derived frame to frame.
struct ScriptedPointer {
    bool held = false;
    glm::vec2 position{270.0f, 700.0f};
    bool wasHeld = false;
    void apply(engine::Pointer& p) {
        p.held = held;
        p.position = position;
        p.down = held && !wasHeld;
        p.up = !held && wasHeld;
        wasHeld = held;
    }
};

class Game {
public:
    // Headless unless a backend (a window, for window tests) is given.
    explicit Game(uint64_t seed = 1, std::string dataDir = "",
                  std::unique_ptr<engine::Backend> backend = nullptr) {
        engine::log::setQuiet(true);
        engine::log::setListener(
            [this](engine::log::Level, std::string_view line) { logs.emplace_back(line); });
        dir = dataDir.empty() ? makeTempDir("scenario") : dataDir;
        ownsDir = dataDir.empty();
        session = std::make_unique<oxbrine::app::Session>(
            oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, seed, false, ""},
            backend ? std::move(backend) : std::make_unique<engine::HeadlessBackend>());
        session->engine().setPointerSource([this](engine::Pointer& p) { pointer.apply(p); });
    }
    ~Game() {
        session.reset();
        engine::log::setListener(nullptr);
        if (ownsDir) std::filesystem::remove_all(dir);
    }

    // Boot, then frames until the game scene has run its first pipeline frame.
    void startLevel() {
        for (int i = 0; i < 10 && rt() == nullptr; ++i) frame();
        frame();
    }
    void frame() { session->runFrame(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void framesFor(double seconds) { frames(int(seconds * 60.0 + 0.5)); }

    ecs::World& world() { return *session->world(); }
    // Lookups go through this game's context, whichever game was made last.
    Oxbrine::RuntimeData* rt() {
        engine::ContextScope scope(session->engine().context());
        return session->world() ? engine::Registry::Get<Oxbrine::RuntimeData>() : nullptr;
    }
    Oxbrine::StaticData& data() {
        engine::ContextScope scope(session->engine().context());
        return *engine::Registry::Get<Oxbrine::StaticData>();
    }
    Oxbrine::State state() { return session->state(); }
    Oxbrine::SceneData& scene() {
        for (auto* r : session->engine().objects().roots())
            if (auto* sd = r->getInChildren<Oxbrine::SceneData>()) return *sd;
        throw std::runtime_error("no SceneData");
    }
    engine::Camera& camera() { return *scene().Camera.get(); }
    glm::vec2 screenOf(const glm::vec3& world) {
        const glm::vec3 s = camera().worldToScreenPoint(world);
        return {s.x, s.y};
    }

    // Entities with Cube (and optionally OnField), in filter order.
    std::vector<ecs::Entity> cubes(bool onFieldOnly = true) {
        std::vector<ecs::Entity> out;
        if (onFieldOnly) {
            for (ecs::Entity e : world().filter<Oxbrine::Cube, Oxbrine::OnField>()) out.push_back(e);
        } else {
            for (ecs::Entity e : world().filter<Oxbrine::Cube>()) out.push_back(e);
        }
        return out;
    }
    int32_t numberOf(ecs::Entity e) { return world().get<Oxbrine::Cube>(e).Number; }
    Oxbrine::CubeView* launchCube() { return rt() ? rt()->CurrentCube.get() : nullptr; }

    // A press and release over a UI object's rect (in the headless 540 x 960 window), as a finger makes it.
    void pressUi(engine::GameObject& object) {
        pointer.position = engine::ui::screenRectOf(object, {540.0f, 960.0f}).center();
        pointer.held = true;
        frame();
        pointer.held = false;
        frame();
    }

    bool logged(const std::string& line) const {
        for (auto& l : logs)
            if (l == line) return true;
        return false;
    }
    int countLogged(const std::string& line) const {
        int n = 0;
        for (auto& l : logs) n += l == line;
        return n;
    }

    std::string dir;
    bool ownsDir = true;
    ScriptedPointer pointer;
    std::vector<std::string> logs;
    std::unique_ptr<oxbrine::app::Session> session;
};

}  // namespace oxtest
