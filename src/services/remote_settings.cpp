#include "services/remote_settings.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <chrono>
#include <future>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/rx/observable.hpp"

namespace services {
namespace {

struct State {
    std::string source;
    nlohmann::json values = nlohmann::json::object();
    std::vector<RemoteSettings::Handler> handlers;
};
State& state() { return engine::context().state<State>(); }

}  // namespace

void RemoteSettings::SetSource(const std::string& path) { state().source = path; }

namespace {

struct Result {
    nlohmann::json values;
    bool ok = false;
};

Result readSource(const std::string& source) {
    Result r;
    if (source.empty()) return r;
    std::ifstream in(source);
    if (!in) return r;
    std::stringstream ss;
    ss << in.rdbuf();
    r.values = nlohmann::json::parse(ss.str(), nullptr, false);
    r.ok = r.values.is_object();
    return r;
}

void applyResult(const Result& r, const std::string& source) {
    State& s = state();
    bool changed = false;
    if (r.ok) {
        changed = r.values != s.values;
        s.values = r.values;
    } else if (!source.empty()) {
        engine::log::error("remote settings: cannot read {}; defaults stay in force", source);
    }
    const auto handlers = s.handlers;
    for (auto& h : handlers) h(r.ok, changed, r.ok ? 200 : 0);
}

// Checks the read once per frame on the main thread; the future's owner waits for the thread, so
// nothing outlives the engine's queue.
void poll(std::shared_ptr<std::future<Result>> pending, std::string source) {
    if (pending->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        engine::rx::mainThreadQueue().post([pending, source] { poll(pending, source); });
        return;
    }
    applyResult(pending->get(), source);
}

}  // namespace

void RemoteSettings::ForceUpdate() {
    const std::string source = state().source;
    auto pending = std::make_shared<std::future<Result>>(std::async(std::launch::async, readSource, source));
    engine::rx::mainThreadQueue().post([pending, source] { poll(pending, source); });
}

void RemoteSettings::OnUpdated(Handler handler) { state().handlers.push_back(std::move(handler)); }

bool RemoteSettings::GetBool(const std::string& key, bool def) {
    const auto& v = state().values;
    auto it = v.find(key);
    return it != v.end() && it->is_boolean() ? it->get<bool>() : def;
}

int RemoteSettings::GetInt(const std::string& key, int def) {
    const auto& v = state().values;
    auto it = v.find(key);
    return it != v.end() && it->is_number_integer() ? it->get<int>() : def;
}

}  // namespace services
