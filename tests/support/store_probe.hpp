// Looks into a running game's progress file from a second SQLite connection: which keys are stored,
// and every write the game makes after recordWrites(), logged by a trigger inside the file itself.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

namespace oxtest {

class StoreProbe {
public:
    explicit StoreProbe(const std::string& dataDir) {
        if (sqlite3_open_v2((dataDir + "/progress.db").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        if (db_) sqlite3_busy_timeout(db_, 2000);
    }
    ~StoreProbe() {
        if (db_) sqlite3_close(db_);
    }
    StoreProbe(const StoreProbe&) = delete;
    StoreProbe& operator=(const StoreProbe&) = delete;

    bool open() const { return db_ != nullptr; }

    bool hasKey(const std::string& key) {
        return !column("SELECT key FROM prefs WHERE key = ?1", key).empty();
    }

    // The stored value under `key` as text; empty when absent.
    std::string value(const std::string& key) {
        const auto v =
            column("SELECT COALESCE(text_value, CAST(int_value AS TEXT)) FROM prefs WHERE key = ?1", key);
        return v.empty() ? std::string() : v.front();
    }

    // From now on every value the game stores is appended to a log table, in order.
    bool recordWrites() {
        return exec(
                   "CREATE TABLE IF NOT EXISTS probe_writes(seq INTEGER PRIMARY KEY, key TEXT, value "
                   "TEXT)") &&
               exec(
                   "CREATE TRIGGER IF NOT EXISTS probe_record AFTER INSERT ON prefs BEGIN "
                   "INSERT INTO probe_writes(key, value) "
                   "VALUES(NEW.key, COALESCE(NEW.text_value, CAST(NEW.int_value AS TEXT))); END") &&
               // The store updates a key it already holds in place; a long text is cleared first, in
               // the same commit, which is no value of its own.
               exec(
                   "CREATE TRIGGER IF NOT EXISTS probe_record_update AFTER UPDATE ON prefs "
                   "WHEN NEW.text_value IS NOT NULL OR NEW.int_value IS NOT NULL BEGIN "
                   "INSERT INTO probe_writes(key, value) "
                   "VALUES(NEW.key, COALESCE(NEW.text_value, CAST(NEW.int_value AS TEXT))); END");
    }
    // The values written under `key` since recordWrites(), oldest first.
    std::vector<std::string> writes(const std::string& key) {
        return column("SELECT value FROM probe_writes WHERE key = ?1 ORDER BY seq", key);
    }

private:
    bool exec(const char* sql) {
        return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    std::vector<std::string> column(const char* sql, const std::string& key) {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        if (!db_ || sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) return out;
        sqlite3_bind_text(s, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(s);
        return out;
    }

    sqlite3* db_ = nullptr;
};

}  // namespace oxtest
