// The saved field's JSON: the exact text written, bit-exact floats, and refusal of malformed texts.
#include "game/persistence/field_state_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Oxbrine::CubeDesc;
using Oxbrine::CubeType;
using Oxbrine::FieldState;
using Oxbrine::ReadFieldState;
using Oxbrine::WriteFieldState;

// Comparing bit patterns is stricter than ==, which takes -0.0 and 0.0 as equal and a NaN as
// different from itself.
uint32_t bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

void expectBitEqual(const glm::vec3& a, const glm::vec3& b) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(a[i]), bits(b[i])) << a[i] << " read back as " << b[i];
}

// The loop runs one step past the last cube, and that extra step compares the launch cubes. With
// two cubes, i = 0 and 1 are field cubes and i = 2 is CurrentCube. The size check must come first,
// since a mismatch would pair a cube with a launch cube.
void expectSameField(const FieldState& a, const FieldState& b) {
    ASSERT_EQ(a.Cubes.size(), b.Cubes.size());
    for (size_t i = 0; i <= a.Cubes.size(); ++i) {
        const CubeDesc& x = i < a.Cubes.size() ? a.Cubes[i] : a.CurrentCube;
        const CubeDesc& y = i < b.Cubes.size() ? b.Cubes[i] : b.CurrentCube;
        SCOPED_TRACE(i);
        EXPECT_EQ(x.Type, y.Type);
        EXPECT_EQ(x.Number, y.Number);
        expectBitEqual(x.Position, y.Position);
        expectBitEqual(x.Rotation, y.Rotation);
    }
}

// A refusal is recorded with its reason and the text, but does not stop the caller, as a fatal
// assertion cannot be used in a function that returns a value.
FieldState readBack(const std::string& text) {
    FieldState out;
    std::string why;
    EXPECT_TRUE(ReadFieldState(text, out, why)) << why << "\n" << text;
    return out;
}

// Fixes the text itself, not only its meaning: no spaces, whole floats keep a decimal point (4.0)
// while Type and Number are bare integers.
TEST(FieldStateJson, WritesCompactTextWithMembersInDeclarationOrder) {
    FieldState s;
    s.Cubes.push_back({CubeType::None, 8, {1.25f, 0.5f, 4.0f}, {0.0f, 90.0f, 0.0f}});
    s.CurrentCube = {CubeType::None, 2, {0.0f, 0.5f, -6.0f}, {0.0f, 0.0f, 0.0f}};
    EXPECT_EQ(WriteFieldState(s),
              R"({"Cubes":[{"Type":0,"Number":8,"Position":{"x":1.25,"y":0.5,"z":4.0},)"
              R"("Rotation":{"x":0.0,"y":90.0,"z":0.0}}],"CurrentCube":{"Type":0,"Number":2,)"
              R"("Position":{"x":0.0,"y":0.5,"z":-6.0},"Rotation":{"x":0.0,"y":0.0,"z":0.0}}})");

    // An empty field still writes every member, including an empty Cubes array.
    EXPECT_EQ(WriteFieldState(FieldState{}),
              R"({"Cubes":[],"CurrentCube":{"Type":0,"Number":0,"Position":{"x":0.0,"y":0.0,"z":0.0},)"
              R"("Rotation":{"x":0.0,"y":0.0,"z":0.0}}})");
}

// The order big, small, big matters. The small field after the big one would show leftovers of the
// longer text, and the last pass shows that the buffer grows again properly.
TEST(FieldStateJson, ABufferReusedFromALongerFieldGetsExactlyTheNewText) {
    FieldState big;
    for (int i = 0; i < 40; ++i)
        big.Cubes.push_back(
            {CubeType(i % 2), 2 << (i % 11), {0.1f * float(i), 0.5f, -3.3f}, {0.0f, 7.9f, 1e-5f}});
    FieldState small;
    small.Cubes.push_back({CubeType::Bomb, -1, {1e5f, -0.0f, 123456.0f}, {0.0f, 90.0f, 0.0f}});
    std::string buffer;
    for (const FieldState* s : {&big, &small, &big}) {
        WriteFieldState(*s, buffer);
        EXPECT_EQ(buffer, WriteFieldState(*s));
        expectSameField(readBack(buffer), *s);
    }
}

// The values are picked for what a lossy text would spoil: a negative zero, subnormals, thirds
// that need all their digits, the range end 1e6 and both ends of int32.
TEST(FieldStateJson, ReadsBackWhatWasWrittenBitForBit) {
    FieldState s;
    s.Cubes.push_back({CubeType::Bomb, -1, {0.1f, 1e-7f, -123.456f}, {-0.0f, 359.99f, 1e6f}});
    s.Cubes.push_back({CubeType::None,
                       std::numeric_limits<int32_t>::max(),
                       {std::bit_cast<float>(0x15ae43fdu), std::numeric_limits<float>::denorm_min(), -1e-30f},
                       {33.333333f, -999999.94f, 2.0f / 3.0f}});
    s.CurrentCube = {CubeType::None,
                     std::numeric_limits<int32_t>::min(),
                     {3.0f, -0.5f, 7e-39f},
                     {1.0f / 3.0f, 0.3f, -45.0f}};
    expectSameField(readBack(WriteFieldState(s)), s);
}

// Random bit patterns cover all exponents evenly, which random decimal values would not. The fixed
// seed repeats the same 5000 cubes on each run.
TEST(FieldStateJson, ReadsBackRandomFloatsOfTheAllowedRangeBitForBit) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> any;
    FieldState s;
    while (s.Cubes.size() < 5000) {
        CubeDesc c;
        for (int i = 0; i < 6; ++i) {
            // Draws again until the magnitude is at most 1e6. The test is written as a negated <=
            // so that a NaN, for which every such comparison is false, is drawn again too. The
            // first three values fill Position and the rest Rotation, so i = 4 lands in
            // Rotation[1].
            float f = std::bit_cast<float>(any(rng));
            while (!(std::fabs(f) <= 1e6f)) f = std::bit_cast<float>(any(rng));
            (i < 3 ? c.Position : c.Rotation)[i % 3] = f;
        }
        s.Cubes.push_back(c);
    }
    expectSameField(readBack(WriteFieldState(s)), s);
}

TEST(FieldStateJson, AbsentMembersKeepTheirDefaults) {
    FieldState expected;
    EXPECT_EQ(readBack("{}"), expected);
    EXPECT_EQ(readBack(R"({"Cubes":[]})"), expected);

    // The first cube stays all defaults, because its object in the text is empty; the second sets
    // only Number and Position, and its Type must stay None.
    expected.Cubes.resize(2);
    expected.Cubes[1].Number = 16;
    expected.Cubes[1].Position = {1.0f, -2.0f, 3.5f};
    expected.CurrentCube.Type = CubeType::Bomb;
    expected.CurrentCube.Rotation.y = 90.0f;
    // Integers are accepted for float members; members the game does not know are ignored.
    EXPECT_EQ(readBack(R"({"Cubes":[{},{"Number":16,"Position":{"x":1,"y":-2.0,"z":3.5e0}}],)"
                       R"("CurrentCube":{"Type":1,"Rotation":{"y":90},"Color":"red"},"Version":3})"),
              expected);
}

// Each text breaks one rule, and one broken rule refuses the whole text. Several sit right at a
// limit: 2147483648 is one above the largest int32, and 1000000.5 is just past the 1e6 allowed for
// a float. Number must be written as an integer, so even 8.0 is refused, although float members
// accept integers.
TEST(FieldStateJson, RefusesTextsThatAreNotASavedField) {
    // 100000 nested arrays would exhaust the stack of a reader that recurses without a depth
    // limit; the text has to be refused, not crash the game.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "saved field"},
        {"trailing text", "{} {}"},
        {"array at the top", "[]"},
        {"null at the top", "null"},
        {"deep nesting", deep},
        {"Cubes not an array", R"({"Cubes":{"Number":2}})"},
        {"cube not an object", R"({"Cubes":[2]})"},
        {"CurrentCube not an object", R"({"CurrentCube":[]})"},
        {"fractional Number", R"({"Cubes":[{"Number":1.5}]})"},
        {"integral decimal Number", R"({"Cubes":[{"Number":8.0}]})"},
        {"huge Number", R"({"Cubes":[{"Number":1e20}]})"},
        {"Number above int32", R"({"Cubes":[{"Number":2147483648}]})"},
        {"Number below int32", R"({"CurrentCube":{"Number":-2147483649}})"},
        {"Number as text", R"({"Cubes":[{"Number":"8"}]})"},
        {"unknown Type", R"({"Cubes":[{"Type":7}]})"},
        {"negative Type", R"({"CurrentCube":{"Type":-1}})"},
        {"Type as bool", R"({"Cubes":[{"Type":true}]})"},
        {"Position.x as text", R"({"Cubes":[{"Position":{"x":"a"}}]})"},
        {"Position as array", R"({"Cubes":[{"Position":[1,2,3]}]})"},
        {"Rotation.z null", R"({"CurrentCube":{"Rotation":{"z":null}}})"},
        {"NaN token", R"({"Cubes":[{"Position":{"x":NaN}}]})"},
        {"Infinity token", R"({"Cubes":[{"Position":{"x":Infinity}}]})"},
        {"huge position", R"({"Cubes":[{"Position":{"y":1000000.5}}]})"},
        {"overflowing rotation", R"({"CurrentCube":{"Rotation":{"x":-1e400}}})"},
        {"bad cube after good ones", R"({"Cubes":[{"Number":2},{"Number":4},{"Type":3}]})"},
    };
    // Differs from a default field, so the comparison below catches both a result that was reset
    // and one that was partly filled, as by the two good cubes before the bad one in the last
    // case.
    FieldState sentinel;
    sentinel.Cubes.push_back({CubeType::Bomb, 64, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldState out = sentinel;
        std::string why;
        EXPECT_FALSE(ReadFieldState(c.text, out, why));
        EXPECT_EQ(out, sentinel);
        EXPECT_FALSE(why.empty());
        // The reason ends up in a single log line, so it must not contain a line break, even when
        // the text is long or odd.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

// The writer does not fail on such a value; the refusal comes on reading and costs the whole
// field. This is why poses have to be checked before they are saved.
TEST(FieldStateJson, NonFiniteFloatIsWrittenAsATextThatIsNotRestored) {
    FieldState s;
    s.CurrentCube.Position.x = std::numeric_limits<float>::quiet_NaN();
    s.Cubes.push_back({CubeType::None, 2, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, {}});
    FieldState out;
    std::string why;
    EXPECT_FALSE(ReadFieldState(WriteFieldState(s), out, why));
    EXPECT_EQ(out, FieldState{});
}

}  // namespace

namespace {

using Oxbrine::LimitFieldState;

// The position only has to be finite, so it is derived from the number: 8 gives x = 1.
CubeDesc numbered(int32_t number, CubeType type = CubeType::None) {
    CubeDesc c;
    c.Type = type;
    c.Number = number;
    c.Position = {float(number % 7), 0.5f, 1.0f};
    return c;
}

TEST(FieldStateJson, LimitKeepsWhatTheGameCanSaveAndSaysInOneLineWhatItDropped) {
    // numbers and kept leave out the bomb that the loop puts in front of every case. mentions are
    // fragments the returned line must contain; an empty list means the line itself must be empty.
    struct Case {
        const char* name;
        std::vector<int32_t> numbers;
        int32_t launch;
        std::vector<int32_t> kept;
        int32_t keptLaunch;
        std::vector<std::string> mentions;
    };
    // 1048576, the largest number a cube may carry in these cases.
    const int32_t max = 1 << 20;
    // With the bomb at index 0, the first bad number of the second case, 1 << 30, is Cubes[2], and
    // the message names that index from before anything was dropped. A bad launch cube is not
    // removed: its number becomes 0, which stands for drawing a new one.
    const Case cases[] = {
        {"all valid", {2, 4, max}, 8, {2, 4, max}, 8, {}},
        {"past the largest",
         {2, 1 << 30, 2147483647, 8},
         4,
         {2, 8},
         4,
         {"dropped 2 cubes", "Cubes[2].Number 1073741824"}},
        {"not powers of two", {3, 0, -4, 6}, 2, {}, 2, {"dropped 4 cubes", "Cubes[1].Number 3"}},
        {"too many", {2, 2, 4, 4, 8}, 2, {2, 2, 4}, 2, {"dropped 2 cubes past the 4 the field holds"}},
        {"bad launch cube", {2}, 1 << 30, {2}, 0, {"launch cube's number is drawn afresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldState state;
        // The bomb's -1 is no power of two, so this also shows that the number rule applies to
        // plain cubes only.
        state.Cubes.push_back(numbered(-1, CubeType::Bomb));
        for (int32_t n : c.numbers) state.Cubes.push_back(numbered(n));
        state.CurrentCube = numbered(c.launch);
        // The limit is exactly what should survive, bomb included, so dropped cubes must not use
        // up room. In the second case it is 3: counting the two bad cubes would push out the 8. In
        // "too many" it is 4, so bomb, 2, 2, 4 stay and the last 4 and the 8 go.
        const std::string line = LimitFieldState(state, max, c.kept.size() + 1);
        std::vector<int32_t> kept;
        for (const CubeDesc& d : state.Cubes)
            if (d.Type == CubeType::None) kept.push_back(d.Number);
        EXPECT_EQ(kept, c.kept);
        ASSERT_FALSE(state.Cubes.empty());
        EXPECT_EQ(state.Cubes.front().Type, CubeType::Bomb) << "a bomb keeps its place";
        EXPECT_EQ(state.CurrentCube.Number, c.keptLaunch);
        EXPECT_EQ(line.empty(), c.mentions.empty()) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        for (const std::string& m : c.mentions) EXPECT_NE(line.find(m), std::string::npos) << line;
    }
}

}  // namespace
