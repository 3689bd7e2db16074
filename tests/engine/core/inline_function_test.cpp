/*
 * Exercises a move-only callable wrapper through its whole life: built from a closure or from
 * nullptr, called, moved, cleared and destroyed. Ownership is followed from outside, by reading
 * the use counts of shared pointers held in the captures, so a copy or a missed destruction shows
 * as a wrong number. The last part does the same inside vectors that grow, swap and erase.
 */
#include "engine/core/inline_function.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {
namespace {

using Fn = InlineFunction<int(int)>;

static_assert(!std::is_copy_constructible_v<Fn>);
static_assert(std::is_nothrow_move_constructible_v<Fn> && std::is_nothrow_move_assignable_v<Fn>);

TEST(InlineFunction, CallsClosuresLargerThanStdFunctionKeepsInPlace) {
    // Three words of capture: std::function would take this to the heap.
    const long a = 1, b = 20, c = 300;
    Fn f = [a, b, c](int x) { return int(a + b + c) + x; };
    // Three longs of 8 bytes make 24, past the 16 this test takes as the limit.
    static_assert(sizeof(a) * 3 > 16);
    ASSERT_TRUE(f);
    EXPECT_EQ(f(4000), 4321);

    int calls = 0;
    InlineFunction<void()> counter = [&calls, n = 0]() mutable { calls = ++n; };
    counter();
    counter();
    EXPECT_EQ(calls, 2) << "a mutable closure keeps its state between calls";
}

TEST(InlineFunction, EmptyOnesAreFalseAndThrowWhenCalled) {
    Fn none;
    Fn null = nullptr;
    EXPECT_FALSE(none);
    EXPECT_FALSE(null);
    EXPECT_THROW(none(1), std::bad_function_call);
}

TEST(InlineFunction, OwnsItsCaptureThroughMovesAndDestroysItOnce) {
    auto token = std::make_shared<int>(7);
    // A weak pointer sees the count without adding to it, so 1 means that the closure is the sole
    // owner.
    std::weak_ptr<int> seen = token;
    {
        Fn first = [token = std::move(token)](int x) { return *token + x; };
        EXPECT_EQ(seen.use_count(), 1);

        Fn second = std::move(first);
        EXPECT_FALSE(first) << "a moved-from function is empty";
        EXPECT_EQ(seen.use_count(), 1) << "a move neither copies nor drops the capture";
        EXPECT_EQ(second(1), 8);

        Fn third = [](int x) { return -x; };
        // The negating closure is replaced by the moved one, hence 7 + 2 = 9 and not -2.
        third = std::move(second);
        EXPECT_EQ(third(2), 9);
        EXPECT_EQ(seen.use_count(), 1);

        third = nullptr;
        EXPECT_TRUE(seen.expired()) << "clearing destroys the capture at once";
        EXPECT_FALSE(third);
    }
    EXPECT_TRUE(seen.expired());

    // In a vector that grows and reorders, as the tween lists do.
    auto shared = std::make_shared<std::string>("kept");
    {
        std::vector<InlineFunction<size_t()>> list;
        for (int i = 0; i < 40; ++i) list.emplace_back([shared, i] { return shared->size() + size_t(i); });
        EXPECT_EQ(shared.use_count(), 41);
        std::vector<InlineFunction<size_t()>> other;
        other.swap(list);
        // Leaves 30 closures, which with the local pointer make 31 owners; the front is now number
        // 10.
        other.erase(other.begin(), other.begin() + 10);
        EXPECT_EQ(shared.use_count(), 31);
        EXPECT_EQ(other.front()(), 4u + 10u);
        EXPECT_EQ(other.back()(), 4u + 39u);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

}  // namespace
}  // namespace engine
