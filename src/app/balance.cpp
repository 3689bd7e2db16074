/*
 * Plays many headless games with AutoPlayer and turns them into per-level figures. runBalance
 * prepares the content, then worker threads draw game indexes from a shared counter and call
 * playBalanceGame, which runs one Session up to its shot count or frame cap and records the levels
 * it passes. Once the threads are joined, summarise gathers the records into rows, which go out as
 * CSV, SVG and a printed table. The log is quiet for the whole run and is reset only after the
 * join.
 */
#include "app/balance.hpp"

#include <fmt/format.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/session.hpp"
#include "ecs/ecs.hpp"
#include "engine/log/log.hpp"
#include "engine/registry/registry.hpp"
#include "game/core/components.hpp"
#include "game/core/run_stats.hpp"
#include "game/core/runtime_data.hpp"

namespace oxbrine::app {

namespace fs = std::filesystem;

namespace {

// A bot that stops shooting (a screen it cannot pass) must not hold the whole run.
constexpr long long kFramesPerShotCap = 600;
constexpr int kCubeScanFrames = 10;

std::string makeTempDir(const std::string& tag) {
    // mkdtemp replaces the X's inside tmpl and creates the directory, so tmpl then holds the real
    // path. An empty result means failure.
    std::string tmpl = (fs::temp_directory_path() / ("oxbrine-" + tag + "-XXXXXX")).string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// The level targets of a levels file, in order.
std::vector<int32_t> targetsOf(const std::string& levelsFile) {
    std::vector<int32_t> out;
    std::ifstream in(levelsFile);
    // Parses without exceptions: a missing or malformed file yields a value that is no array,
    // hence an empty list. An entry that is no object becomes 0, so later levels keep their index.
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_array())
        for (const auto& level : j) out.push_back(level.is_object() ? level.value("Number", 0) : 0);
    return out;
}

void drawProgress(int done, int total, double seconds) {
    constexpr int kWidth = 40;
    // Integer division: 25 of 100 games fill 10 of the 40 cells. A total of 0 draws a full bar
    // instead of dividing by zero.
    const int filled = total ? done * kWidth / total : kWidth;
    std::fprintf(stderr, "\r[%s%s] %d/%d games  %.1f s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), '.').c_str(), done, total, seconds);
    std::fflush(stderr);
}

}  // namespace

std::optional<AutoPlayer::Skill> namedSkill(const std::string& name) {
    if (name == "full") return AutoPlayer::Skill{};
    if (name == "novice") return AutoPlayer::Skill{0.1f, 42.0f};
    return {};
}

GameRecord playBalanceGame(const std::string& assetsDir, uint64_t seed, AutoPlayer::Skill skill,
                           long long shots) {
    GameRecord record;
    const std::string dir = makeTempDir("balance");
    if (dir.empty()) throw std::runtime_error("cannot make a data directory for a game");
    {
        SessionConfig config{assetsDir,
                             dir,
                             seed,
                             false,
                             assetsDir + "/config/remote_settings.json",
                             assetsDir + "/config/ad_network.json"};
        Session session(config, std::make_unique<engine::HeadlessBackend>());
        engine::Engine& eng = session.engine();
        eng.setPointerSource(AutoPlayer(seed, skill));
        // The cap grows with the shots asked for: 100 shots allow 110 * 600 = 66000 frames.
        const long long cap = (shots + 10) * kFramesPerShotCap;
        int level = -1;
        Oxbrine::State last = Oxbrine::State::None;
        while (record.frames < cap) {
            eng.runFrame();
            ++record.frames;
            // Makes this game's context current for the lookups below, since other games run on
            // other threads.
            engine::ContextScope scope(eng.context());
            const long long fired = Oxbrine::RunStats::Get().Shots;
            ecs::World* world = engine::Registry::Get<ecs::World>();
            const auto* rt =
                world && !world->destroyed() ? engine::Registry::Get<Oxbrine::RuntimeData>() : nullptr;
            if (rt) {
                // level starts at -1, so the first pass opens level 0 without closing one. If
                // CurrentLevel jumps from 0 to 2, levels 0 and 1 both get wonAt and level 1 counts
                // zero shots. The level still open at the end gets no wonAt here.
                for (; level < rt->CurrentLevel; ++level) {
                    if (level >= 0) record.levels[size_t(level)].wonAt = fired;
                    record.levels.push_back(LevelPlay{fired});
                }
                LevelPlay& now = record.levels[size_t(level)];
                if (rt->State == Oxbrine::State::Lose && last != Oxbrine::State::Lose) ++now.loses;
                last = rt->State;
                // The field is walked on every tenth frame only, so highestCube can miss a cube
                // that existed just between two scans.
                if (record.frames % kCubeScanFrames == 0)
                    for (ecs::Entity e : world->filter<Oxbrine::Cube, Oxbrine::OnField>())
                        now.highestCube = std::max(now.highestCube, world->at<Oxbrine::Cube>(e).Number);
            }
            if (fired >= shots) break;
        }
    }
    // The session ended with the block above, before its data directory is removed.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return record;
}

std::vector<LevelRow> summarise(const std::vector<GameRecord>& games, const std::vector<int32_t>& targets) {
    size_t levels = 0;
    for (const auto& g : games) levels = std::max(levels, g.levels.size());
    std::vector<LevelRow> rows(levels);
    std::vector<long long> shots;
    for (size_t l = 0; l < levels; ++l) {
        LevelRow& row = rows[l];
        row.level = int(l) + 1;
        // Past the end of the list the last target repeats: with 3 targets, level 5 uses the
        // third.
        row.target = targets.empty() ? 0 : targets[std::min(l, targets.size() - 1)];
        shots.clear();
        long long loses = 0;
        for (const auto& g : games) {
            if (l >= g.levels.size()) continue;
            const LevelPlay& p = g.levels[l];
            ++row.reached;
            loses += p.loses;
            row.highestCube = std::max(row.highestCube, p.highestCube);
            // Only won levels give a shot count; a negative wonAt marks a level the game did not
            // finish, which still adds to reached and to the losses.
            if (p.wonAt >= 0) shots.push_back(p.wonAt - p.reachedAt);
        }
        row.won = int(shots.size());
        row.losesPerGame = row.reached ? double(loses) / row.reached : 0.0;
        std::sort(shots.begin(), shots.end());
        // Nearest rank: a figure some game really took.
        const auto rank = [&](int percent) {
            // The rank is rounded up and relies on the sort above: with 10 values the 90th
            // percentile is (900 + 99) / 100 - 1 = index 8, the ninth value; with 5 values the
            // median is index 2.
            return shots.empty() ? 0 : shots[(shots.size() * size_t(percent) + 99) / 100 - 1];
        };
        row.shotsMedian = rank(50);
        row.shotsP90 = rank(90);
    }
    return rows;
}

CLI::App* addBalanceCommand(CLI::App& cli, BalanceOptions& o) {
    CLI::App* cmd = cli.add_subcommand(
        "balance", "Play many games with the built-in player and report per level (see README: Balance)");
    cmd->add_option("--games", o.games, "Number of games (one seed each, from --seed up)")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    cmd->add_option("--shots", o.shots, "Launches per game")
        ->check(CLI::Range(1LL, 1000000LL))
        ->capture_default_str();
    cmd->add_option("--seed", o.seed, "Seed of the first game")->capture_default_str();
    cmd->add_option("--jobs", o.jobs, "Threads (0: every core)")
        ->check(CLI::Range(0, 1024))
        ->capture_default_str();
    cmd->add_option("--out", o.out, "Directory for balance.csv and balance.svg")->required();
    cmd->add_option("--levels", o.levels, "Levels file to try in place of the content's")
        ->check(CLI::ExistingFile);
    cmd->add_option("--assets", o.assetsDir, "Content directory")->capture_default_str();
    // runBalance dereferences the result of namedSkill directly, so this list must hold only names
    // that function knows.
    cmd->add_option("--skill", o.skill, "The bot's skill: full or novice")
        ->check(CLI::IsMember({"full", "novice"}))
        ->capture_default_str();
    cmd->add_option("--equal-aim", o.equalAim, "Chance (0 to 1) that the bot takes a reachable equal cube")
        ->check(CLI::Range(0.0f, 1.0f));
    cmd->add_option("--aim-noise", o.aimNoise, "Degrees (0 to 45) the bot's aim strays either way")
        ->check(CLI::Range(0.0f, 45.0f));
    return cmd;
}

int runBalance(const BalanceOptions& o) {
    AutoPlayer::Skill skill = *namedSkill(o.skill);
    // Flags given on their own override single values of the named skill: novice with --aim-noise
    // 10 keeps its equalAim of 0.1.
    if (o.equalAim) skill.equalAim = *o.equalAim;
    if (o.aimNoise) skill.aimNoise = *o.aimNoise;

    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "oxbrine balance: cannot make %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 1;
    }
    // Another levels file: the games read a copy of the content with it in place.
    std::string assets = o.assetsDir, scratch;
    // The given content directory stays untouched. The games read the scratch copy, so it must
    // stay in place until the threads are joined.
    if (!o.levels.empty()) {
        scratch = makeTempDir("balance-assets");
        assets = scratch + "/assets";
        fs::copy(o.assetsDir, assets, fs::copy_options::recursive, ec);
        if (!ec)
            fs::copy_file(o.levels, assets + "/config/levels.json", fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "oxbrine balance: cannot lay out the content: %s\n", ec.message().c_str());
            fs::remove_all(scratch, ec);
            return 1;
        }
    }

    engine::log::setQuiet(true);
    // Atomic, since games on several threads can log at once.
    std::atomic<int> errorLines = 0;
    engine::log::setListener([&errorLines](engine::log::Level level, std::string_view) {
        if (level == engine::log::Level::Error) ++errorLines;
    });
    const int jobs = std::max(1, o.jobs ? o.jobs : int(std::thread::hardware_concurrency()));
    // Sized up front: each thread writes only the slot of the index it drew, so no lock is needed
    // and the order of records does not depend on the threads.
    std::vector<GameRecord> games(size_t(o.games));
    std::atomic<int> next = 0, done = 0;
    std::atomic<bool> failed = false;
    std::mutex failureLock;
    std::string failure;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min(jobs, o.games); ++t)
        pool.emplace_back([&] {
            // next++ hands each index to one thread; done rises after each game, even one that
            // threw. After a failure no new game is started, though those under way run to their
            // end.
            for (int i; !failed && (i = next++) < o.games; ++done) {
                try {
                    // The seed follows the index, not the thread: with --seed 7, game 3 plays seed
                    // 10.
                    games[size_t(i)] = playBalanceGame(assets, o.seed + uint64_t(i), skill, o.shots);
                } catch (const std::exception& e) {
                    std::lock_guard lock(failureLock);
                    // The first failure's message is kept. Catching it here matters, as an
                    // exception leaving a thread's function would end the whole program.
                    if (!failed.exchange(true)) failure = e.what();
                }
            }
        });
    while (done < o.games && !failed) {
        drawProgress(done, o.games, seconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (auto& t : pool) t.join();
    const double elapsed = seconds();
    drawProgress(done, o.games, elapsed);
    std::fprintf(stderr, "\n");
    // The listener refers to the local errorLines, so it must be gone before this function
    // returns.
    engine::log::setListener(nullptr);
    engine::log::setQuiet(false);
    if (!scratch.empty()) fs::remove_all(scratch, ec);
    if (failed) {
        std::fprintf(stderr, "oxbrine balance: a game could not run: %s\n", failure.c_str());
        return 1;
    }

    // The scratch copy is already removed here, so the targets come from the file it was made
    // from.
    const auto rows =
        summarise(games, targetsOf(o.levels.empty() ? o.assetsDir + "/config/levels.json" : o.levels));
    long long frames = 0;
    for (const auto& g : games) frames += g.frames;
    const std::string title =
        fmt::format("{} games of {} shots, seeds {} to {}, skill: equal aim {:.2f}, aim noise {:.1f} deg{}",
                    o.games, o.shots, o.seed, o.seed + uint64_t(o.games) - 1, skill.equalAim, skill.aimNoise,
                    o.levels.empty() ? "" : ", levels " + fs::path(o.levels).filename().string());
    for (const auto& [name, text] :
         {std::pair{"balance.csv", balanceCsv(rows)}, std::pair{"balance.svg", balanceSvg(rows, title)}}) {
        std::ofstream f(fs::path(o.out) / name);
        f << text;
        // The flush brings write errors out before success is reported; a file that could not be
        // opened fails here too.
        if (!f.flush()) {
            std::fprintf(stderr, "oxbrine balance: cannot write %s/%s\n", o.out.c_str(), name);
            return 1;
        }
    }
    std::printf("%s\n%s", title.c_str(), balanceTable(rows).c_str());
    std::printf("%lld frames in %.1f s on %d threads: %.0f frames per second%s\n", frames, elapsed, jobs,
                elapsed > 0 ? double(frames) / elapsed : 0.0,
                errorLines ? fmt::format("; {} error lines logged", errorLines.load()).c_str() : "");
    std::printf("wrote %s/balance.csv and %s/balance.svg\n", o.out.c_str(), o.out.c_str());
    return 0;
}

}  // namespace oxbrine::app
