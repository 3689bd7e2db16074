/*
 * Reads settings text from a file or URL and checks it before it is used. fetch() picks the
 * reader, whose text the caller then passes to parse(). Both report failure through ok and error
 * in the result. The helpers at the top guard the parser's recursion depth and close the file
 * descriptor on each return path.
 */
#include "services/settings_source.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace services::settings {

namespace {

// The parser and the value's destructor recurse per level, so depth is checked on the raw text first.
bool nestedTooDeep(std::string_view text) {
    // Brackets inside strings do not count, and an escaped quote does not end a string. The
    // outermost object is level 1, so 32 open levels pass and the 33rd is refused.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Owns the descriptor: a copy would close it a second time.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Fetched fetch(const std::string& source) {
    if (source.find("://") != std::string::npos) return fetchUrl(source);
    return fetchFile(source);
}

Fetched fetchFile(const std::string& path) {
    Fetched f;
    // Non-blocking, so a FIFO without a writer cannot stall the open; every wait below has a deadline.
    Fd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) {
        f.error = std::strerror(errno);
        return f;
    }
    struct stat st {};
    if (::fstat(in.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        f.error = "a directory";
        return f;
    }
    // One deadline covers the whole read, not each chunk.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n > 0) {
            // Checked before appending, so the text held never exceeds kMaxBytes.
            if (f.text.size() + size_t(n) > kMaxBytes) {
                f.text.clear();
                f.error = fmt::format("larger than {} bytes", kMaxBytes);
                return f;
            }
            f.text.append(buf, size_t(n));
        } else if (n == 0) {
            // End of file. A FIFO without a writer also ends here, with empty text that parse()
            // then refuses as "empty".
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{in.fd, POLLIN, 0};
            // Waits only for what is left: 1500 ms into a 2000 ms limit, poll gets at most 500 ms.
            // Data or an interrupted poll goes back to read.
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) == 0) {
                f.error = fmt::format("no data within {} s", kTimeout.count() / 1000.0);
                return f;
            }
        } else {
            f.error = std::strerror(errno);
            return f;
        }
        // Also checked after successful reads, since a source that keeps delivering data may never
        // reach the poll branch.
        if (std::chrono::steady_clock::now() > deadline) {
            f.text.clear();
            f.error = fmt::format("not read within {} s", kTimeout.count() / 1000.0);
            return f;
        }
    }
    f.ok = true;
    f.code = 200;
    return f;
}

Parsed parse(std::string_view text) {
    Parsed p;
    if (text.size() > kMaxBytes) {
        p.error = fmt::format("larger than {} bytes", kMaxBytes);
        return p;
    }
    if (nestedTooDeep(text)) {
        p.error = fmt::format("nested deeper than {} levels", kMaxDepth);
        return p;
    }
    // With exceptions off, bad syntax comes back as a discarded value, which is replaced by null
    // below.
    p.values = nlohmann::json::parse(text, nullptr, false);
    if (p.values.is_discarded()) {
        p.values = nullptr;
        p.error = text.empty() ? "empty" : "not JSON";
        return p;
    }
    if (!p.values.is_object()) {
        p.error = "not a JSON object";
        return p;
    }
    for (const auto& [key, value] : p.values.items()) {
        // The parser stores non-negative integers as unsigned, so they are compared as such:
        // 2147483648 is refused, and 18446744073709551615 cannot wrap to -1 and pass. A number
        // such as 1.0 is a float and is refused too.
        const bool isInt =
            value.is_number_integer() &&
            (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
                                        : value.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                              value.get<int64_t>() <= std::numeric_limits<int>::max());
        if (!value.is_boolean() && !isInt) {
            // One bad entry refuses the whole answer. values stays filled here, so callers must
            // test ok first.
            p.error = fmt::format("\"{}\" is neither a bool nor an integer", key.substr(0, 40));
            return p;
        }
    }
    p.ok = true;
    return p;
}

}  // namespace services::settings
