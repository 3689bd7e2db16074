// The outside services at start-up in a real headless game: the attribution service connects once
// after the remote settings answer, and every later refresh logs the consent line again and creates
// nothing.
#include <gtest/gtest.h>

#include "engine/registry/registry.hpp"
#include "game/core/helper.hpp"
#include "services/attribution.hpp"
#include "services/remote_settings.hpp"
#include "support/harness.hpp"

namespace {

const std::string kConsent = "Consent is required: False";

TEST(ServiceStartup, ASecondRefreshLogsConsentAgainAndCreatesNoSecondAttribution) {
    oxtest::Game game;
    game.startLevel();
    engine::ContextScope scope(game.session->engine().context());
    for (int i = 0; i < 60 && !engine::Registry::Get<services::Attribution>(); ++i) game.frame();
    services::Attribution* attribution = engine::Registry::Get<services::Attribution>();
    ASSERT_NE(attribution, nullptr);
    EXPECT_EQ(attribution->connects(), 1);
    const int before = game.countLogged(kConsent);
    ASSERT_GE(before, 1);

    services::RemoteSettings::ForceUpdate();
    for (int i = 0; i < 60 && game.countLogged(kConsent) == before; ++i) game.frame();
    EXPECT_EQ(game.countLogged(kConsent), before + 1);
    EXPECT_EQ(engine::Registry::Get<services::Attribution>(), attribution);
    EXPECT_EQ(attribution->connects(), 1);

    // Start-up run again (as at every game-scene start) with the instance registered: nothing.
    Oxbrine::Helper::InitializeTenjin();
    game.frames(5);
    EXPECT_EQ(game.countLogged(kConsent), before + 1) << "no new refresh was asked for";
    EXPECT_EQ(attribution->connects(), 1);
}

}  // namespace
