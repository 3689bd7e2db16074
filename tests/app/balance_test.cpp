// The balance simulator: its per-level figures, and a run that repeats exactly whatever the threads.
#include "app/balance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/harness.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using oxbrine::app::GameRecord;
using oxbrine::app::LevelPlay;

// A missing file gives an empty string. Both sides of a comparison could then be empty and equal,
// so the tests also look for known text in the files.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Balance, LevelFiguresCountGamesThatReachedWonAndLostEachLevel) {
    // Level 1 won after 10, 20, 30 and 40 shots; level 2 reached by all, won by one, lost twice in one game.
    std::vector<GameRecord> games;
    // Out of order on purpose of the figures: the median and the 90th percentile come out right
    // only if the shots are sorted first. In the second level's record, -1 stands for a level not
    // won.
    for (long long shots : {40, 10, 30, 20}) {
        GameRecord g;
        g.levels.push_back(LevelPlay{0, shots, 0, 64});
        g.levels.push_back(LevelPlay{shots, -1, 0, 32});
        games.push_back(g);
    }
    // The game that won level 1 after 30 shots. It wins level 2 at shot 95, so that level took 95
    // - 30 = 65 shots.
    games[2].levels[1] = LevelPlay{30, 95, 2, 128};
    // The target list has one entry while the games reach two levels, so level 2 has to take 64
    // from the last entry.
    const auto rows = oxbrine::app::summarise(games, {64});
    ASSERT_EQ(rows.size(), 2u);
    // Level 1 took 10, 20, 30 and 40 shots: the median is the lower middle value, 20, and the 90th
    // percentile is 40. Level 2 counts only the one win, so both are 65. Its 2 losses over 4 games
    // give 0.5, and its highest cube is the largest of 32, 32, 128 and 32.
    const struct {
        int reached, won;
        long long median, p90;
        double loses;
        int32_t highest, target;
    } expected[] = {{4, 4, 20, 40, 0.0, 64, 64}, {4, 1, 65, 65, 0.5, 128, 64}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].level, int(i) + 1);
        EXPECT_EQ(rows[i].reached, expected[i].reached);
        EXPECT_EQ(rows[i].won, expected[i].won);
        EXPECT_EQ(rows[i].shotsMedian, expected[i].median);
        EXPECT_EQ(rows[i].shotsP90, expected[i].p90);
        EXPECT_DOUBLE_EQ(rows[i].losesPerGame, expected[i].loses);
        EXPECT_EQ(rows[i].highestCube, expected[i].highest);
        EXPECT_EQ(rows[i].target, expected[i].target) << "past the list, the last level repeats";
    }
    EXPECT_EQ(oxbrine::app::balanceCsv(rows).substr(0, 6), "level,");
}

TEST(Balance, TheSameSeedsAndSettingsGiveTheSameReportOnOneThreadOrMany) {
    const std::string dir = oxtest::makeTempDir("balance");
    const std::string common = "balance --games 6 --shots 25 --skill novice --aim-noise 20 --seed 11 ";
    const auto one = oxtest::runGame(common + "--jobs 1 --out " + dir + "/one");
    const auto many = oxtest::runGame(common + "--jobs 3 --out " + dir + "/many");
    ASSERT_EQ(one.status, 0) << one.out;
    ASSERT_EQ(many.status, 0) << many.out;
    const std::string csv = slurp(dir + "/one/balance.csv");
    // Level 1, target 64, reached by all 6 games. This also shows that the file is not empty
    // before it is compared with the other run's.
    EXPECT_NE(csv.find("\n1,64,6,"), std::string::npos) << csv;
    EXPECT_EQ(slurp(dir + "/many/balance.csv"), csv);
    EXPECT_EQ(slurp(dir + "/many/balance.svg"), slurp(dir + "/one/balance.svg"));
    EXPECT_EQ(slurp(dir + "/one/balance.svg").substr(0, 4), "<svg");
    EXPECT_NE(one.out.find("level  target reached"), std::string::npos) << one.out;

    // Another levels file is played in place of the content's.
    std::ofstream(dir + "/levels.json")
        << R"([{"PossibleNumbers":[8],"Number":16,"IconNumber":0,"RewardInfo":{"Type":"Bomb","Amount":1},)"
           R"("RvRewardInfo":{"Type":"Bomb","Amount":1},"ShowScreen":false}])";
    const auto easy = oxtest::runGame(common + "--levels " + dir + "/levels.json --out " + dir + "/easy");
    ASSERT_EQ(easy.status, 0) << easy.out;
    // Level 1, target 16, reached and won by all 6 games. With 8 as the only number offered, a
    // single merge makes 16, so even the novice wins within 25 shots.
    EXPECT_NE(slurp(dir + "/easy/balance.csv").find("\n1,16,6,6,"), std::string::npos)
        << slurp(dir + "/easy/balance.csv");
    fs::remove_all(dir);
}

}  // namespace
