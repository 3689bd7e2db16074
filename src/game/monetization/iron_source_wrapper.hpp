// The game's only door to the ad network: one instance per run that outlives scene loads. It keeps an
// interstitial loaded (load requests throttled), shows interstitials behind a cool-down, shows rewarded
// videos with an observable outcome, loads the bottom banner and sizes the panel behind it, silences
// the game while a full-screen ad plays, and reports every ad event to analytics.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/rx/observable.hpp"
#include "engine/scene/component.hpp"
#include "services/ad_network.hpp"

namespace engine::ui {
class RectTransform;
}

namespace Oxbrine::Wrappers {

class IronSourceWrapper : public engine::Component {
public:
    std::string AndroidId;  // the app key handed to the network at start
    std::string IosId;      // held for another platform
    bool NoAds = false;     // no interstitials; rewarded videos and banners are unaffected
    engine::Ref<engine::ui::RectTransform> BannerBack;

    // Filled on Android only; 0 elsewhere.
    struct DisplayMetricsAndroid {
        static float Density() { return 0.0f; }
        static int DensityDPI() { return 0; }
        static int HeightPixels() { return 0; }
        static int WidthPixels() { return 0; }
        static float ScaledDensity() { return 0.0f; }
        static float XDPI() { return 0.0f; }
        static float YDPI() { return 0.0f; }
    };

    void Init();
    bool HasRewarded() const;
    // false at once when no video is available; otherwise, once subscribed, the video plays and the
    // sequence later delivers true (reward) or false (failure) and completes. A video closed without
    // either leaves the sequence silent until its subscription is disposed.
    engine::rx::Observable<bool> ShowRewarded(const std::string& placementId);
    void RequestInterstitial();
    // The least real time between the start of one full-screen ad and the next interstitial has passed.
    bool EnoughTimeHasPassed() const;
    void ShowInterstitial();
    void ShowBanner();
    void HideBanner();
    void ShowBackBanner(bool state);

    void OnRewardedVideoClicked(const services::AdPlacement& placement);
    void OnRewardedVideoAvailabilityChangedEvent(bool state);
    void OnRewardedVideoRewarded(const services::AdPlacement&) {}
    void OnRewardedVideoFailed(const services::AdError&) {}
    void OnRewardedVideoClosed();
    void OnRewardedStarted();
    void OnBannerAdLoaded();
    void OnBannerAdLoadFailed(const services::AdError& error);
    void OnBannerAdClicked();
    void OnInterstitialAdLoadFailed(const services::AdError& error);
    void OnInterstitialAdShowSucceeded();
    void OnInterstitialAdShowFailed(const services::AdError& error);
    void OnInterstitialClosed();

    // The real-time clock of the current game (seconds since start); tests and headless runs set it.
    static void SetRealtimeClock(std::function<double()> clock);
    static double Realtime();

    void awake() override;
    // Made at boot, so it runs ahead of every game scene's pipeline: the game sees no pointer under an
    // open full-screen ad.
    void update() override;
    void onDestroy() override;
    void load(const nlohmann::json& j, engine::LoadContext& ctx) override;

private:
    bool _bannerWasLoaded = false;
    float _lastInterstitialTime = 0.0f;
    float _lastInterstitialRequestTime = -1000.0f;
    float _interstitialRequestDelay = 2.0f;
    bool _hasDelayedInterstitialRequest = false;

    bool _initialised = false;
    std::vector<std::function<void()>> unhook_;
};

// The sound switch changed: the listener's volume follows it, unless a full-screen ad keeps it silent
// (its close sets the volume from the switch again).
void FollowSoundSetting();

}  // namespace Oxbrine::Wrappers
