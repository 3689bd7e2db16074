// The cost of a game frame while a full-screen ad is open (its page follows the ad's time every frame)
// against one with none open, and the heap allocations per such frame, which should be none.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "alloc_counter.hpp"
#include "app/session.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "services/ad_network.hpp"

namespace {

using Oxbrine::Wrappers::IronSourceWrapper;
using services::AdKind;
using services::AdNetwork;

// A headless game in a temporary directory of its own, with ads arranged so that one opened stays
// open for the whole measurement.
struct AdGame {
    std::string dir;
    std::unique_ptr<oxbrine::app::Session> session;

    AdGame() {
        engine::log::setQuiet(true);
        // mkdtemp overwrites the six X's in place, so dir must be a writable string; afterwards it
        // holds the directory really made.
        dir = (std::filesystem::temp_directory_path() / "oxbrine-ad-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("cannot make a temporary directory");
        session = std::make_unique<oxbrine::app::Session>(
            oxbrine::app::SessionConfig{OXBRINE_TEST_ASSETS_DIR, dir, 1, false, ""},
            std::make_unique<engine::HeadlessBackend>());
        // Ads that stay open for the whole measurement, and no cool-down in the way.
        services::AdProfile p;
        p.interstitial.loadDelay = p.rewarded.loadDelay = 0.2;
        p.interstitial.showDuration = p.rewarded.showDuration = 1e5;
        AdNetwork::SetProfile(p);
        IronSourceWrapper::SetRealtimeClock([] { return 1e4; });
        session->runFrames(120);
    }
    ~AdGame() {
        // The session was given this directory, so it goes first. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        session.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    IronSourceWrapper& ads() { return *engine::Registry::Get<IronSourceWrapper>(); }
};

void BM_FrameWithAd(benchmark::State& state) {
    AdGame g;
    const auto kind = AdKind(state.range(0));
    // Declared outside the branch so that it lives through the measured loop, and after g so that
    // it is destroyed before the game.
    engine::rx::Subscription video;
    if (kind == AdKind::Interstitial) {
        g.ads().RequestInterstitial();
        // An interstitial is requested ahead and given 60 frames before it is shown, while the
        // rewarded ad is asked for in one call.
        g.session->runFrames(60);
        g.ads().ShowInterstitial();
    } else if (kind == AdKind::Rewarded) {
        video = g.ads().ShowRewarded("OnMerge").subscribe([](const bool&) {});
    }
    g.session->runFrames(10);
    if (AdNetwork::Current().kind != kind) {
        state.SkipWithError("the ad did not open");
        return;
    }
    long long frames = 0;
    // Read after the ad has opened, so that neither start-up nor opening counts. For example, 500
    // allocations over 1000 frames are reported as 0.5.
    const long long before = bench::g_allocations.load();
    for (auto _ : state) {
        g.session->runFrame();
        ++frames;
    }
    state.counters["allocs/frame"] =
        double(bench::g_allocations.load() - before) / double(std::max(1LL, frames));
    if (AdNetwork::Current().kind != kind) state.SkipWithError("the ad closed during the run");
}
BENCHMARK(BM_FrameWithAd)
    ->ArgName("ad")
    ->Arg(int(AdKind::None))
    ->Arg(int(AdKind::Interstitial))
    ->Arg(int(AdKind::Rewarded))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
