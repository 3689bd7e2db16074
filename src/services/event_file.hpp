// An append-only file of events, one JSON line each ({"time", "session", "name", "params"}), as the
// analytics service and the social SDK stand-ins keep them. Each line goes to the kernel in one write,
// so a crash loses at most the line being written; past a size cap the file is moved to "<name>.1"
// (replacing the older one) and a new one begun.
#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace services {

// One field of an event: a text, an integer or a number, as a JSON value holding it would be written.
struct EventField {
    enum class Kind { Text, Integer, Number };
    EventField(std::string_view key, std::string_view text) : key(key), kind(Kind::Text), text(text) {}
    EventField(std::string_view key, const char* text) : EventField(key, std::string_view(text)) {}
    EventField(std::string_view key, int integer) : key(key), kind(Kind::Integer), integer(integer) {}
    EventField(std::string_view key, float number) : key(key), kind(Kind::Number), number(number) {}

    std::string_view key;
    Kind kind;
    std::string_view text;
    int64_t integer = 0;
    double number = 0;
};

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
    // The same line from fields, formatted into a buffer the file keeps: an event takes no memory once the
    // buffer is as long as the longest line. Params are written by key, as a JSON object orders them (the
    // last of equal keys wins); extra fields in the order given, with keys other than those added here.
    void appendFields(std::string_view name, std::span<const EventField> params,
                      std::span<const EventField> extra = {});
    const std::string& path() const { return path_; }
    const std::string& session() const { return session_; }

private:
    bool open();
    void write(std::string_view text);

    std::string path_;
    size_t cap_;
    std::string session_;
    int fd_ = -1;
    size_t size_ = 0;
    bool failed_ = false;
    std::string line_;  // the line being written, kept for its capacity
};

}  // namespace services
