// Content files: templates with children and references, nested templates with overrides, scenes,
// typed fields, colours, and errors that name the file and the field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "support/engine_support.hpp"

namespace {

using namespace engine;
using ::testing::HasSubstr;

// Counts Aim wake-ups across the whole process, so both fixtures set it back to zero in SetUp.
// Without that, the exact counts the tests compare would include wake-ups from earlier tests.
int g_awakes = 0;

// Has no fields of its own. It is the target of the "barrel" references, and its absence from an
// object is what makes a reference to that object an error.
struct Marker : Component {};

// Reads one field of every kind, and records what its awake step saw.
struct Aim : Component {
    // The defaults differ from what the content files set, so a field that was never read shows up
    // as a wrong value.
    float speed = 1.0f;
    int count = 0;
    bool on = false;
    std::string label;
    glm::vec3 offset{0.0f};
    glm::vec4 tint{1.0f};
    std::vector<glm::vec4> palette;
    std::vector<float> weights;
    std::vector<int> levels;
    // Not owned: it points at a Marker inside the built hierarchy, and stays null when the content
    // has no "barrel" key.
    Marker* barrel = nullptr;
    // Tells a component loaded once from one loaded a second time by an instance's "set" override.
    int loads = 0;
    float speedAtAwake = 0.0f;
    // A position no test places anything at, so a missing awake cannot pass for a correct one.
    glm::vec3 positionAtAwake{-999.0f};

    // May run twice on the same component: first with the template's fields, then with the
    // override's. It must therefore leave alone what the second object omits. For "Left" in the
    // pair template the first call gives speed 2.5 and an orange tint, and the second, holding
    // just speed 9, changes the speed and keeps the tint.
    void load(const Json& j, LoadContext& ctx) override {
        ++loads;
        ctx.read(j, "speed", speed);
        ctx.read(j, "count", count);
        ctx.read(j, "on", on);
        ctx.read(j, "label", label);
        ctx.read(j, "offset", offset);
        ctx.readColor(j, "tint", tint);
        // The get calls return a whole value to assign, unlike the read calls, which take the
        // field itself. The contains checks keep an override without these keys from touching what
        // the template set.
        if (j.contains("palette")) palette = ctx.getColors(j, "palette");
        if (j.contains("weights")) weights = ctx.getFloats(j, "weights");
        if (j.contains("levels")) levels = ctx.getInts(j, "levels");
        // The pointer comes back during the load, so the object on the path and its Marker must
        // already exist by then, even when they belong to a child or a sibling.
        if (j.contains("barrel")) barrel = ctx.component<Marker>(j, "barrel");
    }
    // Copies what is visible at wake-up, so that tests can check the order of loading, placing and
    // waking after the fact.
    void awake() override {
        ++g_awakes;
        speedAtAwake = speed;
        positionAtAwake = transform().position();
    }
};

// The path "Barrel/Tip" starts below the template's own root. With the template's own placement
// the tip stands at (0, 5, 0) + (0, 1, 0) + (0, 0, 2) = (0, 6, 2).
constexpr const char* kTurret = R"({
    "name": "Turret", "tag": "enemy", "layer": 3, "position": [0, 5, 0],
    "components": [{"type": "ContentAim", "speed": 2.5, "tint": "#ff8000", "barrel": "Barrel/Tip"}],
    "children": [{"name": "Barrel", "position": [0, 1, 0],
                  "children": [{"name": "Tip", "position": [0, 0, 2],
                                "components": [{"type": "ContentMarker"}]}]}]})";

// Uses the same template twice, once with an override and once without, so the two can be
// compared. Its own component reaches through the nested instance by the name given here, "Right",
// not by the template's name "Turret".
constexpr const char* kPair = R"({
    "name": "Pair",
    "children": [
        {"prefab": "turret", "name": "Left", "position": [-1, 0, 0], "set": {"ContentAim": {"speed": 9}}},
        {"prefab": "turret", "name": "Right", "position": [1, 0, 0]}],
    "components": [{"type": "ContentAim", "barrel": "Right/Barrel/Tip"}]})";

::testing::AssertionResult near(const glm::vec3& a, const glm::vec3& b) {
    // The tolerance is absolute and applies to each axis. Rotated positions carry rounding error,
    // so exact equality would be too strict for them.
    if (glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(1e-4f)))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Every test gets its own scratch directory and engine, so files and cached templates do not carry
// over from one test to the next.
class ContentTest : public ::testing::Test {
protected:
    // Runs before each test, so within one process the same type names are registered repeatedly,
    // and that has to be accepted.
    void SetUp() override {
        g_awakes = 0;
        ComponentTypes::add<Aim>("ContentAim");
        ComponentTypes::add<Marker>("ContentMarker");
        dir_.write("templates/turret.json", kTurret);
        dir_.write("templates/pair.json", kPair);
        engine_ = coretest::makeEngine(dir_.path());
    }
    Assets& content() { return engine_->assets(); }

    // Declared before the engine so that it is destroyed after it: the content directory outlives
    // the engine that reads from it.
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(ContentTest, TemplateBuildsItsHierarchyAtTheGivenPlacementWithReferencesResolved) {
    // The given placement replaces the template's [0, 5, 0] and is not added to it. The tip's
    // offset from the root is (0, 1, 2); a quarter turn about y makes it (2, 1, 0), and adding
    // (10, 0, 0) gives the (12, 1, 0) expected below.
    GameObject& turret = content().prefab("turret").instantiate({10, 0, 0}, quatFromEuler({0, 90, 0}));

    EXPECT_EQ(turret.name, "Turret");
    EXPECT_EQ(turret.tag, "enemy");
    EXPECT_EQ(turret.layer, 3);
    GameObject* tip = turret.findChild("Barrel/Tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(near(turret.transform().position(), {10, 0, 0}));
    EXPECT_TRUE(near(tip->transform().position(), {12, 1, 0}));
    // An unturned object faces +z, which the quarter turn about y carries to +x.
    EXPECT_TRUE(near(turret.transform().forward(), {1, 0, 0}));

    Aim* aim = turret.get<Aim>();
    ASSERT_NE(aim, nullptr);
    EXPECT_FLOAT_EQ(aim->speed, 2.5f);
    EXPECT_EQ(aim->barrel, tip->get<Marker>());
    // Hex 80 is 128, hence 128/255 for green. Six digits carry no alpha, so it is 1.
    EXPECT_EQ(aim->tint, glm::vec4(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    // Awake comes after every field is read and after the instance is placed.
    EXPECT_EQ(g_awakes, 1);
    EXPECT_FLOAT_EQ(aim->speedAtAwake, 2.5f);
    EXPECT_TRUE(near(aim->positionAtAwake, {10, 0, 0}));
}

TEST_F(ContentTest, TemplateWithoutPlacementKeepsItsOwnAndEachInstanceIsSeparate) {
    const Prefab& p = content().prefab("turret");
    // Compares addresses, not contents: the second request must return the very same object.
    EXPECT_EQ(&p, &content().prefab("turret")) << "templates are cached";
    GameObject& a = p.instantiate();
    GameObject& b = p.instantiate();
    EXPECT_TRUE(near(a.transform().position(), {0, 5, 0}));
    EXPECT_NE(a.handle(), b.handle());
    // References are resolved anew for each instance. If the pointer were copied from one instance
    // to another, the second turret's barrel would point into the first.
    EXPECT_EQ(a.get<Aim>()->barrel, a.findChild("Barrel/Tip")->get<Marker>());
    EXPECT_EQ(b.get<Aim>()->barrel, b.findChild("Barrel/Tip")->get<Marker>());
}

TEST_F(ContentTest, InstanceUnderAParentIsPlacedInWorldSpace) {
    GameObject& holder = engine_->objects().create("holder");
    holder.transform().localPosition = {0, 0, 100};
    // The quaternion is the identity, with w first. The holder stands at z = 100, so the turret's
    // local z has to come out as 3 - 100 = -97 for its world position to be (1, 2, 3).
    GameObject& t = content().prefab("turret").instantiate({1, 2, 3}, glm::quat(1, 0, 0, 0), &holder);
    EXPECT_EQ(t.parent(), &holder);
    EXPECT_TRUE(near(t.transform().position(), {1, 2, 3}));
    // Awake must already see the world position, so the parent is attached and the placement done
    // before it runs.
    EXPECT_TRUE(near(t.get<Aim>()->positionAtAwake, {1, 2, 3}));
}

TEST_F(ContentTest, NestedTemplateTakesOverridesAndResolvesPathsInsideEachInstance) {
    GameObject& pair = content().prefab("pair").instantiate();
    GameObject* left = pair.findChild("Left");
    GameObject* right = pair.findChild("Right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);

    Aim* leftAim = left->get<Aim>();
    Aim* rightAim = right->get<Aim>();
    EXPECT_FLOAT_EQ(leftAim->speed, 9.0f);
    EXPECT_FLOAT_EQ(leftAim->speedAtAwake, 9.0f) << "overrides are read before awake";
    EXPECT_EQ(leftAim->loads, 2) << "template fields first, then the override";
    EXPECT_EQ(leftAim->tint, rightAim->tint) << "fields the override leaves out keep the template's value";
    EXPECT_FLOAT_EQ(rightAim->speed, 2.5f);
    // The position written beside "prefab" replaces the template's own [0, 5, 0], while the tag,
    // which the pair does not mention, stays as the template set it.
    EXPECT_TRUE(near(left->transform().localPosition, {-1, 0, 0}));
    EXPECT_EQ(left->tag, "enemy");

    // Both turrets hold the same path text, "Barrel/Tip", yet each finds its own tip, because a
    // nested template's paths start at that instance and not at the outer root.
    EXPECT_EQ(leftAim->barrel, left->findChild("Barrel/Tip")->get<Marker>());
    EXPECT_EQ(rightAim->barrel, right->findChild("Barrel/Tip")->get<Marker>());
    EXPECT_EQ(pair.get<Aim>()->barrel, right->findChild("Barrel/Tip")->get<Marker>());
    // One each for Left, Right and the pair itself. Left was loaded twice but still wakes once.
    EXPECT_EQ(g_awakes, 3);
}

TEST_F(ContentTest, SceneBuildsItsRootsAndResolvesPathsAcrossThem) {
    // In a scene, paths start from the list of roots, so Watcher can name its sibling T1. The name
    // is the one given in the scene, which takes the place of the template's "Turret".
    dir_.write("scenes/arena.json", R"({"objects": [
        {"prefab": "turret", "name": "T1"},
        {"name": "Watcher", "active": false, "layer": 7,
         "components": [{"type": "ContentAim", "barrel": "T1/Barrel/Tip", "label": "w"}]}]})");
    engine_->loadSceneNow("arena");
    GameObject* t1 = engine_->objects().findRoot("T1");
    GameObject* watcher = engine_->objects().findRoot("Watcher");
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(watcher, nullptr);
    EXPECT_FALSE(watcher->activeSelf());
    EXPECT_EQ(watcher->layer, 7);
    // Watcher is inactive, and its fields and references are filled in all the same.
    EXPECT_EQ(watcher->get<Aim>()->barrel, t1->findChild("Barrel/Tip")->get<Marker>());
    EXPECT_EQ(watcher->get<Aim>()->label, "w");
}

TEST_F(ContentTest, FieldsOfEveryKindAreRead) {
    // The template has no "name", which is allowed. Speed is written as an integer but read into a
    // float, and the palette mixes a hex string and a list of numbers in one array.
    dir_.write("templates/fields.json", R"({"components": [{"type": "ContentAim",
        "speed": 3, "count": -4, "on": true, "label": "hi", "offset": 2,
        "palette": ["#000000", [0, 0, 1]], "weights": [0.5, 2], "levels": [1, 2, 3]}]})");
    Aim& a = *content().prefab("fields").instantiate().get<Aim>();
    EXPECT_FLOAT_EQ(a.speed, 3.0f);
    EXPECT_EQ(a.count, -4);
    EXPECT_TRUE(a.on);
    EXPECT_EQ(a.label, "hi");
    EXPECT_EQ(a.offset, glm::vec3(2.0f)) << "a single number is a uniform vector";
    EXPECT_EQ(a.palette, (std::vector<glm::vec4>{{0, 0, 0, 1}, {0, 0, 1, 1}}));
    EXPECT_EQ(a.weights, (std::vector<float>{0.5f, 2.0f}));
    EXPECT_EQ(a.levels, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.barrel, nullptr);
}

struct ColourCase {
    const char* json;
    glm::vec4 rgba;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, ParseFromHexOrLists) {
    // Exact comparison works because the expected values use the same division by 255 or are
    // fractions a float holds exactly. The file and field names matter just for error messages.
    EXPECT_EQ(parseColor(Json::parse(GetParam().json), "f.json", "c"), GetParam().rgba);
}

// The texts are JSON, so the hex forms keep their inner quotes. Upper case digits are accepted,
// the fourth pair or number is alpha, and an explicit alpha of 0 must be kept, not replaced by the
// default of 1.
INSTANTIATE_TEST_SUITE_P(Forms, Colours,
                         ::testing::Values(ColourCase{R"("#ff8000")", {1, 128 / 255.0f, 0, 1}},
                                           ColourCase{R"("#FF800080")", {1, 128 / 255.0f, 0, 128 / 255.0f}},
                                           ColourCase{R"("#000000")", {0, 0, 0, 1}},
                                           ColourCase{"[0.25, 0.5, 0.75]", {0.25f, 0.5f, 0.75f, 1}},
                                           ColourCase{"[0.25, 0.5, 0.75, 0]", {0.25f, 0.5f, 0.75f, 0}}));

class BadColours : public ::testing::TestWithParam<const char*> {};

TEST_P(BadColours, AreRefusedNamingTheFileAndTheField) {
    try {
        // Each parameter is valid JSON, so the error has to come from parseColor and not from the
        // parser.
        parseColor(Json::parse(GetParam()), "scenes/x.json", "tint");
        FAIL() << "accepted " << GetParam();
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(), HasSubstr("scenes/x.json"));
        EXPECT_THAT(e.what(), HasSubstr("tint"));
    }
}

// "0x1234", " 12345" and "-12345" have the right length of six after the hash, and number parsers
// such as strtol would accept them, so checking the length alone is not enough. The others have a
// wrong digit count, no hash, too few numbers, an element that is not a number, or the wrong JSON
// type.
INSTANTIATE_TEST_SUITE_P(Forms, BadColours,
                         ::testing::Values(R"("#12zz56")", R"("#ff80001")", R"("#0x1234")", R"("# 12345")",
                                           R"("#-12345")", R"("#ff80")", R"("red")", R"("ff8000")", "[1, 0]",
                                           R"([1, "a", 0])", "5", "{}"));

struct BadFile {
    // Serves as the file name, the template name and the test case's name, so it has to be unique
    // and made of letters, digits and underscores.
    const char* name;
    // Not owned: the text must last as long as the tests, as string literals and the
    // namespace-scope kTooDeep do.
    const char* text;
    std::vector<std::string> mentions;  // the file, the field, and what is wrong
};

// Found by GoogleTest through argument-dependent lookup. Without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const BadFile& f, std::ostream* os) {
    *os << f.name;
}

// Deeper than any real content: refused before anything recurses over it.
const std::string kTooDeep = [] {
    std::string s;
    // Each pass opens an object and an array, so the text nests about 40,000 levels deep against
    // the limit of 256 named in the expected message.
    for (int i = 0; i < 20000; ++i) s += R"({"children": [)";
    s += "{}";
    for (int i = 0; i < 20000; ++i) s += "]}";
    return s;
}();

class MalformedContent : public ::testing::TestWithParam<BadFile> {
protected:
    void SetUp() override {
        g_awakes = 0;
        ComponentTypes::add<Aim>("ContentAim");
        ComponentTypes::add<Marker>("ContentMarker");
        dir_.write("templates/turret.json", kTurret);
        // The faulty file behind "nested_bad": the error must name this file, not the one that
        // includes it.
        dir_.write("templates/inner_bad.json", R"({"components": [{"type": "ContentAim", "speed": "x"}]})");
        // One half of a cycle. The other half, loop_of_two, is written by the case of that name
        // and includes this file in turn.
        dir_.write("templates/loop_back.json", R"({"children": [{"prefab": "loop_of_two"}]})");
        engine_ = coretest::makeEngine(dir_.path());
    }
    coretest::ScratchDir dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_P(MalformedContent, RaisesContentErrorNamingFileAndFieldAndLeavesNothingBehind) {
    const BadFile& c = GetParam();
    // Written after the engine was made, which works because a template file is read when it is
    // first asked for.
    dir_.write(std::string("templates/") + c.name + ".json", c.text);
    const size_t before = engine_->objects().objectCount();
    try {
        // Both calls belong inside the try: some cases fail while the file is read or parsed,
        // others while the objects are being built.
        engine_->assets().prefab(c.name).instantiate();
        FAIL() << "no error for " << c.name;
    } catch (const ContentError& e) {
        for (auto& m : c.mentions) EXPECT_THAT(e.what(), HasSubstr(m));
    }
    // A frame passes before counting, so objects whose removal waits for the frame are gone by
    // then, and a component left behind has had its chance to wake.
    engine_->runFrame();
    EXPECT_EQ(engine_->objects().objectCount(), before) << "half-built objects must not stay in the scene";
    EXPECT_EQ(g_awakes, 0) << "components of a failed build do not wake";
}

// The 32-bit cases use numbers that would turn into a plausible 2 if cut to 32 bits: 4294967298 is
// 2^32 + 2, and -4294967294 is -2^32 + 2. An error is expected in the file where the fault is
// written, so a bad override names the including file and not turret.json. The function at the end
// names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedContent,
    ::testing::Values(
        BadFile{"unknown_type",
                R"({"name": "A", "components": [{"type": "NoSuchThing"}]})",
                {"templates/unknown_type.json", "components", "NoSuchThing"}},
        BadFile{"no_type", R"({"components": [{"speed": 1}]})", {"templates/no_type.json", "components"}},
        BadFile{"speed_text",
                R"({"components": [{"type": "ContentAim", "speed": "fast"}]})",
                {"templates/speed_text.json", "speed"}},
        BadFile{"count_fraction",
                R"({"components": [{"type": "ContentAim", "count": 1.5}]})",
                {"count", "integer"}},
        BadFile{"on_number", R"({"components": [{"type": "ContentAim", "on": 1}]})", {"on"}},
        BadFile{"label_number", R"({"components": [{"type": "ContentAim", "label": 3}]})", {"label"}},
        BadFile{"offset_short", R"({"components": [{"type": "ContentAim", "offset": [1, 2]}]})", {"offset"}},
        BadFile{"bad_tint",
                R"({"components": [{"type": "ContentAim", "tint": "#12zz56"}]})",
                {"templates/bad_tint.json", "tint", "#12zz56"}},
        BadFile{"bad_palette",
                R"({"components": [{"type": "ContentAim", "palette": ["#ffffff", "nope"]}]})",
                {"palette", "nope"}},
        BadFile{
            "bad_weights", R"({"components": [{"type": "ContentAim", "weights": [1, "x"]}]})", {"weights"}},
        BadFile{"bad_levels", R"({"components": [{"type": "ContentAim", "levels": [1, 2.5]}]})", {"levels"}},
        BadFile{"missing_ref",
                R"({"components": [{"type": "ContentAim", "barrel": "Nowhere"}]})",
                {"templates/missing_ref.json", "barrel", "Nowhere"}},
        BadFile{"ref_without_component",
                R"({"components": [{"type": "ContentAim", "barrel": "Kid"}], "children": [{"name": "Kid"}]})",
                {"barrel", "Kid"}},
        BadFile{"ref_number", R"({"components": [{"type": "ContentAim", "barrel": 5}]})", {"barrel"}},
        BadFile{"position_text", R"({"position": "up"})", {"templates/position_text.json", "position"}},
        BadFile{"children_number", R"({"children": 3})", {"children"}},
        BadFile{"child_not_object", R"({"children": [{"name": "ok"}, 3]})", {"objects"}},
        BadFile{"deep_error",
                R"({"children": [{"name": "a", "children": [{"name": "b", "layer": "x"}]}]})",
                {"templates/deep_error.json", "layer"}},
        BadFile{"prefab_number", R"({"children": [{"prefab": 7}]})", {"prefab"}},
        BadFile{"prefab_missing", R"({"children": [{"prefab": "nowhere"}]})", {"templates/nowhere.json"}},
        BadFile{"set_missing",
                R"({"children": [{"prefab": "turret", "set": {"Missing": {}}}]})",
                {"templates/set_missing.json", "set.Missing"}},
        BadFile{"set_bad_field",
                R"({"children": [{"prefab": "turret", "set": {"ContentAim": {"speed": []}}}]})",
                {"templates/set_bad_field.json", "speed"}},
        BadFile{"nested_bad",
                R"({"children": [{"name": "ok"}, {"prefab": "inner_bad"}]})",
                {"templates/inner_bad.json", "speed"}},
        BadFile{"not_json", R"({"name": )", {"templates/not_json.json"}},
        BadFile{"not_object", R"([1, 2])", {"templates/not_object.json"}},
        BadFile{"count_past_32_bits",
                R"({"components": [{"type": "ContentAim", "count": 4294967298}]})",
                {"templates/count_past_32_bits.json", "count", "32-bit"}},
        BadFile{"levels_past_32_bits",
                R"({"components": [{"type": "ContentAim", "levels": [2, -4294967294]}]})",
                {"levels", "32-bit"}},
        BadFile{"includes_itself",
                R"({"children": [{"name": "a", "children": [{"prefab": "includes_itself"}]}]})",
                {"templates/includes_itself.json", "prefab", "includes itself"}},
        BadFile{
            "loop_of_two", R"({"children": [{"prefab": "loop_back"}]})", {"loop_of_two", "includes itself"}},
        BadFile{"too_deep", kTooDeep.c_str(), {"templates/too_deep.json", "nested deeper than 256 levels"}}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(ContentTest, MissingSceneOrTemplateNamesTheFile) {
    try {
        engine_->loadSceneNow("absent");
        FAIL();
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(), HasSubstr("scenes/absent.json"));
    }
    dir_.write("scenes/no_list.json", R"({"objects": 3})");
    try {
        // Calls the assets directly, so the fault in the list is seen without going through the
        // engine's scene loading.
        content().instantiateScene("no_list");
        FAIL();
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(), HasSubstr("scenes/no_list.json"));
        EXPECT_THAT(e.what(), HasSubstr("objects"));
    }
}

// Files parsed ahead on another thread: the same checks as a file read when first used, and a file the
// assets already hold keeps what they read first.
TEST_F(ContentTest, FilesParsedAheadAreCheckedAlikeAndNeverReplaceWhatIsCached) {
    // One file that breaks off in the middle of its JSON and one that does not exist, to cover
    // failures in parsing and in opening.
    dir_.write("templates/broken.json", "{");
    for (const char* file : {"templates/broken.json", "templates/absent.json"}) {
        std::string ahead, later;
        try {
            (void)Assets::parseFile(dir_.path(), file);
        } catch (const ContentError& e) {
            ahead = e.what();
        }
        try {
            (void)content().json(file);
        } catch (const ContentError& e) {
            later = e.what();
        }
        // Two empty strings would also be equal, so this first makes sure that an error was raised
        // at all.
        EXPECT_THAT(ahead, HasSubstr(file));
        EXPECT_EQ(ahead, later);
    }

    EXPECT_EQ(Assets::parseFile(dir_.path(), "templates/turret.json"),
              content().json("templates/turret.json"));
    // Handed over before first use, a file is served from the cache (this one is on no disk).
    content().adopt("templates/ahead.json", Json::parse(R"({"name": "Ahead"})"));
    EXPECT_EQ(content().prefab("ahead").instantiate().name, "Ahead");
    // A second hand-over under the same name is ignored: the lookup below still finds "Ahead", not
    // "Other".
    content().adopt("templates/ahead.json", Json::parse(R"({"name": "Other"})"));
    EXPECT_EQ(content().json("templates/ahead.json")["name"], "Ahead");
}

}  // namespace
