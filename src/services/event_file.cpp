#include "services/event_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <nlohmann/detail/conversions/to_chars.hpp>
#include <random>
#include <vector>

#include "engine/log/log.hpp"

namespace services {

namespace {
// Not from the game's seeded generator: drawing from it would change the game a seed gives.
std::string newSessionId() {
    std::random_device rd;
    return fmt::format("{:08x}{:08x}", rd(), rd());
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr auto kDump = nlohmann::json::error_handler_t::replace;

// As JSON's dump writes a string: text that needs no escape or repair goes as it is, anything else
// through the library itself, so both ways of appending write the same bytes.
void putText(std::string& out, std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (!plain) {
        out += nlohmann::json(std::string(text)).dump(-1, ' ', false, kDump);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void putValue(std::string& out, const EventField& f) {
    switch (f.kind) {
        case EventField::Kind::Text:
            putText(out, f.text);
            return;
        case EventField::Kind::Integer:
            fmt::format_to(std::back_inserter(out), "{}", f.integer);
            return;
        case EventField::Kind::Number: {
            if (!std::isfinite(f.number)) {
                out += "null";
                return;
            }
            char digits[64];
            const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, f.number);
            out.append(digits, size_t(end - digits));
            return;
        }
    }
}

void putField(std::string& out, const EventField& f, bool first = false) {
    if (!first) out += ',';
    putText(out, f.key);
    out += ':';
    putValue(out, f);
}
}  // namespace

EventFile::EventFile(std::string path, size_t cap)
    : path_(std::move(path)), cap_(cap), session_(newSessionId()) {}

EventFile::~EventFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool EventFile::open() {
    if (fd_ >= 0) return true;
    // A failed open is final for this object: later events are dropped without another try.
    if (path_.empty() || failed_) return false;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        failed_ = true;  // one line, not one per event
        engine::log::error("events: cannot write {}: {}", path_, std::strerror(errno));
        return false;
    }
    struct stat st {};
    // Appending continues an earlier run's file, so its existing bytes count toward the cap.
    size_ = ::fstat(fd_, &st) == 0 ? size_t(st.st_size) : 0;
    return true;
}

void EventFile::append(const std::string& name, const nlohmann::json& params, const nlohmann::json& extra) {
    if (!open()) return;
    nlohmann::ordered_json line;
    line["time"] = nowMs();
    line["session"] = session_;
    line["name"] = name;
    if (extra.is_object())
        for (const auto& [k, v] : extra.items()) line[k] = v;
    line["params"] = params.is_null() ? nlohmann::json::object() : params;
    // Replacement characters for bad UTF-8, so a bad caller string cannot throw here.
    write(line.dump(-1, ' ', false, kDump) + '\n');
}

void EventFile::appendFields(std::string_view name, std::span<const EventField> params,
                             std::span<const EventField> extra) {
    if (!open()) return;
    // By key, in place of equal keys (an insertion sort: a few fields, and std::stable_sort would take
    // a buffer from the heap), so that of equal keys the last given is the one kept.
    std::array<const EventField*, 16> few;
    std::vector<const EventField*> many;
    if (params.size() > few.size()) many.resize(params.size());
    const std::span<const EventField*> order(many.empty() ? few.data() : many.data(), params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        size_t j = i;
        for (; j > 0 && params[i].key < order[j - 1]->key; --j) order[j] = order[j - 1];
        order[j] = &params[i];
    }

    std::string& out = line_;
    out.clear();
    fmt::format_to(std::back_inserter(out), "{{\"time\":{},\"session\":", nowMs());
    putText(out, session_);
    out += ",\"name\":";
    putText(out, name);
    for (const EventField& f : extra) putField(out, f);
    out += ",\"params\":{";
    bool first = true;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) continue;
        putField(out, *order[i], first);
        first = false;
    }
    out += "}}\n";
    write(out);
}

void EventFile::write(std::string_view text) {
    if (size_ > 0 && size_ + text.size() > cap_) {
        ::close(fd_);
        fd_ = -1;
        std::rename(path_.c_str(), (path_ + ".1").c_str());
        if (!open()) return;
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= size_t(n);
        size_ += size_t(n);
    }
}

}  // namespace services
