// Entity lifetime, handles and component storage of a World.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "ecs/ecs.hpp"

namespace {

struct Position {
    float x, y, z;
};
struct Health {
    int value;
};
// The fields have no default initialisers, so any zero a test reads back from a new component was
// put there by the World. The vector gives the type a real constructor and destructor, unlike the
// plain structs above.
struct Request {
    int count;
    float weight;
    ecs::Entity target;
    bool urgent;
    std::vector<int> items;
};

TEST(World, GetOrAddGivesAFreshComponentWithEveryFieldZero) {
    ecs::World w;
    // Leave non-zero bytes behind in the pool's storage, where the next component will be placed.
    ecs::Entity dirty = w.create();
    // Health keeps the entity alive when its Request is deleted below; an entity is destroyed with
    // its last component.
    w.get<Health>(dirty);
    Request& old = w.get<Request>(dirty);
    // Each field gets a value other than its zero state, so a leftover of any one of them would
    // show in the checks.
    old = Request{7, 2.5f, dirty, true, {1, 2, 3}};
    w.del<Request>(dirty);

    ecs::Entity e = w.create();
    const Request& r = w.get<Request>(e);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.weight, 0.0f);
    EXPECT_EQ(r.target, ecs::Entity{});
    EXPECT_FALSE(r.urgent);
    EXPECT_TRUE(r.items.empty());
    EXPECT_TRUE(w.has<Request>(e));
    EXPECT_EQ(w.componentCount(e), 1u);
}

// The second get must find the component the first one added: the 42 is still there and the count
// stays at 1, where a second add would reset the value.
TEST(World, GetReturnsTheExistingComponent) {
    ecs::World w;
    ecs::Entity e = w.create();
    w.get<Health>(e).value = 42;
    EXPECT_EQ(w.get<Health>(e).value, 42);
    EXPECT_EQ(w.componentCount(e), 1u);
    EXPECT_FALSE(w.has<Position>(e));
}

// at is the lookup of a component the entity has: the very component get returns, followed through the
// moves that deletes make in its pool and through recycled ids, and it adds nothing.
TEST(World, AtIsTheComponentTheEntityHas) {
    struct Tag {};
    ecs::World w;
    std::vector<ecs::Entity> es;
    // Health goes to all 40, Position to the odd ones and the empty Tag to multiples of 5, so the
    // three pools hold the entities at different positions.
    for (int i = 0; i < 40; ++i) {
        es.push_back(w.create());
        w.get<Health>(es.back()).value = i;
        if (i % 2) w.get<Position>(es.back()).x = float(i);
        if (i % 5 == 0) w.get<Tag>(es.back());
    }
    // Entities 6, 12, 18, 24 and 36 have nothing but Health and die here. Others live on through
    // Position or Tag, such as 9 and 30.
    for (size_t i = 0; i < es.size(); i += 3) w.del<Health>(es[i]);
    w.destroy(es[7]);
    const ecs::Entity recycled = w.create();
    // Five ids were freed before that of entity 7, so this holds only if the id freed last is
    // handed out first.
    ASSERT_EQ(recycled.id, es[7].id);
    w.get<Health>(recycled).value = 100;

    // Visits entities with both components, so y stays 0 in an odd one that lost its Health, such
    // as 9. The recycled entity has no Position and is not visited.
    for (ecs::Entity e : w.filter<Health, Position>()) w.at<Position>(e).y = float(w.at<Health>(e).value);
    for (int i = 0; i < 40; ++i) {
        // The handle in es[7] is stale; its id now belongs to recycled, which takes its place in
        // the checks.
        const ecs::Entity e = i == 7 ? recycled : es[size_t(i)];
        SCOPED_TRACE(i);
        if (!w.alive(e)) continue;
        // Taken before the lookups and compared after them, so a lookup that added a component
        // would be caught.
        const size_t count = w.componentCount(e);
        if (w.has<Health>(e)) {
            // Comparing addresses shows that both calls lead to one object, not to equal copies.
            EXPECT_EQ(&w.at<Health>(e), &w.get<Health>(e));
            EXPECT_EQ(w.at<Health>(e).value, i == 7 ? 100 : i);
        }
        if (w.has<Position>(e)) {
            EXPECT_EQ(w.at<Position>(e).x, float(i));
            EXPECT_EQ(w.get<Position>(e).y, w.has<Health>(e) ? float(i) : 0.0f);
        }
        if (w.has<Tag>(e)) {
            EXPECT_EQ(&w.at<Tag>(e), &w.get<Tag>(e));
        }
        EXPECT_EQ(w.componentCount(e), count);
    }
}

TEST(World, DeletingTheLastComponentDestroysTheEntity) {
    ecs::World w;
    ecs::Entity e = w.create();
    w.get<Health>(e);
    w.get<Position>(e);
    w.del<Position>(e);
    EXPECT_TRUE(e.alive());
    w.del<Position>(e);  // absent: no effect
    EXPECT_TRUE(e.alive());
    EXPECT_EQ(w.componentCount(e), 1u);
    w.del<Health>(e);
    EXPECT_FALSE(e.alive());
    EXPECT_EQ(w.entityCount(), 0u);
}

TEST(World, DestroyRecyclesTheIdWithANewGenerationAndTheOldHandleIsDead) {
    ecs::World w;
    ecs::Entity old = w.create();
    w.get<Health>(old).value = 1;
    w.destroy(old);
    EXPECT_FALSE(old.alive());
    EXPECT_FALSE(w.alive(old));

    ecs::Entity fresh = w.create();
    w.get<Health>(fresh).value = 2;
    EXPECT_EQ(fresh.id, old.id);
    EXPECT_NE(fresh.gen, old.gen);
    EXPECT_FALSE(old.alive());
    EXPECT_FALSE(w.has<Health>(old));
    EXPECT_EQ(w.componentCount(old), 0u);
    // get would have to add a component, which a dead handle cannot take, so it throws. The has
    // and componentCount calls above just answer false and 0.
    EXPECT_THROW(w.get<Health>(old), std::logic_error);

    // A stale handle must not reach the entity that now owns its id.
    w.del<Health>(old);
    w.destroy(old);
    EXPECT_TRUE(fresh.alive());
    EXPECT_EQ(w.get<Health>(fresh).value, 2);
}

// A generation of 0 marks a handle that refers to nothing, so the counter has to skip it when it
// wraps.
TEST(World, GenerationWrapsAroundWithoutEverBeingZero) {
    ecs::World w;
    ecs::Entity first = w.create();
    ecs::Entity e = first;
    // 70000 rounds are more than the 65536 values of a 16-bit counter, enough to wrap it once. The
    // one freed id is reused each time, so all the rounds advance the same generation.
    for (int i = 0; i < 70000; ++i) {
        w.destroy(e);
        e = w.create();
        ASSERT_EQ(e.id, first.id);
        ASSERT_NE(e.gen, 0);
    }
    EXPECT_TRUE(e.alive());
}

TEST(World, DefaultHandleIsNeverAlive) {
    ecs::World w;
    ecs::Entity e = w.create();
    EXPECT_FALSE(ecs::Entity{}.alive());
    EXPECT_EQ(ecs::Entity{}.world(), nullptr);
    EXPECT_FALSE(w.alive(ecs::Entity{}));
    // The id and the world are those of a live entity; the generation of 0 alone makes the handle
    // dead.
    EXPECT_FALSE(w.alive(ecs::Entity{e.id, 0, w.id()}));
    EXPECT_EQ(e.world(), &w);
}

// Runs twice, since a world can end in two ways: by deletion, or by destroy(), which leaves an
// object that still answers queries but refuses to create.
TEST(World, HandlesOfADestroyedWorldAreNotAlive) {
    for (bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "destroyed");
        auto w = std::make_unique<ecs::World>();
        ecs::Entity bare = w->create();
        ecs::Entity e = w->create();
        w->get<Health>(e);
        // Read while the world exists; after reset() the pointer is null.
        const uint32_t id = w->id();
        if (deleteIt) {
            w.reset();
        } else {
            w->destroy();
            EXPECT_TRUE(w->destroyed());
            EXPECT_EQ(w->entityCount(), 0u);
            EXPECT_FALSE(w->has<Health>(e));
            EXPECT_THROW(w->create(), std::logic_error);
        }
        EXPECT_FALSE(e.alive());
        EXPECT_FALSE(bare.alive());
        EXPECT_EQ(e.world(), nullptr);

        ecs::World next;
        EXPECT_NE(next.id(), id);
        ecs::Entity other = next.create();
        // The id and generation match a live entity of the new world, so only the old world's id
        // can tell the handle apart.
        EXPECT_FALSE(next.alive(ecs::Entity{other.id, other.gen, id}));
    }
}

TEST(World, HandleOfAnotherWorldIsNotAliveThere) {
    ecs::World a, b;
    ecs::Entity ea = a.create();
    ecs::Entity eb = b.create();
    a.get<Health>(ea);
    b.get<Health>(eb);
    // These two checks give the test its meaning: with equal id and generation, the handles differ
    // in nothing but their world.
    ASSERT_EQ(ea.id, eb.id);
    ASSERT_EQ(ea.gen, eb.gen);
    EXPECT_FALSE(b.alive(ea));
    EXPECT_FALSE(b.has<Health>(ea));
    EXPECT_EQ(ea.world(), &a);
}

TEST(World, ComponentsKeepTheirValuesWhenOthersAreDeleted) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    for (int i = 0; i < 100; ++i) {
        es.push_back(w.create());
        w.get<Health>(es.back()).value = i;
        // Lengths from 0 to 6 filled with the entity's number, so a vector moved to the wrong
        // entity shows: 13 has six items of 13, and 14 has none.
        w.get<Request>(es.back()).items.assign(static_cast<size_t>(i % 7), i);
    }
    // Nobody dies in this pass, as each entity still has its Request. The next pass destroys
    // multiples of 5, among them 15, which has already lost its Health.
    for (int i = 0; i < 100; i += 3) w.del<Health>(es[static_cast<size_t>(i)]);
    for (int i = 0; i < 100; i += 5) w.destroy(es[static_cast<size_t>(i)]);
    for (int i = 0; i < 100; ++i) {
        const ecs::Entity e = es[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        ASSERT_EQ(e.alive(), i % 5 != 0);
        if (!e.alive()) continue;
        ASSERT_EQ(w.has<Health>(e), i % 3 != 0);
        if (i % 3 != 0) {
            EXPECT_EQ(w.get<Health>(e).value, i);
        }
        EXPECT_EQ(w.get<Request>(e).items, std::vector<int>(static_cast<size_t>(i % 7), i));
    }
}

TEST(World, RemoveAllDeletesTheComponentFromEveryEntityAndDestroysThoseLeftEmpty) {
    ecs::World w;
    std::vector<ecs::Entity> only, both;
    for (int i = 0; i < 10; ++i) {
        only.push_back(w.create());
        w.get<Request>(only.back());
        both.push_back(w.create());
        w.get<Request>(both.back());
        w.get<Health>(both.back()).value = i;
    }
    // Both filters are held by reference from before the removal, so the later sizes show that
    // removeAll keeps existing filters up to date.
    auto& requests = w.filter<Request>();
    auto& healthy = w.filter<Health>(ecs::Exc<Request>{});
    EXPECT_EQ(healthy.size(), 0u);
    w.removeAll<Request>();
    EXPECT_EQ(requests.size(), 0u);
    EXPECT_EQ(healthy.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(only[static_cast<size_t>(i)].alive());
        ASSERT_TRUE(both[static_cast<size_t>(i)].alive());
        EXPECT_FALSE(w.has<Request>(both[static_cast<size_t>(i)]));
        EXPECT_EQ(w.get<Health>(both[static_cast<size_t>(i)]).value, i);
    }
    // Of the 20 entities, the ten with only a Request went with it.
    EXPECT_EQ(w.entityCount(), 10u);
    w.removeAll<Position>();  // never used: no effect
}

TEST(World, DestroyingTheWorldDestroysEveryEntityAndEmptiesItsFilters) {
    ecs::World w;
    auto& f = w.filter<Health>();
    std::vector<ecs::Entity> es;
    // Entities 0, 6, 12 and 18 get no component at all, so the world must also destroy entities
    // that are in no pool.
    for (int i = 0; i < 20; ++i) {
        es.push_back(w.create());
        if (i % 2) w.get<Health>(es.back());
        if (i % 3) w.get<Position>(es.back());
    }
    w.destroy();
    EXPECT_EQ(w.entityCount(), 0u);
    EXPECT_TRUE(f.empty());
    for (const ecs::Entity& e : es) EXPECT_FALSE(e.alive());
}

// Removal points take every component at once where they can; the outcome is the one of deleting them
// one by one from the back: the same filters, the same ids recycled in the same order.
TEST(World, RemoveAllEndsAsDeletingOneByOneFromTheBackWould) {
    struct Tag {};
    // What looks on during the removal: just the including filter, also one that excludes the tag,
    // or the including filter while it is being iterated.
    enum Watch { Including, Excluding, Locked };
    for (Watch watch : {Including, Excluding, Locked}) {
        SCOPED_TRACE(testing::Message() << "watch " << int(watch));
        // Holds one list of numbers for removal together and one for removal one by one; the two
        // must be equal.
        std::vector<std::vector<uint32_t>> outcome;
        for (bool together : {true, false}) {
            ecs::World w;
            auto& tagged = w.filter<Health, Tag>();
            // A filter that excludes the tag must see each entity that loses it.
            ecs::FilterBase* untagged = watch == Excluding ? &w.filter<Health>(ecs::Exc<Tag>{}) : nullptr;
            std::vector<ecs::Entity> es;
            // Entities 0, 3 and 6 have only the tag and die with it, 2, 4 and 8 also have Health
            // and survive, and 1, 5 and 7 never had the tag.
            for (int i = 0; i < 9; ++i) {
                es.push_back(w.create());
                if (i % 3) w.get<Health>(es.back()).value = i;
                if (i % 2 == 0 || i % 3 == 0) w.get<Tag>(es.back());
            }
            auto remove = [&] {
                if (together) {
                    w.removeAll<Tag>();
                } else {
                    std::vector<ecs::Entity> marked;
                    for (const ecs::Entity& e : es)
                        if (w.has<Tag>(e)) marked.push_back(e);
                    // The pool's order is the order the tags were added in.
                    for (size_t i = marked.size(); i-- > 0;) w.del<Tag>(marked[i]);
                }
            };
            if (watch == Locked) {
                // The removal runs inside the loop, while the filter is being iterated. The
                // results are read only after the loop has ended.
                for (ecs::Entity e : tagged) {
                    (void)e;
                    remove();
                    break;
                }
            } else {
                remove();
            }
            std::vector<uint32_t> ids;
            for (ecs::Entity e : tagged) ids.push_back(e.id);
            ids.push_back(999);
            if (untagged)
                for (ecs::Entity e : *untagged) ids.push_back(e.id);
            ids.push_back(999);
            // New ids reveal the order in which the dead ones were freed: three of the six
            // creations reuse them. With the six survivors, the count that follows is 12.
            for (int i = 0; i < 6; ++i) ids.push_back(w.create().id);
            ids.push_back(uint32_t(w.entityCount()));
            outcome.push_back(ids);
        }
        EXPECT_EQ(outcome[0], outcome[1]);
    }
}

}  // namespace
