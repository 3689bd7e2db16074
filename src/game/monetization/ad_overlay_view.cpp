/*
 * Draws the state of the ad network by polling it, rather than by reacting to its events. Each
 * lateUpdate compares the open ad's kind with the page on screen, switches pages when they differ
 * and lets Tick refresh the countdown or progress. The close buttons only tell AdNetwork to close;
 * the page goes when a later poll finds the ad gone.
 */
#include "game/monetization/ad_overlay_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/context.hpp"
#include "engine/core/engine.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/time/clock.hpp"
#include "engine/ui/ui.hpp"

namespace Oxbrine {

namespace {
using services::AdKind;
using services::AdNetwork;

void setActive(engine::Component* c, bool active) {
    // Calls setActive only on a real change, so it can run every frame, and accepts a null
    // component.
    if (c && c->gameObject().activeSelf() != active) c->gameObject().setActive(active);
}

// Short texts stay within the string's own buffer, so a frame that changes one allocates nothing.
template <class... A>
void setText(engine::ui::Text* text, fmt::format_string<A...> format, A&&... args) {
    if (!text) return;
    char buffer[32];
    // format_to_n writes at most 32 characters but returns the full length, so the length is
    // capped before the copy; a text of 40 would be cut to 32.
    const auto out = fmt::format_to_n(buffer, sizeof buffer, format, std::forward<A>(args)...);
    text->text.assign(buffer, std::min(out.size, sizeof buffer));
}

float bottomInset() {
    engine::Engine* e = engine::context().engine();
    return e ? e->backend().safeArea().y : 0.0f;
}
}  // namespace

void AdOverlayView::start() {
    if (auto* b = CloseInterstitial.get()) _closeListener = b->addListener([] { AdNetwork::CloseAd(); });
    if (auto* b = CloseRewarded.get()) _skipListener = b->addListener([] { AdNetwork::CloseAd(); });
    // Hides both pages whatever state the content was loaded in; lateUpdate opens one when an ad
    // is there.
    ShowPage(AdKind::None);
}

void AdOverlayView::onDestroy() {
    if (auto* b = CloseInterstitial.get()) b->removeListener(_closeListener);
    if (auto* b = CloseRewarded.get()) b->removeListener(_skipListener);
}

void AdOverlayView::lateUpdate() {
    const services::OpenAd ad = AdNetwork::Current();
    if (ad.kind != _shown) ShowPage(ad.kind);
    if (ad.kind != AdKind::None) Tick(ad);

    if (engine::ui::RectTransform* banner = Banner.get()) {
        // The picture fills the panel above the safe area's inset, which the wrapper added to its height.
        setActive(banner, AdNetwork::BannerVisible());
        banner->size.y = -bottomInset();
    }
}

void AdOverlayView::ShowPage(AdKind kind) {
    _shown = kind;
    // Seconds shown are never negative, so -1 makes the next Tick write its text even if the new
    // ad starts on the number the last one ended on.
    _shownSeconds = -1;
    setActive(Interstitial.get(), kind == AdKind::Interstitial);
    setActive(Rewarded.get(), kind == AdKind::Rewarded);
}

void AdOverlayView::Tick(const services::OpenAd& ad) {
    const double open = std::max(0.0, engine::time::now() - ad.openedAt);
    if (ad.kind == AdKind::Interstitial) {
        // An ad that ends before it may be closed counts down to its end.
        const double untilClose = std::min(ad.closeAfter, ad.duration) - open;
        const bool closable = untilClose <= 0.0;
        setActive(CloseInterstitial.get(), closable);
        setActive(Countdown.get(), !closable);
        const int seconds = closable ? 0 : int(std::ceil(untilClose));
        if (seconds != _shownSeconds) setText(Countdown.get(), "{}", seconds);
        _shownSeconds = seconds;
        return;
    }
    // A duration of zero counts as finished, which also avoids dividing by it.
    const float done = ad.duration > 0.0 ? float(std::clamp(open / ad.duration, 0.0, 1.0)) : 1.0f;
    if (auto* fill = ProgressFill.get()) fill->anchorMax.x = done;
    setActive(CloseRewarded.get(), open >= ad.closeAfter);
    // Rounded up, so 14.2 seconds into a 15 second video still reads 1, and "Reward earned"
    // appears only once the full duration has passed.
    const int seconds = int(std::ceil(std::max(0.0, ad.duration - open)));
    if (seconds != _shownSeconds) {
        if (seconds > 0)
            setText(RewardIn.get(), "Reward in {} s", seconds);
        else
            setText(RewardIn.get(), "Reward earned");
    }
    _shownSeconds = seconds;
}

void AdOverlayView::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.readRef<engine::ui::RectTransform>(j, "Interstitial", Interstitial);
    ctx.readRef<engine::ui::Text>(j, "Countdown", Countdown);
    ctx.readRef<engine::ui::Button>(j, "CloseInterstitial", CloseInterstitial);
    ctx.readRef<engine::ui::RectTransform>(j, "Rewarded", Rewarded);
    ctx.readRef<engine::ui::RectTransform>(j, "ProgressFill", ProgressFill);
    ctx.readRef<engine::ui::Text>(j, "RewardIn", RewardIn);
    ctx.readRef<engine::ui::Button>(j, "CloseRewarded", CloseRewarded);
    ctx.readRef<engine::ui::RectTransform>(j, "Banner", Banner);
}

}  // namespace Oxbrine
