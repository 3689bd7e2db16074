#include "app/app.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "app/autoplayer.hpp"
#include "app/session.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/data_dir.hpp"
#include "engine/platform/window_backend.hpp"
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
    std::string assetsDir;
    std::string quality = "auto";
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

// Digits only, so a sign, spaces or a fraction are refused rather than wrapped or cut off.
std::optional<uint64_t> wholeNumber(const std::string& text) {
    uint64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text[0] == '+' || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return {};
    return value;
}

// CLI11 reports a type mismatch as a range of hundreds of digits; these say what is expected.
CLI::Validator wholeNumberFrom0(uint64_t max) {
    const std::string expected =
        max == UINT64_MAX ? fmt::format("a whole number from 0 to {}", max) : "a whole number from 0";
    return CLI::Validator(
        [expected, max](std::string& value) {
            const auto n = wholeNumber(value);
            return n && *n <= max ? std::string() : expected + " (got '" + value + "')";
        },
        "N");
}

// Whether a file can be written at `path`, without leaving one behind; the reason when not.
std::string unwritable(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return {};
    }
    if (errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return std::strerror(errno);
}

// Content installed beside the binary (PREFIX/bin/oxbrine, PREFIX/share/oxbrine), else the repository's,
// for a binary run from its build tree.
std::string defaultAssetsDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "oxbrine";
        if (std::filesystem::is_regular_file(installed / "config" / "static_data.json", ec))
            return installed.string();
    }
    return OXBRINE_ASSETS_DIR;
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return run(args);
}

int run(const std::vector<std::string>& argsIn) {
    Options o;
    o.assetsDir = defaultAssetsDir();
    CLI::App cli{"Oxbrine: aim, shoot and merge numbered cubes.", "oxbrine"};
    cli.footer(
        "Controls: drag back on the field and release to shoot; or arrows / A D to aim, Down / S held to "
        "pull harder, Up / W to ease off, Space or Enter to shoot. Tab moves the focus through the buttons, "
        "Enter presses one. Escape closes the settings or skins, else quits; F11 toggles fullscreen. The "
        "game pauses while its window is out of focus, minimised or hidden.");
    cli.set_version_flag("--version", std::string("oxbrine ") + OXBRINE_VERSION);
    cli.add_flag("--headless", o.headless, "No window, no audio; fixed frame time of 1/60 s");
    std::string framesArg, shotsArg, seedArg;
    const uint64_t maxCount = uint64_t(std::numeric_limits<long long>::max());
    cli.add_option("--frames", framesArg, "Stop after N frames")->check(wholeNumberFrom0(maxCount));
    cli.add_flag("--autoplay", o.autoplay, "A built-in player aims and shoots through the real input path");
    cli.add_option("--shots", shotsArg, "With --autoplay: stop after N launches")
        ->check(wholeNumberFrom0(maxCount));
    cli.add_option("--seed", seedArg, "Seed of the random generator")->check(wholeNumberFrom0(UINT64_MAX));
    cli.add_option("--data-dir", o.dataDir, "Where progress, logs and event files live");
    cli.add_option("--remote-settings", o.remoteSettings, "Source of the remote settings (FILE or URL)");
    cli.add_option("--ad-network", o.adNetwork, "Profile of the simulated ad network (JSON FILE)");
    cli.add_option("--screenshot", o.screenshot, "Window backend: write the last frame as PNG on exit");
    cli.add_flag("--summary", o.summary, "Print one JSON line at exit");
    cli.add_option("--assets", o.assetsDir,
                   "Content directory (default: share/oxbrine beside the installed binary, else the "
                   "repository's assets/)")
        ->capture_default_str();
    cli.add_option("--quality", o.quality,
                   "Window backend: render tier low|medium|high, or auto (from the GL driver, lowered "
                   "while frames are late)")
        ->check(CLI::IsMember({"low", "medium", "high", "auto"}))
        ->capture_default_str();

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
    if (!framesArg.empty()) o.frames = (long long)*wholeNumber(framesArg);
    if (!shotsArg.empty()) o.shots = (long long)*wholeNumber(shotsArg);
    if (!seedArg.empty()) o.seed = *wholeNumber(seedArg);
    if (!o.screenshot.empty()) {
        if (const std::string why = unwritable(o.screenshot); !why.empty()) {
            std::fprintf(stderr, "oxbrine: --screenshot: cannot write %s: %s\n", o.screenshot.c_str(),
                         why.c_str());
            return 2;
        }
        if (o.headless) {
            std::fprintf(stderr, "oxbrine: --screenshot: a headless run draws no frame (see --help)\n");
            return 2;
        }
    }

    if (o.dataDir.empty()) o.dataDir = engine::defaultDataDir();
    std::string err, warning;
    if (!engine::prepareDataDir(o.dataDir, err, &warning)) {
        std::fprintf(stderr, "oxbrine: %s\n", err.c_str());
        return 1;
    }
    if (!engine::log::openFile(o.dataDir + "/oxbrine.log", &err)) engine::log::error("{}", err);
    if (!warning.empty()) engine::log::info("warning: {}", warning);

    std::unique_ptr<engine::Backend> backend;
    if (o.headless) {
        backend = std::make_unique<engine::HeadlessBackend>();
    } else {
        if (!engine::displayAvailable()) {
            std::fprintf(stderr, "oxbrine: no display found (set DISPLAY, or run with --headless)\n");
            return 2;
        }
        engine::WindowConfig wc;
        wc.quality = engine::render::parseQuality(o.quality).value_or(engine::render::Quality::Auto);
        backend = engine::createWindowBackend(wc, err);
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
        if (!o.screenshot.empty()) {
            errno = 0;
            if (!eng.backend().screenshot(o.screenshot)) {
                engine::log::error("could not write the screenshot {}: {}", o.screenshot,
                                   errno ? std::strerror(errno) : "no frame was drawn");
                status = 1;
            }
        }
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
