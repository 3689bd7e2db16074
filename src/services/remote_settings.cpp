#include "services/remote_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/rx/observable.hpp"
#include "engine/time/clock.hpp"
#include "services/data_directory.hpp"
#include "services/settings_source.hpp"

namespace services {
namespace {

struct State {
    std::string source;
    nlohmann::json values = nlohmann::json::object();
    bool haveGood = false;  // the values in force came from the source or its last good copy
    std::vector<std::shared_ptr<const RemoteSettings::Handler>> handlers;
    RemoteSettings::Arrival arrival = RemoteSettings::Arrival::AsTheyCome;
    std::vector<RemoteSettings::Applied> recorded;  // Recorded: the answers to apply, in order
    size_t nextRecorded = 0;
    std::function<void(const RemoteSettings::Applied&)> onApplied;
};
State& state() {
    return engine::context().state<State>();
}

struct Outcome {
    bool ok = false;         // a good answer from the source
    bool fromCache = false;  // the source failed and the last good copy stands in
    nlohmann::json values;
    int code = 0;
    std::string error;
};

// Shared by one fetch worker and the game. Either side may go first: the worker owns everything it
// reads with, so a game that ends drops its end and never waits for a source that hangs.
struct Pending {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool waited = false;  // the game waited its longest once already; it takes the answer as it comes
    Outcome outcome;
};

// Written by the game on its own thread while it runs: a fetch that answers after its game ended
// must not write into a data directory that may be gone or in use by the next game.
void writeCopy(const std::string& path, const nlohmann::json& values) {
    // A new file renamed over the old, so a crash mid-write never leaves a torn copy. Made for the
    // user only and never through a link, like the game's other files.
    const std::string tmp = path + ".tmp";
    std::remove(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        engine::log::error("remote settings: cannot write {}: {}", tmp, std::strerror(errno));
        return;
    }
    const std::string text = values.dump() + '\n';
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    const bool ok = ::close(fd) == 0 && written == text.size();
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        engine::log::error("remote settings: cannot write {}", path);
        std::remove(tmp.c_str());
    }
}

Outcome fetchAndCheck(const std::string& source, const std::string& copyPath, bool useCopy) {
    Outcome o;
    const settings::Fetched f = settings::fetch(source);
    o.code = f.code;
    if (f.ok) {
        settings::Parsed p = settings::parse(f.text);
        if (p.ok) {
            o.ok = true;
            o.values = std::move(p.values);
            return o;
        }
        o.error = p.error;
    } else {
        o.error = f.error;
    }
    if (useCopy && !copyPath.empty()) {
        const settings::Fetched c = settings::fetchFile(copyPath);
        settings::Parsed p = c.ok ? settings::parse(c.text) : settings::Parsed{};
        if (p.ok) {
            o.fromCache = true;
            o.values = std::move(p.values);
        }
    }
    return o;
}

std::string describe(const Outcome& o) {
    return nlohmann::json{
        {"ok", o.ok}, {"fromCache", o.fromCache}, {"values", o.values}, {"code", o.code}, {"error", o.error}}
        .dump();
}

// A recorded answer back as the outcome it was; a damaged one is a failed answer.
Outcome outcomeOf(const std::string& answer) {
    Outcome o;
    const auto j = nlohmann::json::parse(answer, nullptr, false);
    if (!j.is_object() || !j.value("values", nlohmann::json()).is_object()) {
        o.error = "the recording's answer is damaged";
        return o;
    }
    o.ok = j.value("ok", false);
    o.fromCache = j.value("fromCache", false);
    o.values = j["values"];
    o.code = j.value("code", 0);
    o.error = j.value("error", std::string());
    return o;
}

void applyOutcome(Outcome& o, const std::string& source) {
    State& s = state();
    if (o.ok) {
        if (const std::string& dir = dataDirectory(); !dir.empty())
            writeCopy(dir + "/" + RemoteSettings::kLastGoodCopy, o.values);
    }
    bool changed = false;
    if (o.ok || o.fromCache) {
        changed = o.values != s.values;
        s.values = std::move(o.values);
    }
    if (!o.ok && !source.empty()) {
        const char* kept = o.fromCache  ? "using its last good copy"
                           : s.haveGood ? "the values in force stay"
                                        : "defaults stay in force";
        engine::log::error("remote settings: cannot read {} ({}); {}", source, o.error, kept);
    }
    s.haveGood = s.haveGood || o.ok || o.fromCache;
    // Those there now, by index rather than over a copy of the list (an answer may come during play):
    // one added meanwhile hears the next answer, and each is kept alive while it runs.
    for (size_t i = 0, n = s.handlers.size(); i < n; ++i) {
        const std::shared_ptr<const RemoteSettings::Handler> h = s.handlers[i];
        (*h)(o.ok, changed, o.code);
    }
}

void repoll(std::shared_ptr<Pending> pending, std::string source);

void apply(Outcome& outcome, const std::string& source, uint64_t frame) {
    State& s = state();
    // Described before it is applied: applying moves the values into force.
    const std::string answer = s.onApplied ? describe(outcome) : std::string();
    applyOutcome(outcome, source);
    if (s.onApplied) s.onApplied(RemoteSettings::Applied{frame, answer});
}

// Checks the worker once per frame on the main thread; see RemoteSettings::Arrival for when it waits.
void poll(std::shared_ptr<Pending> pending, std::string source) {
    State& s = state();
    const uint64_t frame = engine::clock().frameCount;
    if (s.arrival == RemoteSettings::Arrival::Recorded) {
        // A refresh whose answer never applied in the recorded run never applies here either.
        if (s.nextRecorded >= s.recorded.size() || frame < s.recorded[s.nextRecorded].frame)
            return repoll(std::move(pending), std::move(source));
        Outcome outcome = outcomeOf(s.recorded[s.nextRecorded++].answer);
        return apply(outcome, source, frame);
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->done && !pending->waited && s.arrival == RemoteSettings::Arrival::Steady) {
        pending->waited = true;
        const auto longest = std::chrono::duration<double>(RemoteSettings::kLongestWait);
        if (!pending->ready.wait_for(lock, longest, [&] { return pending->done; }))
            engine::log::error("remote settings: no answer within {} s; it applies when it comes",
                               RemoteSettings::kLongestWait);
    }
    if (!pending->done) {
        lock.unlock();
        return repoll(std::move(pending), std::move(source));
    }
    Outcome outcome = std::move(pending->outcome);
    lock.unlock();
    apply(outcome, source, frame);
}

void repoll(std::shared_ptr<Pending> pending, std::string source) {
    engine::rx::mainThreadQueue().post(
        [pending = std::move(pending), source = std::move(source)] { poll(pending, source); });
}

}  // namespace

void RemoteSettings::SetSource(const std::string& source) {
    state().source = source;
}

void RemoteSettings::ForceUpdate() {
    State& s = state();
    if (s.source.empty() && s.arrival != Arrival::Recorded) {
        // Nothing to read: the empty answer applies in the next frame, as a read's would, through a step
        // the queue holds without an allocation (the skin screen asks at every opening).
        engine::rx::mainThreadQueue().post([] {
            Outcome none;
            apply(none, std::string(), engine::clock().frameCount);
        });
        return;
    }
    const std::string source = s.source;
    auto pending = std::make_shared<Pending>();
    if (s.arrival == Arrival::Recorded) {
        pending->done = true;  // nothing to read: a replay's recorded answers
    } else {
        const std::string dir = dataDirectory();
        const std::string copyPath = dir.empty() ? std::string() : dir + "/" + kLastGoodCopy;
        // Detached: it holds only its own copies and the shared result, never the game.
        std::thread([pending, source, copyPath, useCopy = !s.haveGood] {
            Outcome o = fetchAndCheck(source, copyPath, useCopy);
            std::lock_guard lock(pending->mutex);
            pending->outcome = std::move(o);
            pending->done = true;
            pending->ready.notify_all();
        }).detach();
    }
    engine::rx::mainThreadQueue().post([pending, source] { poll(pending, source); });
}

void RemoteSettings::SetArrival(Arrival arrival, std::vector<Applied> recorded) {
    State& s = state();
    s.arrival = arrival;
    s.recorded = std::move(recorded);
    s.nextRecorded = 0;
}

void RemoteSettings::OnApplied(std::function<void(const Applied&)> listener) {
    state().onApplied = std::move(listener);
}

void RemoteSettings::OnUpdated(Handler handler) {
    state().handlers.push_back(std::make_shared<const Handler>(std::move(handler)));
}

bool RemoteSettings::GetBool(std::string_view key, bool def) {
    const auto& v = state().values;
    auto it = v.find(key);
    return it != v.end() && it->is_boolean() ? it->get<bool>() : def;
}

int RemoteSettings::GetInt(std::string_view key, int def) {
    const auto& v = state().values;
    auto it = v.find(key);
    return it != v.end() && it->is_number_integer() ? it->get<int>() : def;
}

}  // namespace services
