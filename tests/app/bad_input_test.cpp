// Hostile input to the real game binary (headless, built with the sanitizers): damaged saves, damaged
// content, odd files in the data directory and odd flags. Each case must end with the status the README
// states, say what happened in one line, raise no sanitizer report, and keep what the player had.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prefs/pref_store.hpp"
#include "support/harness.hpp"

namespace {

namespace fs = std::filesystem;

// Read in binary, so the bytes come back unchanged. A file that is missing or cannot be opened
// gives an empty string, not an error, so a check that compares content also fails when the file
// is gone.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes missing parent directories and replaces what the file held. The stream is a temporary,
// closed at the end of the statement, so the text is on file before the game starts.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// sticky bit along with the permissions, as the 01777 case needs. A missing path gives 0, which
// matches none of the modes expected below.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Runs SQL on a store file directly, as a damaged or hand-edited file would look.
void sql(const fs::path& db, const std::string& statements) {
    sqlite3* h = nullptr;
    // Opening creates the file when there is none; the case with the keyless table builds its
    // store that way. A failed assertion here leaves only this helper, and the case then goes on.
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, statements.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

// First column of the first row, as text. The store is opened read-only, so looking at it cannot
// create or change it. A failed open, bad SQL, no row and a NULL value all give an empty string.
std::string sqlText(const fs::path& db, const std::string& query) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, query.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            // SQLite turns an integer column into text here, so 500 is compared as "500". The
            // pointer belongs to the statement, so the text is copied before the finalize below.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            out = t ? t : "";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return out;
}

// One cube in the shape of the saved field. The height is fixed at 0.5 and the rotation at zero;
// cases vary the number, the place and the type.
nlohmann::json cube(int number, float x, float z, int type = 0) {
    return {{"Type", type},
            {"Number", number},
            {"Position", {{"x", x}, {"y", 0.5}, {"z", z}}},
            {"Rotation", {{"x", 0}, {"y", 0}, {"z", 0}}}};
}

// A whole saved field as the text kept under the "Field" key: the resting cubes and the launch
// cube at z = -6. The launch number defaults to 2, a valid one, so that a case about resting cubes
// is not disturbed by it.
std::string field(const std::vector<nlohmann::json>& cubes, int launch = 2) {
    nlohmann::json j = {{"Cubes", cubes}, {"CurrentCube", cube(launch, 0.0f, -6.0f)}};
    return j.dump();
}

// One game directory: its data directory and, when a case changes content, its own copy of the assets.
struct Scene {
    // The members are initialised in this order, and data is built from root, so root has to stay
    // first.
    fs::path root = oxtest::makeTempDir("bad-input");
    fs::path data = root / "data";
    fs::path assets;
    bool skip = false;  // the machine cannot set the case up
    fs::path store() const { return data / "progress.db"; }

    // Writes values through the game's own store, as an earlier run would have left them.
    void seed(const std::function<void(engine::PrefStore&)>& fill) {
        // The directory is made before the store opens in it. The store object ends with this
        // function, so the test no longer holds the file when the game starts.
        fs::create_directories(data);
        engine::PrefStore s;
        ASSERT_TRUE(s.open(store().string()).usable());
        fill(s);
    }
    // Gives the case its own copy, so edits do not reach the assets other tests use. Call it
    // before json or put, which build their paths from the assets member. While that member is
    // empty, play passes no --assets flag.
    void copyAssets() {
        assets = root / "assets";
        fs::copy(OXBRINE_TEST_ASSETS_DIR, assets, fs::copy_options::recursive);
    }
    nlohmann::json json(const std::string& file) const {
        return nlohmann::json::parse(readFile(assets / file));
    }
    // Replaces the whole file and makes its directories when needed, which is how the template
    // chain gets a folder of its own.
    void put(const std::string& file, const nlohmann::json& j) const { writeFile(assets / file, j.dump()); }
};

// What one run left behind. The status stays -1 when the shell did not exit normally, so it cannot
// be taken for one of the expected statuses 0, 1 and 2.
struct Outcome {
    int status = -1;
    bool hung = false;
    std::string out, err;
};

// The binary with a hang guard: a case still running after 10 s is killed and reported.
Outcome play(const Scene& scene, const std::string& args) {
    // The captured output goes beside the data directory, not into it, so cases that list the data
    // directory do not find files made by the test.
    const std::string out = (scene.root / "stdout").string(), err = (scene.root / "stderr").string();
    std::string cmd =
        "timeout -s KILL 10 " + std::string(OXBRINE_BINARY) + " --data-dir " + scene.data.string();
    if (!scene.assets.empty()) cmd += " --assets " + scene.assets.string();
    cmd += " " + args + " >" + out + " 2>" + err;
    Outcome r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // A process ended by signal 9 is reported as 128 + 9 = 137, and that is what a timeout with
    // KILL gives; 124 is the status timeout uses for its other signals.
    r.hung = r.status == 137 || r.status == 124;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// A final line without a newline is still counted, and a trailing newline adds no empty entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Parses from the last opening brace, so text printed before the summary does no harm, but the
// summary has to stay a flat object: a nested one would be cut in the middle. No brace gives null
// and broken JSON gives a discarded value, both without an exception; neither passes the is_object
// check in the test.
nlohmann::json summaryOf(const Outcome& r) {
    const size_t at = r.out.rfind('{');
    return at == std::string::npos ? nlohmann::json()
                                   : nlohmann::json::parse(r.out.substr(at), nullptr, false);
}

// Makes the store file unwritable even for the superuser, who ignores mode bits.
bool makeReadOnly(const fs::path& file) {
    // For an ordinary user the mode bits are enough. The superuser needs the immutable flag, which
    // some file systems and containers refuse; the false result then makes the case skip itself.
    if (::geteuid() != 0) return ::chmod(file.c_str(), 0444) == 0;
    return std::system(("chattr +i " + file.string() + " 2>/dev/null").c_str()) == 0;
}
// Has to run before the scene is deleted, because an immutable file cannot be removed even by the
// superuser.
void undoReadOnly(const fs::path& file) {
    if (::geteuid() == 0) (void)std::system(("chattr -i " + file.string() + " 2>/dev/null").c_str());
    ::chmod(file.c_str(), 0600);
}

// One row of the table. The test calls prepare on a fresh scene, runs the game with args, compares
// the exit status, looks for the line in stderr and then calls check for what only this case
// knows. An empty line means that no message is looked for.
struct Case {
    const char* name;
    std::function<void(Scene&)> prepare;
    std::string args;
    int status;
    std::string line;  // the one line that says what happened
    // Does nothing by default, so a row may leave it out and the test can still call it without
    // asking whether it is set.
    std::function<void(const Scene&, const Outcome&)> check = [](const Scene&, const Outcome&) {};
};

// The trailing space lets a case append its own flags directly. The fixed seed keeps the random
// draws the same from run to run.
const std::string kHeadless = "--headless --seed 3 --summary ";

std::vector<Case> cases() {
    // The first, 2^30, is a power of two but far past the largest number, 1048576 = 2^20. The
    // second, 2^31 - 1, is the largest 32-bit integer and no power of two. Both have to be dropped
    // with the same message.
    const int big = 1 << 30, biggest = 2147483647;
    std::vector<Case> c;

    // Saved field.
    for (const int number : {big, biggest}) {
        // Two of the three cubes carry the bad number, hence "dropped 2" and one cube left. The
        // lambdas copy the number, since they run after this loop has ended.
        c.push_back(
            {"a saved cube beyond the largest number is dropped, the rest kept",
             [=](Scene& s) {
                 s.seed([&](engine::PrefStore& p) {
                     p.setString("Field", field({cube(8, 0.0f, 2.0f), cube(number, 2.0f, 2.0f),
                                                 cube(number, 2.9f, 2.0f)}));
                 });
             },
             kHeadless + "--frames 120", 0, "saved field: dropped 2 cubes whose number is not a power of two",
             [](const Scene&, const Outcome& r) { EXPECT_EQ(summaryOf(r)["cubes"], 1) << "the 8 stays"; }});
    }
    // The resting 8 is valid, so only the launch cube is at fault. It is replaced and not dropped,
    // because the game needs a cube to launch.
    c.push_back({"a saved launch cube beyond the largest number gets a drawn number",
                 [](Scene& s) {
                     s.seed([](engine::PrefStore& p) {
                         p.setString("Field", field({cube(8, 0.0f, 2.0f)}, 1 << 30));
                     });
                 },
                 kHeadless + "--frames 60", 0, "the launch cube's number is drawn afresh"});
    c.push_back({"ten thousand saved cubes are cut to what the field holds",
                 [](Scene& s) {
                     std::vector<nlohmann::json> many;
                     // The numbers run from 2 to 1024 and are all valid, so cubes are dropped for
                     // their count alone: 10000 - 200 = 9800.
                     for (int i = 0; i < 10000; ++i)
                         many.push_back(cube(2 << (i % 10), float(i % 9) - 4.0f, float(i % 11) - 2.0f));
                     s.seed([&](engine::PrefStore& p) { p.setString("Field", field(many)); });
                 },
                 kHeadless + "--frames 10", 0, "dropped 9800 cubes past the 200 the field holds",
                 [](const Scene&, const Outcome& r) { EXPECT_LE(summaryOf(r)["cubes"].get<int>(), 200); }});
    c.push_back({"a score near the 32-bit limit stops there instead of wrapping",
                 [](Scene& s) {
                     // Both scores start 47 points below the 32-bit limit of 2147483647, so a
                     // little play is enough to reach it.
                     s.seed([](engine::PrefStore& p) {
                         p.setInt("CurrentScore", 2147483600);
                         p.setInt("MaxScore", 2147483600);
                     });
                 },
                 "--headless --seed 2 --summary --autoplay --frames 1500", 0, "",
                 [](const Scene&, const Outcome& r) {
                     const auto j = summaryOf(r);
                     ASSERT_GT(j["merges"].get<int>(), 0) << "the autoplayer merged cubes";
                     // Read as 64-bit, so a score that went past the limit would show as the
                     // larger number and not be cut to fit.
                     EXPECT_EQ(j["score"].get<long long>(), 2147483647LL) << "stops at the limit";
                     EXPECT_EQ(j["best"].get<long long>(), 2147483647LL);
                 }});

    // Stored integers the game cannot have written.
    for (const char* stored : {"'lots'", "1000000000000"}) {
        c.push_back(
            {"a malformed best score reads as 0 and is kept aside, not overwritten",
             [=](Scene& s) {
                 // An empty fill still opens the store, so its tables exist before the SQL below
                 // inserts into them.
                 s.seed([](engine::PrefStore&) {});
                 // Builds one of two rows. The text gives ('MaxScore', 2, NULL, 'lots'), a string
                 // where an integer belongs; the number gives ('MaxScore', 1, 1000000000000,
                 // NULL), an integer too large for 32 bits.
                 sql(s.store(), std::string("INSERT INTO prefs VALUES('MaxScore', ") +
                                    (stored[0] == '\'' ? "2, NULL, " : "1, ") + stored +
                                    (stored[0] == '\'' ? ")" : ", NULL)"));
             },
             "--headless --seed 2 --summary --autoplay --frames 900", 0, "progress: MaxScore held",
             [=](const Scene& s, const Outcome& r) {
                 // Only one of the two value columns is filled, so coalesce fetches whichever the
                 // row used. The loop's text carries SQL quotes and the stored one does not, so
                 // the comparison below tries both forms.
                 const std::string kept = sqlText(
                     s.store(),
                     "SELECT coalesce(text_value, int_value) FROM prefs_aside WHERE key = 'MaxScore'");
                 EXPECT_EQ("'" + kept + "'" == stored || kept == stored, true) << kept;
                 EXPECT_EQ(summaryOf(r)["best"], summaryOf(r)["score"]) << "read as 0, then raised by play";
                 // A second run on the same data directory: the bad value has already been put
                 // aside, so the message must not come back. The first run's output was copied
                 // into r and is not lost when this run overwrites the files.
                 const Outcome again = play(s, kHeadless + "--frames 5");
                 EXPECT_EQ(again.err.find("MaxScore held"), std::string::npos) << "logged once";
             }});
    }

    // Content.
    auto content = [&](const char* name, std::function<void(Scene&)> edit, const std::string& line) {
        c.push_back({name,
                     [=](Scene& s) {
                         // The copy comes first, since the edit reads and writes through it. All
                         // content cases share status 1 and the "bad content: " prefix, so the
                         // line passed in starts with the file's name.
                         s.copyAssets();
                         edit(s);
                     },
                     kHeadless + "--frames 30", 1, "bad content: " + line});
    };
    content(
        "a level may not offer a number past the largest",
        [=](Scene& s) {
            auto j = s.json("config/levels.json");
            j[0]["PossibleNumbers"] = {big};
            s.put("config/levels.json", j);
        },
        "config/levels.json: [0].PossibleNumbers: 1073741824 is not a power of two from 2 to 1048576");
    content(
        "a number past 32 bits is not cut down to one that fits",
        [](Scene& s) {
            auto j = s.json("config/levels.json");
            // This is 2^32 + 2. Cut to 32 bits it would become 2, a valid number, so the range has
            // to be checked before the value is narrowed.
            j[0]["PossibleNumbers"] = {4294967298LL};
            s.put("config/levels.json", j);
        },
        "config/levels.json: [0]: PossibleNumbers: out of the 32-bit range");
    content(
        "a template that includes itself",
        [](Scene& s) {
            s.put("templates/layouts/classic_a.json", {{"prefab", "layouts/classic_a"}});
        },
        "templates/layouts/classic_a.json: prefab: template 'layouts/classic_a' includes itself");
    content(
        "a template nested twenty thousand deep",
        [](Scene& s) {
            // Written as raw text. One step opens an object and an array, so the brackets go 40000
            // deep, far past the limit of 256, and are closed again so that the depth is the only
            // thing wrong.
            std::string deep;
            for (int i = 0; i < 20000; ++i) deep += "{\"children\":[";
            deep += "{}";
            for (int i = 0; i < 20000; ++i) deep += "]}";
            writeFile(s.assets / "templates/layouts/classic_a.json", deep);
        },
        "templates/layouts/classic_a.json: (file): nested deeper than 256 levels");
    content(
        "a chain of a hundred templates",
        [](Scene& s) {
            // t0 includes t1 and so on up to t100, which exists and ends the chain, so there is
            // neither a loop nor a missing file. With classic_a as the first template, t62 is the
            // 64th and t63 the 65th, which is the file the message names.
            for (int i = 0; i < 100; ++i)
                s.put("templates/chain/t" + std::to_string(i) + ".json",
                      {{"prefab", "chain/t" + std::to_string(i + 1)}});
            s.put("templates/chain/t100.json", {{"name", "end"}});
            s.put("templates/layouts/classic_a.json", {{"prefab", "chain/t0"}});
        },
        "templates/chain/t63.json: prefab: templates nested deeper than 64 levels");
    content(
        "a cube template without components",
        [](Scene& s) {
            // The template is well-formed but has no components. The message names the skin,
            // because the fault shows only when the skin looks for the view on its cube.
            s.put("templates/cubes/classic_cube.json", {{"name", "Cube"}});
        },
        "skins/classic.json: Cube: the template has no CubeView");
    for (const char* table : {"Colors", "Sizes"})
        content(
            "a skin with forty colours or sizes",
            [=](Scene& s) {
                // Repeats the last entry until there are 40, so the entries themselves are valid
                // and only their count is wrong. The powers of two from 2 to 1048576 are just 20
                // numbers.
                auto j = s.json("skins/classic.json");
                while (j[table].size() < 40) j[table].push_back(j[table].back());
                s.put("skins/classic.json", j);
            },
            std::string("skins/classic.json: ") + table + ": 40 entries, but numbers stop at 1048576");

    // The data directory and the store.
    c.push_back({"a shared data directory keeps its mode; the game's files are the user's only",
                 [](Scene& s) {
                     // The mode is set in a separate step, because the mode given at creation is
                     // narrowed by the umask.
                     fs::create_directories(s.data);
                     ::chmod(s.data.c_str(), 01777);
                 },
                 kHeadless + "--frames 30", 0, "is open to other users (mode 1777)",
                 [](const Scene& s, const Outcome& r) {
                     EXPECT_EQ(modeOf(s.data), 01777u);
                     EXPECT_EQ(r.err.find("error:"), std::string::npos)
                         << "a new game reports nothing wrong\n"
                         << r.err;
                     EXPECT_EQ(modeOf(s.store()), 0600u);
                     EXPECT_EQ(modeOf(s.data / "oxbrine.log"), 0600u);
                     // SQLite normally removes the write-ahead file when the last connection
                     // closes, so it is checked only if it is still there.
                     if (fs::exists(s.data / "progress.db-wal")) {
                         EXPECT_EQ(modeOf(s.data / "progress.db-wal"), 0600u);
                     }
                 }});
    c.push_back({"a read-only store is refused and left as it is",
                 [](Scene& s) {
                     s.seed([](engine::PrefStore& p) { p.setInt("MaxScore", 500); });
                     // Locked only after the seed, which has to write 500 first. Where locking
                     // fails, the case is skipped, since the game would simply open the store.
                     s.skip = !makeReadOnly(s.store());
                 },
                 kHeadless + "--frames 5", 1, "progress.db cannot be opened for writing",
                 [](const Scene& s, const Outcome&) {
                     // The lock is lifted first, so that the scene can be deleted whatever the
                     // checks below find. No "broken" file may appear: a store that cannot be
                     // written is not damage and must not be moved aside.
                     undoReadOnly(s.store());
                     for (const auto& e : fs::directory_iterator(s.data))
                         EXPECT_EQ(e.path().filename().string().find("broken"), std::string::npos);
                     EXPECT_EQ(sqlText(s.store(), "SELECT int_value FROM prefs WHERE key = 'MaxScore'"),
                               "500");
                 }});
    c.push_back({"a store table without its key is damage: moved aside and started afresh",
                 [](Scene& s) {
                     fs::create_directories(s.data);
                     // The columns match the usual table, but key is not declared as a primary
                     // key, so only the layout gives the damage away.
                     sql(s.store(),
                         "CREATE TABLE prefs(key TEXT NOT NULL, kind INTEGER NOT NULL, int_value INTEGER, "
                         "text_value TEXT); INSERT INTO prefs VALUES('MaxScore', 1, 500, NULL)");
                 },
                 kHeadless + "--frames 5", 0, "the prefs table has another layout",
                 [](const Scene& s, const Outcome& r) {
                     EXPECT_EQ(summaryOf(r)["best"], 0);
                     int moved = 0;
                     for (const auto& e : fs::directory_iterator(s.data)) {
                         const std::string name = e.path().filename().string();
                         // Counts the moved store itself and leaves out its -wal and -shm
                         // companions, which share the prefix. The best score of 500 has to be
                         // readable in the moved copy, though the new game starts from 0.
                         if (name.rfind("progress.db.broken-", 0) == 0 && !name.ends_with("-wal") &&
                             !name.ends_with("-shm")) {
                             ++moved;
                             EXPECT_EQ(
                                 sqlText(e.path(), "SELECT int_value FROM prefs WHERE key = 'MaxScore'"),
                                 "500");
                         }
                     }
                     EXPECT_EQ(moved, 1);
                 }});
    c.push_back({"a dangling store link is refused; nothing is made where it points",
                 [](Scene& s) {
                     fs::create_directories(s.data);
                     // The target does not exist. An open that followed the link would create it,
                     // which is what the check looks for.
                     fs::create_symlink(s.root / "elsewhere.db", s.store());
                 },
                 kHeadless + "--frames 5", 1, "progress.db is a symbolic link",
                 [](const Scene& s, const Outcome&) { EXPECT_FALSE(fs::exists(s.root / "elsewhere.db")); }});
    c.push_back(
        {"the log is not written through a link",
         [](Scene& s) {
             fs::create_directories(s.data);
             writeFile(s.root / "elsewhere.log", "theirs\n");
             // Here the target does exist, with content that an append or a truncation would
             // change. Unlike a linked store, a linked log does not stop the game: the status is
             // 0.
             fs::create_symlink(s.root / "elsewhere.log", s.data / "oxbrine.log");
         },
         kHeadless + "--frames 5", 0, "cannot write the log",
         [](const Scene& s, const Outcome&) { EXPECT_EQ(readFile(s.root / "elsewhere.log"), "theirs\n"); }});

    // Flags.
    auto flag = [&](const std::string& args, const std::string& line) {
        // These need no scene and pass their arguments without kHeadless. Status 2 is also used
        // for a missing display, so the expected line is what shows that the flag was the reason.
        c.push_back({"a bad flag value says what is expected", [](Scene&) {}, args, 2, line});
    };
    flag("--headless --frames abc", "--frames: a whole number from 0");
    flag("--headless --shots 1.5", "--shots: a whole number from 0");
    // This is 2^64, one more than the largest seed, so a parser that wraps would read it as 0.
    flag("--headless --seed 18446744073709551616", "--seed: a whole number from 0 to 18446744073709551615");
    flag("--headless --seed -1", "--seed");
    flag("--screenshot /proc/oxbrine/shot.png", "--screenshot: cannot write /proc/oxbrine/shot.png");
    flag("--headless --screenshot shot.png", "--screenshot: a headless run draws no frame");
    return c;
}

TEST(BadInput, NeverCrashesHangsOrLosesProgressAndSaysWhatHappenedInOneLine) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(std::string(k.name) + " [" + k.args + "]");
        // A fresh directory for the case, so no store, log or edited asset carries over from the
        // one before.
        Scene scene;
        k.prepare(scene);
        if (scene.skip) {
            std::printf("skipped here: %s\n", k.name);
            fs::remove_all(scene.root);
            continue;
        }
        const Outcome r = play(scene, k.args);
        EXPECT_FALSE(r.hung) << "still running after 10 s";
        EXPECT_EQ(r.status, k.status) << r.err;
        // Looked for even when the status is the expected one, since a sanitizer can report an
        // error and let the program go on.
        for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "Segmentation"})
            EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
        if (!k.line.empty()) {
            // Counts lines and not matches, and wants exactly one: silence fails, and so does the
            // same message logged twice.
            int saying = 0;
            for (const std::string& l : lines(r.err)) saying += l.find(k.line) != std::string::npos;
            EXPECT_EQ(saying, 1) << "one line with: " << k.line << "\n" << r.err;
        }
        if (k.status == 0) {
            EXPECT_TRUE(summaryOf(r).is_object()) << r.out;
        }
        // Has to come before the deletion below, since checks read the store and the log, and one
        // of them plays a second game in the same scene.
        k.check(scene, r);
        fs::remove_all(scene.root);
    }
}

}  // namespace
