/*
 * Turns a command line into one run of the game and an exit status: 2 for a request that cannot be
 * served, such as a bad option or no display, and 1 for a run, replay or data directory that
 * fails. Options and output paths are checked first, then come the data directory and log, then
 * the backend, wrapped so that the run is either recorded or played from a tape. The session takes
 * the backend, and the frame loop runs within its lifetime. The tape, header and writer outlive
 * it, because its callbacks refer to them. The recording is closed and sorted out last.
 */
#include "app/app.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>

#include "app/autoplayer.hpp"
#include "app/balance.hpp"
#include "app/replay.hpp"
#include "app/session.hpp"
#include "app/tape_backend.hpp"
#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/platform/data_dir.hpp"
#include "engine/platform/window_backend.hpp"
#include "engine/time/clock.hpp"
#include "game/core/run_stats.hpp"
#include "game/monetization/iron_source_wrapper.hpp"
#include "services/remote_settings.hpp"

namespace oxbrine::app {

namespace {

struct Options {
    bool headless = false;
    // Unset means no limit, which differs from 0: with 0 the loop stops before its first frame.
    // The same holds for shots.
    std::optional<long long> frames;
    bool autoplay = false;
    std::optional<long long> shots;
    uint64_t seed = 1;
    std::string dataDir;
    // Left empty, this and adNetwork fall back to the files in the content's config directory.
    std::string remoteSettings;
    std::string adNetwork;
    std::string screenshot;
    bool summary = false;
    std::string assetsDir;
    std::string quality = "auto";
    std::string record;
    // A non-empty path selects replay mode, in which nothing is recorded.
    std::string replay;
};

// Frame times in 0.01 ms buckets up to 100 ms: a fixed buffer, so a long session neither grows
// memory nor stalls on a reallocation in the frame loop.
class FrameTimes {
public:
    // 2.5 ms lands in bucket 250. A negative time counts as 0, and whatever is past the end goes
    // into the last bucket, so the index stays in range.
    void add(double ms) {
        ++counts_[std::min(counts_.size() - 1, size_t(std::max(0.0, ms) * 100.0))];
        ++total_;
    }
    // Walks the buckets until 99% of the frames are covered and returns that bucket's upper edge,
    // so a frame of 2.5 ms reads as 2.51. Times beyond the range read as 100.
    double percentile99() const {
        // Rounds up in whole numbers: 200 frames give rank 198, and a single frame gives rank 1.
        const long long rank = (total_ * 99 + 99) / 100;
        long long seen = 0;
        // With no frames the rank is 0, which the first empty bucket would already satisfy; the
        // test for a positive rank makes the result 0 instead of 0.01.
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
    // from_chars stops at the first character it cannot use, so the end pointer must be checked
    // too: "12x" would otherwise pass as 12. A number too large for 64 bits comes back as an error
    // code.
    if (text.empty() || text[0] == '+' || r.ec != std::errc() || r.ptr != text.data() + text.size())
        return {};
    return value;
}

// CLI11 reports a type mismatch as a range of hundreds of digits; these say what is expected.
CLI::Validator wholeNumberFrom0(uint64_t max) {
    const std::string expected =
        max == UINT64_MAX ? fmt::format("a whole number from 0 to {}", max) : "a whole number from 0";
    // CLI11 takes an empty string from a validator as acceptance and other text as the error
    // message. The value itself is left unchanged.
    return CLI::Validator(
        [expected, max](std::string& value) {
            const auto n = wholeNumber(value);
            return n && *n <= max ? std::string() : expected + " (got '" + value + "')";
        },
        "N");
}

// Whether a file can be written at `path`, without leaving one behind; the reason when not.
std::string unwritable(const std::string& path) {
    // O_EXCL makes this open succeed only if the file is new, so the unlink below cannot delete a
    // file that was there before.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return {};
    }
    // An existing file is opened without O_TRUNC, which tests the permission and keeps its
    // contents.
    if (errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    // errno comes from whichever open failed last: the first one, or the second if the file
    // already existed.
    return std::strerror(errno);
}

// A recording that this build and this content can play; the reason when not.
std::string unplayable(const std::string& path, const std::string& assetsDir, Tape& tape) {
    // Fills tape even when it then refuses it for its version or content, so the caller may use it
    // only when the returned reason is empty.
    std::string why;
    if (!loadTape(path, tape, why)) return why;
    if (tape.header.version != OXBRINE_VERSION)
        return fmt::format("{} was recorded by oxbrine {}; this is oxbrine {}", path, tape.header.version,
                           OXBRINE_VERSION);
    if (const uint64_t here = contentDigest(assetsDir); here != tape.header.contentDigest)
        return fmt::format("{} was recorded with other content (digest {:016x}; {} has {:016x})", path,
                           tape.header.contentDigest, assetsDir, here);
    return {};
}

// Content installed beside the binary (PREFIX/bin/oxbrine, PREFIX/share/oxbrine), else the repository's,
// for a binary run from its build tree.
std::string defaultAssetsDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two steps up from the binary: /usr/local/bin/oxbrine looks in /usr/local/share/oxbrine.
        // The test for static_data.json keeps an unrelated or empty directory from being taken for
        // the content.
        const std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "oxbrine";
        if (std::filesystem::is_regular_file(installed / "config" / "static_data.json", ec))
            return installed.string();
    }
    return OXBRINE_ASSETS_DIR;
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program's name, which the other overload does not expect.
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
    // Kept as text so that wholeNumber does the parsing, not CLI11. The validator refuses an empty
    // value, so an empty string after parsing means the option was not given.
    std::string framesArg, shotsArg, seedArg;
    // Counts end up in a long long, so this bound keeps the casts after parsing from overflowing.
    // The seed is unsigned and may use the full 64 bits.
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
    cli.add_option("--record", o.record,
                   "Also write this run's recording to FILE (every run goes to the ring)");
    auto* replayOpt = cli.add_option(
        "--replay", o.replay, "Play a recording back through the input path (in a fresh data directory)");
    // These options would compete with what the tape supplies: the input, the seed and the remote
    // settings' answers. --frames stays allowed and can end a replay early.
    for (const char* other :
         {"--autoplay", "--shots", "--seed", "--record", "--remote-settings", "--ad-network"})
        replayOpt->excludes(other);
    BalanceOptions balance;
    CLI::App* balanceCmd = addBalanceCommand(cli, balance);

    // CLI11's parse for a vector consumes arguments from the back, so they must be handed over in
    // reverse order.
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
    // The optionals can be dereferenced unchecked here, since each text has already passed the
    // same wholeNumber in its validator.
    if (!framesArg.empty()) o.frames = (long long)*wholeNumber(framesArg);
    if (!shotsArg.empty()) o.shots = (long long)*wholeNumber(shotsArg);
    if (!seedArg.empty()) o.seed = *wholeNumber(seedArg);
    // Leaves before a data directory, log or backend is touched; the balance command needs none of
    // them from here.
    if (balanceCmd->parsed()) return runBalance(balance);
    if (!o.record.empty()) {
        if (const std::string why = unwritable(o.record); !why.empty()) {
            std::fprintf(stderr, "oxbrine: --record: cannot write %s: %s\n", o.record.c_str(), why.c_str());
            return 2;
        }
    }
    // A recording that cannot be played is refused before anything starts.
    std::optional<Tape> tape;
    // Whatever way the run ends: no listener left pointing into it, no scratch directory left behind.
    struct Cleanup {
        std::string scratchDir;
        ~Cleanup() {
            engine::log::setListener(nullptr);
            std::error_code ec;
            if (!scratchDir.empty()) std::filesystem::remove_all(scratchDir, ec);
        }
    } cleanup;
    if (!o.replay.empty()) {
        tape.emplace();
        if (const std::string why = unplayable(o.replay, o.assetsDir, *tape); !why.empty()) {
            std::fprintf(stderr, "oxbrine: --replay: %s\n", why.c_str());
            return 1;
        }
        std::error_code ec;
        if (o.dataDir.empty()) {
            // mkdtemp replaces the six X characters in place, so it needs a writable string, which
            // then holds the real name.
            std::string tmpl = (std::filesystem::temp_directory_path() / "oxbrine-replay-XXXXXX").string();
            if (!::mkdtemp(tmpl.data())) {
                std::fprintf(stderr, "oxbrine: --replay: cannot make a data directory: %s\n",
                             std::strerror(errno));
                return 1;
            }
            // Only a directory made here is put into cleanup; one named with --data-dir is left in
            // place when the run ends.
            o.dataDir = cleanup.scratchDir = tmpl;
        } else if (std::filesystem::exists(o.dataDir + "/progress.db", ec)) {
            // Progress already in the store would mix with the recorded progress put into it
            // later, and the replay would drift from its recording.
            std::fprintf(
                stderr,
                "oxbrine: --replay: %s already holds progress; a replay plays in a fresh data directory\n",
                o.dataDir.c_str());
            return 1;
        }
    }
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
    // A log file that cannot be opened is reported but does not stop the run. As the listener is
    // not set yet, this error does not mark the run as failed either.
    if (!engine::log::openFile(o.dataDir + "/oxbrine.log", &err)) engine::log::error("{}", err);
    // Held back until the log file is open, so that the warning can reach it.
    if (!warning.empty()) engine::log::info("warning: {}", warning);
    // Atomic, so that an error logged from another thread can set it without a data race.
    std::atomic<bool> metError = false;
    engine::log::setListener([&metError](engine::log::Level level, std::string_view) {
        if (level == engine::log::Level::Error) metError = true;
    });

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

    // Every run but a replay is recorded: into the ring, and into --record's file if given.
    TapeWriter writer;
    // Empty means there is no ring file to remove or keep at the end, as in a replay or when the
    // file could not be opened.
    std::string ringFile;
    // Does not own: the wrapper moves into backend and from there into the session, so this
    // pointer is for use within the session's lifetime only.
    TapeBackend* tapeBackend = nullptr;
    TapeHeader header;
    std::future<uint64_t> digest;
    if (tape) {
        // The seed and the choice of clock further down are read from this header, so a replay
        // takes the recorded ones and not the options' defaults.
        header = tape->header;
        auto wrapped = std::make_unique<TapeBackend>(std::move(backend), *tape);
        tapeBackend = wrapped.get();
        backend = std::move(wrapped);
        // A tape cut short is still played, since a run that broke off may be the very one worth
        // replaying.
        if (!tape->complete)
            engine::log::info(
                "replay: {} ends without its closing record (the run did not finish); playing "
                "the {} frames it holds",
                o.replay, tape->frames());
    } else {
        // Failing to open either file costs the recording, not the game: the run goes on with
        // whichever files were added.
        if (!o.record.empty() && !writer.addFile(o.record, err))
            engine::log::error("cannot record to {}: {}", o.record, err);
        ringFile = nextRingFile(o.dataDir, err);
        if (ringFile.empty() || !writer.addFile(ringFile, err)) {
            engine::log::error("recent runs are not recorded: {}", err);
            ringFile.clear();
        }
        std::function<void(engine::Pointer&)> player;
        if (o.autoplay) player = AutoPlayer(o.seed);
        auto wrapped = std::make_unique<TapeBackend>(std::move(backend), writer, std::move(player));
        tapeBackend = wrapped.get();
        wrapped->describe(header);
        header.version = OXBRINE_VERSION;
        header.seed = o.seed;
        // Read while the store opens (mostly waiting for the disk): the header needs it only once the
        // store's entries are in.
        digest = std::async(std::launch::async, contentDigest, o.assetsDir);
        backend = std::move(wrapped);
    }

    int status = 0;
    long long frames = 0;
    try {
        SessionConfig sc{o.assetsDir, o.dataDir, header.seed, !o.headless, o.remoteSettings};
        if (sc.remoteSettings.empty()) sc.remoteSettings = o.assetsDir + "/config/remote_settings.json";
        sc.adNetwork = o.adNetwork.empty() ? o.assetsDir + "/config/ad_network.json" : o.adNetwork;
        // A replay fills the store with the progress its run started from. A recorded run copies
        // the store's entries, waits for the digest and only then begins the tape, as the header
        // must be complete by then. If the store never opens, begin is not called, which the
        // clean-up at the end relies on.
        sc.onStoreOpened = [&](engine::PrefStore& store) {
            if (tape) {
                for (const auto& e : tape->header.progress)
                    e.text ? store.setString(e.key, e.value) : store.setInt(e.key, e.number);
                return;
            }
            header.progress = store.entries();
            header.contentDigest = digest.get();
            writer.begin(header);
        };
        Session session(sc, std::move(backend));
        engine::Engine& eng = session.engine();
        {
            // A window run's ad clock is the wall clock, read once a frame onto the tape; a replay reads
            // it back from there.
            engine::ContextScope scope(eng.context());
            // A replay takes the remote settings' answers from its recording, in the frames they applied
            // in then; the clock's frame count runs one ahead of the tape's frame index.
            using services::RemoteSettings;
            if (tape) {
                std::vector<RemoteSettings::Applied> answers;
                for (const TapeEvent& e : tape->events)
                    if (e.kind == TapeEvent::Kind::Settings)
                        answers.push_back({uint64_t(e.frame) + 1, e.answer});
                // Undoes the shift made when recording: an answer applied at clock frame 121 is
                // taped as frame 120 and handed back here as 121.
                RemoteSettings::SetArrival(RemoteSettings::Arrival::Recorded, std::move(answers));
            } else {
                RemoteSettings::OnApplied([&writer](const RemoteSettings::Applied& a) {
                    writer.settings(int64_t(a.frame) - 1, a.answer);
                });
            }
            if (header.wallClock)
                Oxbrine::Wrappers::IronSourceWrapper::SetRealtimeClock(
                    [tapeBackend] { return tapeBackend->clockSeconds(); });
            else
                Oxbrine::Wrappers::IronSourceWrapper::SetRealtimeClock([] { return engine::time::now(); });
        }
        FrameTimes frameMs;
        double simTotal = 0.0;
        while (!eng.quitRequested()) {
            // The limits are tested before a frame is run, so --frames 3 runs exactly three. A
            // frame that throws is not counted, because the count goes up after it returns.
            if (o.frames && frames >= *o.frames) break;
            if (o.shots && Oxbrine::RunStats::Get().Shots >= *o.shots) break;
            if (tape && tapeBackend->finished()) break;
            eng.runFrame();
            ++frames;
            simTotal += eng.lastSimulationSeconds();
            frameMs.add(eng.lastSimulationSeconds() * 1000.0);
        }
        if (!o.screenshot.empty()) {
            // Cleared first, so that a value still 0 after a failure tells a missing frame from a
            // system error.
            errno = 0;
            if (!eng.backend().screenshot(o.screenshot)) {
                engine::log::error("could not write the screenshot {}: {}", o.screenshot,
                                   errno ? std::strerror(errno) : "no frame was drawn");
                // Only the exit status changes; the summary below is still printed.
                status = 1;
            }
        }
        if (o.summary) {
            // 600 frames that took 1.2 s of simulation give 2 ms; a run without frames gives 0,
            // not a division by zero.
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
    // The session was destroyed with the try block, so the tape is closed after its last use, and
    // before the ring file is renamed or removed below.
    writer.finish(frames);
    if (!tape && !writer.begun()) {
        // The game never started (its store was held or unusable): there is no run to keep.
        std::error_code ec;
        if (!ringFile.empty()) std::filesystem::remove(ringFile, ec);
        if (!o.record.empty()) std::filesystem::remove(o.record, ec);
        // Keeps the next step from saving a file just removed, as status is usually 1 on this
        // path.
        ringFile.clear();
    }
    // Reached with an error that was only logged too, even if the exit status stays 0.
    if ((metError || status != 0) && !ringFile.empty()) {
        const std::string kept = keepAsError(ringFile);
        if (!kept.empty()) engine::log::info("this run met an error; its replay is kept as {}", kept);
    }
    // Comes last so that the message about the kept replay still goes into the log file.
    engine::log::closeFile();
    return status;
}

}  // namespace oxbrine::app
