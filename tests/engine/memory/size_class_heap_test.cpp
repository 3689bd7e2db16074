// SizeClassHeap: blocks reused from their class, sizes and alignment at the class boundaries, large and
// over-aligned requests passed to the system, realloc, threads, memory set aside ahead; and the process's
// heaps serving Bullet and SQLite, with steady physics steps, store writes and a second physics world
// taking nothing from the system, and forks.
#include "engine/memory/size_class_heap.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/log/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/backend.hpp"
#include "engine/prefs/pref_store.hpp"
#include "engine/scene/game_object.hpp"

namespace {

using engine::SizeClassHeap;

bool aligned(const void* p, size_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Freed blocks stay with the heap in a list for their class, last in, first out, so one slab
// serves all the calls here.
TEST(SizeClassHeap, AFreedBlockIsHandedOutAgainWithoutAskingTheSystem) {
    SizeClassHeap heap;
    void* a = heap.allocate(100);
    const auto first = heap.stats();
    EXPECT_EQ(first.systemAllocations, 1u) << "one slab for the class";
    heap.deallocate(a);
    for (int i = 0; i < 1000; ++i) {
        void* b = heap.allocate(100);
        EXPECT_EQ(b, a) << "the block just freed comes first";
        heap.deallocate(b);
    }
    // Blocks of another size within the same class share its list.
    void* c = heap.allocate(97);
    EXPECT_EQ(c, a);
    heap.deallocate(c);
    const auto after = heap.stats();
    EXPECT_EQ(after.systemAllocations, first.systemAllocations);
    // The first allocation, the 1000 in the loop and the one of 97 bytes; the counter goes on
    // rising even when a block is reused.
    EXPECT_EQ(after.allocations, 1002u);
    EXPECT_EQ(after.inUse, 0u);
}

TEST(SizeClassHeap, ASlabFilledUpIsFollowedByAnotherAndAllItsBlocksAreReused) {
    SizeClassHeap heap;
    std::vector<void*> blocks;
    std::set<void*> distinct;
    // 2000 blocks of 48 bytes are 96000 bytes, enough to need more than one slab.
    for (int i = 0; i < 2000; ++i) {
        blocks.push_back(heap.allocate(48));
        distinct.insert(blocks.back());
    }
    EXPECT_EQ(distinct.size(), blocks.size()) << "no block is handed out twice";
    const auto full = heap.stats();
    EXPECT_GT(full.systemAllocations, 1u);
    EXPECT_EQ(full.inUse, 2000u);
    for (void* b : blocks) heap.deallocate(b);
    std::set<void*> again;
    for (int i = 0; i < 2000; ++i) again.insert(heap.allocate(48));
    // Equal sets mean that all 2000 blocks came back and no new one was cut, whatever the order.
    EXPECT_EQ(again, distinct) << "the same blocks, from the free list";
    EXPECT_EQ(heap.stats().systemAllocations, full.systemAllocations);
    for (void* b : again) heap.deallocate(b);
}

TEST(SizeClassHeap, SizesAtTheClassBoundariesGetTheirClassAlignedAndWhole) {
    struct Case {
        size_t asked, usable;
    };
    // The rows show steps of 16 up to 128, then four steps to each doubling: after 128 come 160
    // and 192, after 256 comes 320, and 40000 fits 32768 + 8192 = 40960. Past 65536 a size is only
    // rounded up to a multiple of 16, so 65537 gives 65552. Zero bytes still get a block of 16.
    const Case cases[] = {
        {0, 16},        {1, 16},        {16, 16},       {17, 32},       {127, 128},
        {128, 128},     {129, 160},     {160, 160},     {161, 192},     {256, 256},
        {257, 320},     {1000, 1024},   {1025, 1280},   {4096, 4096},   {4097, 5120},
        {40000, 40960}, {65535, 65536}, {65536, 65536}, {65537, 65552}, {1 << 20, 1 << 20},
    };
    SizeClassHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(SizeClassHeap::roundUp(c.asked), c.usable);
        auto* p = static_cast<unsigned char*>(heap.allocate(c.asked));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(aligned(p, SizeClassHeap::kAlignment));
        EXPECT_EQ(SizeClassHeap::usableSize(p), c.usable);
        std::memset(p, 0xab, c.usable);  // the whole usable size is the caller's (the sanitizer would see)
        // A neighbour in the same class is not overlapped.
        auto* q = static_cast<unsigned char*>(heap.allocate(c.asked));
        EXPECT_TRUE(q + c.usable <= p || p + c.usable <= q);
        std::memset(q, 0x11, c.usable);
        // The neighbour was filled with another byte after p, so a block reaching into p's end
        // would have changed this one.
        EXPECT_EQ(p[c.usable - 1], 0xab);
        heap.deallocate(q);
        heap.deallocate(p);
    }
    EXPECT_EQ(heap.stats().inUse, 0u);
}

// Such requests have no list to return to, even a small one of 64 bytes, when its alignment is
// above 16.
TEST(SizeClassHeap, LargeAndOverAlignedRequestsGoToTheSystemEachTime) {
    struct Case {
        size_t bytes, alignment;
    };
    const Case cases[] = {
        {SizeClassHeap::kLargest + 1, 16}, {1 << 20, 16}, {64, 64}, {100, 128}, {3000, 4096}};
    SizeClassHeap heap;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " aligned to " << c.alignment);
        // The second round repeats the request just after the first block was freed; it must cost
        // another system allocation, which shows that the block was not kept.
        for (int round = 0; round < 2; ++round) {
            const auto before = heap.stats();
            void* p = heap.allocate(c.bytes, c.alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(aligned(p, c.alignment));
            EXPECT_GE(SizeClassHeap::usableSize(p), c.bytes);
            std::memset(p, 0x5a, c.bytes);
            const auto during = heap.stats();
            // systemAllocations only counts up, while bytesFromSystem falls again when memory is
            // returned, so the two are checked separately.
            EXPECT_EQ(during.systemAllocations, before.systemAllocations + 1) << "not kept for reuse";
            EXPECT_GE(during.bytesFromSystem, before.bytesFromSystem + c.bytes);
            heap.deallocate(p);
            EXPECT_EQ(heap.stats().bytesFromSystem, before.bytesFromSystem) << "given back at once";
        }
    }
    EXPECT_EQ(heap.stats().inUse, 0u);
}

TEST(SizeClassHeap, ReallocateKeepsTheBlockWithinItsClassAndTheContentsAcross) {
    SizeClassHeap heap;
    // With a null pointer, reallocate acts as allocate.
    auto* p = static_cast<char*>(heap.reallocate(nullptr, 20));
    // 19 characters and the terminator fill the 20 bytes exactly, so the string comparisons below
    // also check that the terminator was carried over.
    std::memcpy(p, "0123456789abcdefghi", 20);
    EXPECT_EQ(heap.reallocate(p, 30), p) << "20 and 30 bytes share the class of 32";
    auto* grown = static_cast<char*>(heap.reallocate(p, 200000));
    EXPECT_STREQ(grown, "0123456789abcdefghi");
    // Only 40 bytes may be copied here, as the old block's 200000 would overrun the new one.
    auto* shrunk = static_cast<char*>(heap.reallocate(grown, 40));
    EXPECT_STREQ(shrunk, "0123456789abcdefghi");
    EXPECT_EQ(SizeClassHeap::usableSize(shrunk), 48u) << "a shrunk block moves to its smaller class";
    heap.deallocate(shrunk);
    heap.deallocate(nullptr);
    EXPECT_EQ(heap.stats().inUse, 0u);
}

TEST(SizeClassHeap, ThreadsAllocatingAndFreeingAtOnceNeverShareABlock) {
    SizeClassHeap heap;
    constexpr int kThreads = 4, kRounds = 4000;
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector never changes size, so no lock is
    // needed. The totals are read after the joins.
    std::vector<int> damaged(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&heap, &damaged, t] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int i = 0; i < kRounds; ++i) {
                // Sizes run from 16 to 3015 and vary with the round and the thread, so the threads
                // keep meeting in the same classes.
                const size_t n = size_t(16 + (i * 37 + t * 101) % 3000);
                auto* p = static_cast<unsigned char*>(heap.allocate(n));
                // The fill value names the thread, so a byte written by another one is counted as
                // damage when the block is checked before its release.
                std::memset(p, t + 1, n);
                held.emplace_back(p, n);
                if (held.size() > 32) {  // free an older one, so that blocks travel between threads' use
                    // The pair is copied out, so q and m stay valid when the slot is overwritten
                    // below.
                    auto [q, m] = held[size_t(i) % held.size()];
                    for (size_t k = 0; k < m; ++k) damaged[size_t(t)] += q[k] != t + 1;
                    heap.deallocate(q);
                    // The last entry fills the gap, which spares shifting the rest. The index is
                    // the same as above because the size has not changed yet.
                    held[size_t(i) % held.size()] = held.back();
                    held.pop_back();
                }
            }
            for (auto [q, m] : held) {
                for (size_t k = 0; k < m; ++k) damaged[size_t(t)] += q[k] != t + 1;
                heap.deallocate(q);
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[size_t(t)], 0) << "thread " << t;
    const auto s = heap.stats();
    EXPECT_EQ(s.inUse, 0u);
    EXPECT_EQ(s.allocations, uint64_t(kThreads) * kRounds);
    // 16000 allocations were made in all, so a heap that did not reuse blocks would go far past
    // this bound.
    EXPECT_LT(s.systemAllocations, 200u) << "freed blocks were reused, not made again";
}

TEST(SizeClassHeap, AReserveServesSlabsAndLargeBlocksUntilItRunsOutThenTheSystemDoes) {
    SizeClassHeap heap;
    // The 2 MiB are one system allocation, made now; slabs and large blocks are then cut from them
    // without raising the count.
    ASSERT_TRUE(heap.reserve(size_t(2) << 20));
    EXPECT_FALSE(heap.reserve(size_t(1) << 20)) << "once per heap";
    const auto reserved = heap.stats();
    EXPECT_EQ(reserved.systemAllocations, 1u);
    EXPECT_EQ(reserved.bytesFromSystem, uint64_t(2) << 20);
    // A block of every class and a few past them, all in use at once: each its own, none from malloc.
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    // Grows by a quarter each time, as in 16, 20, 25, 31, which is fine enough to reach each
    // class.
    for (size_t bytes = 16; bytes <= SizeClassHeap::kLargest; bytes += bytes / 4)
        blocks.emplace_back(static_cast<unsigned char*>(heap.allocate(bytes)), bytes);
    for (size_t bytes : {SizeClassHeap::kLargest + 1, size_t(100) << 10, size_t(300) << 10})
        blocks.emplace_back(static_cast<unsigned char*>(heap.allocate(bytes)), bytes);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_NE(blocks[i].first, nullptr);
        EXPECT_TRUE(aligned(blocks[i].first, SizeClassHeap::kAlignment));
        EXPECT_GE(SizeClassHeap::usableSize(blocks[i].first), blocks[i].second);
        // There are far fewer than 255 blocks, so each gets a byte value of its own.
        std::memset(blocks[i].first, int(i + 1), blocks[i].second);
    }
    // A separate pass after all the blocks are filled, because an overlap shows only once the
    // later block has been written. The first and last bytes are where a neighbour would reach in.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t at : {size_t(0), blocks[i].second - 1})
            EXPECT_EQ(blocks[i].first[at], (unsigned char)(i + 1)) << "block " << i << " overlaps another";
    EXPECT_EQ(heap.stats().systemAllocations, 1u);
    // Past the reserve's room, the system's as before: one malloc, given back at once.
    void* beyond = heap.allocate(size_t(4) << 20);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(heap.stats().systemAllocations, 2u);
    heap.deallocate(beyond);
    for (auto& [block, bytes] : blocks) heap.deallocate(block);
    const auto after = heap.stats();
    EXPECT_EQ(after.inUse, 0u);
    // The reserve itself stays with the heap, so the figure returns to 2 MiB and not to 0.
    EXPECT_EQ(after.bytesFromSystem, uint64_t(2) << 20);
}

TEST(SizeClassHeap, ALargeBlockFromTheReserveIsKeptWhenFreedAndTheBestFittingOneIsHandedOutAgain) {
    SizeClassHeap heap;
    ASSERT_TRUE(heap.reserve(size_t(1) << 20));
    void* small = heap.allocate(size_t(100) << 10);
    void* big = heap.allocate(size_t(300) << 10);
    void* middle = heap.allocate(size_t(200) << 10);
    // The order of release matters: small, big, middle. A search from the oldest would give big
    // for 150 KiB, and one from the newest would give big for 90 KiB, so only the best fit passes
    // the three cases.
    heap.deallocate(small);
    heap.deallocate(big);
    heap.deallocate(middle);
    struct Case {
        size_t bytes;
        void* expected;
    };
    // In this order each takes the smallest kept block that holds it.
    const Case cases[] = {{size_t(150) << 10, middle}, {size_t(90) << 10, small}, {size_t(250) << 10, big}};
    std::vector<void*> taken;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes");
        void* p = heap.allocate(c.bytes);
        EXPECT_EQ(p, c.expected);
        EXPECT_GE(SizeClassHeap::usableSize(p), c.bytes);
        std::memset(p, 0x5a, c.bytes);
        taken.push_back(p);
    }
    // None kept is big enough: cut anew from what is left of the reserve.
    void* fresh = heap.allocate(size_t(120) << 10);
    EXPECT_NE(fresh, nullptr);
    for (void* p : taken) EXPECT_NE(fresh, p);
    taken.push_back(fresh);
    for (void* p : taken) heap.deallocate(p);
    const auto s = heap.stats();
    EXPECT_EQ(s.systemAllocations, 1u) << "all of it from the reserve";
    EXPECT_EQ(s.inUse, 0u);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which matters because
// death tests fork and the other tests here start threads.
TEST(SizeClassHeapDeathTest, ABlockFromElsewhereOrFreedTwiceIsRefused) {
    SizeClassHeap heap;
    // Static and aligned to 16, so the address passed below is aligned like a real block and has
    // readable memory of this array in front of it.
    alignas(16) static unsigned char notOurs[64] = {};
    EXPECT_DEATH(heap.deallocate(notOurs + 16), "not a block of a heap");
    void* block = heap.allocate(40);
    heap.deallocate(block);
    // The statement runs in a child process, so in this one the block remains freed just once and
    // the test can go on.
    EXPECT_DEATH(heap.deallocate(block), "freed already");
    // A block past the classes kept from the reserve likewise.
    SizeClassHeap reserved;
    ASSERT_TRUE(reserved.reserve(size_t(1) << 20));
    void* large = reserved.allocate(size_t(100) << 10);
    reserved.deallocate(large);
    EXPECT_DEATH(reserved.deallocate(large), "freed already");
}

// The process's heaps, as Bullet and SQLite use them.
class LibraryHeaps : public ::testing::Test {
protected:
    void SetUp() override { engine::log::setQuiet(true); }
    void TearDown() override { engine::log::setQuiet(false); }
};

TEST_F(LibraryHeaps, BulletsMemoryComesFromItsHeapAndABoxBouncingAboutTakesNoMoreOfIt) {
    // One heap serves the whole process and other tests may have used it, so the checks compare
    // with figures taken here and expect no absolute numbers.
    SizeClassHeap& heap = engine::libraryHeaps().bullet;
    const auto start = heap.stats();
    engine::Engine eng{engine::EngineConfig{},
                       std::make_unique<engine::HeadlessBackend>(engine::PhysicsWorld::FixedStep)};
    // Full bounciness and no friction let the box go on bouncing. The walls get a collider but no
    // RigidBody.
    auto wall = [&](glm::vec3 at, glm::vec3 size) {
        engine::GameObject& go = eng.objects().create("wall");
        go.transform().localPosition = at;
        auto& c = go.add<engine::BoxCollider>();
        c.size = size;
        c.bounciness = 1.0f;
        c.friction = 0.0f;
    };
    // The inner faces lie at 0 and 11 in height and at -6 and 6 on the other two axes: the floor,
    // for one, is centred at -0.5 and 1 thick.
    wall({0, -0.5f, 0}, {12, 1, 12});
    wall({0, 11.5f, 0}, {12, 1, 12});
    wall({-6.5f, 5.5f, 0}, {1, 12, 12});
    wall({6.5f, 5.5f, 0}, {1, 12, 12});
    wall({0, 5.5f, -6.5f}, {12, 12, 1});
    wall({0, 5.5f, 6.5f}, {12, 12, 1});
    engine::GameObject& box = eng.objects().create("box");
    box.transform().localPosition = {0, 3, 0};
    box.add<engine::BoxCollider>();
    auto& body = box.add<engine::RigidBody>();
    // Gravity would pull the box down to the floor, and the test needs it to keep crossing the
    // room.
    body.useGravity = false;
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) eng.runFrame();
    };
    steps(1);
    body.setVelocity({9, 7, 5});
    steps(3000);  // off every wall, more than once
    EXPECT_GT(heap.stats().allocations, start.allocations) << "the world and its box are made from the heap";
    body.setVelocity({-8, 9, -6});
    steps(300);
    const glm::vec3 was = box.transform().position();
    // The figures are taken after the long run and the change of direction, so the memory both
    // needed is already in the heap and the next 3000 frames must manage with it.
    const auto warm = heap.stats();
    steps(3000);
    EXPECT_NE(box.transform().position(), was) << "it moved";
    const auto after = heap.stats();
    // Without this check the next one would prove nothing, as a heap that is not used asks the
    // system for nothing either.
    EXPECT_GT(after.allocations, warm.allocations) << "the broadphase moves the box between its trees";
    EXPECT_EQ(after.systemAllocations, warm.systemAllocations);
}

TEST_F(LibraryHeaps, BothHeapsAreReservedAndASecondPhysicsWorldTakesNothingFromTheSystem) {
    auto heaps = engine::libraryHeaps();
    // A heap accepts one reserve only, so a refusal shows that it already has one.
    EXPECT_FALSE(heaps.bullet.reserve(1 << 20)) << "reserved when installed";
    EXPECT_FALSE(heaps.sqlite.reserve(1 << 20)) << "reserved when installed";
    // The engine is local to the lambda, so each call ends by destroying it and giving its blocks
    // back to the heap for the next call.
    auto world = [] {
        engine::Engine eng{engine::EngineConfig{},
                           std::make_unique<engine::HeadlessBackend>(engine::PhysicsWorld::FixedStep)};
        engine::GameObject& floor = eng.objects().create("floor");
        floor.add<engine::BoxCollider>().size = {10, 1, 10};
        for (int i = 0; i < 20; ++i) {
            engine::GameObject& box = eng.objects().create("box");
            // Twenty boxes in a column, with centres from 1 up to 21.9, above a floor centred at
            // 0.
            box.transform().localPosition = {0.0f, 1.0f + 1.1f * float(i), 0.0f};
            box.add<engine::BoxCollider>();
            box.add<engine::RigidBody>();
        }
        for (int i = 0; i < 300; ++i) eng.runFrame();
    };
    world();  // a world's pools (past the classes) and the slabs of a stack of boxes
    const auto warm = heaps.bullet.stats();
    world();
    EXPECT_EQ(heaps.bullet.stats().systemAllocations, warm.systemAllocations)
        << "the second world's pools are the first one's, kept";
}

// A forked child has only the thread that called fork. A lock that the busy thread held at that
// moment would stay locked in the child for good, so the heap has to be prepared for a fork.
TEST_F(LibraryHeaps, AChildForkedWhileAnotherThreadAllocatesCanAllocate) {
    SizeClassHeap& heap = engine::libraryHeaps().sqlite;  // as the checkpoint thread uses it
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop)
            for (size_t n : {24, 440, 1230, 5000}) heap.deallocate(heap.allocate(n));
    });
    // Whether a fork falls inside an allocation is a matter of timing, so it is tried 20 times.
    for (int i = 0; i < 20; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Four sizes far apart, the same as the busy thread's, so the child asks for the very
            // classes that were in use when it was made.
            for (size_t n : {24, 440, 1230, 5000}) heap.deallocate(heap.allocate(n));
            ::_exit(0);
        }
        int status = 0;
        // The wait is unbounded: a child stuck on a lock would hold the test here and not fail it.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    stop = true;
    busy.join();
}

TEST_F(LibraryHeaps, SQLitesMemoryComesFromItsHeapAndSteadyWritesTakeNoMoreOfIt) {
    auto heaps = engine::libraryHeaps();
    // SQLite accepts a custom allocator only before it is initialised, so this fails if something
    // in the process used it earlier.
    ASSERT_TRUE(heaps.sqliteInstalled) << "installed before anything initialised SQLite";
    std::string path = (std::filesystem::temp_directory_path() / "oxbrine-heap-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so path then names the new directory and the
    // later uses follow it.
    ASSERT_NE(::mkdtemp(path.data()), nullptr);
    {
        // The inner block closes the store before its directory is removed.
        engine::PrefStore store;
        ASSERT_TRUE(store.open(path + "/progress.db").usable());
        const std::string small(300, 'f'), large(9000, 'F');  // in a page, and over several
        // Odd rounds store 300 bytes and even ones 9000, so the value keeps growing and shrinking
        // and both ways of storing it are warm after the first call. A failed ASSERT leaves only
        // this lambda, not the test.
        auto writes = [&](int n) {
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(store.setInt("CurrentScore", i));
                ASSERT_TRUE(store.setString("Field", i % 2 ? small : large));
                ASSERT_EQ(store.getInt("CurrentScore", -1), i);
            }
        };
        // Both rounds stay below the log's first checkpoint, whose thread allocates when it pleases.
        writes(100);
        const auto warm = heaps.sqlite.stats();
        EXPECT_GT(warm.allocations, 0u);
        writes(100);
        const auto after = heaps.sqlite.stats();
        EXPECT_GT(after.allocations, warm.allocations);
        EXPECT_EQ(after.systemAllocations, warm.systemAllocations);
    }
    std::filesystem::remove_all(path);
}

}  // namespace
