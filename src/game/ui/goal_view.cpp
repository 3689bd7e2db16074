/*
 * Shows the level goal and celebrates when the level rises. Set compares the new level with the
 * one shown last, starts Celebrate on a rise, then updates whichever widgets are bound. Celebrate
 * fills the banner and leaves a tween to fade and hide it; a running counter lets a newer
 * celebration take over from older fades.
 */
#include "game/ui/goal_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/tween/tween.hpp"

namespace Oxbrine {

namespace {

// Numbers are powers of two: progress is counted in doublings, so 32 of 64 reads as most of the way.
float progressOf(int32_t biggest, int32_t target) {
    // Keeps the division below away from log2 of 0 and from a zero divisor at target 1. Past it,
    // 32 of 64 gives 5 / 6, about 0.83.
    if (biggest <= 1 || target <= 2) return biggest >= target ? 1.0f : 0.0f;
    return std::clamp(std::log2(float(biggest)) / std::log2(float(target)), 0.0f, 1.0f);
}

GoalView* viewOf(engine::ObjectHandle h) {
    engine::GameObject* o = h.get();
    return o ? o->get<GoalView>() : nullptr;
}

}  // namespace

bool GoalView::Set(int32_t level, int32_t biggest, const glm::vec4& biggestColor, int32_t target,
                   const glm::vec4& targetColor) {
    // Has to be worked out before _shown and _level are overwritten. The first Set never
    // celebrates, nor does a drop back to a lower level.
    const bool won = _shown && level > _level;
    // The new 0-based level equals the 1-based number of the one just won: going from 2 to 3
    // announces "Level 3 complete" while the label turns to "LEVEL 4".
    if (won) Celebrate(level);
    const bool levelChanged = !_shown || level != _level;
    _shown = true;
    _biggest = biggest;
    _target = target;
    _level = level;
    if (auto* t = Level.get(); t && levelChanged) t->text = fmt::format("LEVEL {0}", level + 1);
    if (auto* t = CurrentNumber.get()) t->text = biggest > 0 ? std::to_string(biggest) : "";
    if (auto* t = TargetNumber.get()) t->text = std::to_string(target);
    if (auto* i = Current.get()) i->color = biggestColor;
    if (auto* i = Target.get()) i->color = targetColor;
    if (auto* f = Fill.get()) f->anchorMax.x = progressOf(biggest, target);
    return won;
}

void GoalView::awake() {
    // The banner's text is longer than a string holds in place: its room is made here, at the load.
    if (auto* t = Banner.get()) t->text.reserve(kBannerRoom);
}

void GoalView::Celebrate(int32_t completed) {
    const int run = ++_celebrations;
    if (auto* t = Banner.get()) {
        // Clearing keeps the room reserved in awake(), so formatting in place does not allocate.
        t->text.clear();
        fmt::format_to(std::back_inserter(t->text), "Level {0} complete", completed);
    }
    if (auto* b = Burst.get()) b->play();
    auto* group = Celebration.get();
    if (!group) return;
    group->gameObject().setActive(true);
    group->alpha = 1.0f;
    // The steps hold the object's handle, not a Ref: small enough to be kept without an allocation.
    const engine::ObjectHandle self = gameObject().handle();
    // The fade is part of CelebrationTime: 1.8 seconds means 1.4 at full alpha and 0.4 fading, and
    // a time under 0.4 is all fade.
    const float fade = std::min(0.4f, CelebrationTime);
    engine::tweens().add(
        self, 1.0f, 0.0f, fade,
        [self, run](float a) {
            GoalView* v = viewOf(self);
            if (v && v->_celebrations == run)
                if (auto* g = v->Celebration.get()) g->alpha = a;
        },
        [self, run] {
            // Looked up anew because the view may be gone by now; an older run must not hide the
            // banner of a newer one.
            GoalView* v = viewOf(self);
            if (!v || v->_celebrations != run) return;
            v->_celebrations = 0;
            if (auto* g = v->Celebration.get()) g->gameObject().setActive(false);
        },
        CelebrationTime - fade);
}

void GoalView::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::Text>(j, "Level", Level);
    ctx.readRef<engine::ui::Image>(j, "Current", Current);
    ctx.readRef<engine::ui::Text>(j, "CurrentNumber", CurrentNumber);
    ctx.readRef<engine::ui::Image>(j, "Target", Target);
    ctx.readRef<engine::ui::Text>(j, "TargetNumber", TargetNumber);
    ctx.readRef<engine::ui::RectTransform>(j, "Fill", Fill);
    ctx.readRef<engine::ui::CanvasGroup>(j, "Celebration", Celebration);
    ctx.readRef<engine::ui::Text>(j, "Banner", Banner);
    ctx.readRef<engine::ParticleSystem>(j, "Burst", Burst);
    ctx.read(j, "CelebrationTime", CelebrationTime);
    // Written as a negated comparison so that NaN is refused as well.
    if (!(CelebrationTime > 0.0f)) ctx.fail("CelebrationTime", "expected seconds above 0");
}

}  // namespace Oxbrine
