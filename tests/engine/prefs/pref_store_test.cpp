// PrefStore: values by key and kind, persistence, recovery from unusable files, the single-game lock.
#include "engine/prefs/pref_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log/log.hpp"
#include "support/store_probe.hpp"

namespace {

namespace fs = std::filesystem;
using engine::PrefStore;
using Status = PrefStore::OpenStatus;

// Owns one fresh directory for a test. Declare it before any store that works inside it: locals
// are destroyed in reverse order, so the store closes its files before the directory is deleted.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "oxbrine-prefs-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string that
        // is not shared. The path it returns points into that string and is copied into path_.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // A test may leave the directory without write permission, and entries cannot be removed
        // from such a directory, so the owner's rights come back first. The error_code overloads
        // keep both calls from throwing out of a destructor.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    // Builds the path only; nothing is created on disk.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Gives the bytes unchanged. A file that cannot be opened gives an empty string, just as an empty
// file does, so callers that must tell these apart need a check of their own.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are in the file when the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Names in dir that start with `prefix`, the -wal/-shm companions excluded.
std::vector<std::string> movedAside(const TempDir& dir, const std::string& prefix) {
    std::vector<std::string> names;
    // The iteration order is unspecified, so a caller that gets more than one name must not rely
    // on which comes first.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a starts-with test.
        if (name.rfind(prefix, 0) != 0) continue;
        // With the companions left out, the number of names is the number of databases that were
        // moved.
        if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
        names.push_back(entry.path().string());
    }
    return names;
}

// Collects error lines for the lifetime of the object.
class ErrorLines {
public:
    // The listener holds this object's address, so the destructor has to take it off before
    // `lines` is gone. The destructor sets an empty listener rather than the one before it, so
    // these objects must not be nested.
    ErrorLines() {
        engine::log::setQuiet(true);
        engine::log::setListener([this](engine::log::Level level, std::string_view line) {
            if (level == engine::log::Level::Error) lines.emplace_back(line);
        });
    }
    ~ErrorLines() {
        engine::log::setListener(nullptr);
        engine::log::setQuiet(false);
    }
    std::vector<std::string> lines;
};

// Runs `body` in a child process and returns its exit status (-1 when it did not exit normally).
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // _exit skips the destructors of everything the child inherited; otherwise its copy of a
    // TempDir would delete the directory the parent still uses. Objects local to `body` are
    // destroyed normally when it returns. Only the low 8 bits of the result reach the parent.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that died from a signal gives -1, which no exit status can equal, so a crash never
    // passes for a result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One key goes through absent, integer, text, integer and deleted. A key holds one kind at a time,
// so each write also has to make the earlier value of the other kind unreadable.
TEST(PrefStore, GivesEachKeyTheLastValueWrittenAndTheDefaultForOtherKinds) {
    PrefStore store;
    ASSERT_EQ(store.open(PrefStore::kInMemory).status, Status::Ok);

    EXPECT_FALSE(store.hasKey("Money"));
    EXPECT_EQ(store.getInt("Money", 7), 7);
    EXPECT_EQ(store.getString("Money", "none"), "none");

    EXPECT_TRUE(store.setInt("Money", 120));
    EXPECT_TRUE(store.hasKey("Money"));
    EXPECT_EQ(store.getInt("Money", 0), 120);
    // The key exists, but as an integer, so the text read falls back to its default instead of
    // giving "120".
    EXPECT_EQ(store.getString("Money", "none"), "none");

    EXPECT_TRUE(store.setString("Money", "lots"));
    // Writing the text replaced the 120; an integer left beside it would show up here.
    EXPECT_EQ(store.getInt("Money", -1), -1);
    EXPECT_EQ(store.getString("Money", ""), "lots");

    EXPECT_TRUE(store.setInt("Money", INT32_MIN));
    EXPECT_EQ(store.getInt("Money", 0), INT32_MIN);
    EXPECT_EQ(store.getString("Money", "none"), "none");

    EXPECT_TRUE(store.deleteKey("Money"));
    EXPECT_FALSE(store.hasKey("Money"));
    EXPECT_EQ(store.getInt("Money", 3), 3);
    // Deleting a key that is no longer there counts as success.
    EXPECT_TRUE(store.deleteKey("Money"));
}

TEST(PrefStore, KeepsKeysAndTextsExactlyAsGiven) {
    PrefStore store;
    ASSERT_EQ(store.open(PrefStore::kInMemory).status, Status::Ok);
    // Serves as both key and value. Spliced into a statement instead of bound, its single quote
    // would end the literal early.
    const std::string quoted = "it's \"x\"; DROP TABLE prefs; --";
    // The length is given because construction from a bare char pointer stops at the NUL and would
    // leave just "a".
    const std::string withNul("a\0b", 3);

    store.setString(quoted, quoted);
    store.setString("empty", "");
    store.setString(withNul, withNul);
    store.setInt("", INT32_MAX);

    EXPECT_EQ(store.getString(quoted, ""), quoted);
    EXPECT_TRUE(store.hasKey("empty"));
    EXPECT_EQ(store.getString("empty", "default"), "");
    EXPECT_EQ(store.getString(withNul, ""), withNul);
    // Shows that the key with the NUL inside was not cut to its first character on the way in.
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_EQ(store.getInt("", 0), INT32_MAX);
}

// A store that was never opened can still be called: reads give the caller's default and writes
// report false, so a game without a usable store still gets values.
TEST(PrefStore, ClosedStoreReadsDefaultsAndRefusesWrites) {
    PrefStore store;
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.setInt("a", 1));
    EXPECT_FALSE(store.setString("a", "x"));
    EXPECT_FALSE(store.deleteKey("a"));
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_EQ(store.getInt("a", 5), 5);
    EXPECT_EQ(store.getString("a", "d"), "d");
}

TEST(PrefStore, KeepsValuesAcrossReopen) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    {
        // The end of this block destroys the store, and that alone has to save the values and
        // release the lock. Were it still open, the next open would give Locked.
        PrefStore store;
        ASSERT_EQ(store.open(path).status, Status::Ok);
        store.setInt("Level", 12);
        store.setString("Players", "0;4;");
        store.setInt("gone", 1);
        store.deleteKey("gone");
    }
    PrefStore store;
    ASSERT_EQ(store.open(path).status, Status::Ok);
    EXPECT_EQ(store.getInt("Level", 0), 12);
    EXPECT_EQ(store.getString("Players", ""), "0;4;");
    EXPECT_FALSE(store.hasKey("gone"));
}

TEST(PrefStore, SecondOpenOfTheSameStoreIsLockedOutUntilTheFirstCloses) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    PrefStore first;
    ASSERT_EQ(first.open(path).status, Status::Ok);
    first.setInt("Money", 10);

    // Tried within one process as well as from a child, because a lock that belongs to the
    // process, such as one taken with fcntl, would not refuse a second open here.
    PrefStore second;
    const PrefStore::OpenResult locked = second.open(path);
    EXPECT_EQ(locked.status, Status::Locked);
    EXPECT_NE(locked.message.find(path), std::string::npos) << locked.message;
    EXPECT_FALSE(second.isOpen());

    // Another process is refused as well.
    EXPECT_EQ(inChild([&] {
                  // The result travels as an exit status: 0 for the expected refusal, 1 for
                  // anything else. `first` is still open in the parent at this point.
                  PrefStore other;
                  return other.open(path).status == Status::Locked ? 0 : 1;
              }),
              0);

    // The refused attempts must not have disturbed the store that holds the lock.
    EXPECT_EQ(first.getInt("Money", 0), 10);
    first.close();
    ASSERT_EQ(second.open(path).status, Status::Ok);
    EXPECT_EQ(second.getInt("Money", 0), 10);
}

// A store with enough rows to span several pages, so damage can hit a page past the header.
std::string makeDatabase(const TempDir& dir) {
    const std::string path = dir.file("source.db");
    PrefStore store;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, so it compiles only in
    // functions that return void.
    EXPECT_EQ(store.open(path).status, Status::Ok);
    // The texts alone are 100,000 bytes, which is at least 25 pages of 4096 bytes.
    for (int i = 0; i < 1000; ++i) store.setString("key" + std::to_string(i), std::string(100, 'v'));
    // Closing copies the log into the main file. Only that file is read next, so rows still in the
    // log would be missing from the bytes.
    store.close();
    return readFile(path);
}

// The page size a database file's header gives (bytes 16 and 17, big-endian; 1 stands for 65536).
size_t pageSizeOf(const std::string& file) {
    // An SQLite header is 100 bytes long. The 0 returned for anything shorter fails the caller's
    // check for at least 512.
    if (file.size() < 100) return 0;
    // The bytes 0x10 0x00 give 4096. The casts to uint8_t keep a byte of 0x80 or more from being
    // sign-extended where char is signed.
    const size_t size = size_t(uint8_t(file[16])) << 8 | uint8_t(file[17]);
    return size == 1 ? 65536 : size;
}

TEST(PrefStore, UnusableFileIsMovedAsideWithItsCompanionsAndAFreshStoreStarts) {
    TempDir source;
    const std::string valid = makeDatabase(source);
    const size_t page = pageSizeOf(valid);
    ASSERT_GE(page, 512u);
    // More than four pages, so that the range damaged below lies wholly inside the file.
    ASSERT_GT(valid.size(), page * 4);
    std::string damagedPage = valid;
    // With 4096-byte pages this overwrites bytes 4112 to 12287: page 2 from its 16th byte on and
    // all of page 3. Page 1 and its header stay valid, so the damage does not show from the header
    // alone.
    for (size_t i = page + 16; i < page * 3; ++i) damagedPage[i] = char(0xA5);
    std::string damagedHeader = valid;
    // Overwrites the page size among other header fields. Both of its bytes become 0xff, which
    // reads as 65535, and a page size has to be a power of two.
    damagedHeader.replace(16, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");

    // A sound SQLite file of some other program.
    std::string otherLayout;
    {
        TempDir other;
        const std::string path = other.file("other.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The table has the same name as the store's own but other columns, so finding a table
        // called prefs is not enough to accept a file.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs(name TEXT); INSERT INTO prefs VALUES('x');", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        otherLayout = readFile(path);
    }

    struct Case {
        const char* name;
        std::string bytes;
    };
    // The game's own table with its primary key or its types changed, or a trigger added: values
    // written would not read back as written.
    auto altered = [&](const char* statements) {
        // Each call works in a directory of its own, so no file is left from the call before. The
        // connection is closed before the bytes are read.
        TempDir other;
        const std::string path = other.file("altered.db");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << statements;
        sqlite3_close(db);
        return readFile(path);
    };
    // The first three are sound SQLite files that fail by their schema alone. In the trigger's
    // case RAISE(IGNORE) abandons each delete without an error, so a deleted key would stay while
    // SQLite reports success.
    const Case cases[] = {
        {"the prefs table without its primary key",
         altered("CREATE TABLE prefs(key TEXT NOT NULL, kind INTEGER NOT NULL, int_value INTEGER, text_value "
                 "TEXT);"
                 "INSERT INTO prefs VALUES('Money', 1, 4, NULL);")},
        {"the prefs table with other types",
         altered("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, int_value REAL, "
                 "text_value TEXT);")},
        {"a trigger on the prefs table",
         altered(
             "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, int_value INTEGER, "
             "text_value TEXT); CREATE TRIGGER keep BEFORE DELETE ON prefs BEGIN SELECT RAISE(IGNORE); "
             "END;")},
        {"garbage", std::string(5000, 'x')},
        {"damaged page", damagedPage},
        {"damaged header", damagedHeader},
        {"another program's database", otherLayout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("progress.db");
        writeFile(path, c.bytes);
        // SQLite finds a log by the database's name plus -wal. Left behind, this one would sit
        // beside the fresh store, to which it does not belong.
        writeFile(path + "-wal", "stale wal");
        ErrorLines errors;

        PrefStore store;
        const PrefStore::OpenResult r = store.open(path);
        ASSERT_EQ(r.status, Status::Recovered) << r.message;
        // One recovery gives one error line, the same text the caller gets in the result.
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_EQ(errors.lines[0], r.message);
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;

        const std::vector<std::string> moved = movedAside(dir, "progress.db.broken-");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_NE(r.message.find(moved[0]), std::string::npos) << r.message;
        // The file must arrive byte for byte, although the store had to examine it before giving
        // up on it.
        EXPECT_EQ(readFile(moved[0]), c.bytes);
        // The log moves under the database's new name, so the two still belong together for
        // SQLite.
        EXPECT_EQ(readFile(moved[0] + "-wal"), "stale wal");

        // key1 is one of the keys makeDatabase writes, so in the damaged cases this shows that the
        // new store starts without the old rows.
        EXPECT_FALSE(store.hasKey("key1"));
        EXPECT_TRUE(store.setInt("Money", 5));
        store.close();
        // Ok and not Recovered: the fresh file is itself accepted the next time.
        ASSERT_EQ(store.open(path).status, Status::Ok);
        EXPECT_EQ(store.getInt("Money", 0), 5);
    }
}

TEST(PrefStore, MovingAsideNeverReplacesAFileMovedBefore) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    ErrorLines errors;
    // Both rounds use one path and follow each other within moments, so a name made only from the
    // time in seconds could come out the same twice.
    for (const char* bytes : {"first broken file", "second broken file"}) {
        writeFile(path, std::string(bytes) + std::string(4096, '#'));
        PrefStore store;
        ASSERT_EQ(store.open(path).status, Status::Recovered);
    }
    std::vector<std::string> moved = movedAside(dir, "progress.db.broken-");
    ASSERT_EQ(moved.size(), 2u);
    // The directory lists the two in no fixed order, so they are put in order by content before
    // being compared.
    if (readFile(moved[0]).rfind("first", 0) != 0) std::swap(moved[0], moved[1]);
    EXPECT_EQ(readFile(moved[0]), "first broken file" + std::string(4096, '#'));
    EXPECT_EQ(readFile(moved[1]), "second broken file" + std::string(4096, '#'));
}

// Checks inside a child process, which reports the first failure and exits with status 1.
#define CHILD_CHECK(cond)                                                           \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                               \
        }                                                                           \
    } while (0)

// Runs `body` in a child process as an unprivileged user when the tests run as root (root ignores file
// modes); the child owns `dir`. Returns the child's exit status; 77 when privileges cannot be dropped.
int withoutPrivileges(const TempDir& dir, const std::function<int()>& body) {
    return inChild([&] {
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            // The order matters: only root may give the directory away, and once setuid has
            // dropped the rights the group can no longer be changed. The user change therefore
            // comes last.
            if (::chown(dir.path().c_str(), nobody, nobody) != 0 || ::setgid(nobody) != 0 ||
                ::setuid(nobody) != 0) {
                return 77;
            }
        }
        engine::log::setQuiet(true);
        return body();
    });
}

// Read-only is the player's choice or a mistake, not damage: the file is left exactly as it is.
TEST(PrefStore, FileThatCannotBeReadOrWrittenIsRefusedAndLeftAsItIs) {
    // The first mode forbids reading and writing, the second only writing. Both must end in Failed
    // and not Recovered, since moving the file aside would take the player's progress away.
    for (const mode_t mode : {mode_t(0000), mode_t(0444)}) {
        // The mode prints in decimal, so a failure for 0444 is traced as 292.
        SCOPED_TRACE(mode);
        TempDir dir;
        const int status = withoutPrivileges(dir, [&] {
            const std::string path = dir.file("progress.db");
            {
                PrefStore store;
                CHILD_CHECK(store.open(path).status == Status::Ok);
                CHILD_CHECK(store.setInt("Money", 9));
            }
            // Read after the block has closed the store, so the value is in the main file, and
            // before the chmod, because mode 0000 would keep the child from reading it.
            const std::string saved = readFile(path);
            CHILD_CHECK(::chmod(path.c_str(), mode) == 0);

            PrefStore store;
            const PrefStore::OpenResult r = store.open(path);
            CHILD_CHECK(r.status == Status::Failed);
            CHILD_CHECK(r.message.find("cannot be opened for writing") != std::string::npos);
            CHILD_CHECK(r.message.find('\n') == std::string::npos);
            CHILD_CHECK(movedAside(dir, "progress.db.broken-").empty());
            // The mode is restored before the comparison, as the child could not read a file of
            // mode 0000 either.
            CHILD_CHECK(::chmod(path.c_str(), 0600) == 0);
            CHILD_CHECK(readFile(path) == saved);
            // The same object is opened again: a failed open must leave it able to succeed later.
            CHILD_CHECK(store.open(path).status == Status::Ok);
            CHILD_CHECK(store.getInt("Money", 0) == 9);
            return 0;
        });
        // The skip leaves the whole test, so the other mode is not tried either; it would meet the
        // same obstacle.
        if (status == 77) GTEST_SKIP() << "cannot drop root privileges";
        EXPECT_EQ(status, 0);
    }
}

TEST(PrefStore, UnwritableDirectoryFailsToOpenAndLeavesTheStoreAlone) {
    TempDir dir;
    const int status = withoutPrivileges(dir, [&] {
        const std::string path = dir.file("progress.db");
        const std::string elsewhere = dir.file("new.db");
        {
            PrefStore store;
            CHILD_CHECK(store.open(path).status == Status::Ok);
            CHILD_CHECK(store.setInt("Money", 9));
        }
        const std::string saved = readFile(path);
        // In a directory of mode 0555 existing files can still be opened, but no name can be added
        // or removed. Neither a log beside the existing store nor new.db itself can be made.
        CHILD_CHECK(::chmod(dir.path().c_str(), 0555) == 0);

        for (const std::string& p : {path, elsewhere}) {
            PrefStore store;
            const PrefStore::OpenResult r = store.open(p);
            CHILD_CHECK(r.status == Status::Failed);
            CHILD_CHECK(!r.message.empty() && r.message.find('\n') == std::string::npos);
            CHILD_CHECK(!store.isOpen());
            // After a failed open the store acts like a closed one and refuses the write.
            CHILD_CHECK(!store.setInt("Money", 1));
        }
        CHILD_CHECK(readFile(path) == saved);
        CHILD_CHECK(movedAside(dir, "progress.db.broken-").empty());

        CHILD_CHECK(::chmod(dir.path().c_str(), 0755) == 0);
        PrefStore store;
        CHILD_CHECK(store.open(path).status == Status::Ok);
        CHILD_CHECK(store.getInt("Money", 0) == 9);
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "cannot drop root privileges";
    EXPECT_EQ(status, 0);
}

TEST(PrefStore, TellsAMissingIntegerFromOneThatIsNotA32BitIntegerAndSetsItAside) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    {
        PrefStore store;
        ASSERT_EQ(store.open(path).status, Status::Ok);
        store.setInt("Good", 12);
        store.setString("Text", "lots");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Written through SQLite because setInt takes no such values. 1000000000000 is beyond the
    // 32-bit limit of 2147483647, and 'abc' stays text in an INTEGER column, since SQLite converts
    // only text that looks like a number. Kind 1 marks an integer.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO prefs VALUES('Huge', 1, 1000000000000, NULL);"
                           "INSERT INTO prefs VALUES('Typed', 1, 'abc', NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    PrefStore store;
    // Ok and not Recovered: single odd values in a table of the right layout do not condemn the
    // whole file.
    ASSERT_EQ(store.open(path).status, Status::Ok);
    struct Row {
        const char* key;
        PrefStore::IntRead read;
        std::string raw;
    };
    // Unlike getInt, which gives its default in all these cases but the first, readInt says why
    // there is no integer and hands back the stored value in quotes. A key that holds a text
    // counts as Malformed, not Absent.
    for (const Row& row :
         {Row{"Good", PrefStore::IntRead::Ok, ""}, Row{"Absent", PrefStore::IntRead::Absent, ""},
          Row{"Huge", PrefStore::IntRead::Malformed, "'1000000000000'"},
          Row{"Typed", PrefStore::IntRead::Malformed, "'abc'"},
          Row{"Text", PrefStore::IntRead::Malformed, "'lots'"}}) {
        SCOPED_TRACE(row.key);
        int32_t value = -1;
        std::string raw;
        EXPECT_EQ(store.readInt(row.key, value, raw), row.read);
        EXPECT_EQ(raw, row.raw);
        if (row.read == PrefStore::IntRead::Ok) {
            EXPECT_EQ(value, 12);
        }
    }
    // Moves the row into prefs_aside and so frees the key: the 5 written next lands in prefs while
    // the old value stays in the other table.
    ASSERT_TRUE(store.setAside("Huge"));
    EXPECT_FALSE(store.hasKey("Huge"));
    EXPECT_TRUE(store.setInt("Huge", 5));
    store.close();

    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT int_value FROM prefs_aside WHERE key = 'Huge'", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Read as 64 bits, because sqlite3_column_int would cut the value to its low 32.
    EXPECT_EQ(sqlite3_column_int64(s, 0), 1000000000000LL) << "the value the player had is kept";
    // The statement goes first; sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(PrefStore, MakesItsFilesForTheUserOnlyAndRefusesLinks) {
    {
        TempDir dir;
        const std::string path = dir.file("progress.db");
        // Under this mask a file created with 0666 comes out as 0644, so modes of 0600 can only
        // come from the store's own care.
        const mode_t old = ::umask(022);
        PrefStore store;
        EXPECT_EQ(store.open(path).status, Status::Ok);
        store.setInt("Money", 1);
        ::umask(old);
        // Checked while the store is still open, as closing deletes the log. A companion that does
        // not exist is passed over.
        for (const char* suffix : {"", "-wal", "-shm", ".lock"}) {
            struct stat st {};
            if (::stat((path + suffix).c_str(), &st) != 0) continue;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
        }
    }
    for (const char* suffix : {"", "-wal", ".lock"}) {
        SCOPED_TRACE(suffix);
        TempDir dir, elsewhere;
        const std::string path = dir.file("progress.db");
        const std::string target = elsewhere.file("target");
        // The link dangles: its target does not exist. An open that follows links and creates
        // files would make the target in the other directory, which the last check of the loop
        // would notice.
        ASSERT_EQ(::symlink(target.c_str(), (path + suffix).c_str()), 0);
        PrefStore store;
        const PrefStore::OpenResult r = store.open(path);
        EXPECT_EQ(r.status, Status::Failed);
        EXPECT_NE(r.message.find("symbolic link"), std::string::npos) << r.message;
        EXPECT_FALSE(fs::exists(target)) << "nothing is made where the link points";
    }
}

// A store as earlier versions of the game made it: SQLite's default pages of 4 kB, the game's tables.
void makeOldStore(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The page size comes first because it can no longer change once the database is in WAL mode
    // or has content.
    std::string sql =
        "PRAGMA page_size=4096; PRAGMA journal_mode=WAL; "
        "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, int_value INTEGER, "
        "text_value TEXT); "
        "CREATE TABLE prefs_aside(key TEXT NOT NULL, kind, int_value, text_value, moved_at TEXT NOT NULL); "
        "PRAGMA user_version=1; INSERT INTO prefs VALUES('Level', 1, 7, NULL);";
    // Keys and texts are put between single quotes unescaped, so callers must pass none that
    // contain a single quote.
    for (const auto& [key, text] : texts)
        sql += "INSERT OR REPLACE INTO prefs VALUES('" + key + "', 2, NULL, '" + text + "');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Opened with SQLite alone, after the store has closed: the page size, and whether the file is sound.
std::pair<int, std::string> inspect(const std::string& path) {
    sqlite3* db = nullptr;
    // These values stand when the file cannot be opened or a query gives no row, and they fail the
    // caller's comparisons with 4096 and "ok".
    std::pair<int, std::string> found{0, "cannot open"};
    // Opened read-only, so looking at the file does not change what is being judged.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            found.first = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        // A sound file gives the single row "ok". Otherwise the rows describe problems, and the
        // first one becomes the verdict.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            found.second = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return found;
}

// A store made by an earlier version keeps its progress. On it and on a new store, values of every kind
// and length (a field's text spans overflow pages) replace each other under one key and read back as
// written, also after reopening, and the file stays sound and in SQLite's 4 kB pages.
TEST(PrefStore, OldAndNewStoresReadBackEveryValueOfEveryKindAndLength) {
    // With 4096-byte pages the first text needs about four pages and the second about seventeen;
    // the second is also longer than 65536 bytes.
    const std::string field(16000, 'f'), longest(70000, 'l');
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "a store of an earlier version" : "a new store");
        TempDir dir;
        const std::string path = dir.file("progress.db");
        if (old) makeOldStore(path, {{"Field", std::string(9000, 'o')}, {"Skins", "0;2;"}});
        {
            PrefStore store;
            ASSERT_EQ(store.open(path).status, Status::Ok);
            if (old) {
                EXPECT_EQ(store.getInt("Level", 0), 7);
                EXPECT_EQ(store.getString("Field", ""), std::string(9000, 'o'));
                EXPECT_EQ(store.getString("Skins", ""), "0;2;");
            }
            struct Write {
                bool text;
                std::string value;
            };
            // The order makes long texts give way to short ones, to integers and to longer texts,
            // and back again, so overflow pages are both released and taken anew. The last entry
            // has to be `field`, which is what the check after reopening expects.
            const Write writes[] = {{true, field},   {true, "short"}, {false, "12"}, {true, longest},
                                    {true, field},   {false, "-3"},   {true, ""},    {true, field + "g"},
                                    {true, longest}, {true, field}};
            for (const Write& w : writes) {
                SCOPED_TRACE(w.value.substr(0, 8) + "... of " + std::to_string(w.value.size()));
                ASSERT_TRUE(w.text ? store.setString("Field", w.value)
                                   : store.setInt("Field", std::stoi(w.value)));
                if (w.text) {
                    EXPECT_EQ(store.getString("Field", "none"), w.value);
                    // 99 is none of the integers written, so getting it back proves that the
                    // default was used.
                    EXPECT_EQ(store.getInt("Field", 99), 99);
                } else {
                    EXPECT_EQ(store.getInt("Field", 99), std::stoi(w.value));
                    EXPECT_EQ(store.getString("Field", "none"), "none");
                }
            }
            store.setInt("Level", 8);
        }
        const auto [pageSize, verdict] = inspect(path);
        EXPECT_EQ(pageSize, 4096);
        EXPECT_EQ(verdict, "ok");
        PrefStore store;
        ASSERT_EQ(store.open(path).status, Status::Ok);
        EXPECT_EQ(store.getString("Field", ""), field);
        EXPECT_EQ(store.getInt("Level", 0), 8);
        if (old) {
            EXPECT_EQ(store.getString("Skins", ""), "0;2;");
        }
    }
}

// A key already stored that gets an integer or a text shorter than a page is updated in its leaf: one
// page in the log per write, not the leaf and the key's index page as well.
TEST(PrefStore, AnIntegerOrAShortTextRewritesOnePage) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    PrefStore store;
    ASSERT_EQ(store.open(path).status, Status::Ok);
    // Both keys are stored before the log is measured, so the loop makes only updates. A new key
    // would also have to enter the index.
    ASSERT_TRUE(store.setString("Field", std::string(2000, 'a')));
    ASSERT_TRUE(store.setInt("Level", 3));
    const uintmax_t before = fs::file_size(path + "-wal");
    constexpr int kWrites = 20;
    for (int i = 0; i < kWrites; ++i) {
        // The lengths run from 1000 to 2900 bytes, so each text fits within one page.
        ASSERT_TRUE(store.setString("Field", std::string(size_t(1000 + 100 * i), char('b' + i))));
        ASSERT_TRUE(store.setInt("Level", 4 + i));
    }
    // Each page behind a 24-byte frame header.
    EXPECT_EQ(fs::file_size(path + "-wal") - before, uintmax_t(2 * kWrites * (4096 + 24)));
    EXPECT_EQ(store.getString("Field", ""), std::string(2900, char('b' + kWrites - 1)));
}

// Small texts, and texts of a saved field's size, which fill the log fast enough that it is copied back
// into the file (on the store's own thread) several times while the child writes.
TEST(PrefStore, ValueCommittedBeforeTheProcessIsKilledIsThereAfterReopen) {
    for (const size_t textSize : {size_t(100), size_t(16000)}) {
        SCOPED_TRACE(textSize);
        TempDir dir;
        const std::string path = dir.file("progress.db");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            PrefStore store;
            if (store.open(path).status != Status::Ok) ::_exit(1);
            for (int32_t i = 1;; ++i) {
                // The length tells which round wrote the text: with textSize 16000, round 1 writes
                // 16001 characters and round 299 writes 16299, after which round 300 starts again
                // at 16000.
                store.setString("Field", std::string(textSize + size_t(i % 300), 'f'));
                if (!store.setInt("Counter", i)) ::_exit(2);
                // Reported only after both writes have returned, so a number in the pipe stands
                // for a round the store has already promised to keep.
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
            }
        }
        ::close(fds[1]);
        // The parent has closed its own write end, so read meets the end of the pipe once the
        // child is dead; otherwise the second loop would wait for ever. That loop collects what
        // the child reported between the 500th number and its death.
        int32_t last = 0, value = 0;
        while (last < 500 && ::read(fds[0], &value, sizeof value) == sizeof value) last = value;
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &value, sizeof value) == sizeof value) last = value;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exit status of 1, 2 or 3 would mean that the child's open, write or report failed,
        // and the rest would then prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exited with " << status;
        ASSERT_GE(last, 500);

        PrefStore store;
        ASSERT_EQ(store.open(path).status, Status::Ok);
        // The child may have committed one more value than it managed to report, and the text of the
        // next round before that round's counter.
        const int32_t stored = store.getInt("Counter", 0);
        // If 500 was the last number reported, 500 and 501 are both right, while 499 would be a
        // lost commit.
        EXPECT_TRUE(stored == last || stored == last + 1)
            << "stored " << stored << ", last reported " << last;
        const size_t field = store.getString("Field", "").size();
        // With counter 500 and textSize 16000 the text has 16200 characters, or 16201 if the next
        // text was already committed. At counter 599 the choices are 16299 and 16000.
        EXPECT_TRUE(field == textSize + size_t(stored % 300) ||
                    field == textSize + size_t((stored + 1) % 300))
            << "a text of " << field << " beside counter " << stored;
    }
}

// Writes of a saved field's size in quick succession, some 40 MB of log: it is copied back into the
// file meanwhile and starts over, so it never grows much past 16 MB; closing still finds the store to
// itself, copies the rest and deletes the log.
TEST(PrefStore, ManyLargeWritesKeepTheLogBoundedAndLeaveNoLogAfterClose) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    std::string last;
    constexpr int kWrites = 1500;
    {
        PrefStore store;
        ASSERT_EQ(store.open(path).status, Status::Ok);
        for (int i = 0; i < kWrites; ++i) {
            // The letter changes from one round to the next, so a text left from an earlier round
            // cannot pass for the last one.
            last = std::string(size_t(16000 + i % 7), char('a' + i % 26));
            ASSERT_TRUE(store.setString("Field", last));
            ASSERT_TRUE(store.setInt("Counter", i));
        }
        EXPECT_EQ(store.getString("Field", ""), last);
        // The log file keeps the largest size it ever had.
        EXPECT_LE(fs::file_size(path + "-wal"), uintmax_t(17'000'000));
    }
    // The store was closed by its destructor at the end of the block, and that must tidy up as
    // fully as an explicit close.
    EXPECT_FALSE(fs::exists(path + "-wal"));
    PrefStore store;
    ASSERT_EQ(store.open(path).status, Status::Ok);
    EXPECT_EQ(store.getString("Field", ""), last);
    EXPECT_EQ(store.getInt("Counter", 0), kWrites - 1);
}

}  // namespace

// The store writes its log through a layer of its own that joins each frame's header to its page; every
// commit must still be whole in the log when the write returns, for any reader of the file, also while
// the log is copied back and starts over.
TEST(PrefStore, AnotherReaderSeesEveryCommitWholeAsItReturns) {
    TempDir dir;
    const std::string path = dir.file("progress.db");
    PrefStore store;
    ASSERT_EQ(store.open(path).status, Status::Ok);
    // Reads beside the open store, which a second PrefStore could not do, as its open would give
    // Locked.
    oxtest::StoreProbe reader(dir.path().string());
    ASSERT_TRUE(reader.open());
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        // Sizes alternate between many pages, a few and less than one: rounds 4, 5, 6 and 7 write
        // 70000, 16005, 16 and 17 characters. A commit thus spans anything from one frame to a
        // long run of them.
        const std::string text(size_t(i % 4 == 0   ? 70000
                                      : i % 4 == 1 ? 16000 + i
                                                   : 10 + i),
                               char('a' + i % 26));
        ASSERT_TRUE(store.setString("Field", text));
        ASSERT_TRUE(store.setInt("Counter", i));
        // Read straight after the writes return, with no wait or close between. ASSERT stops at
        // the first round that differs, and the trace gives its number.
        ASSERT_EQ(reader.value("Field"), text);
        // The probe gives an integer as text, hence the conversion.
        ASSERT_EQ(reader.value("Counter"), std::to_string(i));
    }
}
