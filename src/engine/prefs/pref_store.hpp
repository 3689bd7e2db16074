// PrefStore: a durable store of 32-bit integers and texts by key in one SQLite file, held by one process.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PrefStore {
public:
    // Opens a store in memory instead of a file (tests).
    static constexpr std::string_view kInMemory = ":memory:";

    enum class OpenStatus {
        Ok,
        Recovered,  // the file was unusable: it was moved aside and a fresh store started
        Locked,     // another process holds the store
        Failed,     // no store could be opened; the store stays closed
    };
    struct OpenResult {
        OpenStatus status = OpenStatus::Failed;
        std::string message;  // one line; empty for Ok; for Recovered the line already logged
        bool usable() const { return status == OpenStatus::Ok || status == OpenStatus::Recovered; }
    };

    PrefStore();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // Closes any open store first. A file store holds an exclusive lock on `<path>.lock` until close().
    OpenResult open(std::string_view path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    // Reads on a closed store return the default; writes on a closed store do nothing and return false.
    // Each write is committed before it returns; none waits for the disk (see Checkpointer). Not
    // thread-safe.
    bool hasKey(std::string_view key) const;
    // The default unless the key holds an integer (a text under the key gives the default).
    int32_t getInt(std::string_view key, int32_t def) const;
    enum class IntRead { Absent, Ok, Malformed };
    // Tells a missing key from one holding something other than a 32-bit integer; for Malformed,
    // `raw` gets what it holds, as text.
    IntRead readInt(std::string_view key, int32_t& value, std::string& raw) const;
    // Moves the key's value into the table prefs_aside, kept for the player's sake and never read or
    // overwritten by the game; the key then reads as absent.
    bool setAside(std::string_view key);
    bool setInt(std::string_view key, int32_t value);
    // The default unless the key holds a text.
    std::string getString(std::string_view key, std::string_view def) const;
    bool setString(std::string_view key, std::string_view value);
    bool deleteKey(std::string_view key);

    struct Entry {
        std::string key;
        bool text = false;
        int32_t number = 0;
        std::string value;
    };
    // Every well-formed value, by key (what a copy of the store needs; nothing kept aside).
    std::vector<Entry> entries() const;

private:
    class Checkpointer;
    enum Statement {
        kFind,
        kSetInt,
        kSetText,
        kDelete,
        kClearText,
        kBegin,
        kCommit,
        kRollback,
        kStatementCount
    };

    // Opens, configures and checks the database at path_; on failure leaves db_ closed and returns the
    // SQLite result code with a reason.
    int openDatabase(std::string& why);
    // False, with a reason, when the tables are not as the game makes them.
    bool checkLayout(std::string& why) const;
    void closeDatabase();
    // Steps a bound statement; logs a failure once until an operation succeeds again.
    int step(sqlite3_stmt* s, const char* operation) const;

    // Called by SQLite after each commit with the frames now in the write-ahead log.
    static int onCommit(void* store, sqlite3* db, const char* name, int frames);

    sqlite3* db_ = nullptr;
    std::unique_ptr<Checkpointer> checkpointer_;  // made at the first checkpoint a file store needs
    sqlite3_stmt* statements_[kStatementCount] = {};
    std::string path_;
    int lockFd_ = -1;
    int pageSize_ = 0;
    int checkpointFrames_ = 0;  // log frames of about kCheckpointBytes
    mutable bool failing_ = false;
};

}  // namespace engine
