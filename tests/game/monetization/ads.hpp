// A headless game whose ad network profile, remote settings and real-time clock the test chooses.
#pragma once
#include <fstream>
#include <string>

#include "aiming/aiming.hpp"
#include "engine/audio/audio.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "services/ad_network.hpp"
#include "services/remote_settings.hpp"

namespace oxtest {

class AdGame : public Game {
public:
    // `remote` is the remote settings' JSON text ("" for none); it is read at boot.
    explicit AdGame(const services::AdProfile& profile = {}, const std::string& remote = "",
                    std::unique_ptr<engine::Backend> backend = nullptr)
        : Game(1, "", std::move(backend)) {
        Oxbrine::Wrappers::IronSourceWrapper::SetRealtimeClock([this] { return realtime; });
        services::AdNetwork::SetProfile(profile);
        if (!remote.empty()) {
            const std::string path = dir + "/remote.json";
            std::ofstream(path) << remote;
            services::RemoteSettings::SetSource(path);
        }
    }

    // Boot, the first pipeline frame, and the remote settings in force.
    void start() {
        startLevel();
        for (int i = 0;
             i < 600 && !logged("Consent is required: False") && !logged("Consent is required: True"); ++i)
            frame();
    }

    Oxbrine::Wrappers::IronSourceWrapper& ads() {
        return *engine::Registry::Get<Oxbrine::Wrappers::IronSourceWrapper>();
    }
    engine::HeadlessBackend& backend() {
        return static_cast<engine::HeadlessBackend&>(session->engine().backend());
    }
    const services::AdNetwork::Counts& asked() { return services::AdNetwork::Asked(); }
    // Analytics reports so far, by their log line without the "analytics: " prefix.
    int reports(const std::string& what) const { return countLogged("analytics: " + what); }

    // Frames until the network has a video (or an interstitial) ready; false when it never does.
    bool waitForRewarded(double seconds = 5.0) {
        for (int i = 0; i < int(seconds * 60) && !ads().HasRewarded(); ++i) frame();
        return ads().HasRewarded();
    }
    bool waitForInterstitial(double seconds = 5.0) {
        for (int i = 0; i < int(seconds * 60) && !services::AdNetwork::IsInterstitialReady(); ++i) frame();
        return services::AdNetwork::IsInterstitialReady();
    }

    double realtime = 0.0;
};

inline services::AdProfile profileWith(double interstitialFill, double interstitialDelay = 1.5) {
    services::AdProfile p;
    p.interstitial.fillRate = interstitialFill;
    p.interstitial.loadDelay = interstitialDelay;
    return p;
}

}  // namespace oxtest
