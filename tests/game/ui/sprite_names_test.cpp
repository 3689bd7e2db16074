// Every picture name the content and the code use is painted in the sprite atlas: a missing name would
// draw as a plain panel.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/render/sprites.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool known(const std::string& name) {
    // These shapes are accepted apart from the atlas names. Other names must match one of those
    // exactly, including case.
    if (name == "rounded" || name == "circle" || name == "square") return true;  // drawn shapes
    for (std::string_view n : engine::render::SpriteAtlas::iconNames())
        if (n == name) return true;
    return false;
}

// Picture names in one content file, each with where it was found.
void collect(const json& j, const std::string& where, std::vector<std::pair<std::string, std::string>>& out) {
    if (j.is_array()) {
        for (const json& e : j) collect(e, where, out);
        return;
    }
    if (!j.is_object()) return;
    // An object without a type matches none of the cases below but is still searched further. A
    // type that is present but not a string makes the lookup throw.
    const std::string type = j.value("type", "");
    // Takes a single name or a list of names. A missing key, or a value of another kind, adds
    // nothing.
    auto add = [&](const char* key) {
        if (auto it = j.find(key); it != j.end()) {
            if (it->is_string()) out.emplace_back(it->get<std::string>(), where + ": " + key);
            if (it->is_array())
                for (const json& s : *it)
                    if (s.is_string()) out.emplace_back(s.get<std::string>(), where + ": " + key);
        }
    };
    if (type == "Image" || type == "SpriteRenderer") add("sprite");
    if (type == "Text") add("sprites");
    if (type == "SwitchToggle") {
        add("Active");
        add("Disabled");
    }
    // Skins and the reward table name their pictures by field.
    if (j.contains("UnlockSkinIcons")) {
        add("Icon");
        add("UnlockSkinIcons");
    }
    // Both fields are required, so an object that merely has an icon is not taken for a reward.
    // The capital T keeps this key apart from the component type read above.
    if (j.contains("Type") && j.contains("Icon")) add("Icon");
    // The search goes on below objects that matched too, so names nested at any depth are found.
    for (const auto& [k, v] : j.items()) collect(v, where, out);
}

std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    // A file that cannot be opened gives empty text here and raises no error.
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(SpriteNames, EveryNameInTheContentIsPainted) {
    std::vector<std::pair<std::string, std::string>> names;
    // The parser is told not to throw and to accept comments. A file it cannot read becomes a
    // discarded value, which is neither array nor object and so adds no names.
    for (const auto& e : fs::recursive_directory_iterator(OXBRINE_TEST_ASSETS_DIR))
        if (e.path().extension() == ".json")
            collect(json::parse(read(e.path()), nullptr, false, true), e.path().string(), names);
    // A walk that found next to nothing would let the loop below pass unnoticed, so a minimum is
    // required first.
    ASSERT_GT(names.size(), 30u);
    std::set<std::string> distinct;
    for (const auto& [name, where] : names) {
        EXPECT_TRUE(known(name)) << "'" << name << "' in " << where;
        distinct.insert(name);
    }
    // Walked for real: the switches' off pictures and the skins' tiles are among them.
    for (const char* expected : {"sound_off", "vibrate_off", "tile_classic", "bomb", "ramp", "coin"})
        EXPECT_EQ(distinct.count(expected), 1u) << expected;
}

namespace {

// Literals written into sprite fields in code: `sprite = "x"`, `Sprite Active = "x"`, `Icon = "x"`.
std::vector<std::string> assignedNames(const std::string& text) {
    std::vector<std::string> out;
    // Reads backwards from a position: skips spaces, then takes letters, digits and underscores.
    // It also returns where the word began, so a second call from there gives the word before it.
    // The cast matters because isalnum is undefined for negative characters.
    auto wordBefore = [&](size_t end) {
        while (end > 0 && text[end - 1] == ' ') --end;
        size_t begin = end;
        while (begin > 0 &&
               (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_'))
            --begin;
        return std::make_pair(text.substr(begin, end - begin), begin);
    };
    // For `Sprite Active = "x"` the match is at the equals sign, the field is Active and the type
    // Sprite. A comparison such as `name == "x"` matches at its second equals sign; the character
    // before it is no part of a word, so both words are empty and it is passed over.
    for (size_t at = text.find("= \""); at != std::string::npos; at = text.find("= \"", at + 1)) {
        const auto [field, begin] = wordBefore(at);
        const std::string type = wordBefore(begin).first;
        if (field != "sprite" && field != "Active" && field != "Disabled" && field != "Icon" &&
            type != "Sprite")
            continue;
        // The name starts three characters after the match, past the equals sign, the space and
        // the quote. In `sprite = "coin"` the match is at 7 and the closing quote at 14, which
        // leaves 14 - 7 - 3 = 4 characters from position 10.
        const size_t close = text.find('"', at + 3);
        if (close != std::string::npos) out.push_back(text.substr(at + 3, close - at - 3));
    }
    return out;
}

}  // namespace

TEST(SpriteNames, EveryNameTheCodeAssignsIsPainted) {
    int found = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(OXBRINE_TEST_ASSETS_DIR) / ".." / "src")) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".hpp") continue;
        for (const std::string& name : assignedNames(read(e.path()))) {
            ++found;
            EXPECT_TRUE(known(name)) << "'" << name << "' in " << e.path().string();
        }
    }
    // A wrong path or a changed way of writing the assignments would otherwise leave nothing to
    // check and still pass.
    EXPECT_GE(found, 3) << "the walk finds the switches' and images' defaults";
}
