// The built-in player: it only looks at the game and moves the pointer (press, drag, release), exactly
// as a person would. It starts the level, aims at a reachable field cube with the launch cube's number
// (otherwise at the emptiest lane of the field), and presses the lose screen's button. On the level reward
// screen it takes the video reward (the plain one when no video pays out); now and then it opens the
// skin screen during play and leaves it again with Back. Its skill can be lowered to play like someone
// new to the game.
#pragma once
#include <glm/glm.hpp>

#include "engine/input/pointer.hpp"
#include "engine/random/random.hpp"

namespace engine {
class GameObject;
}

namespace oxbrine::app {

struct BotSkill {
    float equalAim = 1.0f;  // chance of taking a reachable equal cube when there is one
    float aimNoise = 0.0f;  // degrees the aim strays, at most, either way
};

class AutoPlayer {
public:
    using Skill = BotSkill;
    explicit AutoPlayer(uint64_t seed, Skill skill = {}) : random_(seed), skill_(skill) {}
    // The engine's pointer source: called once per frame after the backend has read the real pointer.
    void operator()(engine::Pointer& pointer);

private:
    enum class Phase { Idle, Dragging, Releasing, Cooldown };
    bool planShot();
    void tap(engine::Pointer& p, glm::vec2 at);
    void hold(engine::Pointer& p, glm::vec2 at);
    void release(engine::Pointer& p);
    // Presses the object's UI rect (press this frame, release the next); false when it is not shown.
    bool press(engine::Pointer& p, engine::GameObject* button);
    // The reward and skin screens, while one is open; false when neither is.
    bool onScreens(engine::Pointer& p);

    engine::Random random_;
    Skill skill_;
    Phase phase_ = Phase::Idle;
    int frame_ = 0;
    int wait_ = 0;
    glm::vec2 from_{0.0f}, to_{0.0f};
    bool held_ = false;
    int shots_ = 0;
    int screenFrames_ = 0;  // frames the current reward or skin screen has been open
    bool askedVideo_ = false;
    int skinVisitShot_ = -1;  // the shot count at the last visit of the skin screen
};

}  // namespace oxbrine::app
