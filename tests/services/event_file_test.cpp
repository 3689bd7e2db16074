// The event file: one parseable line per event on disk at once, a roll-over at the size cap that keeps
// one older file, and one log line when the file cannot be written.
#include "services/event_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/log/log.hpp"

namespace {

// Appends events through EventFile in a fresh temporary directory and reads the files back from
// disk to check their lines, sizes and bytes. lines() parses one JSON value per line and fails the
// test on a bad one but still keeps it, so counts stay right. The field test compares raw text
// instead, because different bytes can parse to equal values. The last test looks at the log, as
// there is no file to read.
std::vector<nlohmann::json> lines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a bad line gives a discarded value, so the test can print it and go
        // on.
        out.push_back(nlohmann::json::parse(line, nullptr, false));
        EXPECT_FALSE(out.back().is_discarded()) << line;
    }
    return out;
}

class EventFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so it needs a string it can change.
        std::string pattern = (std::filesystem::temp_directory_path() / "oxbrine-events-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(EventFileTest, EachEventIsOneLineOnDiskAsSoonAsItIsAppended) {
    services::EventFile file(dir_ + "/e.jsonl");
    file.append("first", {{"n", 1}});
    // Read while the writer is still open, so nothing here relies on its destructor to flush.
    auto got = lines(dir_ + "/e.jsonl");
    ASSERT_EQ(got.size(), 1u) << "no buffer holds it back";
    EXPECT_EQ(got[0]["name"], "first");
    EXPECT_EQ(got[0]["params"], (nlohmann::json{{"n", 1}}));
    EXPECT_EQ(got[0]["session"], file.session());
    EXPECT_TRUE(got[0]["time"].is_number_integer());

    // Keys of the third argument land beside "params" at the top level of the line, not inside it.
    file.append("second", nlohmann::json::object(), {{"valueToSum", 2}});
    // 0xff and 0xfe never occur in UTF-8, and 0xc3 begins a pair that is not finished. Such text
    // must still give a line that parses.
    file.append("bad text \xff\xfe", {{"k", "\xc3"}});
    got = lines(dir_ + "/e.jsonl");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1]["valueToSum"], 2);
    EXPECT_NE(services::EventFile(dir_ + "/other.jsonl").session(), file.session())
        << "one session id per game";
}

TEST_F(EventFileTest, PastTheCapTheFileRollsOverAndOneOlderFileIsKept) {
    const std::string path = dir_ + "/e.jsonl";
    // The 251 bytes leave 49 under the cap of 300, too few for an event line. The x's are not
    // JSON, so lines() would also flag them if this text had outlived the later roll-overs.
    std::ofstream(path) << std::string(250, 'x') << '\n';  // an earlier run's file counts towards the cap
    {
        services::EventFile file(path, 300);
        for (int i = 0; i < 40; ++i) file.append("event", {{"i", i}});
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    ASSERT_TRUE(std::filesystem::exists(path + ".1"));
    // Both files stay within the cap, so the roll comes before the line that would cross it.
    EXPECT_LE(std::filesystem::file_size(path), 300u);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 300u);
    const auto older = lines(path + ".1"), newer = lines(path);
    ASSERT_FALSE(newer.empty());
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(newer.back()["params"]["i"], 39);
    // If the older file ends with event 35, the newer one has to begin with 36.
    EXPECT_EQ(older.back()["params"]["i"].get<int>() + 1, newer.front()["params"]["i"].get<int>())
        << "nothing lost between the two files";
}

// Fields give the very bytes a JSON value gives, whatever the texts and numbers; only the time differs.
TEST_F(EventFileTest, FieldsWriteTheSameLineAsJson) {
    using services::EventField;
    struct Case {
        const char* what;
        std::string name;
        std::vector<EventField> params, extra;
        // An empty {} here is a null JSON value, not an empty object, so append has to take null
        // as no extra keys.
        nlohmann::json jsonParams, jsonExtra;
    };
    // Of the two control bytes, JSON requires an escape for 0x01 but not for 0x7f. The space after
    // each hex code ends it; a hex digit there would be read as part of it.
    const std::string bad = "bad \xff\xfe utf-8 \xc3", escapes = "quote \" back \\ tab \t nl \n \x01 \x7f";
    const std::string unicode = "gr\xc3\xbc\xc3\x9f \xe2\x82\xac";
    // A JSON object sorts its keys, so the fields given as type, action, sdk, placement must come
    // out as action, placement, sdk, type. It also widens floats to double: 0.1f is written as
    // 0.10000000149011612, and 100.0f as 100.0.
    const Case cases[] = {
        {"no params", "start", {}, {}, nlohmann::json::object(), {}},
        {"params by key",
         "ad",
         {{"type", "banner"}, {"action", "show"}, {"sdk", "IronSource"}, {"placement", ""}},
         {},
         {{"type", "banner"}, {"action", "show"}, {"sdk", "IronSource"}, {"placement", ""}},
         {}},
        {"integers",
         "level",
         {{"fb_level", 12}, {"neg", -7}, {"zero", 0}},
         {},
         {{"fb_level", 12}, {"neg", -7}, {"zero", 0}},
         {}},
        {"numbers",
         "design",
         {{"a", 0.1f}, {"b", 100.0f}, {"c", -2.5e-7f}, {"d", 3.4e38f}, {"e", 1.0f / 3.0f}},
         {{"valueToSum", 2.0f}},
         {{"a", 0.1f}, {"b", 100.0f}, {"c", -2.5e-7f}, {"d", 3.4e38f}, {"e", 1.0f / 3.0f}},
         {{"valueToSum", 2.0f}}},
        {"texts to escape and repair",
         escapes,
         {{"k", bad}, {escapes, unicode}},
         {},
         {{"k", bad}, {escapes, unicode}},
         {}},
        {"the last of equal keys", "dup", {{"k", 1}, {"k", 2}}, {}, {{"k", 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string a = dir_ + "/fields.jsonl", b = dir_ + "/json.jsonl";
        // EventFile adds to a file that exists, so leftovers from the previous row would spoil the
        // comparison.
        std::filesystem::remove(a);
        std::filesystem::remove(b);
        services::EventFile fields(a), json(b);
        fields.appendFields(c.name, c.params, c.extra);
        json.append(c.name, c.jsonParams, c.jsonExtra);
        auto read = [](const std::string& path, const std::string& session) {
            std::ifstream in(path);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Cutting from the session key drops just the time, which must come first. What is
            // left, once the id is replaced, starts with ,"session":"S" in both files.
            const size_t cut = text.find(",\"session\":");
            EXPECT_EQ(text.rfind("{\"time\":", 0), 0u) << text;
            EXPECT_NE(cut, std::string::npos) << text;
            text = text.substr(cut);
            const size_t at = text.find(session);  // one session id per file
            if (at != std::string::npos) text.replace(at, session.size(), "S");
            return text;
        };
        EXPECT_EQ(read(a, fields.session()), read(b, json.session()));
    }
}

TEST_F(EventFileTest, AFileThatCannotBeWrittenIsSaidOnceInTheLog) {
    std::vector<std::string> logs;
    engine::log::setQuiet(true);
    engine::log::setListener([&logs](engine::log::Level, std::string_view line) { logs.emplace_back(line); });
    {
        services::EventFile file(dir_ + "/no/such/dir/e.jsonl");
        for (int i = 0; i < 3; ++i) file.append("event", {});
        // A file object without a path drops its events silently, so the single log line comes
        // from the other one.
        services::EventFile nowhere;
        nowhere.append("event", {});
    }
    engine::log::setListener(nullptr);
    engine::log::setQuiet(false);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("events: cannot write " + dir_ + "/no/such/dir/e.jsonl"), std::string::npos);
}

}  // namespace
