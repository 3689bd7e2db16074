// Under a display (ctest runs this under Xvfb): an open interstitial, a rewarded video and the banner
// are drawn over the game, a press under an open ad reaches nothing, and the ads' own buttons close
// them. The screenshots are kept in screenshots/ of the build tree.
#include <gtest/gtest.h>

#include "engine/audio/audio.hpp"
#include "engine/platform/window_backend.hpp"
#include "engine/ui/ui.hpp"
#include "game/core/run_stats.hpp"
#include "game/flow/power_up_button.hpp"
#include "game/monetization/ad_overlay_view.hpp"
#include "monetization/ads.hpp"
#include "support/screenshots.hpp"

using namespace Oxbrine;
using services::AdKind;
using services::AdNetwork;

namespace {

// The window with a phone's display: Xvfb reports no dots per inch, which keeps the banner's panel
// hidden, as on a device that cannot tell.
class PhoneDisplay : public engine::Backend {
public:
    // Takes ownership of the window and passes input, timing, drawing and screenshots on to it.
    // The forwarding methods use the pointer unchecked, so it must not be null; phoneWindow wraps
    // a window only after testing it.
    PhoneDisplay(std::unique_ptr<engine::Backend> window, float dpi)
        : window_(std::move(window)), dpi_(dpi) {}
    bool headless() const override { return false; }
    void pollInput(engine::Pointer& p, bool& quit) override { window_->pollInput(p, quit); }
    float frameDuration() override { return window_->frameDuration(); }
    void render() override { window_->render(); }
    glm::vec2 screenSize() const override { return window_->screenSize(); }
    bool screenshot(const std::string& path) override { return window_->screenshot(path); }
    float dpi() const override { return dpi_; }

private:
    std::unique_ptr<engine::Backend> window_;
    float dpi_;
};

// At the default 160 dpi one density-independent pixel is one pixel. A window that cannot be
// created is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value, and the caller then gets null.
std::unique_ptr<engine::Backend> phoneWindow(float dpi = 160.0f) {
    std::string err;
    auto window = engine::createWindowBackend({}, err);
    EXPECT_NE(window, nullptr) << err;
    return window ? std::make_unique<PhoneDisplay>(std::move(window), dpi) : nullptr;
}

// Long shows, so only the viewer's close ends them while the test looks.
services::AdProfile longShows() {
    // The closeAfter times keep the profile's defaults, so the tests wait for a close button to
    // appear rather than for a fixed time. The short load delays keep the wait for an ad brief.
    services::AdProfile p;
    p.interstitial.loadDelay = 0.5;
    p.interstitial.showDuration = 600.0;
    p.rewarded.loadDelay = 0.5;
    p.rewarded.showDuration = 600.0;
    p.banner.loadDelay = 0.2;
    return p;
}

AdOverlayView& overlay(oxtest::AdGame& g) {
    return *g.ads().gameObject().getInChildren<AdOverlayView>();
}

// Works from the layout rectangle, so it also gives the place of a button that is still inactive.
glm::vec2 centreOf(oxtest::AdGame& g, const engine::Component& c) {
    return engine::ui::screenRectOf(c.gameObject(), g.session->engine().backend().screenSize()).center();
}

// Press and release fall into separate frames, so the game sees the pointer held in one and let go
// in the next.
void pressAt(oxtest::AdGame& g, glm::vec2 at) {
    g.pointer.position = at;
    g.pointer.held = true;
    g.frame();
    g.pointer.held = false;
    g.frame();
}

// The condition is tested before each frame, so nothing runs when it already holds, and once more
// at the end, so a change made by the last allowed frame counts. The limit turns a condition that
// never comes true into a false result.
template <class Done>
bool framesUntil(oxtest::AdGame& g, Done done, int limit = 900) {
    for (int i = 0; i < limit && !done(); ++i) g.frame();
    return done();
}

}  // namespace

TEST(AdsInAWindow, AnInterstitialCoversTheGameTakesEveryPressAndClosesByItsButton) {
    // The skip leaves the test before phoneWindow is called, which would record a failure when no
    // window can be made.
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    oxtest::AdGame g(longShows(), "", phoneWindow());
    g.start();
    oxtest::startPlaying(g);
    ASSERT_TRUE(g.waitForInterstitial());
    g.realtime = 100.0;
    g.ads().ShowInterstitial();
    g.frames(3);
    ASSERT_EQ(AdNetwork::Current().kind, AdKind::Interstitial);
    EXPECT_EQ(engine::audio::listenerVolume(), 0.0f);

    const rendertest::Image shot = rendertest::shoot(g.session->engine().backend(), "ad_interstitial");
    ASSERT_GT(shot.width, 0);
    // The region is given in fractions of the picture measured from its top left: 0 to 0.08 in
    // height is the strip where the game would show its sky. The result is the share of that
    // region in the given colour.
    EXPECT_GT(rendertest::share(shot, 0.0f, 0.0f, 1.0f, 0.08f, {232, 243, 255}, 16), 0.7)
        << "the pale page over the sky";
    EXPECT_GT(rendertest::share(shot, 0.2f, 0.3f, 0.8f, 0.6f, {255, 255, 255}, 4), 0.5) << "the white card";
    EXPECT_GT(rendertest::share(shot, 0.2f, 0.68f, 0.8f, 0.74f, {58, 123, 213}, 40), 0.02) << "its label";
    ASSERT_FALSE(overlay(g).CloseInterstitial->gameObject().activeSelf()) << "the countdown runs first";
    EXPECT_TRUE(overlay(g).Countdown->gameObject().activeSelf());

    // A shot and a press on the close button's place before it shows: neither does anything.
    const int64_t shots = RunStats::Get().Shots;
    const CubeView* launch = g.launchCube();
    oxtest::shoot(g, {0.0f, 0.5f, 6.0f});
    pressAt(g, centreOf(g, *overlay(g).CloseInterstitial));
    // A few more frames give a wrongly accepted shot or press time to take effect before the
    // checks.
    g.frames(5);
    EXPECT_EQ(RunStats::Get().Shots, shots);
    EXPECT_EQ(g.launchCube(), launch);
    EXPECT_EQ(AdNetwork::Current().kind, AdKind::Interstitial);

    ASSERT_TRUE(framesUntil(g, [&] { return overlay(g).CloseInterstitial->gameObject().activeSelf(); }));
    g.frame();
    rendertest::shoot(g.session->engine().backend(), "ad_interstitial_closable");
    pressAt(g, centreOf(g, *overlay(g).CloseInterstitial));
    // Ten frames are enough for the button to act, while the show itself would last 600 s, so the
    // close must come from the press.
    ASSERT_TRUE(framesUntil(
        g, [] { return AdNetwork::Current().kind == AdKind::None; }, 10));
    g.frames(2);
    EXPECT_FALSE(overlay(g).Interstitial->gameObject().activeSelf());
    EXPECT_EQ(engine::audio::listenerVolume(), 1.0f);
    EXPECT_EQ(g.reports("Interstitial Show"), 1);
}

TEST(AdsInAWindow, ARewardedVideoShowsItsProgressAndItsCloseForfeitsTheReward) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    services::AdProfile profile = longShows();
    profile.rewarded.showDuration = 12.0;  // long enough to be closed early, short enough to see it fill
    oxtest::AdGame g(profile, "", phoneWindow());
    Progress::SetBombWasGranted(true);
    g.start();
    oxtest::startPlaying(g);
    ASSERT_TRUE(g.waitForRewarded());
    g.frames(2);
    // The pad has to be empty for the press below to open a video, so this is checked first.
    ASSERT_EQ(Progress::BombAmount(), 0);
    // The pad is an object in the scene, so its world position is projected to the screen; the
    // ads' buttons are interface elements and go through centreOf.
    pressAt(g, g.screenOf(g.scene().BombButton->transform().position()));
    ASSERT_EQ(AdNetwork::Current().kind, AdKind::Rewarded) << "the empty bomb pad plays a video";
    const double opened = AdNetwork::Current().openedAt;
    // Waits on the clock that openedAt was taken from. At 4 of 12 s the bar is about a third full,
    // clearly between the bounds of 0 and 0.9 tested below.
    ASSERT_TRUE(framesUntil(g, [&] { return engine::time::now() > opened + 4.0; }));
    g.frame();
    EXPECT_EQ(engine::audio::listenerVolume(), 0.0f);

    const rendertest::Image shot = rendertest::shoot(g.session->engine().backend(), "ad_rewarded");
    ASSERT_GT(shot.width, 0);
    EXPECT_GT(rendertest::share(shot, 0.0f, 0.0f, 1.0f, 0.08f, {233, 251, 241}, 16), 0.6)
        << "the pale page over the sky";
    EXPECT_GT(rendertest::share(shot, 0.0f, 0.8f, 1.0f, 0.86f, {29, 191, 115}, 30), 0.01)
        << "the bar's fill has begun";
    EXPECT_GT(overlay(g).ProgressFill->anchorMax.x, 0.0f);
    EXPECT_LT(overlay(g).ProgressFill->anchorMax.x, 0.9f);

    const int64_t shots = RunStats::Get().Shots;
    oxtest::shoot(g, {0.0f, 0.5f, 6.0f});
    g.frames(5);
    EXPECT_EQ(RunStats::Get().Shots, shots) << "no launch under the video";

    // More than 7 s of the video are still to run, so the ad's end within ten frames is the
    // button's doing.
    pressAt(g, centreOf(g, *overlay(g).CloseRewarded));
    ASSERT_TRUE(framesUntil(
        g, [] { return AdNetwork::Current().kind == AdKind::None; }, 10));
    g.frames(3);
    EXPECT_EQ(Progress::BombAmount(), 0) << "closed early, no reward";
    EXPECT_EQ(g.reports("RV AwardReceived BombButton"), 0);
    EXPECT_EQ(engine::audio::listenerVolume(), 1.0f);
}

TEST(AdsInAWindow, TheBannerIsAStripAtTheBottomOfTheSizeTheDisplayGives) {
    if (!engine::displayAvailable()) GTEST_SKIP() << "no display; ctest runs this under xvfb-run";
    oxtest::AdGame g(longShows(), "", phoneWindow(320.0f));
    g.start();
    engine::ui::RectTransform* panel = g.ads().BannerBack.get();
    // The panel becomes active once the banner has loaded; two more frames then pass before its
    // size and picture are read.
    ASSERT_TRUE(framesUntil(g, [&] { return panel->gameObject().activeSelf(); }));
    g.frames(2);
    EXPECT_FLOAT_EQ(panel->size.y, 100.0f) << "50 density-independent pixels at 320 dpi";
    ASSERT_TRUE(overlay(g).Banner->gameObject().activeSelf());

    const rendertest::Image shot = rendertest::shoot(g.session->engine().backend(), "ad_banner");
    ASSERT_GT(shot.width, 0);
    const glm::vec2 screen = g.session->engine().backend().screenSize();
    // Turns the banner's 100 interface units into screen pixels and then into a fraction of the
    // height. With a scale of 1 on a screen 1000 high, the top edge would lie at 0.9.
    const float top = 1.0f - 100.0f * engine::ui::scaleFactorOf(panel->gameObject(), screen) / screen.y;
    // Both regions stay 0.01 of the height away from the computed edge, so rounding there cannot
    // upset either share. The one below the edge must show the strip's colour, and the one above
    // it almost none.
    EXPECT_GT(rendertest::share(shot, 0.2f, top + 0.01f, 0.8f, 0.999f, {255, 246, 220}, 6), 0.3)
        << "the banner's pale strip";
    EXPECT_LT(rendertest::share(shot, 0.2f, top - 0.04f, 0.8f, top - 0.01f, {255, 246, 220}, 6), 0.05)
        << "nothing of it above its height";
}
