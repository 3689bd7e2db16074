// After warm-up, the per-frame work of a world allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "ecs/ecs.hpp"

namespace {
std::atomic<size_t> gAllocations{0};

void* counted(size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every plain form is replaced, so that each allocation is paired with its own release.
void* operator new(size_t n) {
    return counted(n);
}
void* operator new[](size_t n) {
    return counted(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

struct Position {
    float x, y, z;
};
struct Velocity {
    float x, y, z;
};
struct Shot {
    std::vector<int> path;  // storage that survives as spare capacity
};

void frame(ecs::World& w, std::vector<ecs::Entity>& es) {
    for (int i = 0; i < 300; ++i) {
        ecs::Entity e = w.create();
        w.get<Position>(e).x = static_cast<float>(i);
        if (i % 2) w.get<Velocity>(e).x = 1;
        if (i % 3 == 0) w.get<Shot>(e);
        es.push_back(e);
    }
    for (ecs::Entity e : w.filter<Position, Velocity>()) w.get<Position>(e).x += w.get<Velocity>(e).x;
    // Changes held back by the lock, including ids recycled within the loop.
    for (ecs::Entity e : w.filter<Position>(ecs::Exc<Velocity>{})) {
        w.get<Velocity>(e);
        w.destroy(e);
        w.get<Position>(w.create());
    }
    w.removeAll<Shot>();
    for (ecs::Entity e : w.filter<Position>()) w.del<Position>(e);
    for (ecs::Entity e : w.filter<Velocity>()) w.destroy(e);
    es.clear();
}

TEST(Allocation, AWarmWorldCreatesDeletesAndIteratesWithoutAllocating) {
    ecs::World w;
    std::vector<ecs::Entity> es;
    es.reserve(300);
    frame(w, es);
    frame(w, es);
    ASSERT_EQ(w.entityCount(), 0u);
    const size_t before = gAllocations.load();
    ASSERT_GT(before, 0u);  // the counter sees the warm-up
    for (int i = 0; i < 5; ++i) frame(w, es);
    EXPECT_EQ(gAllocations.load() - before, 0u);
    EXPECT_EQ(w.entityCount(), 0u);
}

}  // namespace
