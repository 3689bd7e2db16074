// The built-in player over a long run: it takes the level rewards through their videos and visits the
// skin screen, and the game stays playable throughout.
#include "app/autoplayer.hpp"

#include <gtest/gtest.h>

#include "engine/registry/registry.hpp"
#include "game/core/run_stats.hpp"
#include "game/ui/screens.hpp"
#include "services/ad_network.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

TEST(AutoPlayer, FourHundredShotsEarnPowerUpsOnRewardScreensAndLeaveTheSkinScreenPlayable) {
    oxtest::Game g(5);
    services::AdProfile rewardedPays;
    rewardedPays.rewardedCompletes = true;
    services::AdNetwork::SetProfile(rewardedPays);
    g.session->engine().setPointerSource(oxbrine::app::AutoPlayer(5));
    bool rewardOpen = false, skinsOpen = false;
    int rewardScreens = 0, skinVisits = 0;
    long long shotsAtLastSkinClose = -1;
    for (int frame = 0; frame < 60 * 60 * 20 && RunStats::Get().Shots < 400; ++frame) {
        g.frame();
        UI* ui = engine::Registry::Get<UI>();
        const bool reward = ui->UnlockScreen->gameObject().activeSelf();
        const bool skins = ui->SkinScreen->gameObject().activeSelf();
        rewardScreens += reward && !rewardOpen;
        skinVisits += skins && !skinsOpen;
        if (skinsOpen && !skins) {
            shotsAtLastSkinClose = RunStats::Get().Shots;
            EXPECT_EQ(g.state(), State::Playing) << "Back returns to the game in play";
        }
        rewardOpen = reward;
        skinsOpen = skins;
    }
    ASSERT_EQ(RunStats::Get().Shots, 400);
    EXPECT_GE(rewardScreens, 1);
    EXPECT_GE(g.countLogged("analytics: RV Show UnlockScreen"), rewardScreens)
        << "the bot pressed the reward buttons";
    EXPECT_GT(Progress::BombAmount() + Progress::RampAmount(), 0);
    // The bot never presses the pads: their stock comes only from the reward screens, and a video
    // reward there is at least 3.
    EXPECT_GE(Progress::BombAmount() + Progress::RampAmount(), 3);
    EXPECT_GE(skinVisits, 3);
    EXPECT_GE(shotsAtLastSkinClose, 0);
    EXPECT_GT(RunStats::Get().Shots, shotsAtLastSkinClose) << "shots go on after the skin screen closes";
    EXPECT_FALSE(skinsOpen);
}
