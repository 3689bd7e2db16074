// Shooting through the scripted pointer: start a run, wait for the launch cube, pull and release.
#pragma once
#include <glm/glm.hpp>

#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "game/persistence/field_state.hpp"
#include "support/harness.hpp"

namespace oxtest {

inline Oxbrine::FieldState fieldOf(std::vector<Oxbrine::CubeDesc> cubes, Oxbrine::CubeDesc launch) {
    Oxbrine::FieldState f;
    f.Cubes = std::move(cubes);
    f.CurrentCube = launch;
    return f;
}

// The launch cube once it has finished appearing (null when none comes within two seconds).
inline Oxbrine::CubeView* waitForLaunchCube(Game& g) {
    for (int i = 0; i < 120; ++i) {
        Oxbrine::CubeView* cube = g.launchCube();
        if (cube && cube->Animator && !cube->Animator->playing()) return cube;
        g.frame();
    }
    return nullptr;
}

// A press on the field outside the UI, released; Playing is applied on the next frame.
inline void startPlaying(Game& g) {
    g.pointer.position = g.screenOf({0.0f, 0.0f, 4.0f});
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
    ASSERT_EQ(g.state(), Oxbrine::State::Playing);
    ASSERT_NE(waitForLaunchCube(g), nullptr);
}

// Press on the launch cube (one frame), then move the pointer so that its aiming-plane point moves by
// `pull` (one frame). The pointer stays held. Returns the cube's position at the press.
inline glm::vec3 pressAndPull(Game& g, const glm::vec3& pull) {
    const glm::vec3 start = g.launchCube()->transform().position();
    g.pointer.position = g.screenOf(start);
    g.pointer.held = true;
    g.frame();
    g.pointer.position = g.screenOf(start + pull);
    g.frame();
    return start;
}

inline void release(Game& g) {
    g.pointer.held = false;
    g.frame();
}

// The pull that aims from `from` at `target` with that length.
inline glm::vec3 pullTowards(const glm::vec3& from, const glm::vec3& target, float length) {
    glm::vec3 d = from - target;
    d.y = 0.0f;
    return glm::normalize(d) * length;
}

// Aims the launch cube at `target` with that share of full power and lets go.
inline void shoot(Game& g, const glm::vec3& target, float power = 1.0f) {
    const glm::vec3 from = g.launchCube()->transform().position();
    pressAndPull(g, pullTowards(from, target, power * g.data().SlingshotMaxDistance));
    release(g);
}

}  // namespace oxtest
