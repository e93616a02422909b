/*
 * Tests growing integer arrays of 32 and 64 bits, and a 32-bit stack, for their growth, range and
 * copy rules. Capacity and content are separate here: SetSize changes the number of slots, while
 * GetSize and the upper bound follow the values held. One table of cases runs against both array
 * types, and the 64-bit array also runs beside ModelArray, which applies the same random
 * operations to a plain vector. Array slots past the upper bound must hold 0, so these comparisons
 * look at the whole block and not just the content. The stack differs there, since popped values
 * stay readable.
 */
#include "classlib/QIntArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename A>
std::vector<typename A::ValueType> Content(const A& a) {
    std::vector<typename A::ValueType> v;
    for (int i = 0; i < a.GetSize(); i++) v.push_back(a.GetAt(i));
    return v;
}

template <typename A>
void AddAll(A& a, std::initializer_list<int> values) {
    for (int v : values) ASSERT_TRUE(a.Add(v));
}

// Growth, range and removal rules, written for either array type.
template <typename A>
struct GrowthCase {
    const char* name;
    std::function<void(A&)> ops;
    int capacity;
    std::vector<int> content;
};

template <typename A>
std::vector<GrowthCase<A>> GrowthCases() {
    return {
        {"SetAtGrow far on empty grows to the index",
         [](A& a) { a.SetAtGrow(5, 9); },
         6,
         {0, 0, 0, 0, 0, 9}},
        {"SetAtGrow grows by at least one step",
         [](A& a) {
             // The capacity already is 0, so this call just sets the step: 0 + 10 beats the 6
             // slots that index 5 needs.
             a.SetSize(0, 10);
             a.SetAtGrow(5, 9);
         },
         10,
         {0, 0, 0, 0, 0, 9}},
        {"Add with step 1 grows one slot at a time",
         [](A& a) {
             AddAll(a, {1, 2, 3});
         },
         3,
         {1, 2, 3}},
        {"Add with step 4",
         [](A& a) {
             a.SetSize(0, 4);
             AddAll(a, {1, 2, 3, 4, 5});
         },
         8,
         {1, 2, 3, 4, 5}},
        {"InsertAt front grows by whole steps",
         [](A& a) {
             AddAll(a, {1, 2, 3});
             // The size equals the capacity, so just the step changes, to 4. The fourth value then
             // takes the block from 3 to 7.
             a.SetSize(3, 4);
             a.InsertAt(0, 9);
         },
         7,
         {9, 1, 2, 3}},
        {"InsertAt in the middle within capacity",
         [](A& a) {
             a.SetSize(5);
             AddAll(a, {1, 2, 3});
             a.InsertAt(1, 9);
         },
         5,
         {1, 9, 2, 3}},
        {"InsertAt past the end leaves zeros and grows in steps",
         [](A& a) {
             a.SetSize(0, 4);
             // InsertAt adds whole steps until index 5 fits, 0 to 4 to 8, where SetAtGrow would
             // stop at 6.
             a.InsertAt(5, 9);
         },
         8,
         {0, 0, 0, 0, 0, 9}},
        {"InsertAt at the size appends",
         [](A& a) {
             AddAll(a, {1, 2});
             a.InsertAt(2, 9);
         },
         3,
         {1, 2, 9}},
        {"SetSize below the content keeps the first values",
         [](A& a) {
             AddAll(a, {1, 2, 3, 4, 5});
             a.SetSize(2);
         },
         2,
         {1, 2}},
        {"SetSize above the content keeps it all",
         [](A& a) {
             AddAll(a, {1, 2});
             a.SetSize(6);
         },
         6,
         {1, 2}},
        {"SetSize 0 empties and frees",
         [](A& a) {
             AddAll(a, {1, 2});
             a.SetSize(0);
         },
         0,
         {}},
        {"failed SetSize still takes the grow step",
         [](A& a) {
             // The step is taken before the size is refused, so the first Add goes from 0 to 5
             // slots.
             EXPECT_FALSE(a.SetSize(-1, 5));
             a.Add(1);
         },
         5,
         {1}},
        {"SetSize to the capacity changes nothing",
         [](A& a) {
             AddAll(a, {1, 2, 3});
             EXPECT_TRUE(a.SetSize(3));
         },
         3,
         {1, 2, 3}},
        {"Fill on empty grows once to the highest index",
         [](A& a) { a.Fill(7, 2, 3); },
         5,
         {0, 0, 7, 7, 7}},
        {"Fill -1 runs to the upper bound",
         [](A& a) {
             AddAll(a, {5, 6, 7});
             a.Fill(1, 1, -1);
         },
         3,
         {5, 1, 1}},
        {"Fill -1 past the upper bound does nothing",
         [](A& a) {
             AddAll(a, {5, 6});
             a.Fill(1, 2, -1);
         },
         2,
         {5, 6}},
        {"Fill with a negative first or a zero count does nothing",
         [](A& a) {
             AddAll(a, {5, 6});
             a.Fill(1, -1, 2);
             a.Fill(1, 0, 0);
         },
         2,
         {5, 6}},
        {"Fill beyond the content grows by the step",
         [](A& a) {
             a.SetSize(0, 8);
             AddAll(a, {5});
             a.Fill(2, 1, 2);
         },
         8,
         {5, 2, 2}},
        {"RemoveAt moves the later values down",
         [](A& a) {
             AddAll(a, {1, 2, 3, 4});
             a.RemoveAt(1);
         },
         4,
         {1, 3, 4}},
        {"RemoveAt out of range is ignored",
         [](A& a) {
             AddAll(a, {1, 2});
             a.RemoveAt(-1);
             a.RemoveAt(2);
         },
         2,
         {1, 2}},
        {"a removed slot reads 0 when the array grows over it again",
         [](A& a) {
             AddAll(a, {1, 2, 3});
             // Removal leaves 2, 3 and clears slot 2. Growing to index 3 uncovers that slot, and a
             // stale 3 would show up there.
             a.RemoveAt(0);
             a.SetAtGrow(3, 9);
         },
         4,
         {2, 3, 0, 9}},
        {"RemoveAll frees the block",
         [](A& a) {
             AddAll(a, {1, 2});
             a.RemoveAll();
         },
         0,
         {}},
        {"negative writes answer false and change nothing",
         [](A& a) {
             AddAll(a, {1});
             EXPECT_FALSE(a.SetAtGrow(-1, 5));
             EXPECT_FALSE(a.InsertAt(-1, 5));
         },
         1,
         {1}},
    };
}

template <typename A>
void RunGrowthCases() {
    for (const auto& c : GrowthCases<A>()) {
        SCOPED_TRACE(c.name);
        A a;
        c.ops(a);
        EXPECT_EQ(a.GetCapacity(), c.capacity);
        EXPECT_EQ(a.GetUpperBound(), static_cast<int>(c.content.size()) - 1);
        std::vector<typename A::ValueType> want(c.content.begin(), c.content.end());
        EXPECT_EQ(Content(a), want);
        EXPECT_EQ(a.GetData() == nullptr, a.GetCapacity() == 0);
        // Slots past the upper bound hold 0 and read as 0 through GetAt.
        for (int i = a.GetSize(); i < a.GetCapacity(); i++) EXPECT_EQ(a.GetData()[i], 0) << i;
        EXPECT_EQ(a.GetAt(-1), 0);
        EXPECT_EQ(a.GetAt(a.GetSize()), 0);
        EXPECT_EQ(a[a.GetCapacity() + 3], 0);
    }
}

TEST(QIntArray, GrowthAndRemoval32) {
    RunGrowthCases<cQInt32Array>();
}

TEST(QIntArray, GrowthAndRemoval64) {
    RunGrowthCases<cQInt64Array>();
}

TEST(QIntArray, RangesFindSumCount) {
    struct Case {
        // A count of -1 runs to the upper bound; other counts below 1 select nothing and large
        // ones are clipped. Row 3, 100 covers indexes 3 and 4: the sum is 9 + 4 = 13, and Find
        // answers the index in the array, 4, not the offset 1.
        int first, count;
        int find4, find9;  // Find of 4 and of 9
        int sum, count4;
    };
    // Content 4 7 4 9 4 (upper bound 4).
    const Case cases[] = {
        {0, -1, 0, 3, 28, 3},  {1, -1, 2, 3, 24, 2},  {3, -1, 4, 3, 13, 1},  {0, 3, 0, -1, 15, 2},
        {3, 100, 4, 3, 13, 1}, {4, 1, 4, -1, 4, 1},   {5, -1, -1, -1, 0, 0}, {-1, -1, -1, -1, 0, 0},
        {1, 0, -1, -1, 0, 0},  {1, -2, -1, -1, 0, 0},
    };
    cQInt32Array a;
    AddAll(a, {4, 7, 4, 9, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        EXPECT_EQ(a.Find(4, c.first, c.count), c.find4);
        EXPECT_EQ(a.Find(9, c.first, c.count), c.find9);
        EXPECT_EQ(a.Sum(c.first, c.count), c.sum);
        EXPECT_EQ(a.CountOccurrences(4, c.first, c.count), c.count4);
    }
    cQInt32Array three;
    AddAll(three, {1, 2, 3});
    EXPECT_EQ(three.Find(1, 3, -1), -1);
    cQInt32Array empty;
    EXPECT_EQ(empty.Find(0), -1);
    EXPECT_EQ(empty.Sum(), 0);
    EXPECT_EQ(empty.CountOccurrences(0), 0);
}

TEST(QIntArray, SumWrapsInItsOwnWidth) {
    cQInt32Array a;
    a.Add(INT32_MAX);
    a.Add(1);
    EXPECT_EQ(a.Sum(), INT32_MIN);
    cQInt64Array b;
    b.Add(INT32_MAX);
    b.Add(1);
    b.Add(int64_t{1} << 40);
    // 2^31 - 1 plus 1 is 2^31, which the 32-bit array wraps to its minimum and the 64-bit one
    // keeps. Adding INT64_MAX then passes the top of the wider type and turns negative.
    EXPECT_EQ(b.Sum(), (int64_t{1} << 40) + (int64_t{1} << 31));
    b.Add(INT64_MAX);
    EXPECT_LT(b.Sum(), 0);
}

TEST(QIntArray, CopyTakesSizeAndValuesButNotTheGrowStep) {
    cQInt32Array src;
    src.SetSize(10, 7);
    AddAll(src, {1, 2, 3});

    cQInt32Array copy(src);
    EXPECT_EQ(Content(copy), Content(src));
    // The copy has slots for the three values, not the ten of its source.
    EXPECT_EQ(copy.GetCapacity(), 3);
    copy.Add(4);  // grow step 1, not 7
    EXPECT_EQ(copy.GetCapacity(), 4);

    cQInt32Array target;
    AddAll(target, {9, 9, 9, 9, 9, 9});
    // Assignment fits the block to the three values, giving up three of the six slots.
    target = src;
    EXPECT_EQ(Content(target), Content(src));
    EXPECT_EQ(target.GetCapacity(), 3);

    target = target;  // self-assignment keeps everything
    EXPECT_EQ(Content(target), Content(src));

    cQInt32Array empty;
    target = empty;
    EXPECT_EQ(target.GetSize(), 0);
    EXPECT_EQ(target.GetCapacity(), 0);
    EXPECT_EQ(target.GetData(), nullptr);

    src.SetAtGrow(0, 42);  // the copies are independent
    EXPECT_EQ(copy.GetAt(0), 1);
}

TEST(QIntArray, WideValuesStayWhole) {
    cQInt64Array a;
    // The low 32 bits of this value are 5, so a search for 5 would match if values were cut to 32
    // bits.
    const int64_t big = (int64_t{1} << 40) + 5;
    a.Add(big);
    a.Add(-big);
    EXPECT_EQ(a.GetAt(0), big);
    EXPECT_EQ(a.Find(-big), 1);
    EXPECT_EQ(a.CountOccurrences(big & 0xFFFFFFFF), 0);
}

// A direct transcription of the growth rules (a fresh zeroed block on every
// resize), run against the real arrays with random operations.
struct ModelArray {
    std::vector<int64_t> block;  // size == capacity
    int step = 1;
    int upper = -1;

    bool SetSize(int n, int g) {
        // The step is kept before any size test, so it changes even when the size is refused or
        // already right.
        if (g > 0) step = g;
        if (n == static_cast<int>(block.size())) return true;
        if (n < 0) return false;
        std::vector<int64_t> fresh(n, 0);
        // Must come before the copy, whose bound is upper; with the old one it would write past a
        // smaller block.
        if (upper >= n) upper = n - 1;
        for (int i = 0; i <= upper; i++) fresh[i] = block[i];
        block.swap(fresh);
        return true;
    }
    bool SetAtGrow(int i, int64_t v) {
        if (i < 0) return false;
        int cap = static_cast<int>(block.size());
        // One step or up to the index, whichever is larger: with 4 slots and step 3, index 4 gives
        // 7 and index 20 gives 21.
        if (i >= cap) SetSize(std::max(cap + step, i + 1), -1);
        block[i] = v;
        upper = std::max(upper, i);
        return true;
    }
    bool InsertAt(int i, int64_t v) {
        if (i < 0) return false;
        // Past the end the block must reach i; inside it must hold one value more, so an upper
        // bound of 2 needs 4 slots.
        int needed = i > upper ? i + 1 : upper + 2;
        int cap = static_cast<int>(block.size());
        while (cap < needed) cap += step;
        SetSize(cap, -1);
        if (i <= upper) {
            // From the top down, since moving upwards from i would overwrite values not yet moved.
            for (int k = upper; k >= i; k--) block[k + 1] = block[k];
            upper++;
        } else {
            upper = i;
        }
        block[i] = v;
        return true;
    }
    void RemoveAt(int i) {
        if (i < 0 || i > upper) return;
        for (int k = i; k < upper; k++) block[k] = block[k + 1];
        // Clears the slot that the shift left as a duplicate, which keeps the rule that slots past
        // upper are 0.
        block[upper] = 0;
        upper--;
    }
    void Fill(int64_t v, int first, int count) {
        if (first < 0) return;
        // Worked out before a write can move upper; for a first past upper the result is 0 or
        // less.
        if (count == -1) count = upper - first + 1;
        // Highest index first, so the first write does the growing and the rest fit. A count of 0
        // or less never enters the loop.
        for (int i = first + count - 1; i >= first; i--) SetAtGrow(i, v);
    }
};

TEST(QIntArray, MatchesTheGrowthRulesUnderRandomOperations) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 50; round++) {
        cQInt64Array a;
        ModelArray m;
        for (int op = 0; op < 300; op++) {
            int kind = rng() % 100;
            int i = static_cast<int>(rng() % 40) - 2;
            int64_t v = static_cast<int64_t>(rng()) - (1LL << 31);
            if (kind < 35) {
                ASSERT_EQ(a.SetAtGrow(i, v), m.SetAtGrow(i, v));
            } else if (kind < 55) {
                ASSERT_EQ(a.InsertAt(i, v), m.InsertAt(i, v));
            } else if (kind < 75) {
                a.RemoveAt(i);
                m.RemoveAt(i);
            } else if (kind < 85) {
                int n = static_cast<int>(rng() % 30) - 1;
                int g = static_cast<int>(rng() % 6) - 1;
                ASSERT_EQ(a.SetSize(n, g), m.SetSize(n, g));
            } else if (kind < 95) {
                int count = static_cast<int>(rng() % 8) - 1;
                a.Fill(v, i, count);
                m.Fill(v, i, count);
            } else {
                cQInt64Array copy(a);
                a = copy;
                // The copy has just the slots its content needs, and assigning it back shrinks a
                // to match. The -1 leaves the model's step alone, so a must keep its own step too.
                m.SetSize(m.upper + 1, -1);
            }
            ASSERT_EQ(a.GetCapacity(), static_cast<int>(m.block.size())) << "op " << op;
            ASSERT_EQ(a.GetUpperBound(), m.upper);
            // Runs to the capacity so that a value left behind above the upper bound is caught.
            for (int k = 0; k < a.GetCapacity(); k++) ASSERT_EQ(a.GetData()[k], m.block[k]);
        }
    }
}

TEST(QInt32Stack, PushPopAndTheValuesLeftBehind) {
    cQInt32Stack s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetTopIndex(), -1);
    // A recognisable value shows that a failed Pop leaves its argument alone.
    int32_t v = 77;
    EXPECT_FALSE(s.Pop(v));
    EXPECT_EQ(v, 77);

    EXPECT_TRUE(s.Push(1));
    EXPECT_TRUE(s.Push(2));
    EXPECT_EQ(s.GetTopIndex(), 1);
    EXPECT_TRUE(s.Pop(v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(s.Pop(v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(s.Pop(v));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetAt(1), 2);  // popped values stay until overwritten
    EXPECT_EQ(s[0], 1);
    EXPECT_TRUE(s.Push(5));
    // The push reuses slot 0 and overwrites the 1, while the popped 2 stays in slot 1.
    EXPECT_EQ(s.GetAt(0), 5);
    EXPECT_EQ(s.GetAt(1), 2);
    EXPECT_EQ(s.GetData()[0], 5);

    s.RemoveAll();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetAt(0), 0);
    EXPECT_EQ(s.GetData(), nullptr);
}

TEST(QInt32Stack, SetSizeAndCopies) {
    cQInt32Stack s;
    EXPECT_TRUE(s.SetSize(4, 8));
    EXPECT_FALSE(s.SetSize(-1));
    for (int i = 0; i < 5; i++) ASSERT_TRUE(s.Push(i * 10));
    // Five values reach index 4, so 5 slots is the smallest size accepted.
    EXPECT_FALSE(s.SetSize(4));  // would cut into the stack
    EXPECT_FALSE(s.SetSize(3));
    EXPECT_TRUE(s.SetSize(5));

    cQInt32Stack copy(s);
    EXPECT_EQ(copy.GetTopIndex(), 4);
    int32_t v;
    EXPECT_TRUE(copy.Pop(v));
    EXPECT_EQ(v, 40);
    EXPECT_EQ(s.GetTopIndex(), 4);  // independent of the original

    cQInt32Stack assigned;
    assigned.Push(99);
    // The copy's top is 3 after its Pop, yet slot 4 still holds 40; both must carry over, and the
    // next Pop answers 30.
    assigned = copy;
    EXPECT_EQ(assigned.GetTopIndex(), 3);
    EXPECT_EQ(assigned.GetAt(4), 40);  // the whole array is copied, above the top too
    EXPECT_TRUE(assigned.Pop(v));
    EXPECT_EQ(v, 30);
}

}  // namespace
