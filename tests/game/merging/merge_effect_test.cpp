// Completing merges with real physics: the glide into the survivor, the hop, and the feedback it asks for.
#include "game/merging/merge_effect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/core/engine.hpp"
#include "engine/physics/physics_world.hpp"
#include "game/core/helper.hpp"
#include "game/core/run_stats.hpp"
#include "game/merging/spawn_particle_effect_on_merge_system.hpp"
#include "game/ui/screens.hpp"
#include "support/harness.hpp"

using namespace Oxbrine;

namespace {

// A continued game with exactly these field cubes (no start layout) and a 2 waiting at the launch
// point, settled on the floor.
void startWithField(oxtest::Game& g, std::vector<CubeDesc> cubes, int32_t launchNumber = 2) {
    // The state has to be stored before startLevel, because the level builds its cubes from what
    // Progress holds. The size check proves that the stored field was taken rather than a start
    // layout. ASSERT needs a void function and on failure leaves just this helper, not the calling
    // test.
    FieldState field;
    field.Cubes = std::move(cubes);
    field.CurrentCube = {CubeType::None, launchNumber, {}, {}};
    Progress::SetFieldState(field);
    g.startLevel();
    ASSERT_EQ(g.cubes().size(), field.Cubes.size());
    // One second of frames lets gravity and contacts die down, so velocities measured later come
    // from the merge and not from the drop.
    g.framesFor(1.0);
}

// Runs a frame after the state change, so callers start with a world that has already been through
// one frame of Playing.
void startPlaying(oxtest::Game& g) {
    Helper::ChangeState(g.world(), State::Playing);
    g.frame();
    ASSERT_EQ(g.state(), State::Playing);
}

// The euler angles are in degrees: the glide test passes 40 about y and then expects a turn of
// more than 30 degrees.
CubeDesc fieldCube(int32_t number, glm::vec3 at, glm::vec3 euler = {}) {
    return {CubeType::None, number, at, euler};
}

// What the merge detection leaves behind: the survivor doubled, the absorbed cube marked.
void detectMerge(oxtest::Game& g, ecs::Entity absorbed, ecs::Entity survivor) {
    // The number is doubled first, so the event carries the merged value: two 4s leave the
    // survivor at 8 and the absorbed cube with {8, survivor}. The reference changes the component
    // in place.
    int32_t& number = g.world().get<Cube>(survivor).Number;
    number *= 2;
    g.world().get<PlayCollisionEvent>(absorbed) = {number, survivor};
}

// Goes through the Cube component, which an absorbed cube loses in the first frame of its glide.
// Take the view of such a cube before running that frame and keep the reference.
CubeView& viewOf(oxtest::Game& g, ecs::Entity e) {
    return *g.world().get<Cube>(e).view.get();
}
// Reads TransformRef instead of Cube, so it needs no Cube component on the entity.
glm::vec3 positionOf(oxtest::Game& g, ecs::Entity e) {
    return g.world().get<TransformRef>(e).get()->position();
}

// Finished popups stay in the scene for reuse, so a plain component search would find them too.
// Retired ones, and ones whose object is being destroyed, are left out: the result is the popups
// now in use. The pointers are borrowed from the scene.
std::vector<MergeEffect*> mergeEffects(oxtest::Game& g) {
    std::vector<MergeEffect*> out;
    g.session->engine().objects().forEachComponent([&](engine::Component& c) {
        if (auto* fx = dynamic_cast<MergeEffect*>(&c); fx && !fx->Retired() && !c.gameObject().destroying())
            out.push_back(fx);
    });
    return out;
}

// Returns copies, so the requests can still be examined after a later frame has consumed the
// originals.
std::vector<SpawnMergeEffect> feedbackRequests(oxtest::Game& g) {
    std::vector<SpawnMergeEffect> out;
    for (ecs::Entity e : g.world().filter<SpawnMergeEffect>())
        out.push_back(g.world().get<SpawnMergeEffect>(e));
    return out;
}

// Frames until the absorbed entity is gone; the number of frames it took, or -1.
int framesUntilGone(oxtest::Game& g, ecs::Entity absorbed, int limit = 40) {
    // The frame runs before the check, so the count starts at 1 and callers test for a result
    // above 0. It returns straight after the frame in which the entity vanished, which lets a
    // caller inspect the world exactly as the completing frame left it.
    for (int i = 1; i <= limit; ++i) {
        g.frame();
        if (!absorbed.alive()) return i;
    }
    return -1;
}

// A quaternion and its negative are the same rotation, hence abs. Rounding can push the dot
// product of two equal rotations slightly above 1, where acos gives NaN, hence min. For a 40
// degree turn the dot product is cos 20, about 0.94, and doubling the 20 gives 40.
float degreesBetween(const glm::quat& a, const glm::quat& b) {
    return glm::degrees(2.0f * std::acos(std::min(std::abs(glm::dot(a, b)), 1.0f)));
}

// One row of the hop table. The stream operator makes a failing case print its name instead of its
// raw bytes.
struct HopCase {
    const char* name;
    bool launched;            // the absorbed 4 is the launch cube rather than a field cube
    int32_t neighbourNumber;  // a cube within the search radius; only an 8 attracts the new 8
    bool towardsNeighbour;
    friend std::ostream& operator<<(std::ostream& o, const HopCase& c) { return o << c.name; }
};

// Instantiated cases are registered as Cases/MergeHop, which is why a plain TEST further down can
// use the suite name MergeHop as well.
class MergeHop : public testing::TestWithParam<HopCase> {};

}  // namespace

// Follows one merge over three stages: the first glide frame, the frame in which the glide ends
// and the survivor hops, and the frame after that, in which the feedback request is served. Each
// stage also checks that the effects of the next have not happened yet.
TEST_P(MergeHop, TheSurvivorHopsSpinsRefreshesAndScoresInTheNextFrame) {
    const HopCase& c = GetParam();
    oxtest::Game g;
    // The neighbour lies about 2.55 units from the survivor. Both cases leave a spare 4 behind
    // (the launch cube, or the second field cube), which must not attract the survivor, now an 8.
    startWithField(g,
                   {fieldCube(4, {0.0f, 0.5f, 3.0f}), fieldCube(4, {-1.5f, 0.5f, 3.0f}),
                    fieldCube(c.neighbourNumber, {2.5f, 0.5f, 3.5f})},
                   4);
    startPlaying(g);
    const auto field = g.cubes();
    // Relies on cubes() listing the field in the order in which it was passed in.
    const ecs::Entity survivor = field[0], neighbour = field[2];
    const ecs::Entity absorbed = c.launched ? g.launchCube()->Entity : field[1];
    // Fetched ahead of the glide, since viewOf needs the Cube component that the next frame
    // removes.
    CubeView& absorbedView = viewOf(g, absorbed);
    // Score and merge count are compared as differences from here, so the test does not depend on
    // their starting values.
    const int scoreBefore = Progress::CurrentScore();
    const int64_t mergesBefore = RunStats::Get().Merges;
    detectMerge(g, absorbed, survivor);

    g.frame();
    ASSERT_TRUE(absorbed.alive()) << "it glides for a few frames";
    EXPECT_FALSE(g.world().has<Cube>(absorbed)) << "no longer counts as a cube";
    // As a trigger with a kinematic body, the gliding cube passes through others without pushing
    // them, and forces do not move it.
    EXPECT_TRUE(absorbedView.Collider->isTrigger);
    EXPECT_TRUE(absorbedView.Body->isKinematic);
    // The survivor's Number is already 8 at this point; its label lags behind until the glide
    // ends.
    EXPECT_EQ(viewOf(g, survivor).Label.front()->text, "4") << "looks change only on completion";
    EXPECT_TRUE(feedbackRequests(g).empty());

    ASSERT_GT(framesUntilGone(g, absorbed), 0);
    // Read right after the completing frame, before the hop has carried the survivor away, so s
    // also serves as the expected place of the request and the popup.
    const glm::vec3 s = positionOf(g, survivor);
    const glm::vec3 n = positionOf(g, neighbour);
    // Towards a neighbour, one unit of height is added before normalizing. With the cubes at their
    // starting places n - s is (2.5, 0, 0.5), which becomes (2.5, 1, 0.5) and, divided by its
    // length of about 2.74, roughly (0.91, 0.37, 0.18).
    const glm::vec3 hop =
        c.towardsNeighbour ? glm::normalize(n - s + glm::vec3(0, 1, 0)) : glm::vec3(0, 1, 0);
    CubeView& survivorView = viewOf(g, survivor);
    const glm::vec3 v = survivorView.Body->velocity();
    // An impulse changes velocity by impulse over mass, and the survivor was at rest, so its
    // velocity should be the hop direction times UpPower / mass. The tolerance absorbs small
    // differences from the physics step.
    EXPECT_NEAR(v.x, hop.x * g.data().UpPower / survivorView.Body->mass, 0.15f);
    EXPECT_NEAR(v.y, hop.y * g.data().UpPower / survivorView.Body->mass, 0.15f);
    EXPECT_NEAR(v.z, hop.z * g.data().UpPower / survivorView.Body->mass, 0.15f);
    if (c.towardsNeighbour) {
        // Compares the horizontal parts alone, so the upward share of the hop cannot satisfy this
        // check.
        EXPECT_GT(glm::dot(glm::vec2(v.x, v.z), glm::vec2(n.x - s.x, n.z - s.z)), 0.5f);
    }
    // The spin axis is random, so the test can ask for a minimum size but not for a direction.
    EXPECT_GT(glm::length(survivorView.Body->angularVelocity()), 0.1f) << "a random spin";
    EXPECT_EQ(survivorView.Label.front()->text, "8") << "marked Updated and refreshed in the same frame";
    EXPECT_EQ(RunStats::Get().Merges, mergesBefore + 1);
    EXPECT_GE(RunStats::Get().MaxCube, 8);
    const auto requests = feedbackRequests(g);
    ASSERT_EQ(requests.size(), 1u) << "served in the next frame";
    EXPECT_EQ(requests[0].Number, 8);
    EXPECT_LT(glm::distance(requests[0].position, s), 1e-3f);
    // The merge is already counted, but the popup and the points wait for the request to be served
    // one frame later.
    EXPECT_TRUE(mergeEffects(g).empty());
    EXPECT_EQ(Progress::CurrentScore(), scoreBefore);

    // This frame consumes the request: the popup appears where the hop began, and the score rises
    // by the merged number, 8, not by the absorbed 4.
    g.frame();
    const auto effects = mergeEffects(g);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->Label->text, "+8");
    EXPECT_LT(glm::distance(effects[0]->transform().position(), s), 1e-3f);
    EXPECT_EQ(Progress::CurrentScore(), scoreBefore + 8);
    EXPECT_EQ(engine::Registry::Get<UI>()->GameScreen->CurrentScore->text, std::to_string(scoreBefore + 8));
    EXPECT_TRUE(feedbackRequests(g).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeHop,
    testing::Values(HopCase{"FieldCubeWithAnEqualNeighbourHopsTowardsIt", false, 8, true},
                    HopCase{"LaunchedCubeWithAnEqualNeighbourHopsTowardsIt", true, 8, true},
                    HopCase{"FieldCubeWithoutAnEqualNeighbourHopsStraightUp", false, 16, false}),
    [](const testing::TestParamInfo<HopCase>& i) { return std::string(i.param.name); });

TEST(MergeGlide, ACubeOneAndAHalfUnitsAwayArrivesInTheThirdFrameOfTwentyMilliseconds) {
    oxtest::Game g;
    startWithField(g, {fieldCube(4, {0.0f, 0.5f, 3.0f}), fieldCube(4, {-1.5f, 0.5f, 3.0f}, {0, 40, 0})});
    auto* backend = dynamic_cast<engine::HeadlessBackend*>(&g.session->engine().backend());
    ASSERT_NE(backend, nullptr);
    // Set after the field has settled; the extra frame lets one step run at the new duration
    // before anything is measured.
    backend->setFrameDuration(0.02f);
    g.frame();
    const auto field = g.cubes();
    const ecs::Entity survivor = field[0], absorbed = field[1];
    ASSERT_LT(glm::length(viewOf(g, survivor).Body->velocity()), 0.05f) << "the survivor rests";
    ASSERT_NEAR(glm::distance(positionOf(g, absorbed), positionOf(g, survivor)), 1.5f, 0.05f);
    // These references hold during the glide. The absorbed cube's object goes away with its
    // entity, so `moving` must not be read after the last frame below.
    engine::Transform& moving = *g.world().get<TransformRef>(absorbed).get();
    engine::Transform& still = *g.world().get<TransformRef>(survivor).get();
    // About 40 degrees, from the yaw given to the second cube. A clearly nonzero start is needed
    // to measure the slow turn.
    const float turnBefore = degreesBetween(moving.rotation(), still.rotation());
    ASSERT_GT(turnBefore, 30.0f);
    detectMerge(g, absorbed, survivor);

    // 30 units/s for 0.02 s: 0.6 per frame, so 0.9 and then 0.3 are left before the last step.
    const float expectedLeft[] = {0.9f, 0.3f};
    for (float left : expectedLeft) {
        g.frame();
        ASSERT_TRUE(absorbed.alive());
        EXPECT_NEAR(glm::distance(moving.position(), still.position()), left, 0.06f);
    }
    // 10 degrees/s for 0.02 s: 0.2 degrees per frame.
    EXPECT_NEAR(turnBefore - degreesBetween(moving.rotation(), still.rotation()), 0.4f, 0.05f);
    // Two frames have turned the cube by just 0.4 of its 40 degrees, so arrival is decided by
    // distance alone and does not wait for the rotation.
    g.frame();
    EXPECT_FALSE(absorbed.alive()) << "the remaining 0.3 fits in one step and lands exactly";
    ASSERT_EQ(feedbackRequests(g).size(), 1u);
}

namespace {

// The action is a plain function pointer, so the lambdas in the table cannot capture and get what
// they need as arguments.
struct InterruptCase {
    const char* name;
    // What happens to the survivor (field[0]) mid-glide; field[2] is a far cube.
    void (*interrupt)(oxtest::Game&, ecs::Entity survivor, ecs::Entity far);
    size_t labelsAfter;  // labels that appear for reasons of their own
    friend std::ostream& operator<<(std::ostream& o, const InterruptCase& c) { return o << c.name; }
};

class MergeInterrupted : public testing::TestWithParam<InterruptCase> {};

}  // namespace

// Breaks off a merge that has begun and checks that nothing of its completion leaks out: no count,
// no request, no popup and no points.
TEST_P(MergeInterrupted, TheGlidingCubeDisappearsWithoutHopFeedbackOrScore) {
    const InterruptCase& c = GetParam();
    oxtest::Game g;
    // The two 4s are about 5.3 units apart, which takes about 0.18 s at 30 units per second. The
    // glide is therefore still under way after the two frames run below.
    startWithField(g, {fieldCube(4, {0.0f, 0.5f, 2.0f}), fieldCube(4, {-3.5f, 0.5f, 6.0f}),
                       fieldCube(8, {3.5f, 0.5f, 6.0f})});
    startPlaying(g);
    const auto field = g.cubes();
    const ecs::Entity survivor = field[0], absorbed = field[1], far = field[2];
    const int scoreBefore = Progress::CurrentScore();
    const int64_t mergesBefore = RunStats::Get().Merges;
    detectMerge(g, absorbed, survivor);
    g.frames(2);
    ASSERT_TRUE(absorbed.alive());
    // Taken while the entity lives. The handle can still be asked afterwards whether the object
    // exists, which shows that the object went along with the entity.
    const engine::ObjectHandle absorbedObject = g.world().get<TransformRef>(absorbed).value;

    c.interrupt(g, survivor, far);
    g.frame();
    g.frame();
    EXPECT_FALSE(absorbed.alive());
    EXPECT_FALSE(absorbedObject.alive());
    EXPECT_TRUE(feedbackRequests(g).empty());
    EXPECT_EQ(RunStats::Get().Merges, mergesBefore);
    // Feedback is served one frame after it is requested, so this extra frame gives a stray
    // request the time to show up as a popup or as points.
    g.frame();
    EXPECT_EQ(mergeEffects(g).size(), c.labelsAfter);
    EXPECT_EQ(Progress::CurrentScore(), scoreBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeInterrupted,
    testing::Values(
        // The blast's own label shows the survivor's 8; no "+8" of a merge follows it.
        InterruptCase{"SurvivorBlownUp",
                      [](oxtest::Game& g, ecs::Entity s, ecs::Entity) { g.world().get<Destroy>(s); }, 1},
        InterruptCase{"SurvivorAbsorbedItself",
                      [](oxtest::Game& g, ecs::Entity s, ecs::Entity far) {
                          // Leaves the same marks as detectMerge for the survivor, now an 8,
                          // merging into the far 8. This second glide is also about 5.3 units long
                          // and does not finish within the frames checked, so no label is
                          // expected.
                          g.world().get<Cube>(far).Number = 16;
                          g.world().get<PlayCollisionEvent>(s) = {16, far};
                      },
                      0}),
    [](const testing::TestParamInfo<InterruptCase>& i) { return std::string(i.param.name); });

namespace {

struct FeedbackCase {
    const char* name;
    bool playing;
    friend std::ostream& operator<<(std::ostream& o, const FeedbackCase& c) { return o << c.name; }
};

class MergeFeedback : public testing::TestWithParam<FeedbackCase> {};

}  // namespace

// Creates the requests directly, without cubes merging, so the feedback is tested apart from the
// glide and the hop.
TEST_P(MergeFeedback, EachRequestShowsATintedLabelShakesAndSoundsButScoresOnlyWhilePlaying) {
    const FeedbackCase& c = GetParam();
    oxtest::Game g;
    startWithField(g, {fieldCube(2, {-3.0f, 0.5f, 6.0f})});
    if (c.playing) startPlaying(g);
    // A nonzero start shows that points are added to the score and do not replace it.
    Progress::SetCurrentScore(50);
    auto* shake = g.camera().gameObject().get<engine::CameraShakeListener>();
    ASSERT_NE(shake, nullptr);
    // Lets shake impulses from the start of the game run out, so that those counted later belong
    // to the two requests.
    g.framesFor(0.5);
    ASSERT_EQ(shake->activeImpulses(), 0);
    const int playsBefore = engine::audio::playCount();

    const glm::vec3 at[] = {{1.0f, 0.5f, 3.0f}, {-1.0f, 0.5f, 4.0f}};
    // Each request sits on its own new entity; two in one frame show that they are served
    // separately and not merged into one.
    for (const glm::vec3& p : at) g.world().get<SpawnMergeEffect>(g.world().create()) = {16, p};
    g.frame();

    const auto effects = mergeEffects(g);
    // The checks below pair effects[i] with at[i], so they rely on popups being listed in the
    // order of their requests.
    ASSERT_EQ(effects.size(), 2u);
    const glm::vec4 colour = g.rt()->GetColor(16);
    for (size_t i = 0; i < effects.size(); ++i) {
        MergeEffect& fx = *effects[i];
        EXPECT_EQ(fx.Label->text, "+16");
        EXPECT_LT(glm::distance(fx.transform().position(), at[i]), 1e-4f);
        EXPECT_EQ(fx.TargetTransform, g.camera().gameObject().handle());
        EXPECT_LT(degreesBetween(fx.Label->transform().rotation(), g.camera().transform().rotation()), 0.01f)
            << "square to the camera from the first drawn frame";
        ASSERT_FALSE(fx.ParticleSystems.empty());
        const glm::vec4 tint = fx.ParticleSystems.front()->main.startColor.colorMin;
        // Compares alpha as well as the three colour channels.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(tint[k], colour[k], 1e-4f);
    }
    EXPECT_EQ(shake->activeImpulses(), 2) << "one impulse per request";
    EXPECT_EQ(engine::audio::playCount(), playsBefore + 2);
    // Two requests of 16 add 32, giving 82 while playing; before play the score stays at 50.
    const int expectedScore = c.playing ? 50 + 32 : 50;
    EXPECT_EQ(Progress::CurrentScore(), expectedScore);
    if (c.playing) {
        EXPECT_EQ(engine::Registry::Get<UI>()->GameScreen->CurrentScore->text, std::to_string(expectedScore));
    }
    EXPECT_EQ(Progress::Money(), 0) << "a merge earns no coins";

    // mergeEffects skips retired popups, so an empty result means that they are finished, not that
    // their objects were freed.
    g.framesFor(1.5);
    EXPECT_TRUE(mergeEffects(g).empty()) << "each effect removes itself after its lifetime";
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeFeedback,
                         testing::Values(FeedbackCase{"WhilePlaying", true},
                                         FeedbackCase{"BeforePlay", false}),
                         [](const testing::TestParamInfo<FeedbackCase>& i) {
                             return std::string(i.param.name);
                         });

namespace {

// Runs its action in every frame's late update: after the pipeline, before end-of-frame removals.
class AfterThePipeline : public engine::Component {
public:
    // Left empty until the test assigns it; the check in lateUpdate matters because calling an
    // empty std::function throws.
    std::function<void()> action;
    void lateUpdate() override {
        if (action) action();
    }
};

}  // namespace

// The two 8s stand 2.5 units to the left and right of the survivor, so distance does not favour
// either. Rather than fix a side, the test repeats the search and expects the hop to follow its
// order.
TEST(MergeHop, WithTwoEqualNeighboursTheHopAimsAtTheOneTheQueryReportsLast) {
    oxtest::Game g;
    startWithField(g, {fieldCube(4, {0.0f, 0.5f, 3.0f}), fieldCube(4, {0.0f, 0.5f, 4.5f}),
                       fieldCube(8, {-2.5f, 0.5f, 3.0f}), fieldCube(8, {2.5f, 0.5f, 3.0f})});
    const auto field = g.cubes();
    const ecs::Entity survivor = field[0], absorbed = field[1];
    CubeView* survivorView = &viewOf(g, survivor);
    detectMerge(g, absorbed, survivor);

    // In the frame the merge completes, the same query the hop makes, over the same world.
    float lastMatchX = NAN;
    // The action below captures this and the other locals by reference, so the probe may run only
    // while they are in scope.
    int matches = 0;
    engine::GameObject& probe = g.session->engine().objects().create("probe");
    probe.add<AfterThePipeline>().action = [&] {
        // A pending request marks the completing frame, so earlier frames are skipped. Once
        // matches have been counted, later frames cannot overwrite them after the cubes have
        // moved.
        if (matches > 0 || g.world().filter<SpawnMergeEffect>().empty()) return;
        // The query writes at most as many colliders as this array holds and returns how many it
        // found.
        std::array<engine::Collider*, 10> found{};
        const int n = engine::physics().overlapSphere(
            survivorView->transform().position(), g.data().AnalyzeRadius, found.data(), int(found.size()));
        for (int i = 0; i < n; ++i) {
            // A collider may sit on a child object, so the view is looked for upwards; colliders
            // that belong to no cube give null and are skipped below.
            CubeView* v = found[size_t(i)]->gameObject().getInParent<CubeView>();
            // Leaves out the survivor, which its own search finds, and anything whose entity is
            // gone or no longer counts as a cube.
            if (!v || v == survivorView || !v->Entity.alive() || !g.world().has<Cube>(v->Entity)) continue;
            if (g.numberOf(v->Entity) != 8) continue;
            ++matches;
            // Overwritten by each match, so the last one reported remains.
            lastMatchX = v->transform().position().x;
        }
    };
    ASSERT_GT(framesUntilGone(g, absorbed), 0);
    ASSERT_EQ(matches, 2) << "both 8s lie within the search radius";
    const float vx = survivorView->Body->velocity().x;
    // The product is positive exactly when the hop's x velocity and the chosen 8's x have the same
    // sign.
    EXPECT_GT(vx * lastMatchX, 0.0f) << "towards the 8 at x " << lastMatchX;
    EXPECT_GT(std::abs(vx), 1.0f) << "sideways, not straight up";
}

// Feedback requests `gap` seconds apart: each popup's place in the chain, its lift and its callout.
struct ChainCase {
    float gap;
    std::vector<std::string> callouts;  // of the 1st, 2nd, ... popup
    std::vector<int> stackSteps;        // how many steps up each popup's label starts
};
class MergeChain : public ::testing::TestWithParam<ChainCase> {};

// Sends requests one at a time and records each popup in the frame it appears, then compares the
// starting heights once the chain is over.
TEST_P(MergeChain, PopupsOfAQuickChainStackUpwardsAndCallOutTheirCount) {
    const ChainCase c = GetParam();
    oxtest::Game g;
    g.startLevel();
    startPlaying(g);
    // Popups of a slow chain are gone before the next one: only what each showed when made is kept.
    std::vector<float> startHeights;  // of each label in the frame it was made, before it rises
    float step = 0.0f;
    for (size_t i = 0; i < c.callouts.size(); ++i) {
        // The wait comes before each request except the first, so gap separates neighbouring
        // popups.
        if (i > 0) g.framesFor(c.gap);
        // The new popup is recognised as the one missing from this list. This also works when a
        // finished popup is reused, because retired ones are not listed here.
        const std::vector<MergeEffect*> before = mergeEffects(g);
        g.world().get<SpawnMergeEffect>(g.world().create()) = {8, {0.0f, 0.5f, 3.0f}};
        g.frame();
        MergeEffect* newest = nullptr;
        for (MergeEffect* fx : mergeEffects(g))
            if (std::find(before.begin(), before.end(), fx) == before.end()) newest = fx;
        ASSERT_NE(newest, nullptr);
        // The height is local to the popup, so it measures the stacking lift and not the place of
        // the merge.
        startHeights.push_back(newest->Label->transform().localPosition.y);
        // Taken from the popup itself, so the expected lift follows a change of its StackStep.
        step = newest->StackStep;
        ASSERT_NE(newest->ChainLabel.get(), nullptr) << "the shipped popup has a chain callout";
        EXPECT_EQ(newest->ChainLabel->text, c.callouts[i]) << "popup " << i;
    }
    // Heights are measured from the first popup. In the quick case the fourth starts level with it
    // again, 0 steps up, although its callout goes on counting to x4.
    for (size_t i = 1; i < startHeights.size(); ++i)
        EXPECT_NEAR(startHeights[i] - startHeights[0], step * float(c.stackSteps[i]), 1e-4f) << "popup " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, MergeChain,
    ::testing::Values(ChainCase{0.3f, {"", "x2", "x3", "x4"}, {0, 1, 2, 0}},  // the stack starts again
                      ChainCase{2.0f, {"", "", ""}, {0, 0, 0}}),              // apart: no chain
    [](const auto& info) { return info.index == 0 ? std::string("Quick") : std::string("Apart"); });

// Uses 4 and 512 side by side and compares the bursts relative to each other, without fixing exact
// particle counts, speeds or sizes.
TEST(MergeFeedback, ThePopupTakesTheNumbersColourAndBigNumbersBurstHarder) {
    oxtest::Game g;
    g.startLevel();
    startPlaying(g);
    g.world().get<SpawnMergeEffect>(g.world().create()) = {4, {-1.0f, 0.5f, 3.0f}};
    g.world().get<SpawnMergeEffect>(g.world().create()) = {512, {1.0f, 0.5f, 3.0f}};
    g.frames(2);  // made, then started: the bursts play
    const auto effects = mergeEffects(g);
    ASSERT_EQ(effects.size(), 2u);
    MergeEffect& small = *effects[0];
    MergeEffect& big = *effects[1];
    ASSERT_EQ(big.Label->text, "+512");
    for (MergeEffect* fx : {&small, &big}) {
        const glm::vec4 colour = g.rt()->GetColor(fx == &small ? 4 : 512);
        // Covers the three colour channels and leaves alpha out.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(fx->Label->color[k], colour[k], 1e-4f);
    }
    const engine::ParticleSystem& a = *small.ParticleSystems.front().get();
    const engine::ParticleSystem& b = *big.ParticleSystems.front().get();
    EXPECT_GT(b.particleCount(), a.particleCount());
    EXPECT_GT(b.main.startSpeedMax, a.main.startSpeedMax);
    EXPECT_GT(b.main.startSizeMax, a.main.startSizeMax);
}

// The scene load makes the popups of the busiest stretch of play: that many at once make no object, one
// more makes one.
TEST(MergeFeedback, AsManyPopupsAtOnceAsTheLoadMadeMakeNoObject) {
    oxtest::Game g;
    g.startLevel();
    startPlaying(g);
    // Counted after the level has loaded, so the popups made in advance are already included.
    const size_t objects = g.session->engine().objects().objectCount();
    constexpr int kPooled = MergeEffect::Pooled;
    for (int i = 0; i < kPooled; ++i)
        g.world().get<SpawnMergeEffect>(g.world().create()) = {4, {-2.0f + 0.25f * float(i), 0.5f, 3.0f}};
    g.frames(1);
    EXPECT_EQ(mergeEffects(g).size(), size_t(kPooled));
    EXPECT_EQ(g.session->engine().objects().objectCount(), objects) << "all of them kept since the load";
    // The earlier popups have been up for a single frame and are still in use, so none can be
    // taken over for this request.
    g.world().get<SpawnMergeEffect>(g.world().create()) = {4, {0.0f, 0.5f, 2.0f}};
    g.frames(1);
    EXPECT_EQ(mergeEffects(g).size(), size_t(kPooled + 1));
    EXPECT_GT(g.session->engine().objects().objectCount(), objects) << "one past the pool is made anew";
}

// A finished popup is kept and made ready again for a later merge: it must look exactly as a new one
// would, whichever old popup (a small or a big burst, lifted by a chain) it was.
TEST(MergeFeedback, AFinishedPopupIsReusedAndLooksNew) {
    oxtest::Game g;
    g.startLevel();
    startPlaying(g);
    const glm::vec3 at{-1.0f, 0.5f, 3.0f};
    // The big one first: it is the first kept, so the next merge gets the one its burst changed most.
    g.world().get<SpawnMergeEffect>(g.world().create()) = {512, {1.0f, 0.5f, 3.0f}};
    g.frames(1);
    // Moves the last feedback far into the past, so the 4 starts without lift or callout although
    // the 512 came one frame earlier.
    g.rt()->LastMergeFeedback = -1e9;  // not a chain: both popups sit where a lone one does
    g.world().get<SpawnMergeEffect>(g.world().create()) = {4, at};
    // The 4 is examined two frames after its request, and so is the reused popup below. Both looks
    // must be taken at the same age, because the label rises and the particles change over time.
    g.frames(2);
    auto effects = mergeEffects(g);
    ASSERT_EQ(effects.size(), 2u);
    struct Look {
        std::string text, chain;
        glm::vec3 labelAt, root;
        glm::vec4 color;
        int burst = 0, particles = 0;
        float speed = 0, size = 0;
    };
    // Copies the values out of the popup, since its fields are written again when it is reused.
    auto look = [](MergeEffect& fx) {
        const engine::ParticleSystem& ps = *fx.ParticleSystems.front().get();
        return Look{fx.Label->text,
                    fx.ChainLabel->text,
                    fx.Label->transform().position(),
                    fx.transform().position(),
                    fx.Label->color,
                    ps.burstCount,
                    ps.particleCount(),
                    ps.main.startSpeedMax,
                    ps.main.startSizeMax};
    };
    // Tells the two apart by their text, so this test does not depend on the order in which
    // mergeEffects lists them.
    MergeEffect* first = effects[0]->Label->text == "+4" ? effects[0] : effects[1];
    MergeEffect* second = first == effects[0] ? effects[1] : effects[0];
    const Look fresh = look(*first);

    // The 512 was made a frame earlier and so finishes first, which puts it first in line for
    // reuse. Adding the chain window makes the next merge a lone one again.
    g.framesFor(first->LifeTime + RuntimeData::MergeChainWindow);  // both over, and no chain left
    ASSERT_TRUE(mergeEffects(g).empty());
    // Taken with both popups finished but kept, so a reuse must leave the count unchanged.
    const size_t objects = g.session->engine().objects().objectCount();
    g.world().get<SpawnMergeEffect>(g.world().create()) = {4, at};
    g.frames(2);
    effects = mergeEffects(g);
    ASSERT_EQ(effects.size(), 1u);
    // Comparing pointers proves that this is the former 512 popup; the comparisons below then show
    // that none of its larger burst remains.
    EXPECT_EQ(effects[0], second) << "the first popup kept is reused";
    EXPECT_EQ(g.session->engine().objects().objectCount(), objects) << "nothing is made";
    const Look again = look(*effects[0]);
    EXPECT_EQ(again.text, fresh.text);
    EXPECT_EQ(again.chain, fresh.chain);
    EXPECT_NEAR(glm::distance(again.root, fresh.root), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(again.labelAt, fresh.labelAt), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(again.color, fresh.color), 0.0f, 1e-4f);
    EXPECT_EQ(again.burst, fresh.burst);
    EXPECT_EQ(again.particles, fresh.particles) << "the burst plays again, from nothing";
    EXPECT_FLOAT_EQ(again.speed, fresh.speed);
    EXPECT_FLOAT_EQ(again.size, fresh.size);
}
