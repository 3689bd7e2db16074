// Stand-in of the outside ad-mediation network: interstitials, rewarded videos and a bottom banner,
// with the network's events. What it does (fill, load delay, show length, failures, whether the viewer
// sits a rewarded video out) comes from a JSON profile. Every event reaches its handlers through the
// main-thread queue in a later frame, never inside the caller's stack. Time is the frame clock and the
// draws come from a generator of its own seeded with the game's seed, so a seed gives the same ad
// history without disturbing the game's own draws. Profile, ads and handlers belong to the current game.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace services {

struct AdError {
    int code = 0;
    std::string reason;
    // The text form handed on as a failure reason.
    std::string text() const;
};

struct AdPlacement {
    std::string name = "DefaultRewardedVideo";
    std::string rewardName = "Virtual Item";
    int rewardAmount = 1;
};

// Handlers of one network event. Removing a handler while the event is raised keeps it from being
// called later in the same raise; a handler added during a raise hears the next one.
template <class... A>
class AdEvent {
public:
    using Handler = std::function<void(const A&...)>;
    int add(Handler h) {
        entries_.push_back({nextId_, std::make_shared<Handler>(std::move(h)), true});
        return nextId_++;
    }
    // A handler may remove itself (or others) while it runs: during a raise an entry is only marked,
    // and the raise keeps the handler alive until it returns.
    void remove(int id) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].id == id && entries_[i].live) {
                entries_[i].live = false;
                if (raising_ == 0) entries_.erase(entries_.begin() + long(i));
                return;
            }
    }
    // By index over the entries there at the start, rather than over a copy of them: an ad's events
    // come during play, and a copy would allocate at each.
    void raise(const A&... args) {
        struct Depth {
            int& n;
            ~Depth() { --n; }
        };
        {
            const Depth depth{++raising_};
            const size_t count = entries_.size();
            for (size_t i = 0; i < count; ++i) {
                if (!entries_[i].live) continue;
                const std::shared_ptr<Handler> fn = entries_[i].fn;
                (*fn)(args...);
            }
        }
        if (raising_ == 0) std::erase_if(entries_, [](const Entry& e) { return !e.live; });
    }
    size_t count() const {
        size_t live = 0;
        for (const Entry& e : entries_) live += e.live ? 1 : 0;
        return live;
    }

private:
    struct Entry {
        int id;
        std::shared_ptr<Handler> fn;
        bool live;
    };
    std::vector<Entry> entries_;
    int nextId_ = 1;
    int raising_ = 0;  // raises under way; entries removed meanwhile stay, marked, until the last ends
};

struct AdNetworkEvents {
    AdEvent<> interstitialLoaded;
    AdEvent<AdError> interstitialLoadFailed;
    AdEvent<> interstitialOpened;
    AdEvent<> interstitialShown;
    AdEvent<AdError> interstitialShowFailed;
    AdEvent<> interstitialClicked;
    AdEvent<> interstitialClosed;

    AdEvent<AdPlacement> rewardedClicked;
    AdEvent<bool> rewardedAvailabilityChanged;
    AdEvent<AdPlacement> rewardedRewarded;
    AdEvent<AdError> rewardedFailed;
    AdEvent<> rewardedClosed;
    AdEvent<> rewardedStarted;
    AdEvent<> rewardedEnded;

    AdEvent<> bannerLoaded;
    AdEvent<AdError> bannerLoadFailed;
    AdEvent<> bannerClicked;
};

struct AdKindProfile {
    double fillRate = 1.0;      // chance that a load finds an ad
    double loadDelay = 1.0;     // seconds from a load request to its outcome
    double showDuration = 5.0;  // seconds a full-screen ad stays open unless closed earlier
    double showFailRate = 0.0;  // chance that a show fails
    double closeAfter = 0.0;    // seconds before the viewer may close a full-screen ad
};

struct AdProfile {
    AdKindProfile interstitial{1.0, 1.5, 5.0, 0.0, 3.0};
    AdKindProfile rewarded{1.0, 2.0, 15.0, 0.0};
    AdKindProfile banner{1.0, 1.0, 0.0, 0.0};
    bool rewardedCompletes = true;  // the viewer sits the video out and earns the reward
    AdError loadFailure{509, "No ads to show"};
    AdError showFailure{520, "Ad could not be shown"};

    // The profile of a JSON object, starting from the defaults. On a bad key or value: nothing, and
    // `error` names the key ("rewarded.fillRate: expected a number from 0 to 1").
    static std::optional<AdProfile> FromJson(const nlohmann::json& j, std::string& error);
};

enum class AdKind { None, Interstitial, Rewarded };

// The full-screen ad open now, for the window's overlay.
struct OpenAd {
    AdKind kind = AdKind::None;
    double openedAt = 0.0;  // frame clock
    double duration = 0.0;
    double closeAfter = 0.0;  // seconds from opening until the viewer may close it
};

class AdNetwork {
public:
    static AdNetworkEvents& Events();

    // Reads a profile file; on a bad file one error line names the file and the key, and the profile in
    // force stays. Returns whether the file was taken.
    static bool LoadProfile(const std::string& path);
    static void SetProfile(const AdProfile& profile);
    static const AdProfile& Profile();
    static void Seed(uint64_t seed);

    // A diagnostic check that logs its findings.
    static void ValidateIntegration();
    // Starts the network with the app's key; rewarded videos begin to load. A second start is ignored.
    static void Init(const std::string& appKey);
    static bool Initialized();
    static const std::string& AppKey();

    static void LoadInterstitial();
    static bool IsInterstitialReady();
    static void ShowInterstitial();

    static bool IsRewardedVideoAvailable();
    static void ShowRewardedVideo();

    // Loads a standard banner at the bottom of the screen; a loaded banner is displayed.
    static void LoadBanner();
    static void DisplayBanner();
    static void HideBanner();
    static void DestroyBanner();
    static bool BannerVisible();

    static OpenAd Current();
    // The viewer closes the open full-screen ad now; a rewarded video closed early earns nothing.
    static void CloseAd();
    // The viewer taps the open ad, or the banner when none is open.
    static void Click();

    // What the game asked so far (for tests and the summary).
    struct Counts {
        int interstitialLoads = 0;
        int interstitialShows = 0;
        int rewardedShows = 0;
        int bannerLoads = 0;
        int bannerDestroys = 0;
    };
    static const Counts& Asked();
};

}  // namespace services
