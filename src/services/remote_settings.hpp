// Remote settings: bool and integer values by key with defaults. A refresh reads the configured source
// (a JSON file) off the main thread; its completion reaches the handlers through the main-thread queue.
// Bad or missing data leaves the defaults in force. Source, values and handlers belong to the current
// game.
#pragma once
#include <functional>
#include <string>

namespace services {

struct RemoteSettings {
    using Handler = std::function<void(bool fromServer, bool changed, int responseCode)>;
    // The JSON file to read ({"Key": value, ...}); empty means no source (defaults only).
    static void SetSource(const std::string& path);
    static void ForceUpdate();
    static void OnUpdated(Handler handler);
    static bool GetBool(const std::string& key, bool def);
    static int GetInt(const std::string& key, int def);
};

}  // namespace services
