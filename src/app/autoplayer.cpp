/*
 * Turns the current game state into one pointer update per frame. The call operator branches on
 * that state, and an open reward or skin screen comes before both play and the lose screen. During
 * play a small phase machine goes from aiming through dragging and releasing to a cooldown.
 * planShot fixes both ends of a drag in screen coordinates, and the following frames only move
 * between them. The branches share held_, so a press begun in one can be released in another.
 */
#include "app/autoplayer.hpp"

#include <cmath>
#include <limits>

#include "ecs/ecs.hpp"
#include "engine/core/engine.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/registry/registry.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/components.hpp"
#include "game/core/runtime_data.hpp"
#include "game/core/static_data.hpp"
#include "game/cubes/cube_view.hpp"
#include "game/ui/screens.hpp"

namespace oxbrine::app {

using namespace Oxbrine;

namespace {

constexpr int kDragFrames = 4;
constexpr int kSettleFrames = 20;     // after a shot, let the field move before aiming again
constexpr int kSkinVisitEvery = 60;   // shots between two looks at the skin screen
constexpr int kLookFrames = 45;       // how long a screen is looked at before pressing
constexpr int kVideoPatience = 1500;  // frames to wait for a video's reward before declining

ecs::World* liveWorld() {
    ecs::World* w = engine::Registry::Get<ecs::World>();
    return w && !w->destroyed() ? w : nullptr;
}

engine::Camera* camera() {
    return engine::Camera::main();
}

// Needs a main camera: callers test camera() first.
glm::vec2 toScreen(const glm::vec3& p) {
    const glm::vec3 s = camera()->worldToScreenPoint(p);
    return {s.x, s.y};
}

// How far a cube could fly from `from` along `dir` before touching a cube (or 100 when nothing is hit).
float freeDistance(const glm::vec3& from, const glm::vec3& dir, uint32_t mask, engine::Collider** first) {
    engine::RaycastHit hit;
    if (engine::physics().raycast(from, dir, 100.0f, hit, mask)) {
        if (first) *first = hit.collider;
        return hit.distance;
    }
    // Cleared on a miss, so the caller never keeps a collider from an earlier ray.
    if (first) *first = nullptr;
    return 100.0f;
}

}  // namespace

void AutoPlayer::tap(engine::Pointer& p, glm::vec2 at) {
    p.position = at;
    p.held = true;
    // down marks only the first frame of a press; tapping again while held_ is set keeps the
    // pointer held without a second down.
    p.down = !held_;
    p.up = false;
    held_ = true;
}

void AutoPlayer::hold(engine::Pointer& p, glm::vec2 at) {
    p.position = at;
    p.held = true;
    p.down = false;
    p.up = false;
}

void AutoPlayer::release(engine::Pointer& p) {
    p.held = false;
    p.down = false;
    // up is reported only when a press was under way, so releasing an idle pointer raises no
    // event.
    p.up = held_;
    held_ = false;
}

bool AutoPlayer::press(engine::Pointer& p, engine::GameObject* button) {
    if (!button || !button->activeInHierarchy()) return false;
    const glm::vec2 screen = engine::context().engine()->backend().screenSize();
    tap(p, engine::ui::screenRectOf(*button, screen).center());
    return true;
}

bool AutoPlayer::onScreens(engine::Pointer& p) {
    UI* ui = engine::Registry::Get<UI>();
    UnlockScreen* reward = ui ? ui->UnlockScreen.get() : nullptr;
    SkinScreen* skins = ui ? ui->SkinScreen.get() : nullptr;
    const bool rewardOpen = reward && reward->gameObject().activeInHierarchy();
    const bool skinsOpen = skins && skins->gameObject().activeInHierarchy();
    if (!rewardOpen && !skinsOpen) {
        screenFrames_ = 0;
        askedVideo_ = false;
        return false;
    }
    if (held_) {
        release(p);
        return true;
    }
    ++screenFrames_;
    if (screenFrames_ < kLookFrames) return true;
    if (rewardOpen) {
        auto* video = reward->RewardButton.get();
        auto* decline = reward->NoThanksButton.get();
        // askedVideo_ is set only when the press went out, so a hidden button is tried again on
        // later frames. With a patience of 1500 the first decline falls on frame 1530, the next
        // multiple of 30, and repeats every 30 counted frames while the screen stays open.
        if (!askedVideo_ && video && press(p, &video->gameObject())) {
            askedVideo_ = true;
        } else if (screenFrames_ > kVideoPatience && decline && screenFrames_ % 30 == 0) {
            press(p, &decline->gameObject());
        }
        return true;
    }
    if (screenFrames_ % 30 == 0)
        if (auto* back = skins->BackButton.get()) press(p, &back->gameObject());
    return true;
}

bool AutoPlayer::planShot() {
    RuntimeData* rt = engine::Registry::Get<RuntimeData>();
    ecs::World* world = liveWorld();
    const StaticData* data = engine::Registry::Get<StaticData>();
    CubeView* launch = rt ? rt->CurrentCube.get() : nullptr;
    if (!world || !data || !launch || !camera() || !launch->Entity.alive()) return false;
    if (world->has<Launch>(launch->Entity)) return false;

    const glm::vec3 start = launch->transform().position();
    const int32_t number = world->get<Cube>(launch->Entity).Number;
    const uint32_t cubes = 1u << data->NormalLayer;

    // A reachable equal cube: the first cube along the line to it is that cube.
    glm::vec3 aim(0.0f);
    float best = std::numeric_limits<float>::max();
    for (ecs::Entity e : world->filter<Cube, OnField>()) {
        const Cube& c = world->at<Cube>(e);
        const CubeView* v = c.view.get();
        if (!v || c.Number != number) continue;
        glm::vec3 to = v->transform().position() - start;
        // Aim in the horizontal plane: a height difference would tilt the ray and lengthen d.
        to.y = 0.0f;
        const float d = glm::length(to);
        // The lower bound on d also keeps the division by d away from zero; the test on z drops
        // cubes beside or behind the launch cube.
        if (d < 0.5f || to.z <= 0.1f) continue;
        engine::Collider* first = nullptr;
        freeDistance(start, to / d, cubes, &first);
        // The collider may sit on a child object, so its CubeView is looked up through the parents
        // before comparing.
        const bool reachable = first && first->gameObject().getInParent<CubeView>() == v;
        if (reachable && d < best) {
            best = d;
            aim = to / d;
        }
    }
    // The full-skill player draws nothing here, so its games stay as they are.
    if (best != std::numeric_limits<float>::max() && skill_.equalAim < 1.0f &&
        random_.value() >= skill_.equalAim)
        best = std::numeric_limits<float>::max();
    // best at its maximum means no target: none was reachable, or the skill draw discarded it.
    // With equalAim 0.1 about nine in ten reachable targets end up here.
    if (best == std::numeric_limits<float>::max()) {
        // The emptiest lane: the direction that flies farthest before meeting a cube.
        float farthest = -1.0f;
        for (int i = 0; i < 9; ++i) {
            // Nine lanes 7 degrees apart, from -28 to 28, each shifted by up to 2 degrees, so the
            // search spans -30 to 30 degrees around straight ahead (+z).
            const float angle = glm::radians(-28.0f + 7.0f * float(i) + random_.range(-2.0f, 2.0f));
            const glm::vec3 dir(std::sin(angle), 0.0f, std::cos(angle));
            const float free = freeDistance(start, dir, cubes, nullptr);
            // Strictly greater, so among equal lanes, such as several empty ones at 100, the first
            // one tried wins.
            if (free > farthest) {
                farthest = free;
                aim = dir;
            }
        }
    }
    // Turns aim about the vertical axis and keeps its length: straight ahead (0, 0, 1) with a
    // stray angle s becomes (sin s, 0, cos s). Without noise nothing is drawn from random_.
    if (skill_.aimNoise > 0.0f) {
        const float stray = glm::radians(random_.range(-skill_.aimNoise, skill_.aimNoise));
        const float c = std::cos(stray), s = std::sin(stray);
        aim = glm::vec3(c * aim.x + s * aim.z, 0.0f, -s * aim.x + c * aim.z);
    }
    // Pull back against the aim, a little past full power.
    const float pull = data->SlingshotMaxDistance * random_.range(0.75f, 1.2f);
    // Both ends are projected now, so the drag keeps its course even if the camera or the cube
    // moves in the next frames.
    from_ = toScreen(start);
    to_ = toScreen(start - aim * pull);
    return true;
}

void AutoPlayer::operator()(engine::Pointer& p) {
    ++frame_;
    // RuntimeData is read only while a world is live; otherwise the state counts as None.
    RuntimeData* rt = liveWorld() ? engine::Registry::Get<RuntimeData>() : nullptr;
    const State state = rt ? rt->State : State::None;

    if (state == State::Before) {
        phase_ = Phase::Idle;
        // Press on one frame, release on the next; the modulo spaces the tries until the state
        // leaves Before.
        if (held_)
            release(p);
        else if (frame_ % 10 == 0 && camera())
            tap(p, toScreen({0.0f, 0.0f, 4.0f}));
        return;
    }
    // A reward screen still open when a run is lost lies over the lose screen: it is answered first.
    if (onScreens(p)) {
        phase_ = Phase::Idle;
        return;
    }
    if (state == State::Lose) {
        phase_ = Phase::Idle;
        UI* ui = engine::Registry::Get<UI>();
        engine::ui::Button* next = ui && ui->LoseScreen ? ui->LoseScreen->NextLevel.get() : nullptr;
        if (held_) {
            release(p);
        } else if (next && next->gameObject().activeInHierarchy() && frame_ % 30 == 0) {
            auto* rect = next->gameObject().get<engine::ui::RectTransform>();
            const glm::vec2 screen = engine::context().engine()->backend().screenSize();
            tap(p, rect ? rect->screenRect(screen).center() : glm::vec2(270, 600));
        } else if (next) {
            // Hover over the button first, as a mouse does.
            if (auto* rect = next->gameObject().get<engine::ui::RectTransform>())
                p.position = rect->screenRect(engine::context().engine()->backend().screenSize()).center();
        }
        return;
    }
    if (state != State::Playing) {
        if (held_) release(p);
        phase_ = Phase::Idle;
        return;
    }

    switch (phase_) {
        case Phase::Idle:
        case Phase::Cooldown:
            if (held_) {  // the end of a press on a button
                release(p);
                return;
            }
            if (wait_ > 0) {
                --wait_;
                return;
            }
            // Now and then a look at the skins, through the game screen's button.
            if (shots_ > 0 && shots_ % kSkinVisitEvery == 0 && skinVisitShot_ != shots_) {
                UI* ui = engine::Registry::Get<UI>();
                auto* open = ui && ui->GameScreen ? ui->GameScreen->SkinButton.get() : nullptr;
                // Recorded before the press, so a missing or hidden button does not bring the bot
                // back here every frame at the same shot count; the next try comes 60 shots later.
                skinVisitShot_ = shots_;
                if (open && press(p, &open->gameObject())) return;
            }
            if (planShot()) {
                tap(p, from_);
                phase_ = Phase::Dragging;
                wait_ = kDragFrames;
            }
            return;
        case Phase::Dragging: {
            // wait_ counts 4, 3, 2, 1, 0, so t runs 0, 0.25, 0.5, 0.75, 1: five held frames, the
            // last exactly at to_.
            const float t = 1.0f - float(wait_) / float(kDragFrames);
            hold(p, glm::mix(from_, to_, t));
            if (wait_-- <= 0) phase_ = Phase::Releasing;
            return;
        }
        case Phase::Releasing:
            release(p);
            ++shots_;
            phase_ = Phase::Cooldown;
            wait_ = kSettleFrames;
            return;
    }
}

}  // namespace oxbrine::app
