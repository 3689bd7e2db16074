// The level goal on the game screen (level number, the biggest cube against the target, a progress
// bar) and the celebration of a completed level: a banner, a burst and a sound.
#pragma once
#include <cstdint>

#include "engine/render/render.hpp"
#include "engine/scene/component.hpp"
#include "engine/ui/ui.hpp"

namespace Oxbrine {

class GoalView : public engine::Component {
public:
    engine::Ref<engine::ui::Text> Level;
    engine::Ref<engine::ui::Image> Current;
    engine::Ref<engine::ui::Text> CurrentNumber;
    engine::Ref<engine::ui::Image> Target;
    engine::Ref<engine::ui::Text> TargetNumber;
    engine::Ref<engine::ui::RectTransform> Fill;
    // The celebration: its group is faded, its banner reads "Level N complete", its burst plays.
    engine::Ref<engine::ui::CanvasGroup> Celebration;
    engine::Ref<engine::ui::Text> Banner;
    engine::Ref<engine::ParticleSystem> Burst;
    float CelebrationTime = 1.8f;  // seconds the banner stays, its fade included

    int32_t Biggest() const { return _biggest; }
    // Whether exactly this is shown already.
    bool Shows(int32_t level, int32_t biggest, int32_t target) const {
        return _shown && level == _level && biggest == _biggest && target == _target;
    }
    // Shows the goal of `level` (0-based) with the biggest cube so far and the target, in their colours.
    // A level above the one shown before is celebrated first; true then.
    bool Set(int32_t level, int32_t biggest, const glm::vec4& biggestColor, int32_t target,
             const glm::vec4& targetColor);
    // Banner, burst and fade; `completed` is the 1-based number of the level won.
    void Celebrate(int32_t completed);
    bool Celebrating() const { return _celebrations > 0; }
    void awake() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    static constexpr size_t kBannerRoom = 32;  // "Level 2147483647 complete" and then some

    bool _shown = false;
    int32_t _level = 0, _biggest = 0, _target = 0;
    int _celebrations = 0;  // the latest celebration; older fades stop touching the banner
};

}  // namespace Oxbrine
