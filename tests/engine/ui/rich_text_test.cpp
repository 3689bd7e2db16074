// Splitting rich text into plain runs and inline picture runs.
#include <gtest/gtest.h>

#include "engine/ui/ui.hpp"

namespace {

using engine::ui::parseRichText;
using engine::ui::TextRun;
using Kind = TextRun::Kind;

// Runs written compactly: "t:..." for text, "s:N" or "s:N:tint" for a picture.
std::vector<std::string> describe(const std::vector<TextRun>& runs) {
    std::vector<std::string> out;
    for (const TextRun& r : runs) {
        if (r.kind == Kind::Text)
            out.push_back("t:" + r.text);
        else
            out.push_back("s:" + std::to_string(r.sprite) + (r.tint ? ":tint" : ""));
    }
    return out;
}

struct Case {
    const char* text;
    std::vector<std::string> runs;
};
const Case kCases[] = {
    {"", {}},
    {"Hello", {"t:Hello"}},
    {"<sprite=0>", {"s:0"}},
    {"+25 <sprite=3>", {"t:+25 ", "s:3"}},
    {"<sprite=12 tint>x", {"s:12:tint", "t:x"}},
    {"a<sprite=1><sprite=2 tint>b", {"t:a", "s:1", "s:2:tint", "t:b"}},
    // Malformed or unknown tags stay as they are, merged with the text around them.
    {"<sprite=>", {"t:<sprite=>"}},
    {"<sprite=x>", {"t:<sprite=x>"}},
    {"<sprite=-1>", {"t:<sprite=-1>"}},
    {"<sprite=4", {"t:<sprite=4"}},
    {"<sprite=4 tin>", {"t:<sprite=4 tin>"}},
    {"<sprite=4  tint>", {"t:<sprite=4  tint>"}},
    {"<sprite = 4>", {"t:<sprite = 4>"}},
    {"<b>bold</b>", {"t:<b>bold</b>"}},
    {"<sprite=1234567890>", {"t:<sprite=1234567890>"}},  // too long for an index
    {"1 < 2 <sprite=5>", {"t:1 < 2 ", "s:5"}},
    {"<<sprite=7>>", {"t:<", "s:7", "t:>"}},
};

TEST(RichText, SplitsTextAndSpriteTagsIntoRuns) {
    for (const Case& c : kCases) {
        std::vector<TextRun> runs;
        parseRichText(c.text, runs);
        EXPECT_EQ(describe(runs), c.runs) << '"' << c.text << '"';
    }
}

TEST(RichText, ReusesTheOutputAndDropsLeftoverRuns) {
    std::vector<TextRun> runs;
    parseRichText("a<sprite=1>b<sprite=2>c", runs);
    ASSERT_EQ(runs.size(), 5u);
    parseRichText("<sprite=9 tint>", runs);
    EXPECT_EQ(describe(runs), (std::vector<std::string>{"s:9:tint"}));
    EXPECT_TRUE(runs[0].text.empty());
    parseRichText("plain", runs);
    EXPECT_EQ(describe(runs), (std::vector<std::string>{"t:plain"}));
    EXPECT_FALSE(runs[0].tint);
}

}  // namespace
