// Filter membership, caching, and what a loop over a filter sees while the world changes under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"

namespace {

struct A {
    int v;
};
struct B {
    int v;
};
struct C {};
struct Other {};

// Copies f's members in the order a loop gives them, so comparing two results compares order too.
// The loop's lock on f ends before the return, so callers may change the world while they go
// through the copy.
std::vector<ecs::Entity> members(ecs::FilterBase& f) {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : f) out.push_back(e);
    return out;
}

bool contains(ecs::FilterBase& f, const ecs::Entity& e) {
    const auto m = members(f);
    return std::find(m.begin(), m.end(), e) != m.end();
}

// Destroys every entity a loop over f visits.
void destroyAll(ecs::World& w, ecs::FilterBase& f) {
    for (ecs::Entity e : f) w.destroy(e);
}

struct Combo {
    bool a, b, c;
    bool member;  // of filter<A, B>(Exc<C>)
};
// `member` is spelled out rather than computed from the other three, which makes the table an
// answer independent of the filter: it is true just for A and B without C.
const Combo kCombos[] = {
    {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
    {true, true, false, true},    {true, true, true, false},   {true, false, true, false},
    {false, false, true, false},
};

// Only adds: components of e that c leaves out stay, so a caller that wants exactly c deletes
// those first. get() adds a missing component and returns one that is already there, so giving
// twice does no harm.
void give(ecs::World& w, ecs::Entity e, const Combo& c) {
    w.get<Other>(e);  // keeps the entity alive whatever the combination
    if (c.a) w.get<A>(e);
    if (c.b) w.get<B>(e);
    if (c.c) w.get<C>(e);
}

TEST(Filter, HoldsEntitiesWithAllIncludedAndNoExcludedComponents) {
    // Asked for first, the filter has to follow the adds as they come; asked for only after the
    // entities exist, it has to find the members already in the world. Both ways must end with the
    // single matching row.
    for (bool filterFirst : {true, false}) {
        ecs::World w;
        if (filterFirst) w.filter<A, B>(ecs::Exc<C>{});
        std::vector<ecs::Entity> es;
        for (const Combo& c : kCombos) {
            es.push_back(w.create());
            give(w, es.back(), c);
        }
        auto& f = w.filter<A, B>(ecs::Exc<C>{});
        EXPECT_EQ(f.size(), 1u);
        for (size_t i = 0; i < es.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "combo " << i << (filterFirst ? ", live" : ", filled"));
            EXPECT_EQ(contains(f, es[i]), kCombos[i].member);
            EXPECT_EQ(f.matches(es[i].id), kCombos[i].member);
        }
    }
}

TEST(Filter, FollowsEveryChangeOfAnIncludedOrExcludedComponent) {
    // Walk one entity through every pair of combinations.
    for (const Combo& from : kCombos) {
        for (const Combo& to : kCombos) {
            ecs::World w;
            auto& f = w.filter<A, B>(ecs::Exc<C>{});
            ecs::Entity e = w.create();
            give(w, e, from);
            // Deleting comes first because give() cannot take anything away. From A, B, C to A, B
            // the entity joins when C goes, and give() then gets A and B again, which must not add
            // it a second time: the size stays 1. Some of these calls delete a component the
            // entity does not have.
            if (!to.a) w.del<A>(e);
            if (!to.b) w.del<B>(e);
            if (!to.c) w.del<C>(e);
            give(w, e, to);
            SCOPED_TRACE(testing::Message() << from.a << from.b << from.c << " -> " << to.a << to.b << to.c);
            EXPECT_EQ(f.size(), to.member ? 1u : 0u);
            if (to.member) {
                EXPECT_EQ(f.first(), e);
            }
        }
    }
}

// An add reaches every filter over the type, each its own way: unlocked or being walked, with room for
// the id already or not yet; a filter that includes and excludes the type takes nobody. Members join in
// the order they gained the type, also when a walk held the changes back.
TEST(Filter, EveryFilterOverATypeFollowsAnAddWhateverTheOthersAreDoing) {
    // What a filter of `fs` asks besides A, as plain conditions. kWatchers[k] describes fs[k], so
    // the two lists must keep the same order.
    struct Watcher {
        bool needsB, lacksB, never;
    };
    const Watcher kWatchers[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    // `locked` is the index of the filter held by an iterator while the adds happen; -1 holds
    // none. With `ahead` at 40, other entities take the first ids, so the tested ones start
    // higher.
    for (int locked = -1; locked < 4; ++locked) {
        for (int ahead : {0, 40}) {
            SCOPED_TRACE(testing::Message() << "locked " << locked << ", ids from " << ahead);
            ecs::World w;
            for (int i = 0; i < ahead; ++i) w.get<Other>(w.create());
            ecs::FilterBase* const fs[] = {&w.filter<A>(), &w.filter<A, B>(), &w.filter<A>(ecs::Exc<B>{}),
                                           &w.filter<A>(ecs::Exc<A>{})};
            std::vector<ecs::Entity> es;
            for (int i = 0; i < 30; ++i) {
                es.push_back(w.create());
                w.get<Other>(es.back());
                // B is in place before any of these gets A, so the add of A alone decides. Ten of
                // the 30 have B, and the four filters should end with 30, 10, 20 and 0 members.
                if (i % 3 == 0) w.get<B>(es.back());
            }
            auto expectMembers = [&](size_t k) {
                const Watcher& watcher = kWatchers[k];
                std::vector<ecs::Entity> expected;
                for (const ecs::Entity& e : es)
                    if (!watcher.never && w.has<A>(e) && (!watcher.needsB || w.has<B>(e)) &&
                        (!watcher.lacksB || !w.has<B>(e)))
                        expected.push_back(e);
                // `expected` runs in the order of `es`, which is also the order in which A is
                // added below, so equality checks the joining order as well.
                EXPECT_EQ(members(*fs[k]), expected) << "filter " << k;
            };
            {
                std::optional<ecs::FilterBase::Iterator> walk;
                // begin() locks even an empty filter, and the optional keeps the iterator until
                // this block ends. Until then the walked filter must stay empty while the others
                // take the adds at once; the check after the block sees the held ones applied.
                if (locked >= 0) walk.emplace(fs[locked]->begin());
                for (size_t i = 0; i < es.size(); ++i) w.get<A>(es[i]).v = int(i);
                for (size_t k = 0; k < std::size(fs); ++k)
                    if (int(k) != locked) expectMembers(k);
                if (locked >= 0) {
                    EXPECT_TRUE(fs[locked]->empty());
                }
            }
            for (size_t k = 0; k < std::size(fs); ++k) expectMembers(k);
        }
    }
}

// The world keeps its filters and hands out references, so asking again with the same signature
// gives the same address, while another world has its own. Filters of different signatures are
// compared through their common base.
TEST(Filter, IsMadeOncePerSignature) {
    ecs::World w;
    auto& a = w.filter<A>();
    EXPECT_EQ(&a, &w.filter<A>());
    EXPECT_EQ(&w.filter<A>(ecs::Exc<B>{}), &w.filter<A>(ecs::Exc<B>{}));
    EXPECT_NE(static_cast<ecs::FilterBase*>(&a), static_cast<ecs::FilterBase*>(&w.filter<A>(ecs::Exc<B>{})));
    ecs::World other;
    EXPECT_NE(&a, &other.filter<A>());
}

TEST(Filter, EntitiesThatJoinDuringIterationAreNotVisited) {
    ecs::World w;
    auto& f = w.filter<A>();
    for (int i = 0; i < 5; ++i) w.get<A>(w.create()).v = 1;
    int visited = 0;
    for (ecs::Entity e : f) {
        EXPECT_EQ(w.get<A>(e).v, 1);
        // This add waits until the loop is over. Applied at once, each visit would bring one more
        // entity to visit. Five members at the start and five that join make the 10 below.
        w.get<A>(w.create()).v = 2;
        ++visited;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_EQ(f.size(), 10u);
}

TEST(Filter, EntitiesThatLeaveDuringIterationAreStillVisited) {
    ecs::World w;
    auto& f = w.filter<A, B>();
    std::vector<ecs::Entity> es;
    for (int i = 0; i < 6; ++i) {
        es.push_back(w.create());
        w.get<A>(es.back());
        w.get<B>(es.back());
    }
    std::vector<ecs::Entity> seen;
    for (ecs::Entity e : f) {
        // The first visit takes B from the five others, which stop matching but live on through A.
        // The loop still hands them out, so a loop body cannot count on a visited entity having
        // all the filter's components once something in the loop deletes them.
        if (seen.empty())
            for (const ecs::Entity& x : es)
                if (x != e) w.del<B>(x);
        seen.push_back(e);
    }
    EXPECT_EQ(seen.size(), es.size());
    EXPECT_EQ(f.size(), 1u);
}

TEST(Filter, DeletingComponentsOfVisitedEntitiesIsSafe) {
    ecs::World w;
    auto& f = w.filter<A>();
    std::vector<ecs::Entity> es;
    for (int i = 0; i < 50; ++i) {
        es.push_back(w.create());
        w.get<A>(es.back()).v = i;
        // The odd half keeps B and so outlives the loss of A. An entity that loses its last
        // component is destroyed, which leaves 25 of the 50.
        if (i % 2) w.get<B>(es.back()).v = i;
    }
    std::vector<int> seen;
    for (ecs::Entity e : f) {
        seen.push_back(w.get<A>(e).v);
        w.del<A>(e);
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_TRUE(f.empty());
    EXPECT_EQ(w.entityCount(), 25u);
    for (int i = 1; i < 50; i += 2) EXPECT_EQ(w.get<B>(es[static_cast<size_t>(i)]).v, i);
}

TEST(Filter, DestroyingEachVisitedEntityDestroysEveryEntityPresentAtTheStart) {
    ecs::World w;
    auto& f = w.filter<A>();
    std::vector<ecs::Entity> es;
    for (int i = 0; i < 40; ++i) {
        es.push_back(w.create());
        w.get<A>(es.back());
        if (i % 4 == 0) w.get<B>(es.back());
    }
    // Has B alone and so is no member of f, though some of the destroyed entities have B too. It
    // must be the one entity left.
    ecs::Entity bystander = w.create();
    w.get<B>(bystander);
    destroyAll(w, f);
    for (const ecs::Entity& e : es) EXPECT_FALSE(e.alive());
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(bystander.alive());
    EXPECT_EQ(w.entityCount(), 1u);
}

TEST(Filter, EntitiesDestroyedByAnotherDuringIterationAreSkipped) {
    ecs::World w;
    auto& f = w.filter<A>();
    for (int i = 0; i < 8; ++i) w.get<A>(w.create());
    std::vector<ecs::Entity> seen;
    for (ecs::Entity e : f) {
        EXPECT_TRUE(e.alive());
        seen.push_back(e);
        // The copy from members() is complete before the first destroy. The first visit kills the
        // seven others, and the outer loop skips the dead, unlike living entities that merely
        // stopped matching, so its body runs once.
        for (ecs::Entity x : members(f))
            if (x != e) w.destroy(x);
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(f.size(), 1u);
}

TEST(Filter, AnIdRecycledDuringIterationEndsWithTheMembershipOfItsNewEntity) {
    // `oldMember` says whether the entity that dies was in f, `fresh` what the next owner of its
    // id gets. Under the lock, changes for both wait under one id, and the new owner's components
    // must decide the outcome.
    struct Case {
        bool oldMember;
        Combo fresh;
    };
    const Case cases[] = {
        {true, {true, true, false, true}},    {true, {true, false, false, false}},
        {true, {true, true, true, false}},    {false, {true, true, false, true}},
        {false, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldMember << " -> " << c.fresh.a << c.fresh.b << c.fresh.c);
        ecs::World w;
        auto& f = w.filter<A, B>(ecs::Exc<C>{});
        auto& driver = w.filter<Other>();
        ecs::Entity trigger = w.create();
        w.get<Other>(trigger);
        ecs::Entity anchor = w.create();  // keeps f non-empty, so that it is locked too
        w.get<A>(anchor);
        w.get<B>(anchor);
        ecs::Entity old = w.create();
        // C is what keeps `old` out: with oldMember false it gets A, B and C, otherwise A and B.
        give(w, old, Combo{true, true, !c.oldMember, c.oldMember});
        ecs::Entity fresh;
        std::vector<ecs::Entity> seen;
        // Lock both: the filter under test and the one that drives the loop.
        for (ecs::Entity e : driver) {
            // The driver's members are `trigger` and `old`, and `old` is dead when its turn comes.
            // So f is walked once, while `fresh` is still waiting to join, and `seen` must not
            // contain it.
            for (ecs::Entity m : f) {
                seen.push_back(m);
                if (e == trigger && fresh == ecs::Entity{}) {
                    w.destroy(old);
                    fresh = w.create();
                    // The case tests nothing unless the id is reused at once. The two entities
                    // share an id but do not compare equal, which is how the checks below tell
                    // them apart.
                    ASSERT_EQ(fresh.id, old.id);
                    give(w, fresh, c.fresh);
                }
            }
        }
        ASSERT_NE(fresh, ecs::Entity{});
        for (const ecs::Entity& s : seen) EXPECT_NE(s, fresh);
        // The anchor always counts for one, so 2 means that `fresh` joined.
        EXPECT_EQ(f.size(), c.fresh.member ? 2u : 1u);
        EXPECT_EQ(contains(f, fresh), c.fresh.member);
        EXPECT_TRUE(contains(f, anchor));
        for (ecs::Entity m : f) EXPECT_TRUE(m.alive());
    }
}

TEST(Filter, ChangesWaitForTheLastIteratorEvenWhenALoopBreaks) {
    ecs::World w;
    auto& f = w.filter<A>();
    for (int i = 0; i < 3; ++i) w.get<A>(w.create());
    // Leaving by break destroys the loop's iterator, which must release the lock just as a
    // finished walk does.
    for (ecs::Entity e : f) {
        (void)e;
        break;
    }
    w.get<A>(w.create());
    EXPECT_EQ(f.size(), 4u);  // unlocked: applied at once
    {
        auto it = f.begin();
        {
            // A copy holds the lock in its own right, and its end must give back only its own
            // share: `it` still holds f, so the next add has to wait.
            auto copy = it;
            ++copy;
        }
        w.get<A>(w.create());
        EXPECT_EQ(f.size(), 4u);  // still held by it
        auto inner = f.begin();
        // Moving must neither drop the lock nor leave an extra one behind. When the block ends,
        // the last holders go and the waiting add brings the size to 5.
        auto moved = std::move(inner);
        EXPECT_EQ(f.size(), 4u);
    }
    EXPECT_EQ(f.size(), 5u);
}

TEST(Filter, NestedLoopsOverTheSameFilterSeeTheSameMembers) {
    ecs::World w;
    auto& f = w.filter<A>();
    for (int i = 0; i < 4; ++i) {
        ecs::Entity e = w.create();
        w.get<A>(e);
        w.get<B>(e);  // so that leaving f does not destroy it
    }
    // The inner loop ends four times while the outer one still runs, and must not let the waiting
    // changes through. Each outer pass sends one member away and adds another, yet the inner loop
    // keeps seeing the first four: 4 x 4 = 16.
    int pairs = 0;
    for (ecs::Entity a : f) {
        for (ecs::Entity b : f) {
            (void)b;
            ++pairs;
        }
        w.del<A>(a);
        w.get<A>(w.create());
    }
    EXPECT_EQ(pairs, 16);
    EXPECT_EQ(f.size(), 4u);
}

// A model of what a loop over a filter sees, compared with each(): same members, same order, the same
// components, through every kind of change, including changes held back by a lock and ids recycled
// under one, which put a filter's members out of step with its pool.
TEST(Filter, EachSeesWhatALoopSeesThroughEveryKindOfChange) {
    ecs::World w;
    // Made while the world is empty, so their members come from following the changes below and
    // not from a first fill.
    auto& onlyA = w.filter<A>();
    auto& ab = w.filter<A, B>();
    auto& aNotC = w.filter<A>(ecs::Exc<C>{});
    auto& tags = w.filter<C>();
    std::vector<ecs::Entity> es;
    // A fixed seed repeats the same changes in every run, so a failing round can be reproduced.
    // The unsigned arithmetic wraps by design, and the shift drops the low bits, which repeat
    // soonest in this kind of generator.
    uint32_t seed = 7;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto change = [&] {
        // Creating when `es` is empty also keeps the next draw from a modulo by zero. Other lets
        // an entity survive the loss of A, B and C, so that only destroy() ends it.
        if (es.empty() || next(4) == 0) {
            es.push_back(w.create());
            w.get<Other>(es.back());
        }
        ecs::Entity e = es[next(uint32_t(es.size()))];
        // Dead entities stay in `es`; drawing one makes this change do nothing, even if its id has
        // a new owner.
        if (!e.alive()) return;
        switch (next(7)) {
            case 0:
                w.get<A>(e).v = int(next(100));
                break;
            case 1:
                w.get<B>(e).v = int(next(100));
                break;
            case 2:
                w.get<C>(e);
                break;
            case 3:
                w.del<A>(e);
                break;
            case 4:
                w.del<B>(e);
                break;
            case 5:
                w.del<C>(e);
                break;
            default:
                w.destroy(e);
                break;
        }
    };
    // The range-for is the reference and each() is measured against it, order included. `values`
    // reads through the world by entity, so it works the same on both sides; the callback's
    // `auto&...` takes whatever components the filter hands out.
    auto compare = [&](auto& f, auto&& values) {
        std::vector<std::pair<ecs::Entity, int>> looped, walked;
        for (ecs::Entity e : f) looped.push_back({e, values(e)});
        f.each([&](ecs::Entity e, auto&...) { walked.push_back({e, values(e)}); });
        EXPECT_EQ(walked, looped);
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int i = 0; i < 5; ++i) change();
        // Changes under a lock, of members and of others, some of them recycling ids.
        if (round % 3 == 0) {
            // Iterators hold their filters' locks for as long as they live.
            auto holdA = onlyA.begin(), holdAB = ab.begin(), holdAC = aNotC.begin(), holdC = tags.begin();
            // With all four filters held, these changes pile up and are applied when the iterators
            // go at the end of the block, before anything is compared.
            for (int i = 0; i < 8; ++i) change();
            // Leaving and coming back under a lock keeps the member's place, not its pool's order.
            ecs::Entity e = es[next(uint32_t(es.size()))];
            // Only an entity that has A can leave and come back; for another one the get would be
            // a plain join.
            if (e.alive() && w.has<A>(e)) {
                w.del<A>(e);
                w.get<A>(e).v = 1;
            }
        }
        if (round % 5 == 0) w.removeAll<C>();
        compare(onlyA, [&](ecs::Entity e) { return w.get<A>(e).v; });
        // B's values stay below 100, so the sum keeps both apart: A 3 and B 7 give 307.
        compare(ab, [&](ecs::Entity e) { return w.get<A>(e).v * 100 + w.get<B>(e).v; });
        compare(aNotC, [&](ecs::Entity e) { return w.get<A>(e).v; });
        compare(tags, [](ecs::Entity) { return 0; });
        // Components handed out are the entity's own.
        onlyA.each([&](ecs::Entity e, A& a) { EXPECT_EQ(&a, &w.get<A>(e)); });
        // Comparing addresses catches a component handed out with the wrong entity even where the
        // values happen to be equal.
        ab.each([&](ecs::Entity e, A& a, B& b) {
            EXPECT_EQ(&a, &w.get<A>(e));
            EXPECT_EQ(&b, &w.get<B>(e));
        });
    }
}

// each() is stricter than a loop: a loop still visits a living member that lost a component, but
// each() hands out references and so must pass it over. Filters over one type and over two are
// both tried.
TEST(Filter, EachSkipsMembersThatLostAComponentOrDiedAndNotThoseThatJoined) {
    for (bool single : {true, false}) {
        SCOPED_TRACE(single ? "one type" : "two types");
        ecs::World w;
        std::vector<ecs::Entity> es;
        for (int i = 0; i < 12; ++i) {
            es.push_back(w.create());
            w.get<A>(es.back()).v = i;
            w.get<B>(es.back()).v = i;
            w.get<Other>(es.back());
        }
        std::vector<int> seen;
        auto visit = [&](ecs::Entity e, A& a) {
            seen.push_back(a.v);
            // The changes happen once, on the visit to es[0]. It has to come first, because es[3]
            // and es[5] must not have been visited yet.
            if (a.v != 0) return;
            w.del<A>(es[3]);               // left: skipped
            w.destroy(es[5]);              // died: skipped
            // A joins A's pool here while `a` is still in use, so the reference must survive an
            // add as well as the deletions above.
            w.get<A>(w.create()).v = 100;  // joined: not visited
            w.get<B>(w.create());
            a.v = 50;  // still the visited entity's component
            EXPECT_EQ(w.get<A>(e).v, 50);
        };
        if (single)
            w.filter<A>().each(visit);
        else
            w.filter<A, Other>().each([&](ecs::Entity e, A& a, Other&) { visit(e, a); });
        std::sort(seen.begin(), seen.end());
        // Of 0 to 11, 3 and 5 are missing. The first entry is still 0 because it was noted before
        // the component became 50.
        const std::vector<int> expected = {0, 1, 2, 4, 6, 7, 8, 9, 10, 11};
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(w.get<A>(es[0]).v, 50);
        // Twelve, less the one that lost A and the one that died, plus the one that joined.
        EXPECT_EQ(w.filter<A>().size(), 11u);
        int after = 0;
        w.filter<A>().each([&](A&) { ++after; });
        EXPECT_EQ(after, 11);
    }
}

// The callback may take the components alone or the entity before them, and a component as const.
// With the tag named first, each() must still give the A of the same entity: those of 1 and 3.
TEST(Filter, EachOverATagHandsOutItsMembers) {
    ecs::World w;
    for (int i = 0; i < 4; ++i) {
        ecs::Entity e = w.create();
        w.get<A>(e).v = i;
        if (i % 2) w.get<C>(e);
    }
    int sum = 0;
    w.filter<C, A>().each([&](C&, const A& a) { sum += a.v; });
    EXPECT_EQ(sum, 1 + 3);
    int count = 0;
    w.filter<C>().each([&](ecs::Entity e, C&) { count += w.has<A>(e); });
    EXPECT_EQ(count, 2);
}

// A removal point empties the filters of a one-frame tag at once; entities that take the tag again,
// in another order or after their ids were recycled, must come back exactly once.
TEST(Filter, MembersAfterARemovalPointAreExactlyTheMatchingEntities) {
    ecs::World w;
    auto& tagged = w.filter<A, C>();
    auto& tags = w.filter<C>();
    std::vector<ecs::Entity> es;
    uint32_t seed = 11;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Works out the members from the entities themselves and compares them with the filter. Order
    // is left open here, so both sides are sorted by id; a member listed twice still shows, as the
    // lists then differ in length.
    auto expectExact = [&](ecs::FilterBase& f, bool needsA) {
        std::vector<ecs::Entity> expected;
        for (const ecs::Entity& e : es)
            if (w.alive(e) && w.has<C>(e) && (!needsA || w.has<A>(e))) expected.push_back(e);
        std::vector<ecs::Entity> got = members(f);
        EXPECT_EQ(got.size(), f.size());
        auto byId = [](const ecs::Entity& l, const ecs::Entity& r) { return l.id < r.id; };
        std::sort(expected.begin(), expected.end(), byId);
        std::sort(got.begin(), got.end(), byId);
        EXPECT_EQ(got, expected);
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Tops the world up to 24 living entities. The new ones may take over ids of those
        // destroyed in the round before, while such an id may have been in the filters.
        while (es.size() < 24) {
            es.push_back(w.create());
            w.get<A>(es.back()).v = 1;
        }
        for (int i = 0; i < 16; ++i) {
            ecs::Entity e = es[next(uint32_t(es.size()))];
            if (!w.alive(e)) continue;
            switch (next(5)) {
                case 0:
                    // Other has to come before the deletion: an entity with nothing but A would be
                    // destroyed by it.
                    w.get<Other>(e);  // outlives its A
                    w.del<A>(e);
                    break;
                case 1:
                    w.destroy(e);
                    break;
                // Three draws in five take the tag, often on an entity that has it already, which
                // must not make it a member twice.
                default:
                    w.get<C>(e);
                    break;
            }
        }
        // Drops the dead so that the next round refills their places.
        std::erase_if(es, [&](const ecs::Entity& e) { return !w.alive(e); });
        expectExact(tagged, true);
        expectExact(tags, false);
        // After an even round both filters must be empty. After an odd one the tags stay, so the
        // next round adds to filters that already have members.
        if (round % 2 == 0) w.removeAll<C>();
        expectExact(tagged, true);
        expectExact(tags, false);
    }
}

}  // namespace

namespace {

// Each N makes a type of its own, and with it a component type of its own.
template <int N>
struct Numbered {
    int v;
};

// Only the first 64 types get a bit in an entity's set of types; filters over the others, and the
// destruction of entities holding them, go by the pools. Enough types here that some are past the bits.
TEST(Filter, FollowsTypesPastTheBitSetOfAnEntity) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    for (int i = 0; i < 4; ++i) {
        es.push_back(w.create());
        w.get<A>(es.back());
    }
    // Called at once with the numbers 0 to 71, so that N can be unfolded into 72 types. The
    // filters are made before the components are given and therefore have to follow each change.
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (w.filter<Numbered<N>, A>(ecs::Exc<B>{}), ...);
        w.get<A>(w.create());  // a bystander with none of them
        for (const ecs::Entity& e : es) ((w.get<Numbered<N>>(e).v = N), ...);
        // Three ways out of all 72 filters: losing the included A, gaining the excluded B, and
        // dying. Only es[3] stays a member.
        w.del<A>(es[0]);
        w.get<B>(es[1]);
        w.destroy(es[2]);
        // Takes the number as a type, because M has to be a constant to name Numbered<M>.
        auto check = [&]<int M>(std::integral_constant<int, M>) {
            SCOPED_TRACE(testing::Message() << "type " << M);
            auto& f = w.filter<Numbered<M>, A>(ecs::Exc<B>{});
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f.first(), es[3]);
            EXPECT_EQ(w.get<Numbered<M>>(es[3]).v, M);
            EXPECT_FALSE(w.has<Numbered<M>>(es[2]));
        };
        (check(std::integral_constant<int, N>{}), ...);
        const size_t numbered = sizeof...(N);
        // es[0] has the 72 numbered types, es[1] also A and B, es[3] also A: 72, 74 and 73. Types
        // past the bits must be counted too.
        EXPECT_EQ(w.componentCount(es[0]), numbered);
        EXPECT_EQ(w.componentCount(es[1]), numbered + 2);
        EXPECT_EQ(w.componentCount(es[3]), numbered + 1);
        w.destroy(es[3]);
        // Adds up the sizes of all 72 filters. Sizes are unsigned, so a sum of 0 means that the
        // destroyed entity has left every one of them.
        const size_t left = (w.filter<Numbered<N>, A>(ecs::Exc<B>{}).size() + ...);
        EXPECT_EQ(left, 0u);
    }
    (std::make_integer_sequence<int, 72>{});
    EXPECT_FALSE(es[2].alive());
    EXPECT_FALSE(es[3].alive());
    // es[0], es[1] and the bystander are left.
    EXPECT_EQ(w.entityCount(), 3u);
}

}  // namespace
