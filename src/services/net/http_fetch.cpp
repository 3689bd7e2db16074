// The network half of the remote-settings reader: one GET with cpp-httplib, every limit enforced while
// the answer streams in. Built as a module of its own (see url_source.cpp), so that only a run given a
// URL loads cpp-httplib and OpenSSL.
#include <fmt/format.h>
#include <httplib.h>

#include <chrono>

#include "services/settings_source.hpp"

namespace services::settings {
namespace {

Fetched get(const std::string& url) {
    Fetched f;
    const size_t schemeEnd = url.find("://");
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        f.error = fmt::format("{}:// is not a supported scheme", scheme.substr(0, 16));
        return f;
    }
    const size_t pathStart = url.find_first_of("/?#", schemeEnd + 3);
    const std::string origin = url.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (path.empty() || path[0] != '/') path.insert(0, "/");
    if (const size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    if (origin.size() <= schemeEnd + 3) {
        f.error = "no host in the URL";
        return f;
    }

    httplib::Client client(origin);
    if (!client.is_valid()) {
        f.error = "not a valid URL";
        return f;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kTimeout).count();
    client.set_connection_timeout(seconds, 0);
    client.set_read_timeout(seconds, 0);
    client.set_write_timeout(seconds, 0);
    client.set_follow_location(false);
    client.enable_server_certificate_verification(true);

    // The socket timeouts bound each wait; this bounds a server that trickles bytes just in time.
    const auto deadline = std::chrono::steady_clock::now() + 2 * kTimeout;
    bool tooBig = false, tooSlow = false;
    const auto result = client.Get(
        path,
        [&](const httplib::Response& response) {
            f.code = response.status;
            return response.status == 200;
        },
        [&](const char* data, size_t length) {
            if (std::chrono::steady_clock::now() > deadline) return !(tooSlow = true);
            if (f.text.size() + length > kMaxBytes) return !(tooBig = true);
            f.text.append(data, length);
            return true;
        });
    if (tooBig) {
        f.text.clear();
        f.error = fmt::format("larger than {} bytes", kMaxBytes);
    } else if (tooSlow) {
        f.text.clear();
        f.error = fmt::format("not read within {} s", 2 * kTimeout.count() / 1000.0);
    } else if (f.code != 0 && f.code != 200) {
        f.text.clear();
        f.error = fmt::format("HTTP status {}", f.code);
    } else if (!result) {
        f.text.clear();
        const auto e = result.error();
        f.error = e == httplib::Error::Read || e == httplib::Error::ConnectionTimeout
                      ? fmt::format("no answer within {} s", kTimeout.count() / 1000.0)
                      : httplib::to_string(e);
    } else {
        f.ok = true;
    }
    return f;
}

}  // namespace
}  // namespace services::settings

// The module's one entry point; the game looks it up by this name.
extern "C" __attribute__((visibility("default"))) void oxbrine_fetch_url(const std::string& url,
                                                                         services::settings::Fetched& out) {
    out = services::settings::get(url);
}
