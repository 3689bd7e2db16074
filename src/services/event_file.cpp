/*
 * Appends events as JSON lines to a file that is opened lazily and rotated by size. append() calls
 * open(), builds the line, rotates if the line would pass the cap, then writes. The descriptor,
 * the byte count and the failure flag are shared between append() and open(), with no locking.
 */
#include "services/event_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/log/log.hpp"

namespace services {

namespace {
// Not from the game's seeded generator: drawing from it would change the game a seed gives.
std::string newSessionId() {
    // Two 32-bit draws, each padded to 8 hex digits, make 16 characters: a draw of 31 becomes
    // "0000001f".
    std::random_device rd;
    return fmt::format("{:08x}{:08x}", rd(), rd());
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
    line["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    line["session"] = session_;
    line["name"] = name;
    if (extra.is_object())
        for (const auto& [k, v] : extra.items()) line[k] = v;
    // Set after the extra fields, so a "params" key in extra does not replace the event's own.
    line["params"] = params.is_null() ? nlohmann::json::object() : params;
    // Replacement characters for bad UTF-8, so a bad caller string cannot throw here.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    // With a cap of 1000, a 950-byte file and a 60-byte line rotate first. An empty file skips
    // this, so a line longer than the cap is still written.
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
        // Counts what was really written, keeping size_ right after a short write.
        size_ += size_t(n);
    }
}

}  // namespace services
