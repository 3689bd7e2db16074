/*
 * Stands between the game and the ad network: it decides when an interstitial may load or show,
 * plays rewarded videos as an observable result, sizes the panel behind the banner and mutes the
 * game during full-screen ads. Init hooks the network's events to handlers that report to
 * analytics, set the volume or ask for the next ad. The cool-down between ads runs on real time,
 * the spacing of interstitial loads on the frame clock. Handlers hooked by Init hold the raw
 * instance and must be removed with it; queued work that touches the instance holds a Ref and
 * checks it first.
 */
#include "game/monetization/iron_source_wrapper.hpp"

#include <fmt/format.h>

#include "engine/audio/audio.hpp"
#include "engine/core/context.hpp"
#include "engine/core/engine.hpp"
#include "engine/input/pointer.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "engine/scene/content.hpp"
#include "engine/scene/game_object.hpp"
#include "engine/scene/object_store.hpp"
#include "engine/time/clock.hpp"
#include "engine/ui/ui.hpp"
#include "game/monetization/analytics_wrapper.hpp"
#include "game/persistence/progress.hpp"
#include "services/remote_settings.hpp"

namespace Oxbrine::Wrappers {

namespace {
using services::AdNetwork;

// Lives in the engine context, not in the wrapper, so a clock can be set without an instance.
// While the function is empty, Realtime falls back to the engine's real time.
struct ClockState {
    std::function<double()> realtime;
};

// A wait on the frame clock that runs its work on the main thread when it ends.
void after(double seconds, std::function<void()> fn) {
    // Posts a copy of itself again until the time is due. The 1e-9 absorbs rounding in the sum of
    // start and delay, which could otherwise cost one more pass.
    struct Wait {
        double due;
        std::function<void()> fn;
        void operator()() const {
            if (engine::time::now() + 1e-9 < due)
                engine::rx::mainThreadQueue().post(*this);
            else
                fn();
        }
    };
    engine::rx::mainThreadQueue().post(Wait{engine::time::now() + seconds, std::move(fn)});
}

void restoreVolume() {
    engine::audio::setListenerVolume(Progress::KnownMusicOn() ? 1.0f : 0.0f);
}

// Gives 0 without an engine, which ShowBackBanner treats as an unknown density.
float screenDpi() {
    engine::Engine* e = engine::context().engine();
    return e ? e->backend().dpi() : 0.0f;
}
// The vector holds x, y, width and height; without an engine it is a 540 by 960 area with no
// inset.
glm::vec4 safeArea() {
    engine::Engine* e = engine::context().engine();
    return e ? e->backend().safeArea() : glm::vec4(0.0f, 0.0f, 540.0f, 960.0f);
}

// Adds the handler and returns the call that removes it. The event is held by reference, so it
// must outlive the returned function.
template <class Event, class Handler>
std::function<void()> hook(Event& event, Handler handler) {
    const int id = event.add(std::move(handler));
    return [&event, id] { event.remove(id); };
}
}  // namespace

// Leaves the volume alone while an ad is open, or music switched on then would sound over it. The
// close handlers read the setting afresh, so the change still takes effect.
void FollowSoundSetting() {
    if (AdNetwork::Current().kind == services::AdKind::None) restoreVolume();
}

void IronSourceWrapper::SetRealtimeClock(std::function<double()> clock) {
    engine::context().state<ClockState>().realtime = std::move(clock);
}

double IronSourceWrapper::Realtime() {
    const auto& clock = engine::context().state<ClockState>().realtime;
    return clock ? clock() : engine::time::realtime();
}

void IronSourceWrapper::awake() {
    // If another wrapper is already registered, this one destroys its own object and returns, so
    // the first keeps the registry entry.
    if (IronSourceWrapper* other = engine::Registry::Get<IronSourceWrapper>(); other && other != this) {
        engine::destroy(gameObject());
        return;
    }
    engine::Registry::Set<IronSourceWrapper>(this);
    Init();
    gameObject().setPersistent(true);
}

// Wipes the pointer state while an ad is open, so code that reads it later in the frame sees no
// press.
void IronSourceWrapper::update() {
    if (AdNetwork::Current().kind == services::AdKind::None) return;
    engine::Pointer& pointer = engine::pointer();
    pointer.held = pointer.down = pointer.up = false;
}

// The handlers from Init capture this, so they must be off the network's events before the
// instance is gone.
void IronSourceWrapper::onDestroy() {
    for (auto& fn : unhook_) fn();
    unhook_.clear();
}

// The template's start-of-life step and the service start-up both run this; the network starts and each
// handler is hooked once per instance.
void IronSourceWrapper::Init() {
    if (_initialised) return;
    _initialised = true;
    AdNetwork::ValidateIntegration();
    AdNetwork::Init(AndroidId);
    services::AdNetworkEvents& ev = AdNetwork::Events();
    unhook_.push_back(
        hook(ev.rewardedClicked, [this](const services::AdPlacement& p) { OnRewardedVideoClicked(p); }));
    unhook_.push_back(hook(ev.rewardedAvailabilityChanged,
                           [this](const bool& state) { OnRewardedVideoAvailabilityChangedEvent(state); }));
    unhook_.push_back(
        hook(ev.rewardedRewarded, [this](const services::AdPlacement& p) { OnRewardedVideoRewarded(p); }));
    unhook_.push_back(
        hook(ev.rewardedFailed, [this](const services::AdError& e) { OnRewardedVideoFailed(e); }));
    unhook_.push_back(hook(ev.rewardedClosed, [this] { OnRewardedVideoClosed(); }));
    unhook_.push_back(hook(ev.rewardedStarted, [this] { OnRewardedStarted(); }));
    unhook_.push_back(hook(ev.bannerLoaded, [this] { OnBannerAdLoaded(); }));
    unhook_.push_back(
        hook(ev.bannerLoadFailed, [this](const services::AdError& e) { OnBannerAdLoadFailed(e); }));
    unhook_.push_back(hook(ev.bannerClicked, [this] { OnBannerAdClicked(); }));
    unhook_.push_back(hook(ev.interstitialLoadFailed,
                           [this](const services::AdError& e) { OnInterstitialAdLoadFailed(e); }));
    unhook_.push_back(hook(ev.interstitialShown, [this] { OnInterstitialAdShowSucceeded(); }));
    unhook_.push_back(hook(ev.interstitialShowFailed,
                           [this](const services::AdError& e) { OnInterstitialAdShowFailed(e); }));
    unhook_.push_back(hook(ev.interstitialClosed, [this] { OnInterstitialClosed(); }));
    if (!BannerBack) engine::log::error("Banner Back is not set");
}

bool IronSourceWrapper::HasRewarded() const {
    return AdNetwork::IsRewardedVideoAvailable();
}

// Emits true for the reward or false for a failure, then completes. Readiness is checked at the
// call, but the ad opens and its handlers are hooked at subscription, so without a subscriber
// nothing is shown.
engine::rx::Observable<bool> IronSourceWrapper::ShowRewarded(const std::string& placementId) {
    if (!HasRewarded()) {
        engine::log::info("No rewarded video");
        AnalyticsWrapper::RewardedVideoFailed(AnalyticsWrapper::RewardedVideoKey, placementId,
                                              "Rewarded video is not ready");
        return engine::rx::Observable<bool>::just(false);
    }
    engine::Ref<IronSourceWrapper> self(this);
    return engine::rx::Observable<bool>([self, placementId](auto obs, auto alive) {
        services::AdNetworkEvents& ev = AdNetwork::Events();
        // Both handlers go with the subscription: on its completion or on the caller's disposal.
        auto unhooks = std::make_shared<std::vector<std::function<void()>>>();
        // Moves the list out before calling it, so a second run, such as a disposal after
        // completion, finds it empty and removes nothing twice.
        auto unhookAll = [unhooks] {
            auto fns = std::move(*unhooks);
            unhooks->clear();
            for (auto& fn : fns) fn();
        };
        if (engine::rx::detail::t_subscribing) engine::rx::detail::t_subscribing->fns.push_back(unhookAll);
        auto complete = [alive, unhookAll] {
            *alive = false;
            unhookAll();
        };
        // Both handlers are in place before ShowRewardedVideo below, so an outcome raised inside
        // that call is caught too.
        unhooks->push_back(
            hook(ev.rewardedRewarded, [obs, alive, placementId, complete](const services::AdPlacement& p) {
                if (!*alive) return;
                AnalyticsWrapper::RewardedVideoReceiveAward(AnalyticsWrapper::RewardedVideoKey, placementId);
                if (obs->onNext) obs->onNext(true);
                // onNext may have ended the subscription, so alive is read again before
                // completing.
                if (*alive && obs->onCompleted) obs->onCompleted();
                complete();
                engine::log::info("Receive award: {}", p.name);
            }));
        unhooks->push_back(hook(ev.rewardedFailed, [obs, alive, placementId,
                                                    complete](const services::AdError& e) {
            if (!*alive) return;
            engine::log::info("Rewarded failed: {} Reason: {}", e.code, e.text());
            AnalyticsWrapper::RewardedVideoFailed(AnalyticsWrapper::RewardedVideoKey, placementId, e.text());
            if (obs->onNext) obs->onNext(false);
            if (*alive && obs->onCompleted) obs->onCompleted();
            complete();
        }));
        engine::log::info("Start rewarded video");
        // The start of a rewarded video restarts the interstitial cool-down, so an interstitial
        // does not follow right behind it.
        if (IronSourceWrapper* w = self.get()) w->_lastInterstitialTime = float(Realtime());
        AnalyticsWrapper::RewardedVideoStartShow(AnalyticsWrapper::RewardedVideoKey, placementId);
        AdNetwork::ShowRewardedVideo();
    });
}

void IronSourceWrapper::RequestInterstitial() {
    // The flag lets only one wait be queued at a time, however often a load is asked for.
    if (NoAds || AdNetwork::IsInterstitialReady() || _hasDelayedInterstitialRequest) return;
    const float now = float(engine::time::now());
    const float elapsed = now - _lastInterstitialRequestTime;
    // Loads are spaced by the request delay: with a delay of 10 seconds and 4 gone, the call waits
    // the other 6 and then starts again from the top.
    if (elapsed > _interstitialRequestDelay) {
        _lastInterstitialRequestTime = now;
        AnalyticsWrapper::InterstitialRequest(AnalyticsWrapper::InterstitialKey);
        AdNetwork::LoadInterstitial();
        return;
    }
    _hasDelayedInterstitialRequest = true;
    engine::Ref<IronSourceWrapper> self(this);
    after(double(_interstitialRequestDelay - elapsed), [self] {
        IronSourceWrapper* w = self.get();
        if (!w) return;
        // Must be cleared before the retry, or the guard at the top would turn it away, and later
        // requests with it.
        w->_hasDelayedInterstitialRequest = false;
        w->RequestInterstitial();
    });
}

// The interval is read from the remote settings at each call, with 45 seconds as the fallback: an
// ad at 100 seconds then allows the next from 145 on, that moment included.
bool IronSourceWrapper::EnoughTimeHasPassed() const {
    const int interstitialTime = services::RemoteSettings::GetInt("InterstitialTime", 45);
    return Realtime() >= double(_lastInterstitialTime) + double(interstitialTime);
}

void IronSourceWrapper::ShowInterstitial() {
    if (!EnoughTimeHasPassed() || NoAds) return;
    // With nothing loaded, this starts a load and reports the miss but leaves the cool-down alone,
    // so the caller may try again without a new wait.
    if (!AdNetwork::IsInterstitialReady()) {
        RequestInterstitial();
        AnalyticsWrapper::InterstitialFailed(AnalyticsWrapper::InterstitialKey, "Not Ready");
        return;
    }
    AdNetwork::ShowInterstitial();
    // Counts from the attempt: a show that the network later reports as failed waits out the
    // interval too.
    _lastInterstitialTime = float(Realtime());
}

void IronSourceWrapper::ShowBanner() {
    AdNetwork::LoadBanner();
}

void IronSourceWrapper::HideBanner() {
    // OnBannerAdLoaded sets this flag and hiding clears it, so a second call in a row does
    // nothing.
    if (!_bannerWasLoaded) return;
    ShowBackBanner(false);
    _bannerWasLoaded = false;
    AdNetwork::DestroyBanner();
    engine::log::info("hide banner");
}

void IronSourceWrapper::ShowBackBanner(bool state) {
    engine::ui::RectTransform* panel = BannerBack.get();
    if (!panel) {
        engine::log::error("No banner back");
        return;
    }
    panel->gameObject().setActive(state);
    if (!state) return;
    const float reported = screenDpi();
    engine::log::info("Dpi: {}", reported);
    // The height below depends on the density, so without one the panel is hidden again instead of
    // being sized.
    if (reported == 0.0f) {
        panel->gameObject().setActive(false);
        return;
    }
    const float width = panel->size.x;
    const float dpi = reported;  // DisplayMetricsAndroid.DensityDPI on Android
    const glm::vec4 safe = safeArea();
    engine::log::info(
        "Density: {} Dpi: {} Scaled Density: {} SafeArea: (x:{:.2f}, y:{:.2f}, width:{:.2f}, "
        "height:{:.2f})",
        DisplayMetricsAndroid::Density(), DisplayMetricsAndroid::DensityDPI(),
        DisplayMetricsAndroid::ScaledDensity(), safe.x, safe.y, safe.z, safe.w);
    // This is 50 density-independent pixels in real ones, plus the safe area's y offset: at 320
    // dpi and an offset of 48 it gives 100 + 48 = 148. The width stays as it was.
    const float height = dpi * 50.0f / 160.0f + safe.y;
    panel->size = {width, height};
    engine::log::info("Banner Size: ({:.2f}, {:.2f})", width, height);
}

void IronSourceWrapper::OnRewardedVideoClicked(const services::AdPlacement& placement) {
    AnalyticsWrapper::RewardedVideoStartShow(placement.rewardName, placement.name);
}

// Only a change to available is reported; the loss of a video passes without an event.
void IronSourceWrapper::OnRewardedVideoAvailabilityChangedEvent(bool state) {
    if (state) AnalyticsWrapper::RewardedVideoLoaded(AnalyticsWrapper::RewardedVideoKey);
}

// Goes through the queue like the mute in OnRewardedStarted, so the volume is set on the main
// thread and not inside the network's callback.
void IronSourceWrapper::OnRewardedVideoClosed() {
    engine::rx::mainThreadQueue().post(restoreVolume);
}

void IronSourceWrapper::OnRewardedStarted() {
    engine::rx::mainThreadQueue().post([] { engine::audio::setListenerVolume(0.0f); });
}

void IronSourceWrapper::OnBannerAdLoaded() {
    _bannerWasLoaded = true;
    engine::log::info("Banner loaded");
    ShowBackBanner(true);
}

void IronSourceWrapper::OnBannerAdLoadFailed(const services::AdError& error) {
    // With the flag down, HideBanner does nothing until a load succeeds.
    _bannerWasLoaded = false;
    engine::log::info("Ad failed. Reason:{}", error.text());
    ShowBackBanner(false);
    AnalyticsWrapper::BannerFailed(AnalyticsWrapper::BannerKey, error.text());
    ShowBanner();
}

void IronSourceWrapper::OnBannerAdClicked() {
    AnalyticsWrapper::BannerClicked(AnalyticsWrapper::BannerKey);
    ShowBanner();
}

void IronSourceWrapper::OnInterstitialAdLoadFailed(const services::AdError& error) {
    AnalyticsWrapper::InterstitialFailed(AnalyticsWrapper::InterstitialKey, error.text());
    // The retry obeys the request spacing, so a network that keeps failing is not asked again in a
    // tight loop.
    RequestInterstitial();
}

void IronSourceWrapper::OnInterstitialAdShowSucceeded() {
    engine::rx::mainThreadQueue().post([] { engine::audio::setListenerVolume(0.0f); });
}

void IronSourceWrapper::OnInterstitialAdShowFailed(const services::AdError& error) {
    AnalyticsWrapper::InterstitialFailed(AnalyticsWrapper::InterstitialKey, error.text());
    RequestInterstitial();
}

// The volume comes back even if the wrapper is gone by the time the queue runs; only the next load
// needs the instance. Asking for it here gives it the whole cool-down to arrive.
void IronSourceWrapper::OnInterstitialClosed() {
    engine::Ref<IronSourceWrapper> self(this);
    engine::rx::mainThreadQueue().post([self] {
        AnalyticsWrapper::ShowInterstitial(AnalyticsWrapper::InterstitialKey);
        restoreVolume();
        if (IronSourceWrapper* w = self.get()) w->RequestInterstitial();
    });
}

// NoAds, read here, stops both the loading and the showing of interstitials.
void IronSourceWrapper::load(const nlohmann::json& j, engine::LoadContext& ctx) {
    ctx.read(j, "AndroidId", AndroidId);
    ctx.read(j, "IosId", IosId);
    ctx.read(j, "NoAds", NoAds);
    ctx.readRef<engine::ui::RectTransform>(j, "BannerBack", BannerBack);
}

}  // namespace Oxbrine::Wrappers
