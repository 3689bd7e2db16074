#include "engine/prefs/pref_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/log/log.hpp"
#include "engine/memory/size_class_heap.hpp"
#include "engine/prefs/log_vfs.hpp"

namespace engine {
namespace {

constexpr int kKindInt = 1;
constexpr int kKindText = 2;

// Pages stay SQLite's 4 kB. Pages of 32 kB would hold a field of 150 cubes in one page, which saves
// a third of its cost, but every commit writes whole pages and most are a score or a small field: a
// game would write four times the bytes.
// Bytes a row takes beyond its key and text, at most: the record and cell headers.
constexpr size_t kRowOverhead = 32;

const char* const kStatementSql[] = {
    "SELECT kind, int_value, text_value FROM prefs WHERE key = ?1",
    // A key already stored is updated in place: its row keeps its id, so its index entry is left as it is.
    "INSERT INTO prefs(key, kind, int_value, text_value) VALUES(?1, 1, ?2, NULL) "
    "ON CONFLICT(key) DO UPDATE SET kind = 1, int_value = excluded.int_value, text_value = NULL",
    "INSERT INTO prefs(key, kind, int_value, text_value) VALUES(?1, 2, NULL, ?2) "
    "ON CONFLICT(key) DO UPDATE SET kind = 2, int_value = NULL, text_value = excluded.text_value",
    "DELETE FROM prefs WHERE key = ?1",
    // A text longer than a page: an update writes the row's new overflow pages before it frees the old
    // ones, so the old text is cleared first, in the same commit, and its pages are taken again.
    "UPDATE prefs SET text_value = NULL WHERE key = ?1",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};

// Resets a cached statement when the call using it returns, whatever path it takes.
class Use {
public:
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    sqlite3_stmt* s_;
};

// An empty view may have no data pointer, which SQLite would bind as NULL instead of an empty text.
void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data() ? text.data() : "", int(text.size()), SQLITE_STATIC);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isSymlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Failures that say nothing about the file itself; moving the file aside would not help and could
// throw away good progress.
bool isEnvironmentFailure(int rc) {
    switch (rc & 0xff) {
        case SQLITE_FULL:
        case SQLITE_NOMEM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_INTERRUPT:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return true;
        default:
            return false;
    }
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse to replace; the store lock keeps other games out of the check.
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Moves the database and its -wal/-shm files to `<path>.broken-<time>[-n]`, never over an existing file.
// A -wal left beside a fresh database would be replayed into it, so one that cannot be moved is deleted.
bool moveAside(const std::string& path, std::string& moved, std::string& why) {
    const std::string stamp = timestamp();
    for (int n = 1; n < 1000; ++n) {
        std::string target = path + ".broken-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (exists(target) || exists(target + "-wal") || exists(target + "-shm")) continue;
        if (!renameNoReplace(path, target)) {
            if (errno == EEXIST) continue;
            why = std::strerror(errno);
            return false;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::string side = path + suffix;
            if (!exists(side) || renameNoReplace(side, target + suffix)) continue;
            if (::unlink(side.c_str()) != 0) {
                why = fmt::format("cannot remove {}: {}", side, std::strerror(errno));
                return false;
            }
        }
        moved = std::move(target);
        return true;
    }
    why = "no free name to move it to";
    return false;
}

// SQLite's own default: the log is copied back into the file at about 4 MB (1 000 pages of 4 kB).
constexpr int kCheckpointBytes = 4'096'000;
// The log starts over only when a write finds it wholly copied back, which writes in quick succession
// (a fast headless run) may never let a checkpoint on another thread achieve. Past this many times
// kCheckpointBytes, the writer checkpoints itself, as SQLite would, so the log stays below about 16 MB.
constexpr int kMostCheckpoints = 4;

int checkpoint(sqlite3* db, const char* name) {
    return sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace

// Copies the write-ahead log back into the database file on a thread of its own, through a second
// connection. A checkpoint syncs the log and then the file to disk, which takes milliseconds; done
// by the committing connection, as SQLite does by default, it would stall one save in every hundred
// or so. Commits never wait for it: WAL lets one connection write while another checkpoints. (The
// write that starts the log over still syncs its header: one sync per round of the log.)
class PrefStore::Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Runs a checkpoint on the caller's connection once the thread's pass, if any, is over, so that
    // it copies the whole log.
    void checkpointHere(sqlite3* db, const char* name) {
        std::lock_guard pass(pass_);
        checkpoint(db, name);
    }

    // Whether a log of this many frames calls for a pass: at each further `every` frames since the last
    // one asked for, so that writes in quick succession do not keep the thread syncing.
    bool due(int frames, int every) {
        if (frames <= requestedAt_) requestedAt_ = 0;  // every commit adds frames: the log started over
        if (frames - requestedAt_ < every) return false;
        requestedAt_ = frames;
        return true;
    }

    // False when the thread has no connection to checkpoint with.
    bool request() {
        {
            std::lock_guard lock(mutex_);
            if (broken_) return false;
            wanted_ = true;
        }
        wake_.notify_one();
        return true;
    }

private:
    void run() {
        sqlite3* db = nullptr;
        const bool opened = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                            prefs::logVfsName()) == SQLITE_OK;
        if (opened) {
            // Closing is the owning connection's: only it may delete the log.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        }
        std::unique_lock lock(mutex_);
        broken_ = !opened;
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ || stopping_; });
            if (stopping_) break;
            wanted_ = false;
            lock.unlock();
            // Passive: it copies what no reader needs and never blocks the writer. What it cannot copy
            // now is taken by the next request.
            if (opened) {
                std::lock_guard pass(pass_);
                checkpoint(db, "main");
            }
            lock.lock();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    const std::string path_;
    std::mutex mutex_;  // guards the flags
    std::mutex pass_;   // held for each checkpoint
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    bool broken_ = false;
    int requestedAt_ = 0;  // the writer's only
    std::thread thread_;   // last, so that it starts once the members it reads exist
};

int PrefStore::onCommit(void* store, sqlite3* db, const char* name, int frames) {
    auto* self = static_cast<PrefStore*>(store);
    if (frames < self->checkpointFrames_) return SQLITE_OK;
    if (self->path_ == kInMemory) return SQLITE_OK;
    if (!self->checkpointer_) {
        try {
            self->checkpointer_ = std::make_unique<Checkpointer>(self->path_);
        } catch (const std::exception&) {
        }
    }
    if (!self->checkpointer_) {
        checkpoint(db, name);  // no thread to be had: here, as SQLite would
    } else if (frames >= kMostCheckpoints * self->checkpointFrames_) {
        self->checkpointer_->checkpointHere(db, name);
    } else if (self->checkpointer_->due(frames, self->checkpointFrames_) && !self->checkpointer_->request()) {
        checkpoint(db, name);
    }
    return SQLITE_OK;
}

PrefStore::PrefStore() = default;

PrefStore::~PrefStore() {
    close();
}

PrefStore::OpenResult PrefStore::open(std::string_view pathView) {
    close();
    path_ = pathView;
    const std::string path = path_;
    std::string why;
    if (path == kInMemory) {
        if (openDatabase(why) == SQLITE_OK) return {OpenStatus::Ok, {}};
        close();
        return {OpenStatus::Failed, "cannot open a store in memory: " + why};
    }

    // Links would put the store (or its companions) outside the data directory.
    for (const char* suffix : {"", "-wal", "-shm", ".lock"}) {
        if (!isSymlink(path + suffix)) continue;
        close();
        return {OpenStatus::Failed,
                fmt::format("{}{} is a symbolic link; the game does not follow links in its data directory",
                            path, suffix)};
    }
    const std::string lockPath = path + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        const int e = errno;
        close();
        return {OpenStatus::Failed, fmt::format("cannot create {}: {}", lockPath, std::strerror(e))};
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        close();
        if (e == EWOULDBLOCK) {
            return {OpenStatus::Locked, fmt::format("{} is in use by another running game", path)};
        }
        return {OpenStatus::Failed, fmt::format("cannot lock {}: {}", lockPath, std::strerror(e))};
    }

    // A file the game may not write is the player's to fix, not damage: it is left exactly as it is.
    if (exists(path)) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            const int e = errno;
            close();
            return {OpenStatus::Failed,
                    fmt::format("{} cannot be opened for writing ({}); it was left as it is", path,
                                std::strerror(e))};
        }
        ::close(fd);
    }

    const int rc = openDatabase(why);
    if (rc == SQLITE_OK) return {OpenStatus::Ok, {}};
    if (isEnvironmentFailure(rc) || !isRegularFile(path)) {
        close();
        return {OpenStatus::Failed, fmt::format("cannot open {}: {}", path, why)};
    }

    std::string moved, moveWhy;
    if (!moveAside(path, moved, moveWhy)) {
        close();
        return {OpenStatus::Failed,
                fmt::format("{} is unusable ({}) and could not be moved aside: {}", path, why, moveWhy)};
    }
    std::string line = fmt::format(
        "progress store {} was unusable ({}); moved it to {} and started a fresh one", path, why, moved);
    log::error("{}", line);
    if (openDatabase(why) != SQLITE_OK) {
        close();
        return {OpenStatus::Failed, fmt::format("cannot start a fresh store at {}: {}", path, why)};
    }
    return {OpenStatus::Recovered, std::move(line)};
}

void PrefStore::close() {
    closeDatabase();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
    lockFd_ = -1;
    path_.clear();
    failing_ = false;
}

void PrefStore::closeDatabase() {
    // Gone before the owning connection closes, so that closing can checkpoint and delete the log.
    checkpointer_.reset();
    for (sqlite3_stmt*& s : statements_) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

int PrefStore::openDatabase(std::string& why) {
    // SQLite's memory comes from a heap of ours, installed before main by its static initialiser: a write
    // takes its cursors and records from free lists instead of malloc. Named here so that every program
    // with a store links it.
    libraryHeaps();
    // Made here, for the user only: SQLite would make it 0644, and its -wal and -shm take its mode.
    const bool created = path_ != kInMemory && !exists(path_);
    if (created) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            why = std::strerror(errno);
            return errno == EACCES || errno == EROFS || errno == EPERM ? SQLITE_CANTOPEN : SQLITE_IOERR;
        }
        ::close(fd);
    }
    int rc = sqlite3_open_v2(path_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                 SQLITE_OPEN_NOMUTEX,  // one thread at a time uses it: no locking per call
                             prefs::logVfsName());
    auto fail = [&](int code, std::string reason) {
        why = std::move(reason);
        closeDatabase();
        return code;
    };
    if (rc != SQLITE_OK) return fail(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(db_, 1);
    // Closing checkpoints and deletes the -wal file; a file found unusable is moved aside with it as
    // found, so that waits until the checks pass.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A file SQLite cannot write is opened read-only without an error.
    if (sqlite3_db_readonly(db_, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");
    sqlite3_busy_timeout(db_, 200);

    auto exec = [&](const char* sql) {
        rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK;
    };

    // Checked before anything is written, so a damaged file is moved aside as it was found.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            std::string verdict = text ? text : "";
            if (verdict != "ok") {
                std::replace(verdict.begin(), verdict.end(), '\n', ' ');
                sqlite3_finalize(check);
                return fail(SQLITE_CORRUPT, "integrity check failed: " + verdict);
            }
        }
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));
    if (std::string layout; !checkLayout(layout)) return fail(SQLITE_CORRUPT, layout);

    auto pragmaInt = [&](const char* sql) {
        int value = -1;
        sqlite3_stmt* query = nullptr;
        rc = sqlite3_prepare_v2(db_, sql, -1, &query, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW) value = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
        return value;
    };
    // WAL with synchronous=NORMAL keeps every commit across a crash of the process (the OS still holds
    // the written pages) without an fsync per write; only a power cut can lose the latest commits.
    // The sync level comes first: switching a file to WAL is itself a commit, made at the level in
    // force. A file made just now holds nothing a power cut could take, and one torn by it fails the
    // checks of the next open and is replaced, so it is laid out without disk syncs (five of them, on
    // every first start) and takes the usual level once it holds its tables.
    // Debian's SQLite zeroes what a write replaces: for a field's text, a page-sized memset per save
    // that protects nothing here (the file holds only the player's own progress).
    if (!exec(created ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL") ||
        !exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA secure_delete=OFF") ||
        !exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
              "int_value INTEGER, text_value TEXT)") ||
        !exec("CREATE TABLE IF NOT EXISTS prefs_aside(key TEXT NOT NULL, kind, int_value, text_value, "
              "moved_at TEXT NOT NULL)")) {
        return fail(rc, sqlite3_errmsg(db_));
    }

    sqlite3_stmt* scan = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, kind, int_value, text_value FROM prefs", -1, &scan, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) rc = sqlite3_step(scan);
    sqlite3_finalize(scan);
    if (rc != SQLITE_DONE) return fail(rc, sqlite3_errmsg(db_));

    // Stamps the layout version; also proves at open that the file takes writes.
    if (!exec("PRAGMA user_version=1") || (created && !exec("PRAGMA synchronous=NORMAL")))
        return fail(rc, sqlite3_errmsg(db_));
    pageSize_ = pragmaInt("PRAGMA page_size");
    if (pageSize_ <= 0) return fail(SQLITE_CORRUPT, "no page size");
    checkpointFrames_ = std::max(1, kCheckpointBytes / pageSize_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    // Replaces SQLite's checkpoint on commit.
    sqlite3_wal_hook(db_, &PrefStore::onCommit, this);

    for (int i = 0; i < kStatementCount; ++i) {
        rc = sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i],
                                nullptr);
        if (rc != SQLITE_OK) return fail(rc, sqlite3_errmsg(db_));
    }
    return SQLITE_OK;
}

int PrefStore::step(sqlite3_stmt* s, const char* operation) const {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        failing_ = false;
    } else if (!failing_) {
        failing_ = true;
        log::error("progress store {}: {} failed: {}", path_, operation, sqlite3_errmsg(db_));
    }
    return rc;
}

std::vector<PrefStore::Entry> PrefStore::entries() const {
    std::vector<Entry> out;
    if (!db_) return out;
    sqlite3_stmt* scan = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, int_value, text_value FROM prefs ORDER BY key", -1, &scan,
                           nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(scan) == SQLITE_ROW) {
        Entry e;
        e.key = reinterpret_cast<const char*>(sqlite3_column_text(scan, 0));
        const int kind = sqlite3_column_int(scan, 1);
        if (kind == kKindText && sqlite3_column_type(scan, 3) == SQLITE_TEXT) {
            e.text = true;
            e.value.assign(reinterpret_cast<const char*>(sqlite3_column_text(scan, 3)),
                           size_t(sqlite3_column_bytes(scan, 3)));
        } else if (kind == kKindInt && sqlite3_column_type(scan, 2) == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(scan, 2);
            if (v < INT32_MIN || v > INT32_MAX) continue;
            e.number = int32_t(v);
        } else {
            continue;
        }
        out.push_back(std::move(e));
    }
    sqlite3_finalize(scan);
    return out;
}

bool PrefStore::hasKey(std::string_view key) const {
    if (!db_) return false;
    sqlite3_stmt* s = statements_[kFind];
    Use use(s);
    bindText(s, 1, key);
    return step(s, "read") == SQLITE_ROW;
}

bool PrefStore::checkLayout(std::string& why) const {
    // (name, declared type, not null, primary key) of each column, as the game creates the table.
    static const std::vector<std::string> expected = {"key TEXT 1 1", "kind INTEGER 1 0",
                                                      "int_value INTEGER 0 0", "text_value TEXT 0 0"};
    std::vector<std::string> found;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('prefs')", -1,
                                &s, nullptr);
    while (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        found.push_back(fmt::format("{} {} {} {}", name ? name : "", type ? type : "",
                                    sqlite3_column_int(s, 2), sqlite3_column_int(s, 3)));
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        return false;
    }
    if (!found.empty() && found != expected) {
        why = "the prefs table has another layout than the game's";
        return false;
    }
    // A trigger could rewrite or undo what the game writes.
    rc =
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'", -1, &s, nullptr);
    const bool triggers = rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
    sqlite3_finalize(s);
    if (triggers) {
        why = "the store has triggers, which the game never makes";
        return false;
    }
    return true;
}

PrefStore::IntRead PrefStore::readInt(std::string_view key, int32_t& value, std::string& raw) const {
    if (!db_) return IntRead::Absent;
    sqlite3_stmt* s = statements_[kFind];
    Use use(s);
    bindText(s, 1, key);
    if (step(s, "read") != SQLITE_ROW) return IntRead::Absent;
    const int column = sqlite3_column_int(s, 0) == kKindText ? 2 : 1;
    if (sqlite3_column_int(s, 0) == kKindInt && sqlite3_column_type(s, 1) == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_column_int64(s, 1);
        if (v >= INT32_MIN && v <= INT32_MAX) {
            value = int32_t(v);
            return IntRead::Ok;
        }
    }
    if (sqlite3_column_type(s, column) == SQLITE_NULL) {
        raw = "nothing";
    } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        raw = text ? std::string(text, size_t(sqlite3_column_bytes(s, column))) : std::string();
        if (raw.size() > 40) raw = raw.substr(0, 40) + "...";
        raw = "'" + raw + "'";
    }
    return IntRead::Malformed;
}

bool PrefStore::setAside(std::string_view key) {
    if (!db_) return false;
    auto run = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) return false;
        bindText(s, 1, key);
        const int rc = step(s, "set aside");
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    };
    if (sqlite3_exec(db_, "SAVEPOINT aside", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    const bool ok =
        run("INSERT INTO prefs_aside(key, kind, int_value, text_value, moved_at) "
            "SELECT key, kind, int_value, text_value, datetime('now') FROM prefs WHERE key = ?1") &&
        run("DELETE FROM prefs WHERE key = ?1");
    if (!ok) sqlite3_exec(db_, "ROLLBACK TO aside", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE aside", nullptr, nullptr, nullptr);
    return ok;
}

int32_t PrefStore::getInt(std::string_view key, int32_t def) const {
    if (!db_) return def;
    sqlite3_stmt* s = statements_[kFind];
    Use use(s);
    bindText(s, 1, key);
    if (step(s, "read") != SQLITE_ROW || sqlite3_column_int(s, 0) != kKindInt ||
        sqlite3_column_type(s, 1) != SQLITE_INTEGER) {
        return def;
    }
    const sqlite3_int64 v = sqlite3_column_int64(s, 1);
    return v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : def;
}

std::string PrefStore::getString(std::string_view key, std::string_view def) const {
    if (!db_) return std::string(def);
    sqlite3_stmt* s = statements_[kFind];
    Use use(s);
    bindText(s, 1, key);
    if (step(s, "read") != SQLITE_ROW || sqlite3_column_int(s, 0) != kKindText ||
        sqlite3_column_type(s, 2) != SQLITE_TEXT) {
        return std::string(def);
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    return text ? std::string(text, size_t(sqlite3_column_bytes(s, 2))) : std::string();
}

bool PrefStore::setInt(std::string_view key, int32_t value) {
    if (!db_) return false;
    sqlite3_stmt* s = statements_[kSetInt];
    Use use(s);
    bindText(s, 1, key);
    sqlite3_bind_int64(s, 2, value);
    return step(s, "write") == SQLITE_DONE;
}

bool PrefStore::setString(std::string_view key, std::string_view value) {
    if (!db_) return false;
    // A row stays whole in its leaf up to the page size less 35 bytes (SQLite's rule for table leaves).
    const bool inPage = key.size() + value.size() + kRowOverhead <= size_t(pageSize_ - 35);
    auto run = [&](Statement which) {
        sqlite3_stmt* s = statements_[which];
        Use use(s);
        if (which == kSetText || which == kClearText) bindText(s, 1, key);
        if (which == kSetText) bindText(s, 2, value);
        return step(s, "write") == SQLITE_DONE;
    };
    if (inPage) return run(kSetText);
    if (!run(kBegin)) return false;
    if (run(kClearText) && run(kSetText) && run(kCommit)) return true;
    run(kRollback);
    return false;
}

bool PrefStore::deleteKey(std::string_view key) {
    if (!db_) return false;
    sqlite3_stmt* s = statements_[kDelete];
    Use use(s);
    bindText(s, 1, key);
    return step(s, "delete") == SQLITE_DONE;
}

}  // namespace engine
