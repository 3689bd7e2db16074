// An append-only file of events, one JSON line each ({"time", "session", "name", "params"}), as the
// analytics service and the social SDK stand-ins keep them. Each line goes to the kernel in one write,
// so a crash loses at most the line being written; past a size cap the file is moved to "<name>.1"
// (replacing the older one) and a new one begun.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace services {

class EventFile {
public:
    static constexpr size_t kDefaultCap = size_t(5) << 20;

    // `path` empty: events go nowhere. The file is opened on the first event.
    explicit EventFile(std::string path = {}, size_t cap = kDefaultCap);
    ~EventFile();
    EventFile(const EventFile&) = delete;
    EventFile& operator=(const EventFile&) = delete;

    // Adds "time" (milliseconds since the epoch) and "session" in front of the given fields.
    void append(const std::string& name, const nlohmann::json& params, const nlohmann::json& extra = {});
    const std::string& path() const { return path_; }
    const std::string& session() const { return session_; }

private:
    bool open();

    std::string path_;
    size_t cap_;
    std::string session_;
    int fd_ = -1;
    size_t size_ = 0;
    bool failed_ = false;
};

}  // namespace services
