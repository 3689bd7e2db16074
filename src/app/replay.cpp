/*
 * Turns a run's starting state and input changes into the bytes of a tape and back, and picks the
 * names the tapes are kept under. A TapeWriter is given its files first, then begin, then event
 * calls closed by endFrame in each frame, then finish; the events gather in one buffer that goes
 * to every file as checked chunks. loadTape verifies a chunk before it decodes it, the first with
 * decodeHeader and the rest with decodeEvent. The writing and reading halves mirror each other
 * field by field, so a change to one needs the same change in the other.
 */
#include "app/replay.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/platform/read_file.hpp"

namespace oxbrine::app {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'O', 'X', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr uint32_t kFormat = 1;
// The largest payload loadTape accepts, so a damaged length field is refused before it is used.
constexpr size_t kChunkLimit = 1 << 20;
constexpr size_t kFlushBytes = 4096;
constexpr int64_t kFlushFrames = 60;
// Counts the file about to be made: nextRingFile leaves at most four of those it found.
constexpr int kRingSize = 5;

// Passing an earlier result as h continues the hash, so several buffers hash as if they were
// joined; contentDigest relies on this. The xor comes before the multiplication, which is what
// makes it FNV-1a.
uint64_t fnv1a(const uint8_t* data, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Seven bits a byte, lowest first, with the top bit set on every byte but the last. 300 becomes
// 0xAC 0x02, and values under 128 take one byte.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v) | 0x80);
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Stores the exact bit pattern rather than a rounded text form, so a replay gets the same float
// back.
void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}
void putText(std::vector<uint8_t>& out, const std::string& s) {
    putVarint(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
}

// Reads what the writer put; any read past the end marks the cursor bad.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    bool bad = false;
    bool more() const { return !bad && p < end; }
    uint8_t byte() {
        if (p >= end) {
            bad = true;
            return 0;
        }
        return *p++;
    }
    // Takes at most ten bytes, enough for 64 bits; if the tenth still asks for more, the cursor
    // goes bad. Past the end byte() gives 0, which has no continuation bit, so the loop ends there
    // with bad already set.
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        bad = true;
        return 0;
    }
    uint64_t fixed(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(byte()) << (8 * i);
        return v;
    }
    float real() {
        const auto bits = uint32_t(fixed(4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string text() {
        const uint64_t n = varint();
        // The length is compared with the bytes left before the string is built, so a damaged
        // length cannot cause a huge allocation or a read past the end.
        if (bad || n > uint64_t(end - p)) {
            bad = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), size_t(n));
        p += n;
        return s;
    }
};

std::vector<uint8_t> encodeHeader(const TapeHeader& h) {
    std::vector<uint8_t> out;
    putText(out, h.version);
    putU64(out, h.seed);
    putU64(out, h.contentDigest);
    out.push_back(h.wallClock ? 1 : 0);
    for (float f : {h.screen.x, h.screen.y, h.dpi, h.safeArea.x, h.safeArea.y, h.safeArea.z, h.safeArea.w})
        putFloat(out, f);
    putVarint(out, h.progress.size());
    for (const auto& e : h.progress) {
        putText(out, e.key);
        out.push_back(e.text ? 1 : 0);
        if (e.text)
            putText(out, e.value);
        else
            putU32(out, uint32_t(e.number));
    }
    return out;
}

// Reads the fields in the order encodeHeader puts them. It also fails when bytes are left over,
// since a header that decodes short does not match this layout.
bool decodeHeader(Cursor& c, TapeHeader& h) {
    h.version = c.text();
    h.seed = c.fixed(8);
    h.contentDigest = c.fixed(8);
    h.wallClock = c.byte() != 0;
    float f[7];
    for (float& v : f) v = c.real();
    h.screen = {f[0], f[1]};
    h.dpi = f[2];
    h.safeArea = {f[3], f[4], f[5], f[6]};
    const uint64_t n = c.varint();
    // Testing bad on each pass stops a damaged count from adding empty entries long after the
    // bytes have run out.
    for (uint64_t i = 0; i < n && !c.bad; ++i) {
        engine::PrefStore::Entry e;
        e.key = c.text();
        e.text = c.byte() != 0;
        if (e.text)
            e.value = c.text();
        else
            e.number = int32_t(uint32_t(c.fixed(4)));
        h.progress.push_back(std::move(e));
    }
    return !c.bad && c.p == c.end;
}

// Frames are stored as the distance from the previous event: 120, 0, 5 means frames 120, 120 and
// 125. The caller keeps the running frame across chunks, because the writer does not restart its
// count at a flush.
bool decodeEvent(Cursor& c, int64_t& frame, TapeEvent& e) {
    frame += int64_t(c.varint());
    e.frame = frame;
    const uint8_t kind = c.byte();
    // Checked before the cast, so the switch below only meets kinds it has a case for.
    if (kind < uint8_t(TapeEvent::Kind::Pointer) || kind > uint8_t(TapeEvent::Kind::End)) return false;
    e.kind = TapeEvent::Kind(kind);
    switch (e.kind) {
        case TapeEvent::Kind::Pointer: {
            const uint8_t bits = c.byte();
            e.pointer.held = bits & 1;
            e.pointer.down = bits & 2;
            e.pointer.up = bits & 4;
            e.pointer.position.x = c.real();
            e.pointer.position.y = c.real();
            break;
        }
        case TapeEvent::Kind::FrameTime:
            e.frameTime = c.real();
            break;
        case TapeEvent::Kind::Clock:
            e.clockMs = c.varint();
            break;
        case TapeEvent::Kind::Screen:
            e.screen.x = c.real();
            e.screen.y = c.real();
            break;
        case TapeEvent::Kind::Keys: {
            const uint64_t bits = c.varint();
            engine::Keyboard& k = e.keys;
            // The position in this list is the bit number, and it must match the list in
            // TapeWriter::keys. Left and shoot together are bits 0 and 4, stored as 17.
            bool* const flags[] = {&k.left,  &k.right, &k.pullMore, &k.pullLess, &k.shoot,
                                   &k.enter, &k.next,  &k.previous, &k.back};
            for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = bits >> i & 1;
            break;
        }
        case TapeEvent::Kind::Background:
            e.background = c.byte() != 0;
            break;
        case TapeEvent::Kind::Settings:
            e.answer = c.text();
            break;
        case TapeEvent::Kind::End:
            break;
    }
    return !c.bad;
}

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the file it
// points to is not truncated.
int openForWriting(const std::string& path, int extra) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extra, 0600);
}

// The sequence number of a ring file name, or -1.
long ringNumber(const std::string& name) {
    constexpr std::string_view prefix = "recent-", suffix = ".oxreplay";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits at most keep the value within a 32-bit long, so stol cannot throw.
    // "recent-000012.oxreplay" gives 12, while a name starting with "error-" has already given -1.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return -1;
    return std::stol(digits);
}

}  // namespace

// The closing record carries the frame count itself, while other events carry the index of their
// frame. A finished run of 300 frames gives 300; one cut off after an event in frame 250 gives
// 251.
int64_t Tape::frames() const {
    if (events.empty()) return 0;
    // A tape cut short ends with the last frame it holds.
    return complete ? events.back().frame : events.back().frame + 1;
}

bool loadTape(const std::string& path, Tape& tape, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = fmt::format("{} cannot be read: {}", path, std::strerror(errno));
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Twelve bytes are the eight of the magic and the four of the format number.
    if (bytes.size() < 12 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
        why = fmt::format("{} is not an Oxbrine recording", path);
        return false;
    }
    Cursor file{bytes.data() + 8, bytes.data() + bytes.size()};
    if (const auto format = uint32_t(file.fixed(4)); format != kFormat) {
        why = fmt::format("{} is a recording of format {}; this game reads format {}", path, format, kFormat);
        return false;
    }
    // Failures above leave the caller's tape as it was; failures below can leave it partly filled,
    // so it is only meaningful when the result is true.
    tape = Tape{};
    bool first = true;
    int64_t frame = 0;
    while (file.more()) {
        const size_t at = size_t(file.p - bytes.data());
        const uint64_t length = file.fixed(4);
        const uint64_t check = file.fixed(8);
        // The order matters: the length has to be known to lie inside the file before fnv1a reads
        // that many bytes.
        if (file.bad || length > kChunkLimit || length > uint64_t(file.end - file.p) ||
            fnv1a(file.p, size_t(length)) != check) {
            why = fmt::format("{} is damaged: the chunk at byte {} fails its check", path, at);
            return false;
        }
        // A cursor limited to this chunk keeps a broken event from reading on into the next one.
        Cursor chunk{file.p, file.p + length};
        file.p += length;
        if (first) {
            first = false;
            if (!decodeHeader(chunk, tape.header)) {
                why = fmt::format("{} is damaged: its header cannot be read", path);
                return false;
            }
            continue;
        }
        while (chunk.more()) {
            TapeEvent e;
            // Nothing may follow the closing record, so an event met once complete is set counts
            // as damage.
            if (tape.complete || !decodeEvent(chunk, frame, e)) {
                why = fmt::format("{} is damaged: the events at byte {} cannot be read", path, at);
                return false;
            }
            tape.complete = e.kind == TapeEvent::Kind::End;
            tape.events.push_back(e);
        }
    }
    if (first) {
        why = fmt::format("{} is damaged: it has no header", path);
        return false;
    }
    return true;
}

uint64_t contentDigest(const std::string& assetsDir) {
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path base(assetsDir);
    // Names relative to the directory by their text alone: fs::relative would resolve every path
    // component of every file on disk.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().lexically_relative(base).generic_string());
    // Directory iteration has no fixed order, so the names are sorted to give the same files the
    // same digest.
    std::sort(files.begin(), files.end());
    uint64_t h = fnv1a(nullptr, 0);
    std::string bytes;
    for (const auto& name : files) {
        engine::readWholeFile((base / name).string(), bytes);  // an unreadable file counts as empty
        // The NUL marks where the name ends, so name "a" with bytes "bc" does not hash like name
        // "ab" with bytes "c".
        h = fnv1a(reinterpret_cast<const uint8_t*>(name.data()), name.size() + 1, h);  // with its NUL
        h = fnv1a(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), h);
    }
    return h;
}

TapeWriter::TapeWriter() {
    buffer_.reserve(2 * kFlushBytes);
}

TapeWriter::~TapeWriter() {
    for (int fd : fds_) ::close(fd);
}

// To be called before begin, which writes the magic and header only to the files added so far.
bool TapeWriter::addFile(const std::string& path, std::string& why) {
    const int fd = openForWriting(path, O_TRUNC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    fds_.push_back(fd);
    return true;
}

void TapeWriter::begin(const TapeHeader& header) {
    std::vector<uint8_t> start(std::begin(kMagic), std::end(kMagic));
    putU32(start, kFormat);
    const std::vector<uint8_t> payload = encodeHeader(header);
    putU32(start, uint32_t(payload.size()));
    putU64(start, fnv1a(payload.data(), payload.size()));
    start.insert(start.end(), payload.begin(), payload.end());
    for (int fd : fds_)
        if (::write(fd, start.data(), start.size()) < 0) continue;  // a full disk costs the recording only
    begun_ = true;
}

// Starts every event; the caller appends the payload for that kind straight after it.
void TapeWriter::mark(int64_t frame, TapeEvent::Kind kind) {
    putVarint(buffer_, uint64_t(frame - lastFrame_));
    buffer_.push_back(uint8_t(kind));
    lastFrame_ = frame;
}

void TapeWriter::pointer(int64_t frame, const engine::Pointer& p) {
    mark(frame, TapeEvent::Kind::Pointer);
    buffer_.push_back(uint8_t((p.held ? 1 : 0) | (p.down ? 2 : 0) | (p.up ? 4 : 0)));
    putFloat(buffer_, p.position.x);
    putFloat(buffer_, p.position.y);
}

void TapeWriter::frameTime(int64_t frame, float dt) {
    mark(frame, TapeEvent::Kind::FrameTime);
    putFloat(buffer_, dt);
}

void TapeWriter::clock(int64_t frame, uint64_t ms) {
    mark(frame, TapeEvent::Kind::Clock);
    putVarint(buffer_, ms);
}

void TapeWriter::screen(int64_t frame, glm::vec2 size) {
    mark(frame, TapeEvent::Kind::Screen);
    putFloat(buffer_, size.x);
    putFloat(buffer_, size.y);
}

void TapeWriter::keys(int64_t frame, const engine::Keyboard& k) {
    mark(frame, TapeEvent::Kind::Keys);
    const bool flags[] = {k.left,  k.right, k.pullMore, k.pullLess, k.shoot,
                          k.enter, k.next,  k.previous, k.back};
    uint64_t bits = 0;
    for (size_t i = 0; i < std::size(flags); ++i) bits |= uint64_t(flags[i]) << i;
    putVarint(buffer_, bits);
}

void TapeWriter::background(int64_t frame, bool inBackground) {
    mark(frame, TapeEvent::Kind::Background);
    buffer_.push_back(inBackground ? 1 : 0);
}

void TapeWriter::settings(int64_t frame, const std::string& answer) {
    mark(frame, TapeEvent::Kind::Settings);
    putText(buffer_, answer);
}

void TapeWriter::endFrame(int64_t frame) {
    // After a quiet stretch the first event goes out in its own frame: with the last flush at
    // frame 100, an event at frame 500 is already 400 frames past it.
    if (!buffer_.empty() && (buffer_.size() >= kFlushBytes || frame - lastFlush_ >= kFlushFrames)) {
        flush();
        lastFlush_ = frame;
    }
}

void TapeWriter::flush() {
    // Events noted before begin stay in the buffer, so they cannot land in a file ahead of its
    // header.
    if (buffer_.empty() || !begun_) return;
    uint8_t head[12];
    const auto length = uint32_t(buffer_.size());
    const uint64_t check = fnv1a(buffer_.data(), buffer_.size());
    for (int i = 0; i < 4; ++i) head[i] = uint8_t(length >> (8 * i));
    for (int i = 0; i < 8; ++i) head[4 + i] = uint8_t(check >> (8 * i));
    for (int fd : fds_) {
        if (::write(fd, head, sizeof head) < 0) continue;
        if (::write(fd, buffer_.data(), buffer_.size()) < 0) continue;
    }
    // Clearing keeps the capacity, so later frames reuse the same memory.
    buffer_.clear();
}

void TapeWriter::finish(int64_t frames) {
    if (!begun_) return;
    mark(frames, TapeEvent::Kind::End);
    flush();
    for (int fd : fds_) ::close(fd);
    // Emptied so the destructor does not close the same descriptors again.
    fds_.clear();
}

std::string nextRingFile(const std::string& dataDir, std::string& why) {
    const fs::path dir = fs::path(dataDir) / "replays";
    // Makes only the last folder, so the data directory has to exist already. One left by an
    // earlier run is fine.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = fmt::format("cannot make {}: {}", dir.string(), std::strerror(errno));
        return {};
    }
    std::vector<long> numbers;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (const long n = ringNumber(it->path().filename().string()); n >= 0) numbers.push_back(n);
    // Sorted so the last number is the newest and removal starts at the oldest. With 3 to 7
    // present, 3 is removed and the new file is 8.
    std::sort(numbers.begin(), numbers.end());
    const long next = numbers.empty() ? 1 : numbers.back() + 1;
    // Room for the new one: the oldest go.
    for (size_t i = 0; i + kRingSize <= numbers.size(); ++i)
        fs::remove(dir / fmt::format("recent-{:06}.oxreplay", numbers[i]), ec);
    return (dir / fmt::format("recent-{:06}.oxreplay", next)).string();
}

std::string keepAsError(const std::string& ringFile) {
    fs::path to(ringFile);
    std::string name = to.filename().string();
    // Expects a name that begins with "recent", as nextRingFile makes it. The new prefix no longer
    // matches ringNumber, so later runs neither count nor remove the file.
    name.replace(0, std::string_view("recent").size(), "error");
    to.replace_filename(name);
    std::error_code ec;
    fs::rename(ringFile, to, ec);
    // An empty string means the rename failed.
    return ec ? std::string() : to.string();
}

}  // namespace oxbrine::app
