#include "app/app.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/data_dir.hpp"
#include "engine/platform/window_backend.hpp"
#include "app/autoplayer.hpp"
#include "app/session.hpp"
#include "game/core/run_stats.hpp"

namespace oxbrine::app {

namespace {

struct Options {
    bool headless = false;
    std::optional<long long> frames;
    bool autoplay = false;
    std::optional<long long> shots;
    uint64_t seed = 1;
    std::string dataDir;
    std::string remoteSettings;
    std::string adNetwork;
    std::string screenshot;
    bool summary = false;
    std::string assetsDir = OXBRINE_ASSETS_DIR;
};

// Frame times in 0.01 ms buckets up to 100 ms: a fixed buffer, so a long session neither grows
// memory nor stalls on a reallocation in the frame loop.
class FrameTimes {
public:
    void add(double ms) {
        ++counts_[std::min(counts_.size() - 1, size_t(std::max(0.0, ms) * 100.0))];
        ++total_;
    }
    double percentile99() const {
        const long long rank = (total_ * 99 + 99) / 100;
        long long seen = 0;
        for (size_t i = 0; i < counts_.size(); ++i)
            if ((seen += counts_[i]) >= rank && rank > 0) return double(i + 1) / 100.0;
        return 0.0;
    }

private:
    std::vector<long long> counts_ = std::vector<long long>(10000, 0);
    long long total_ = 0;
};

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run(args);
}

int run(const std::vector<std::string>& argsIn) {
    Options o;
    CLI::App cli{"Oxbrine: aim, shoot and merge numbered cubes.", "oxbrine"};
    cli.set_version_flag("--version", std::string("oxbrine ") + OXBRINE_VERSION);
    cli.add_flag("--headless", o.headless, "No window, no audio; fixed frame time of 1/60 s");
    cli.add_option("--frames", o.frames, "Stop after N frames")->check(CLI::PositiveNumber);
    cli.add_flag("--autoplay", o.autoplay, "A built-in player aims and shoots through the real input path");
    cli.add_option("--shots", o.shots, "With --autoplay: stop after N launches")->check(CLI::PositiveNumber);
    cli.add_option("--seed", o.seed, "Seed of the random generator");
    cli.add_option("--data-dir", o.dataDir, "Where progress, logs and event files live");
    cli.add_option("--remote-settings", o.remoteSettings, "Source of the remote settings (FILE or URL)");
    cli.add_option("--ad-network", o.adNetwork, "Profile of the simulated ad network (JSON FILE)");
    cli.add_option("--screenshot", o.screenshot, "Window backend: write the last frame as PNG on exit");
    cli.add_flag("--summary", o.summary, "Print one JSON line at exit");
    cli.add_option("--assets", o.assetsDir, "Content directory")->capture_default_str();

    std::vector<std::string> reversed(argsIn.rbegin(), argsIn.rend());
    try {
        cli.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e) == 0 ? 0 : 2;
    } catch (const CLI::CallForVersion& e) {
        cli.exit(e);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "oxbrine: %s (see --help)\n", e.what());
        return 2;
    }

    if (o.dataDir.empty()) o.dataDir = engine::defaultDataDir();
    std::string err;
    if (!engine::prepareDataDir(o.dataDir, err)) {
        std::fprintf(stderr, "oxbrine: %s\n", err.c_str());
        return 1;
    }
    engine::log::openFile(o.dataDir + "/oxbrine.log");

    std::unique_ptr<engine::Backend> backend;
    if (o.headless) {
        backend = std::make_unique<engine::HeadlessBackend>();
    } else {
        if (!engine::displayAvailable()) {
            std::fprintf(stderr, "oxbrine: no display found (set DISPLAY, or run with --headless)\n");
            return 2;
        }
        backend = engine::createWindowBackend({}, err);
        if (!backend) {
            std::fprintf(stderr, "oxbrine: cannot open a window: %s (run with --headless)\n", err.c_str());
            return 2;
        }
    }

    int status = 0;
    try {
        SessionConfig sc{o.assetsDir, o.dataDir, o.seed, !o.headless, o.remoteSettings};
        if (sc.remoteSettings.empty()) sc.remoteSettings = o.assetsDir + "/config/remote_settings.json";
        sc.adNetwork = o.adNetwork.empty() ? o.assetsDir + "/config/ad_network.json" : o.adNetwork;
        Session session(sc, std::move(backend));
        engine::Engine& eng = session.engine();
        if (o.autoplay) eng.setPointerSource(AutoPlayer(o.seed));
        FrameTimes frameMs;
        double simTotal = 0.0;
        long long frames = 0;
        while (!eng.quitRequested()) {
            if (o.frames && frames >= *o.frames) break;
            if (o.shots && Oxbrine::RunStats::Get().Shots >= *o.shots) break;
            eng.runFrame();
            ++frames;
            simTotal += eng.lastSimulationSeconds();
            frameMs.add(eng.lastSimulationSeconds() * 1000.0);
        }
        if (!o.screenshot.empty() && !eng.backend().screenshot(o.screenshot))
            engine::log::error("no frame to write to {}", o.screenshot);
        if (o.summary) {
            const double mean = frames ? simTotal * 1000.0 / double(frames) : 0.0;
            std::printf("%s\n", session.summaryJson(frames, mean, frameMs.percentile99()).c_str());
        }
    } catch (const engine::ContentError& e) {
        std::fprintf(stderr, "oxbrine: bad content: %s\n", e.what());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oxbrine: %s\n", e.what());
        status = 1;
    }
    engine::log::closeFile();
    return status;
}

}  // namespace oxbrine::app
