// Remote settings: bool and integer values by key with defaults. A refresh reads the configured source
// (a JSON file, or an http:// or https:// URL) on a worker thread of its own, within the limits of
// settings_source.hpp; its completion reaches the handlers through the main-thread queue. A good answer
// replaces the values and is kept in the data directory; a bad one keeps what is in force and says so
// in one log line, except that while nothing good has arrived yet the kept copy of an earlier run
// stands in. A game that ends never waits for a fetch. Source, values and handlers belong to the
// current game.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

struct RemoteSettings {
    // The last good answer, in the data directory.
    static constexpr const char* kLastGoodCopy = "remote_settings.last.json";

    using Handler = std::function<void(bool fromServer, bool changed, int responseCode)>;
    // A file path or URL of a JSON object ({"Key": value, ...}); empty means no source (defaults only).
    static void SetSource(const std::string& source);
    static void ForceUpdate();
    static void OnUpdated(Handler handler);
    static bool GetBool(std::string_view key, bool def);
    static int GetInt(std::string_view key, int def);

    // When answers are applied. `AsTheyCome` (the default, a window game): in the first frame after the
    // worker is done, so a slow source never holds a frame. `Steady` (a headless game): in the first
    // frame after the refresh, waiting for the worker if need be (at most `kLongestWait`; past it that
    // answer applies as it comes), so a seed gives the same game. `Recorded` (a replay): no source is
    // read; the answers of a recording apply in the frames they applied in then.
    enum class Arrival { AsTheyCome, Steady, Recorded };
    static constexpr double kLongestWait = 5.0;  // seconds; the source's own limits end a fetch sooner
    struct Applied {
        uint64_t frame = 0;  // the clock's frame count
        std::string answer;  // the outcome as applied, in a form Recorded takes back
    };
    static void SetArrival(Arrival arrival, std::vector<Applied> recorded = {});
    // Hears every applied answer: a recording keeps them.
    static void OnApplied(std::function<void(const Applied&)> listener);
};

}  // namespace services
