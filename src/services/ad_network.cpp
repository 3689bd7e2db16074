/*
 * Simulates ad loads and shows with timers and random draws over one State shared by the AdNetwork
 * methods. A load waits out its profile delay through after(), then draws against the fill rate
 * and raises its outcome; a show fills State::open, which finishShow() clears on a timer or after
 * CloseAd(). Delayed work captures a generation number and compares it when it runs, which is how
 * outdated work drops out. Init() has to succeed before a load can find an ad.
 */
#include "services/ad_network.hpp"

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/rx/observable.hpp"
#include "engine/time/clock.hpp"

namespace services {
namespace {

// An interstitial goes Empty, Loading, Ready, Showing and back to Empty. A load without fill
// returns from Loading to Empty, and a failed show uses up a Ready ad in the same way.
enum class Slot { Empty, Loading, Ready, Showing };

// The random generator and `open` are shared by the ad kinds. One kind's draws therefore shift the
// results of the next, and an open rewarded video blocks an interstitial, and the other way round.
struct State {
    AdNetworkEvents events;
    AdProfile profile;
    std::mt19937_64 rng{1};
    bool initialized = false;
    std::string appKey;

    Slot interstitial = Slot::Empty;
    uint64_t interstitialGen = 0;

    bool rewardedAvailable = false;
    bool rewardedLoading = false;
    uint64_t rewardedGen = 0;

    bool bannerLoaded = false;
    bool bannerVisible = false;
    uint64_t bannerGen = 0;

    OpenAd open;
    uint64_t showGen = 0;  // names the open ad, so its timed close and an early close happen once

    AdNetwork::Counts counts;
    std::vector<std::function<void()>> waits;  // work of after(), by slot
    std::vector<uint32_t> freeWaits;
};
State& state() {
    return engine::context().state<State>();
}

const AdError kNotStarted{508, "Network not started"};

// The distribution yields values from 0 up to but not including 1, so the strict comparison makes
// chance 0 never succeed and chance 1 always succeed. Each call advances the generator, so adding
// or reordering calls changes the ad history a seed gives.
bool draw(double chance) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(state().rng) < chance;
}

// Work for a later frame; it looks its state up again then, so nothing here outlives the game.
void post(std::function<void()> fn) {
    engine::rx::mainThreadQueue().post(std::move(fn));
}

// The work waits in a slot of the network's state while a small step, posted again each frame until it
// is due, stands for it in the queue: small enough for the queue to hold without an allocation, so an
// open ad's frames allocate nothing.
void after(double seconds, std::function<void()> fn) {
    State& s = state();
    uint32_t slot;
    // Finished slots are reused before the vector grows. With slots 0, 1 and 2 in use, finishing
    // the work of slot 1 makes the next after() take 1 again instead of adding slot 3.
    if (s.freeWaits.empty()) {
        slot = uint32_t(s.waits.size());
        s.waits.push_back(std::move(fn));
    } else {
        slot = s.freeWaits.back();
        s.freeWaits.pop_back();
        s.waits[slot] = std::move(fn);
    }
    struct Step {
        double due;
        uint32_t slot;
        void operator()() const {
            // The small tolerance absorbs rounding in the summed due time: with due at 1.5, a
            // clock at 1.4999999999 already counts as due instead of costing one more frame.
            if (engine::time::now() + 1e-9 < due) {
                post(*this);
                return;
            }
            State& s = state();
            // The work is moved out and its slot freed before it runs, because it may call after()
            // itself. That call can reuse this very slot or make the vector reallocate, either of
            // which would pull a function still stored there out from under its own execution.
            std::function<void()> work = std::move(s.waits[slot]);
            s.waits[slot] = nullptr;
            s.freeWaits.push_back(slot);
            work();
        }
    };
    post(Step{engine::time::now() + seconds, slot});
}

// Does nothing while a video is loading or available, so callers may ask freely without starting a
// second load.
void loadRewarded() {
    State& s = state();
    if (s.rewardedLoading || s.rewardedAvailable || !s.initialized) return;
    s.rewardedLoading = true;
    const uint64_t gen = s.rewardedGen;
    after(s.profile.rewarded.loadDelay, [gen] {
        State& s = state();
        if (gen != s.rewardedGen) return;
        // Cleared before the draw is acted on, since the retry below would otherwise be turned
        // away by the loading guard. A miss raises no event and simply waits out another
        // loadDelay: with a delay of 2 and two misses, the video becomes available about 6 seconds
        // after the first request.
        s.rewardedLoading = false;
        if (draw(s.profile.rewarded.fillRate)) {
            s.rewardedAvailable = true;
            s.events.rewardedAvailabilityChanged.raise(true);
        } else {
            loadRewarded();
        }
    });
}

// Ends the open full-screen ad once, whichever comes first: its timer or the viewer's close.
void finishShow(uint64_t gen, bool sawItOut) {
    State& s = state();
    // An ad opened at showGen 0 and closed early moves the counter to 1. Its timer still arrives
    // later with 0, fails this comparison and cannot close an ad opened since.
    if (gen != s.showGen || s.open.kind == AdKind::None) return;
    const AdKind kind = s.open.kind;
    // The open ad is cleared and the generation advanced before any event is raised, so a handler
    // that asks for the next load or show already finds the screen free.
    s.open = {};
    ++s.showGen;
    if (kind == AdKind::Interstitial) {
        s.interstitial = Slot::Empty;
        s.events.interstitialClosed.raise();
    } else {
        // Handlers hear ended, then rewarded, then closed. An early close skips the first two,
        // while a video that ran out with rewardedCompletes false raises ended but no reward.
        if (sawItOut) {
            s.events.rewardedEnded.raise();
            if (s.profile.rewardedCompletes) s.events.rewardedRewarded.raise(AdPlacement{});
        }
        state().events.rewardedClosed.raise();
        loadRewarded();
    }
}

// The type is tested first because get<double>() throws on a value that is not a number; the same
// order protects isSeconds().
bool isFraction(const nlohmann::json& v) {
    return v.is_number() && v.get<double>() >= 0.0 && v.get<double>() <= 1.0;
}
bool isSeconds(const nlohmann::json& v) {
    return v.is_number() && v.get<double>() >= 0.0 && v.get<double>() < 1e6;
}

// `completes` is read for rewarded videos only; `closeAfter` for full-screen ads only.
bool readKind(const nlohmann::json& j, const std::string& name, AdKindProfile& kind, bool fullScreen,
              bool* completes, std::string& error) {
    // The comma expression stores the message in `error` first and then returns false. Keys absent
    // from the object keep the values `kind` came with, and a failure may leave it half filled,
    // which is harmless because FromJson() then drops the whole profile.
    if (!j.is_object()) return error = name + ": expected an object", false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = name + "." + it.key();
        const auto& v = it.value();
        if (it.key() == "fillRate" || it.key() == "showFailRate") {
            if (!isFraction(v)) return error = key + ": expected a number from 0 to 1", false;
            (it.key() == "fillRate" ? kind.fillRate : kind.showFailRate) = v.get<double>();
        } else if (it.key() == "loadDelay" || it.key() == "showDuration") {
            if (!isSeconds(v)) return error = key + ": expected seconds (a number from 0)", false;
            (it.key() == "loadDelay" ? kind.loadDelay : kind.showDuration) = v.get<double>();
        } else if (it.key() == "closeAfter" && fullScreen) {
            if (!isSeconds(v)) return error = key + ": expected seconds (a number from 0)", false;
            kind.closeAfter = v.get<double>();
        } else if (it.key() == "completes" && completes) {
            if (!v.is_boolean()) return error = key + ": expected true or false", false;
            *completes = v.get<bool>();
        } else {
            return error = key + ": unknown key", false;
        }
    }
    return true;
}

// A key left out keeps its default, so a loadFailure of {"code": 7} still carries the reason "No
// ads to show".
bool readError(const nlohmann::json& j, const std::string& name, AdError& out, std::string& error) {
    if (!j.is_object()) return error = name + ": expected an object", false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = name + "." + it.key();
        if (it.key() == "code") {
            if (!it->is_number_integer()) return error = key + ": expected an integer", false;
            out.code = it->get<int>();
        } else if (it.key() == "reason") {
            if (!it->is_string()) return error = key + ": expected a text", false;
            out.reason = it->get<std::string>();
        } else {
            return error = key + ": unknown key", false;
        }
    }
    return true;
}

}  // namespace

std::string AdError::text() const {
    return fmt::format("{} (code {})", reason, code);
}

// Stops at the first bad entry, so `error` describes a single problem. The profile under
// construction is local and reaches the caller only when every key was accepted.
std::optional<AdProfile> AdProfile::FromJson(const nlohmann::json& j, std::string& error) {
    AdProfile p;
    if (!j.is_object()) {
        error = "(top level): expected an object";
        return std::nullopt;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        bool ok = true;
        if (key == "interstitial")
            ok = readKind(*it, key, p.interstitial, true, nullptr, error);
        else if (key == "rewarded")
            ok = readKind(*it, key, p.rewarded, true, &p.rewardedCompletes, error);
        else if (key == "banner")
            ok = readKind(*it, key, p.banner, false, nullptr, error);
        else if (key == "loadFailure")
            ok = readError(*it, key, p.loadFailure, error);
        else if (key == "showFailure")
            ok = readError(*it, key, p.showFailure, error);
        else
            ok = (error = key + ": unknown key", false);
        if (!ok) return std::nullopt;
    }
    return p;
}

AdNetworkEvents& AdNetwork::Events() {
    return state().events;
}

bool AdNetwork::LoadProfile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        engine::log::error("ad network profile {}: cannot read the file; the profile in force stays", path);
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // tested next.
    const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) {
        engine::log::error("ad network profile {}: not valid JSON; the profile in force stays", path);
        return false;
    }
    std::string error;
    const auto profile = AdProfile::FromJson(j, error);
    if (!profile) {
        engine::log::error("ad network profile {}: {}; the profile in force stays", path, error);
        return false;
    }
    state().profile = *profile;
    return true;
}

// Takes effect at once but not for waits already started: a load under way keeps its old delay,
// yet draws against the fill rate in force when it ends. An open ad keeps the duration it was
// opened with.
void AdNetwork::SetProfile(const AdProfile& profile) {
    state().profile = profile;
}
const AdProfile& AdNetwork::Profile() {
    return state().profile;
}
void AdNetwork::Seed(uint64_t seed) {
    state().rng.seed(seed);
}

void AdNetwork::ValidateIntegration() {
    const State& s = state();
    engine::log::info(
        "ad network: integration check: simulated adapter, interstitial fill {}, rewarded fill {}, "
        "banner fill {}",
        s.profile.interstitial.fillRate, s.profile.rewarded.fillRate, s.profile.banner.fillRate);
}

void AdNetwork::Init(const std::string& appKey) {
    State& s = state();
    if (s.initialized) return;
    if (appKey.empty()) {
        engine::log::error("ad network: no app key; the network stays off");
        return;
    }
    // Set before loadRewarded(), which returns at once on a network that is not initialized. An
    // empty key leaves the flag false, so a later call with a key can still start the network.
    s.initialized = true;
    s.appKey = appKey;
    loadRewarded();
}

bool AdNetwork::Initialized() {
    return state().initialized;
}
const std::string& AdNetwork::AppKey() {
    return state().appKey;
}

void AdNetwork::LoadInterstitial() {
    State& s = state();
    ++s.counts.interstitialLoads;
    if (!s.initialized) {
        post([] { state().events.interstitialLoadFailed.raise(kNotStarted); });
        return;
    }
    // A request while an ad is loading, ready or showing is counted but raises no event, so a
    // caller must not wait for an answer to each call.
    if (s.interstitial != Slot::Empty) return;
    s.interstitial = Slot::Loading;
    const uint64_t gen = ++s.interstitialGen;
    after(s.profile.interstitial.loadDelay, [gen] {
        State& s = state();
        if (gen != s.interstitialGen || s.interstitial != Slot::Loading) return;
        if (draw(s.profile.interstitial.fillRate)) {
            s.interstitial = Slot::Ready;
            s.events.interstitialLoaded.raise();
        } else {
            s.interstitial = Slot::Empty;
            s.events.interstitialLoadFailed.raise(s.profile.loadFailure);
        }
    });
}

bool AdNetwork::IsInterstitialReady() {
    return state().interstitial == Slot::Ready;
}

void AdNetwork::ShowInterstitial() {
    State& s = state();
    ++s.counts.interstitialShows;
    // The order matters: the fail draw is made only when an ad is ready and nothing is open, so a
    // show that cannot work takes nothing from the random sequence.
    if (s.interstitial != Slot::Ready || s.open.kind != AdKind::None ||
        draw(s.profile.interstitial.showFailRate)) {
        if (s.interstitial == Slot::Ready) s.interstitial = Slot::Empty;
        // Copied now, so the event reports the failure text in force at the call even if the
        // profile is replaced before the queue runs.
        const AdError error = s.profile.showFailure;
        post([error] { state().events.interstitialShowFailed.raise(error); });
        return;
    }
    s.interstitial = Slot::Showing;
    s.open = {AdKind::Interstitial, engine::time::now(), s.profile.interstitial.showDuration,
              s.profile.interstitial.closeAfter};
    const uint64_t gen = s.showGen;
    post([] {
        state().events.interstitialOpened.raise();
        state().events.interstitialShown.raise();
    });
    after(s.profile.interstitial.showDuration, [gen] { finishShow(gen, true); });
}

bool AdNetwork::IsRewardedVideoAvailable() {
    return state().rewardedAvailable;
}

void AdNetwork::ShowRewardedVideo() {
    State& s = state();
    ++s.counts.rewardedShows;
    if (!s.rewardedAvailable || s.open.kind != AdKind::None || draw(s.profile.rewarded.showFailRate)) {
        // Remembered before the flag is cleared, so that handlers hear "no longer available" only
        // if a video really was available. The failed show uses that video up, and the posted work
        // asks for a new one.
        const bool wasAvailable = s.rewardedAvailable;
        s.rewardedAvailable = false;
        const AdError error = s.profile.showFailure;
        post([error, wasAvailable] {
            state().events.rewardedFailed.raise(error);
            if (wasAvailable) state().events.rewardedAvailabilityChanged.raise(false);
            loadRewarded();
        });
        return;
    }
    s.rewardedAvailable = false;
    s.open = {AdKind::Rewarded, engine::time::now(), s.profile.rewarded.showDuration,
              s.profile.rewarded.closeAfter};
    const uint64_t gen = s.showGen;
    post([] {
        state().events.rewardedStarted.raise();
        state().events.rewardedAvailabilityChanged.raise(false);
    });
    after(s.profile.rewarded.showDuration, [gen] { finishShow(gen, true); });
}

void AdNetwork::LoadBanner() {
    State& s = state();
    ++s.counts.bannerLoads;
    // Each request outdates the one before it. A load with generation 1 followed by
    // DestroyBanner() finds 2 when its delay ends, so it neither shows a banner nor raises an
    // event.
    const uint64_t gen = ++s.bannerGen;
    if (!s.initialized) {
        post([gen] {
            if (gen == state().bannerGen) state().events.bannerLoadFailed.raise(kNotStarted);
        });
        return;
    }
    after(s.profile.banner.loadDelay, [gen] {
        State& s = state();
        if (gen != s.bannerGen) return;
        if (draw(s.profile.banner.fillRate)) {
            s.bannerLoaded = s.bannerVisible = true;
            s.events.bannerLoaded.raise();
        } else {
            // A load without fill also takes down a banner left from an earlier load.
            s.bannerLoaded = s.bannerVisible = false;
            s.events.bannerLoadFailed.raise(s.profile.loadFailure);
        }
    });
}

void AdNetwork::DisplayBanner() {
    // Brings back a hidden banner without a new load; with none loaded it stays invisible.
    state().bannerVisible = state().bannerLoaded;
}
void AdNetwork::HideBanner() {
    state().bannerVisible = false;
}

void AdNetwork::DestroyBanner() {
    State& s = state();
    ++s.counts.bannerDestroys;
    ++s.bannerGen;
    s.bannerLoaded = s.bannerVisible = false;
}

bool AdNetwork::BannerVisible() {
    return state().bannerVisible;
}

OpenAd AdNetwork::Current() {
    return state().open;
}

void AdNetwork::CloseAd() {
    const uint64_t gen = state().showGen;
    // The generation is taken now, so two calls in a row close one ad: the second finishShow() no
    // longer matches.
    if (state().open.kind != AdKind::None) post([gen] { finishShow(gen, false); });
}

// The target is chosen at the time of the tap, and a full-screen ad takes it ahead of a visible
// banner. With nothing on screen no event is raised.
void AdNetwork::Click() {
    const State& s = state();
    if (s.open.kind == AdKind::Interstitial)
        post([] { state().events.interstitialClicked.raise(); });
    else if (s.open.kind == AdKind::Rewarded)
        post([] { state().events.rewardedClicked.raise(AdPlacement{}); });
    else if (s.bannerVisible)
        post([] { state().events.bannerClicked.raise(); });
}

const AdNetwork::Counts& AdNetwork::Asked() {
    return state().counts;
}

}  // namespace services
