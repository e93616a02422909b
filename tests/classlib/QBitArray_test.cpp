/*
 * Tests a bit array by comparing its operations with plain vectors of 0 and 1 and with lists of
 * bit positions worked out by hand. The helpers read the array through GetBit, so the scans,
 * counts and range calls are checked by a separate route. Several tests ask for a count or an nth
 * bit before changing the array, because those answers rest on a cached count and a cursor that a
 * change must not leave stale. Many sizes do not fill their last byte, to show that padding bits
 * do not leak into a result.
 */
#include "classlib/QBitArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

// The bits of an array as a plain vector (the reference the scans are checked against).
std::vector<int> Bits(const cQBitArray& a) {
    std::vector<int> v(a.GetBitCount());
    for (unsigned int i = 0; i < a.GetBitCount(); i++) v[i] = a.GetBit(i);
    return v;
}

cQBitArray Make(unsigned int n, std::initializer_list<unsigned int> set) {
    cQBitArray a(n);
    for (unsigned int i : set) a.SetBit(i);
    return a;
}

std::vector<int> Positions(const cQBitArray& a) {
    std::vector<int> p;
    for (unsigned int i = 0; i < a.GetBitCount(); i++) {
        if (a.GetBit(i)) p.push_back(static_cast<int>(i));
    }
    return p;
}

// Searches strictly after p, so -1 starts at bit 0 and a p at or past the last bit finds nothing.
int ModelNext(const std::vector<int>& bits, int p, int v) {
    for (int q = std::max(p + 1, 0); q < static_cast<int>(bits.size()); q++) {
        if (bits[q] == v) return q;
    }
    return -1;
}

// Searches strictly before p. Here -1 means from the end, and a p past the end is pulled back to
// the size, so that q starts at the last bit.
int ModelPrev(const std::vector<int>& bits, int p, int v) {
    int start = p == -1 ? static_cast<int>(bits.size()) : std::min<int>(p, bits.size());
    for (int q = start - 1; q >= 0; q--) {
        if (bits[q] == v) return q;
    }
    return -1;
}

TEST(QBitArray, CreateAndSingleBits) {
    cQBitArray a(10);
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetBitCount(), 10u);
    EXPECT_EQ(a.CountBits(0), 10);
    EXPECT_EQ(a.CountBits(1), 0);
    a.SetBit(10);  // past the end: ignored
    a.SetBit(0);
    a.SetBit(9);
    EXPECT_EQ(Positions(a), (std::vector<int>{0, 9}));
    EXPECT_EQ(a.GetBit(10), 0);
    EXPECT_EQ(a.GetBit(1000), 0);
    EXPECT_EQ(a.CountBits(1), 2);
    EXPECT_EQ(a.CountBits(0), 8);
    // Starting from 0 and 9: the inversions clear 9 and set 3, then ClearBit removes 0 and ignores
    // 12, which leaves 3 alone. The counts asked above must not survive these changes.
    a.InvertBit(9);
    a.InvertBit(3);
    a.ClearBit(0);
    a.ClearBit(12);
    EXPECT_EQ(Positions(a), (std::vector<int>{3}));
    EXPECT_EQ(a.CountBits(1), 1);

    cQBitArray none;
    EXPECT_FALSE(none.IsValid());
    cQBitArray zero(0);
    EXPECT_FALSE(zero.IsValid());
    EXPECT_EQ(zero.CountBits(1), 0);
    EXPECT_EQ(zero.GetNthBit(0, 1), -1);
    EXPECT_EQ(zero.FindNext(-1, 0), -1);
    EXPECT_EQ(zero.FindPrev(-1, 0), -1);
    zero.SetAll();
    zero.InvertAll();
    EXPECT_FALSE(zero.IsAnySet());

    a.Create(3);  // Create starts over
    EXPECT_EQ(a.GetBitCount(), 3u);
    EXPECT_EQ(a.CountBits(1), 0);
}

TEST(QBitArray, CombineWithABitValue) {
    struct Case {
        const char* op;
        int before, value, after;
    };
    const Case cases[] = {
        {"and", 1, 1, 1}, {"and", 1, 0, 0}, {"and", 0, 1, 0}, {"and", 0, 0, 0},
        {"or", 0, 0, 0},  {"or", 0, 1, 1},  {"or", 1, 0, 1},  {"or", 1, 1, 1},
        {"xor", 0, 0, 0}, {"xor", 0, 1, 1}, {"xor", 1, 0, 1}, {"xor", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.before << " with " << c.value);
        // Bit 10 lies in the second byte, of which four bits are in use, so the count of clear
        // bits also shows that padding is left out.
        cQBitArray a(12);
        if (c.before) a.SetBit(10);
        EXPECT_EQ(a.CountBits(1), c.before);  // fills the cached count
        std::string op = c.op;
        int got = op == "and"  ? a.AndBit(c.value, 10)
                  : op == "or" ? a.OrBit(c.value, 10)
                               : a.XorBit(c.value, 10);
        EXPECT_EQ(got, c.after);
        EXPECT_EQ(a.GetBit(10), c.after);
        EXPECT_EQ(a.CountBits(1), c.after);
        EXPECT_EQ(a.CountBits(0), 12 - c.after);
        // Past the end nothing changes and the answer is 0.
        EXPECT_EQ(a.OrBit(1, 12), 0);
        EXPECT_EQ(a.XorBit(1, 99), 0);
    }
}

TEST(QBitArray, WorkedExampleScansAndCursor) {
    cQBitArray a = Make(20, {3, 9, 17});
    EXPECT_EQ(a.CountBits(1), 3);
    EXPECT_EQ(a.GetNthBit(0, 1), 3);
    EXPECT_EQ(a.GetNthBit(2, 1), 17);
    EXPECT_EQ(a.GetNthBit(1, 1), 9);  // one step back
    EXPECT_EQ(a.FindNext(3, 1), 9);
    EXPECT_EQ(a.FindPrev(-1, 1), 17);
    EXPECT_EQ(a.FindPrev(3, 1), -1);
    EXPECT_EQ(a.FindPrev(0, 0), -1);
    // Both ends belong to the range: bits 4 to 9 are six bits, of which 9 is set and five are
    // clear.
    EXPECT_EQ(a.CountBitsInRange(4, 9, 1), 1);
    EXPECT_EQ(a.CountBitsInRange(4, 9, 0), 5);
    EXPECT_EQ(a.GetNthBit(0, 0), 0);
    // The clear bits run 0, 1, 2, 4, so ordinal 3 skips the set bit 3. With 20 - 3 = 17 clear
    // bits, 16 is the last valid ordinal.
    EXPECT_EQ(a.GetNthBit(3, 0), 4);
    EXPECT_EQ(a.GetNthBit(16, 0), 19);
    // Ordinals at or past the count, and negative ones, have no bit.
    EXPECT_EQ(a.GetNthBit(3, 1), -1);
    EXPECT_EQ(a.GetNthBit(-1, 1), -1);
    EXPECT_EQ(a.GetNthBit(17, 0), -1);
    EXPECT_EQ(a.GetNthBit(1, 1), 9);  // the cursor survives the refused asks
    // Past the end, FindPrev starts at the last bit.
    EXPECT_EQ(a.FindPrev(20, 1), 17);
    EXPECT_EQ(a.FindPrev(5000, 1), 17);
    EXPECT_EQ(a.FindPrev(5000, 0), 19);
    EXPECT_EQ(a.FindNext(19, 0), -1);
    EXPECT_EQ(a.FindNext(5000, 1), -1);
}

TEST(QBitArray, ScansMatchAPlainModel) {
    // A fixed seed repeats the same arrays in each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const unsigned int sizes[] = {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 130, 200, 1000};
    for (unsigned int n : sizes) {
        // Densities 0 and 100 give purely clear and purely set arrays, because a remainder of 0 to
        // 99 is never below 0 and always below 100.
        for (int density : {0, 3, 50, 97, 100}) {
            SCOPED_TRACE(testing::Message() << n << " bits, " << density << "% set");
            cQBitArray a(n);
            std::vector<int> bits(n);
            for (unsigned int i = 0; i < n; i++) {
                if (static_cast<int>(rng() % 100) < density) {
                    a.SetBit(i);
                    bits[i] = 1;
                }
            }
            ASSERT_EQ(Bits(a), bits);
            int ones = static_cast<int>(std::count(bits.begin(), bits.end(), 1));
            EXPECT_EQ(a.CountBits(1), ones);
            EXPECT_EQ(a.CountBits(0), static_cast<int>(n) - ones);
            EXPECT_EQ(a.IsAnySet(), ones > 0);
            for (int v = 0; v < 2; v++) {
                for (int p = -1; p <= static_cast<int>(n) + 1; p++) {
                    ASSERT_EQ(a.FindNext(p, v), ModelNext(bits, p, v)) << "next " << p << " " << v;
                    int prev = p == 0 ? -1 : ModelPrev(bits, p, v);
                    ASSERT_EQ(a.FindPrev(p, v), prev) << "prev " << p << " " << v;
                }
            }
            // Ranges inside one byte and across bytes, for both values.
            for (int k = 0; k < 60; k++) {
                // Up to n + 2, and in no fixed order, so ranges can end past the array, start past
                // it or run backwards.
                unsigned int first = rng() % (n + 3), last = rng() % (n + 3);
                int want = 0;
                bool any = false;
                if (first <= last && first < n) {
                    for (unsigned int i = first; i <= std::min(last, n - 1); i++) {
                        want += bits[i];
                        any = any || bits[i];
                    }
                }
                // Clear bits are the clipped length less the set ones. With 8 bits and the range
                // 5..9, last becomes 7 and span is 3; a reversed range or one past the end has
                // span 0.
                int span = first <= last && first < n ? std::min(last, n - 1) - first + 1 : 0;
                ASSERT_EQ(a.CountBitsInRange(first, last, 1), want) << first << ".." << last;
                ASSERT_EQ(a.CountBitsInRange(first, last, 0), span - want) << first << ".." << last;
                ASSERT_EQ(a.IsAnySet(first, last), any) << first << ".." << last;
                ASSERT_EQ(a.IsNoneSet(first, last), !any);
            }
        }
    }
}

// The ordinal cursor gives the same answers in every order of asking:
// forward, backward, random, and after the bits change under it.
TEST(QBitArray, NthBitInAnyOrder) {
    std::mt19937 rng(99);
    for (unsigned int n : {5u, 64u, 300u, 4099u}) {
        cQBitArray a(n);
        for (unsigned int i = 0; i < n; i++) {
            if (rng() % 3 == 0) a.SetBit(i);
        }
        for (int v = 0; v < 2; v++) {
            // pos[k] is the position of the kth bit with value v, counted from 0, found without
            // the cursor.
            std::vector<int> pos;
            for (unsigned int i = 0; i < n; i++) {
                if (a.GetBit(i) == v) pos.push_back(static_cast<int>(i));
            }
            const int total = static_cast<int>(pos.size());
            SCOPED_TRACE(testing::Message() << n << " bits, value " << v);
            for (int k = 0; k < total; k++) ASSERT_EQ(a.GetNthBit(k, v), pos[k]) << "fwd " << k;
            for (int k = total - 1; k >= 0; k--)
                ASSERT_EQ(a.GetNthBit(k, v), pos[k]) << "bwd " << k;
            for (int r = 0; r < 200 && total > 0; r++) {
                int k = static_cast<int>(rng() % total);
                ASSERT_EQ(a.GetNthBit(k, v), pos[k]) << "random " << k;
            }
            a.ResetCursor(v);
            if (total > 0) {
                EXPECT_EQ(a.GetNthBit(0, v), pos[0]);
            }
            a.ResetCursorToEnd(v);
            if (total > 0) {
                EXPECT_EQ(a.GetNthBit(total - 1, v), pos[total - 1]);
            }
            if (total > 1) {
                EXPECT_EQ(a.GetNthBit(total - 2, v), pos[total - 2]);
            }
        }
    }

    // A change under a standing cursor.
    cQBitArray b = Make(40, {5, 10, 20, 30});
    EXPECT_EQ(b.GetNthBit(2, 1), 20);
    b.SetBit(1);
    // Ordinals shift with the content: the bits are now 1, 5, 10, 20, 30, so ordinal 2 moves from
    // 20 to 10.
    EXPECT_EQ(b.GetNthBit(2, 1), 10);
    b.ClearRange(0, 12);
    EXPECT_EQ(b.GetNthBit(0, 1), 20);
    b.InvertAll();
    // After the clearing, 20 and 30 remained, so the inversion leaves just these two clear.
    // Ordinals below 20 equal their position, and ordinal 20 skips to 21.
    EXPECT_EQ(b.GetNthBit(13, 1), 13);
    EXPECT_EQ(b.GetNthBit(20, 1), 21);
    b.Grow(48);
    // The clear bits are 20, 30 and the new 40 to 47, ten in all, so ordinal 37 does not exist and
    // ordinal 2 is 40.
    EXPECT_EQ(b.GetNthBit(37, 0), -1);
    EXPECT_EQ(b.GetNthBit(2, 0), 40);
}

TEST(QBitArray, CursorWithNoBitOfTheValue) {
    cQBitArray a(10);
    a.SetAll();
    // There is no clear bit for either reset to land on. That state must not be kept as a final
    // answer, since Grow adds clear bits 10 and 11 later.
    a.ResetCursor(0);
    a.ResetCursorToEnd(0);
    EXPECT_EQ(a.GetNthBit(0, 0), -1);
    a.Grow(12);  // two zeros appear after the cursor was set
    EXPECT_EQ(a.CountBits(0), 2);
    EXPECT_EQ(a.GetNthBit(0, 0), 10);
    EXPECT_EQ(a.GetNthBit(1, 0), 11);
    EXPECT_EQ(a.GetNthBit(9, 1), 9);
}

TEST(QBitArray, RangeOperations) {
    struct Case {
        const char* name;
        unsigned int first, last;
    };
    const Case ranges[] = {
        {"one bit", 5, 5},
        {"inside one byte", 2, 6},
        {"a whole byte", 8, 15},
        {"across two bytes", 6, 9},
        {"across many bytes", 3, 28},
        {"whole bytes only", 0, 23},
        {"last clipped", 25, 1000},
        {"everything", 0, 29},
        {"last before first", 9, 8},
        {"first past the end", 30, 40},
    };
    // Thirty bits make three whole bytes and six bits of a fourth; the set bits include both ends
    // and both sides of the boundary between 7 and 8.
    const std::vector<int> start = Bits(Make(30, {0, 4, 7, 8, 13, 16, 22, 29}));
    for (const Case& r : ranges) {
        SCOPED_TRACE(r.name);
        for (int op = 0; op < 3; op++) {
            cQBitArray a = Make(30, {0, 4, 7, 8, 13, 16, 22, 29});
            std::vector<int> want = start;
            // The model clips last to 29 and does nothing for a reversed range, so 25..1000
            // touches 25 to 29 and 9..8 touches nothing.
            for (unsigned int i = r.first; i <= std::min(r.last, 29u) && r.first <= r.last; i++) {
                want[i] = op == 0 ? 1 : op == 1 ? 0 : 1 - want[i];
            }
            if (op == 0) a.SetRange(r.first, r.last);
            if (op == 1) a.ClearRange(r.first, r.last);
            if (op == 2) a.InvertRange(r.first, r.last);
            EXPECT_EQ(Bits(a), want) << "op " << op;
            EXPECT_EQ(a.CountBits(1), std::count(want.begin(), want.end(), 1)) << "op " << op;
        }
    }
}

TEST(QBitArray, WholeArrayOperationsAndPadding) {
    cQBitArray a(10);
    a.SetAll();
    EXPECT_EQ(a.CountBits(1), 10);
    // Ten bits leave six padding bits in the second byte, and a search for a clear bit must not
    // report one of those.
    EXPECT_EQ(a.FindNext(-1, 0), -1);
    EXPECT_EQ(a.FindPrev(-1, 1), 9);
    // The same bits set another way compare equal: padding never counts.
    cQBitArray b(10);
    b.SetRange(0, 9);
    EXPECT_TRUE(a == b);
    // Growing a full array adds clear bits only.
    a.Grow(14);
    EXPECT_EQ(a.GetBitCount(), 14u);
    EXPECT_EQ(Positions(a).size(), 10u);
    EXPECT_EQ(a.GetBit(10), 0);
    EXPECT_EQ(a.CountBits(0), 4);
    EXPECT_EQ(a.FindNext(-1, 0), 10);
    a.Grow(5);  // never lowers
    EXPECT_EQ(a.GetBitCount(), 14u);

    a.InvertAll();
    EXPECT_EQ(a.CountBits(1), 4);
    EXPECT_EQ(Positions(a), (std::vector<int>{10, 11, 12, 13}));
    a.ClearAll();
    EXPECT_FALSE(a.IsAnySet());
    EXPECT_TRUE(a.IsNoneSet());
    EXPECT_EQ(a.CountBits(0), 14);

    // IsAnySet sees only real bits, even after an inversion of a partial byte.
    cQBitArray c(3);
    c.InvertAll();
    c.InvertAll();
    EXPECT_FALSE(c.IsAnySet());
    c.SetAll();
    c.ClearRange(0, 2);
    EXPECT_FALSE(c.IsAnySet());

    cQBitArray g;  // growing from nothing
    g.Grow(9);
    EXPECT_TRUE(g.IsValid());
    EXPECT_EQ(g.GetBitCount(), 9u);
    g.SetBit(8);
    EXPECT_EQ(Positions(g), (std::vector<int>{8}));
}

TEST(QBitArray, Widen) {
    struct Case {
        unsigned int n;
        std::vector<unsigned int> set;
        // Each bit spreads by radius to both sides, cut off at the array's ends: 1 and 18 with
        // radius 4 in 20 bits give 0..5 and 14..19. Bits added this way do not spread again, or
        // radius 1 from bit 5 would run beyond 6.
        unsigned int radius;
        std::vector<int> want;
    };
    const Case cases[] = {
        {8, {0, 5}, 1, {0, 1, 4, 5, 6}},
        {8, {0, 5}, 0, {0, 5}},
        {20, {10}, 3, {7, 8, 9, 10, 11, 12, 13}},
        {20, {1, 18}, 4, {0, 1, 2, 3, 4, 5, 14, 15, 16, 17, 18, 19}},
        {20, {5, 7}, 2, {3, 4, 5, 6, 7, 8, 9}},
        {10, {4}, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, {}, 3, {}},
    };
    for (const Case& c : cases) {
        cQBitArray a(c.n);
        for (unsigned int i : c.set) a.SetBit(i);
        a.Widen(c.radius);
        EXPECT_EQ(Positions(a), c.want) << "radius " << c.radius;
        EXPECT_EQ(a.CountBits(1), static_cast<int>(c.want.size()));
    }
}

TEST(QBitArray, FromAValueList) {
    struct Case {
        const char* name;
        // Values are stored low byte first: 44, 1 at width 2 is 44 + 256 = 300. In 10 bits that
        // value has no place and is skipped, while 1 and 5 are set.
        std::vector<unsigned char> bytes;
        int width;
        // An array with fewer bits than values is refused, as with 2 bits for 3 values; so are
        // widths 0 and 5.
        unsigned int count, bits;
        bool valid;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"width 2, one value outside", {1, 0, 44, 1, 5, 0}, 2, 3, 10, true, {1, 5}},
        {"fewer bits than values", {1, 0, 44, 1, 5, 0}, 2, 3, 2, false, {}},
        {"width 1", {0, 7, 3}, 1, 3, 8, true, {0, 3, 7}},
        {"width 3", {0x01, 0x01, 0x00}, 3, 1, 300, true, {257}},
        {"width 4", {0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 4, 2, 4, true, {2}},
        {"width 0", {1}, 0, 1, 8, false, {}},
        {"width 5", {1, 0, 0, 0, 0}, 5, 1, 8, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQBitArray a(c.bytes.data(), c.width, c.count, c.bits);
        EXPECT_EQ(a.IsValid(), c.valid);
        EXPECT_EQ(Positions(a), c.want);
        if (c.valid) {
            EXPECT_EQ(a.GetBitCount(), c.bits);
        }
    }
    cQBitArray null(nullptr, 2, 0, 10);
    EXPECT_FALSE(null.IsValid());
}

TEST(QBitArray, LogicalOperators) {
    const cQBitArray x = Make(16, {0, 3, 8, 15});
    const cQBitArray y = Make(16, {3, 4, 15});
    struct Case {
        const char* name;
        std::function<void(cQBitArray&, const cQBitArray&)> op;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"and", [](cQBitArray& a, const cQBitArray& b) { a &= b; }, {3, 15}},
        {"or", [](cQBitArray& a, const cQBitArray& b) { a |= b; }, {0, 3, 4, 8, 15}},
        {"xor", [](cQBitArray& a, const cQBitArray& b) { a ^= b; }, {0, 4, 8}},
        {"and not", [](cQBitArray& a, const cQBitArray& b) { a.AndNot(b); }, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQBitArray a = x;
        // Asking first stores the count of 4, so the later count fails if the operator does not
        // drop it.
        EXPECT_EQ(a.CountBits(1), 4);
        c.op(a, y);
        EXPECT_EQ(Positions(a), c.want);
        EXPECT_EQ(a.CountBits(1), static_cast<int>(c.want.size()));
    }

    // A smaller other array changes only the bytes it has.
    cQBitArray big = Make(24, {1, 17, 23});
    big |= Make(8, {2});
    EXPECT_EQ(Positions(big), (std::vector<int>{1, 2, 17, 23}));
    // The AND clears bit 1 in the shared byte, while 17 and 23 stay: bytes the smaller array lacks
    // do not count as zeros.
    big &= Make(8, {2});
    EXPECT_EQ(Positions(big), (std::vector<int>{2, 17, 23}));
    // A larger one brings nothing into the padding.
    cQBitArray small(10);
    cQBitArray wide(16);
    wide.SetAll();
    small |= wide;
    EXPECT_EQ(small.CountBits(1), 10);
    cQBitArray ten(10);
    ten.SetAll();
    // Equality looks at the bytes, so this would also catch a padding bit that the count passes
    // over.
    EXPECT_TRUE(small == ten);
}

TEST(QBitArray, AssignmentAndEquality) {
    cQBitArray a = Make(20, {2, 19});
    // Moves the cursor of a to its last set bit before the copy, so that b asking for ordinal 0
    // must not be misled by it.
    EXPECT_EQ(a.GetNthBit(1, 1), 19);
    cQBitArray b(3);
    b = a;  // re-created at the new size
    EXPECT_EQ(b.GetBitCount(), 20u);
    EXPECT_EQ(Positions(b), (std::vector<int>{2, 19}));
    EXPECT_EQ(b.GetNthBit(0, 1), 2);
    EXPECT_TRUE(a == b);
    b.SetBit(5);
    EXPECT_TRUE(a != b);
    // The bit set in b does not show in a, so the two own separate bytes.
    EXPECT_EQ(Positions(a), (std::vector<int>{2, 19}));
    b = b;
    EXPECT_EQ(Positions(b), (std::vector<int>{2, 5, 19}));

    cQBitArray c(20);
    c = cQBitArray(24);  // same byte count: the bytes are reused
    EXPECT_EQ(c.GetBitCount(), 24u);
    cQBitArray empty;
    c = empty;
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.GetBitCount(), 0u);

    EXPECT_TRUE(cQBitArray() == cQBitArray(0));
    EXPECT_FALSE(cQBitArray(8) == cQBitArray(9));  // one byte against two
    EXPECT_TRUE(cQBitArray(9) == cQBitArray(16));  // equal bytes
}

}  // namespace
