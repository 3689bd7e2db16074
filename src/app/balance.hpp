// The balance simulator: many games of the built-in player over a run of seeds, one game per task on a
// pool of threads, and what they say about each level (`oxbrine balance`).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/autoplayer.hpp"

namespace CLI {
class App;
}

namespace oxbrine::app {

struct BalanceOptions {
    int games = 100;
    long long shots = 300;
    uint64_t seed = 1;
    int jobs = 0;  // 0: every core
    std::string out;
    std::string levels;  // a levels file in place of the content's
    std::string assetsDir = OXBRINE_ASSETS_DIR;
    std::string skill = "full";
    std::optional<float> equalAim, aimNoise;
};

// The named skills: "full" (the built-in player as it always played) and "novice" (plays like someone
// new to the game); nothing for another name.
std::optional<AutoPlayer::Skill> namedSkill(const std::string& name);

// What one game did at each level it reached (index = level, from 0).
struct LevelPlay {
    long long reachedAt = 0;  // shots fired before the level began
    long long wonAt = -1;     // shots fired when its target was made; -1 if it was not
    int loses = 0;
    int32_t highestCube = 0;
};
struct GameRecord {
    std::vector<LevelPlay> levels;
    long long frames = 0;
};

// One headless game in a data directory of its own, until `shots` launches.
GameRecord playBalanceGame(const std::string& assetsDir, uint64_t seed, AutoPlayer::Skill skill,
                           long long shots);

struct LevelRow {
    int level = 0;  // from 1
    int32_t target = 0;
    int reached = 0, won = 0;
    long long shotsMedian = 0, shotsP90 = 0;  // shots from the level's start to its target, games won
    double losesPerGame = 0.0;
    int32_t highestCube = 0;
};
// The per-level figures of a set of games, in game order (so the same games give the same figures).
std::vector<LevelRow> summarise(const std::vector<GameRecord>& games, const std::vector<int32_t>& targets);

std::string balanceCsv(const std::vector<LevelRow>& rows);
std::string balanceTable(const std::vector<LevelRow>& rows);
std::string balanceSvg(const std::vector<LevelRow>& rows, const std::string& title);

CLI::App* addBalanceCommand(CLI::App& cli, BalanceOptions& options);
// Exit status: 0 done, 1 a game could not run or the report could not be written.
int runBalance(const BalanceOptions& options);

}  // namespace oxbrine::app
