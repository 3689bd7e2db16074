// The attribution stand-in: one instance per game for a well-formed key; a malformed one is one log
// line and no instance.
#include "services/attribution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"

namespace {

// Checks how an API key becomes an attribution instance. GetInstance takes no game argument: it
// answers for the engine::Context made last, so the same key gives the same pointer within a
// context and another one in the next. A malformed key gives null, with one log line per context
// however often it is tried.
TEST(Attribution, AWellFormedKeyGivesTheGameOneInstance) {
    engine::Context context;
    services::Attribution* a = services::Attribution::GetInstance("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(services::Attribution::GetInstance("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), a);
    EXPECT_EQ(a->connects(), 0);
    a->Connect();
    EXPECT_EQ(a->connects(), 1);
    engine::Context other;
    EXPECT_NE(services::Attribution::GetInstance("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), a) << "one per game";
}

TEST(Attribution, AMalformedKeyIsOneLogLineAndLeavesAttributionOff) {
    std::vector<std::string> logs;
    engine::log::setQuiet(true);
    engine::log::setListener([&logs](engine::log::Level, std::string_view line) { logs.emplace_back(line); });
    // Lengths one short and one over, then 32 characters with one outside the set. The last key
    // passes its length, or the string would end at the NUL and be another 31-character case.
    const std::vector<std::string> keys = {
        "",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",    // 31
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",  // 33
        "abcdefghijklmnopqrstuvwxyz012345",   // lower case
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 ",
        std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\0", 32),
    };
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        logs.clear();
        // A new context for each key, so each gets its own log line; the two calls inside it must
        // share one.
        engine::Context context;
        EXPECT_EQ(services::Attribution::GetInstance(key), nullptr);
        EXPECT_EQ(services::Attribution::GetInstance(key), nullptr);
        EXPECT_EQ(
            logs,
            std::vector<std::string>{
                "attribution: the API key is not 32 upper-case letters and digits; attribution is off"});
    }
    engine::log::setListener(nullptr);
    engine::log::setQuiet(false);
}

}  // namespace
