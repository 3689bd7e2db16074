// Remote settings: bool and integer values by key with defaults. A refresh reads the configured source
// (a JSON file, or an http:// or https:// URL) on a worker thread of its own, within the limits of
// settings_source.hpp; its completion reaches the handlers through the main-thread queue. A good answer
// replaces the values and is kept in the data directory; a bad one keeps what is in force and says so
// in one log line, except that while nothing good has arrived yet the kept copy of an earlier run
// stands in. A game that ends never waits for a fetch. Source, values and handlers belong to the
// current game.
#pragma once
#include <functional>
#include <string>
#include <string_view>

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
};

}  // namespace services
