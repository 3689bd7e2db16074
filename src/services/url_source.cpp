// URLs are fetched by the network module (net/http_fetch.cpp), opened on the first fetch: cpp-httplib
// and OpenSSL (whose start-up reads its configuration) stay out of every run that reads a file.
#include <string>

#include "engine/platform/shared_library.hpp"
#include "services/settings_source.hpp"

namespace services::settings {

namespace {

using FetchFn = void(const std::string&, Fetched&);

struct NetModule {
    engine::SharedLibrary library;
    FetchFn* fetch = nullptr;
    std::string error;
};

// Beside the executable in a build tree, in the library directory of an installed one.
void openModule(NetModule& m) {
    const std::string exeDir = engine::executableDir();
    std::string why, tried;
    const std::string dirs[] = {exeDir, exeDir + "/" OXBRINE_MODULE_DIR};
    for (const std::string& dir : dirs) {
        if (m.library.open(dir + "/oxbrine-net.so", why)) break;
        if (!tried.empty()) tried.append("; ");
        tried.append(why);
    }
    if (!m.library.isOpen()) {
        m.error = "the network module cannot be loaded (" + tried + ")";
        return;
    }
    if (!m.library.bind(m.fetch, "oxbrine_fetch_url", why)) m.error = why;
}

}  // namespace

Fetched fetchUrl(const std::string& url) {
    // Process-wide and opened once: the module holds code, no game's state.
    static NetModule module;
    static const bool opened = (openModule(module), true);
    (void)opened;
    Fetched f;
    if (!module.fetch) {
        f.error = module.error;
        return f;
    }
    module.fetch(url, f);
    return f;
}

}  // namespace services::settings
