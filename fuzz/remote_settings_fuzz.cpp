// Fuzzes the remote-settings reader: any file leaves the settings readable, and a refresh always
// reports back through the main-thread queue.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/context.hpp"
#include "engine/log/log.hpp"
#include "engine/rx/observable.hpp"
#include "services/remote_settings.hpp"

namespace {

// One temporary file serves the whole process: the static is filled on the first call, and later
// inputs overwrite the same path. mkstemp creates the file, so its descriptor can be closed at
// once and only the name kept.
const std::string& sourceFile() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/oxbrine-fuzz-remote-XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        return std::string(tmpl);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::log::setQuiet(true);
    {
        // The stream lives in its own block, so its bytes are flushed and the file closed before
        // the refresh below can read it.
        std::ofstream out(sourceFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    engine::Context game;  // a fresh game's settings for every input
    services::RemoteSettings::SetSource(sourceFile());
    bool reported = false;
    services::RemoteSettings::OnUpdated([&](bool, bool, int) { reported = true; });
    services::RemoteSettings::ForceUpdate();
    auto& queue = engine::rx::mainThreadQueue();
    // Up to 100000 rounds with 50 microseconds between them give a refresh at least 5 seconds;
    // after that a missing report counts as a hang and aborts.
    for (int i = 0; i < 100000 && !reported; ++i) {
        queue.beginFrame();
        queue.run();
        if (!reported) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!reported) std::abort();
    for (const char* key : {"ShowReleaseContent", "InterstitialCooldown", "AdsEnabled", "", "x"}) {
        (void)services::RemoteSettings::GetBool(key, true);
        (void)services::RemoteSettings::GetInt(key, 7);
    }
    return 0;
}
