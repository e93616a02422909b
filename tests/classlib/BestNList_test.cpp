/*
 * Checks a list of fixed size that keeps the words with the largest counts. An offer replaces the
 * entry with the smallest count only when its own count is larger, and the entries then read back
 * in word order with unfilled ones at the end. Hand-worked cases cover the rules one at a time,
 * and a random run compares the list with a simple model written out in the test.
 */
#include "classlib/BestNList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, unsigned int>>;

// Reads the entries without calling Sort first, so the expected word order must come from the list
// itself.
Entries All(cBestNList& b) {
    Entries e;
    for (unsigned int i = 0; i < b.GetSize(); i++) {
        e.emplace_back(b.GetWordAt(i)->GetUTF8(), b.GetCountAt(i));
    }
    return e;
}

TEST(BestNList, KeepsTheLargestCountsInWordOrder) {
    struct Offer {
        const char* word;
        unsigned int count;
    };
    struct Case {
        const char* name;
        unsigned int n;
        std::vector<Offer> offers;
        // Holds all n entries; an unfilled one appears as an empty word with count 0.
        Entries want;
    };
    // In the third case c, b and a fill the slots, and d (3) then replaces c, the first of the two
    // entries with count 2. In the last, 0x80000000 would be negative as a signed number and would
    // lose its place to 5.
    const Case cases[] = {
        {"worked example", 2, {{"x", 5}, {"y", 3}, {"z", 4}}, {{"x", 5}, {"z", 4}}},
        {"a tie with the smallest changes nothing",
         2,
         {{"x", 5}, {"y", 3}, {"z", 4}, {"w", 4}},
         {{"x", 5}, {"z", 4}}},
        {"the first of equal smallest counts goes",
         3,
         {{"c", 2}, {"b", 2}, {"a", 9}, {"d", 3}},
         {{"a", 9}, {"b", 2}, {"d", 3}}},
        {"a count of 0 is never taken", 2, {{"a", 0}, {"b", 1}}, {{"b", 1}, {"", 0}}},
        {"unfilled entries stay at the end",
         4,
         {{"m", 1}, {"b", 7}, {"k", 2}},
         {{"b", 7}, {"k", 2}, {"m", 1}, {"", 0}}},
        {"case-sensitive word order",
         3,
         {{"b", 1}, {"B", 1}, {"a", 1}},
         {{"B", 1}, {"a", 1}, {"b", 1}}},
        {"counts compare unsigned", 1, {{"a", 0x80000000u}, {"b", 5}}, {{"a", 0x80000000u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cBestNList b(c.n);
        for (const Offer& o : c.offers) b.Offer(cQString16(o.word), o.count);
        EXPECT_EQ(All(b), c.want);
    }
}

TEST(BestNList, FindGetAndReset) {
    cBestNList b(3);
    EXPECT_EQ(b.GetSize(), 3u);
    b.Offer(cQString16("pear"), 3);
    b.Offer(cQString16("apple"), 8);
    EXPECT_EQ(b.Find(cQString16("pear")), 1);  // sorts first
    EXPECT_EQ(b.Find(cQString16("apple")), 0);
    EXPECT_EQ(b.Find(cQString16("Apple")), -1);
    EXPECT_EQ(b.Find(cQString16("banana")), -1);  // stops at pear
    EXPECT_EQ(b.Find(cQString16("zz")), -1);
    EXPECT_EQ(*b.GetWordAt(0), cQString16("apple"));
    EXPECT_EQ(b.GetCountAt(1), 3u);
    EXPECT_TRUE(b.GetWordAt(2)->IsEmpty());
    EXPECT_EQ(b.GetWordAt(3), nullptr);
    EXPECT_EQ(b.GetCountAt(3), 0u);

    b.Reset();
    EXPECT_TRUE(b.GetWordAt(0)->IsEmpty());
    EXPECT_EQ(b.GetCountAt(0), 0u);
    b.Offer(cQString16("again"), 1);
    EXPECT_EQ(*b.GetWordAt(0), cQString16("again"));
}

// With no slot to replace, an offer of any count must be dropped, and sorting or rescanning must
// cope with zero entries.
TEST(BestNList, CapacityZeroKeepsNothing) {
    cBestNList b(0);
    b.Offer(cQString16("w"), 10);
    b.Sort();
    b.UpdateSmallest();
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.Find(cQString16("w")), -1);
    EXPECT_EQ(b.GetWordAt(0), nullptr);
    EXPECT_EQ(b.GetCountAt(0), 0u);
}

// The list against a literal model: offers into the smallest slot, and the
// bubble sort that never moves a word past an empty entry.
TEST(BestNList, MatchesTheBubbleSortModel) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(21);
    for (unsigned int n : {1u, 2u, 5u, 63u}) {
        for (int round = 0; round < 20; round++) {
            cBestNList b(n);
            std::vector<std::pair<cQString16, unsigned int>> model(n);
            // smallest is the count held in slot at; both start at 0 because the slots begin
            // empty.
            unsigned int smallest = 0, at = 0;
            // Gives 0 to 3n + 1 offers, so that both underfilled and overfilled lists occur; for n
            // = 5 that is 0 to 16.
            int offers = static_cast<int>(rng() % (3 * n + 2));
            for (int k = 0; k < offers; k++) {
                std::string w;
                // One to three letters from a tiny alphabet, so repeated words and words differing
                // only in case come up often.
                for (int len = rng() % 3; len >= 0; len--) w += "aAbc"[rng() % 4];
                if (rng() % 15 == 0) w.clear();  // an empty word with a count
                unsigned int count = rng() % 6;
                cQString16 word(w.c_str());
                b.Offer(word, count);
                // Strictly greater, so a tie or a count of 0 changes nothing.
                if (count > smallest) {
                    model[at] = {word, count};
                    smallest = model[0].second;
                    at = 0;
                    for (unsigned int i = 1; i < n; i++) {
                        // The strict comparison keeps the earliest of several equal smallest
                        // slots.
                        if (model[i].second < smallest) smallest = model[i].second, at = i;
                    }
                }
            }
            for (unsigned int i = 0; i < n; i++) {
                // n is at least 1 here, so the unsigned n - 1 cannot wrap.
                for (unsigned int j = n - 1; j > i; j--) {
                    const cQString16& wj = model[j].first;
                    // Without this test an empty word, which sorts before any other, would rise to
                    // the front.
                    if (!wj.IsEmpty() &&
                        cQString16::CompareChars(wj.GetData(), model[j - 1].first.GetData(),
                                                 false) < 0) {
                        std::swap(model[j], model[j - 1]);
                    }
                }
            }
            for (unsigned int i = 0; i < n; i++) {
                ASSERT_EQ(*b.GetWordAt(i), model[i].first) << "n " << n << " entry " << i;
                ASSERT_EQ(b.GetCountAt(i), model[i].second) << "n " << n << " entry " << i;
            }
        }
    }
}

}  // namespace
