/*
 * Checks two string-keyed maps by reading a whole map into a vector of pairs and comparing it with
 * the expected sequence, so keys, values and order are tested together. cQMapStringToString keeps
 * its pairs in insertion order and is read by zero-based index. cQMapStringToInt32 keeps its keys
 * sorted by unsigned bytes and is walked by positions that start at 1, with 0 as the end. The
 * overload of All picks the walk that fits the map. Wide-string forms, copies and merges are
 * checked against the same narrow contents.
 */
#include "classlib/QMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using IntPairs = std::vector<std::pair<std::string, int32_t>>;

Pairs All(const cQMapStringToString& m) {
    Pairs p;
    cQString k, v;
    for (int i = 0; i < m.GetCount(); i++) {
        // GetAt must succeed for each index below the count; a false here is reported, but the
        // walk goes on.
        EXPECT_TRUE(m.GetAt(i, k, v));
        p.emplace_back(k.GetData(), v.GetData());
    }
    return p;
}

IntPairs All(const cQMapStringToInt32& m) {
    IntPairs p;
    cQString k;
    int32_t v = 0;
    // GetNextAssoc takes pos by reference, moves it on and sets it to 0 after the last pair. An
    // empty map starts at 0, so the body never runs.
    for (int pos = m.GetStartPosition(); pos != 0;) {
        m.GetNextAssoc(pos, k, v);
        p.emplace_back(k.GetData(), v);
    }
    return p;
}

TEST(QMapStringToString, SetLookupRemove) {
    cQMapStringToString m;
    EXPECT_TRUE(m.IsEmpty());
    m.SetValue("A", "1");
    m.SetValue("b", "2");
    m.SetValue("A", "3");  // same key: one pair, the second value
    EXPECT_EQ(All(m), (Pairs{{"A", "3"}, {"b", "2"}}));

    // The outputs begin with values a failed call must not leave behind: this map clears the text
    // when the key is absent.
    cQString v("stale");
    int index = -1;
    EXPECT_FALSE(m.Lookup("a", v));  // keys are case-sensitive
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_TRUE(m.FindKey("b", v, index));
    EXPECT_EQ(v, "2");
    // The index is zero-based, and setting "A" again didn't move it, so "b" is still second.
    EXPECT_EQ(index, 1);

    cQString k("k");
    v = "v";
    // With two pairs, index 2 is the first one past the end; both outputs are cleared.
    EXPECT_FALSE(m.GetAt(2, k, v));
    EXPECT_TRUE(k.IsEmpty());
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(m.GetAt(-1, k, v));

    m.SetValue("", "empty key");
    // A null value is stored as an empty text. Lookup then returns true with an empty result, so
    // only the return value tells such a key from an absent one.
    m.SetValue("c", nullptr);
    EXPECT_TRUE(m.Lookup("", v));
    EXPECT_EQ(v, "empty key");
    EXPECT_TRUE(m.Lookup("c", v));
    EXPECT_TRUE(v.IsEmpty());

    EXPECT_FALSE(m.RemoveKey("B"));
    EXPECT_TRUE(m.RemoveKey("A"));
    // Removing the first pair moves the others down without reordering them.
    EXPECT_EQ(All(m), (Pairs{{"b", "2"}, {"", "empty key"}, {"c", ""}}));
    m.RemoveAll();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetCount(), 0);
}

TEST(QMapStringToString, WideFormsGoThroughUTF8) {
    cQMapStringToString m;
    m.SetValue(cQString16("gr\xC3\xBC\xC3\x9F"), cQString16("\xCE\xB1\xCE\xB2"));
    cQString v8;
    // The wide key was stored as UTF-8, so the same bytes find it through the narrow form.
    EXPECT_TRUE(m.Lookup("gr\xC3\xBC\xC3\x9F", v8));
    EXPECT_EQ(v8, "\xCE\xB1\xCE\xB2");
    cQString16 v16("old");
    EXPECT_TRUE(m.Lookup(cQString16("gr\xC3\xBC\xC3\x9F"), v16));
    EXPECT_EQ(v16, cQString16("\xCE\xB1\xCE\xB2"));
    EXPECT_FALSE(m.Lookup(cQString16("gr"), v16));
    EXPECT_TRUE(v16.IsEmpty());
    cQString16 k16;
    EXPECT_TRUE(m.GetAt(0, k16, v16));
    // The key is six UTF-8 bytes but four 16-bit elements: g, r, 0xFC and 0xDF.
    EXPECT_EQ(k16.GetLength(), 4);
    EXPECT_EQ(k16.GetAt(3), 0xDF);
    EXPECT_TRUE(m.RemoveKey(cQString16("gr\xC3\xBC\xC3\x9F")));
    EXPECT_TRUE(m.IsEmpty());
}

TEST(QMapStringToString, CopyAndMergeMissing) {
    cQMapStringToString a;
    a.SetValue("x", "1");
    a.SetValue("y", "2");
    cQMapStringToString b;
    b.SetValue("y", "20");
    b.SetValue("z", "30");
    b.SetValue("w", "40");
    // Only keys that a lacks are taken: "y" keeps "2" rather than "20", and "z" and "w" follow in
    // b's order.
    a.MergeMissing(b);
    EXPECT_EQ(All(a), (Pairs{{"x", "1"}, {"y", "2"}, {"z", "30"}, {"w", "40"}}));
    // Merging a map into itself finds each key present, so nothing is added while it is being
    // read.
    a.MergeMissing(a);
    EXPECT_EQ(a.GetCount(), 4);

    cQMapStringToString c(a);
    cQMapStringToString d;
    // The target starts with a pair of its own, which the assignment has to discard.
    d.SetValue("gone", "");
    d = b;
    a.SetValue("x", "changed");
    EXPECT_EQ(All(c), (Pairs{{"x", "1"}, {"y", "2"}, {"z", "30"}, {"w", "40"}}));
    EXPECT_EQ(All(d), All(b));
}

TEST(QMapStringToInt32, KeysStayInOrder) {
    struct Case {
        const char* name;
        std::vector<const char*> inserts;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {"worked example", {"b", "d", "a", "c"}, {"a", "b", "c", "d"}},
        {"case-sensitive, capitals first", {"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
        {"prefixes first", {"abc", "ab", "a", "abd"}, {"a", "ab", "abc", "abd"}},
        {"bytes above 0x7F after ASCII", {"\xC3\xA9", "z", "\x7F"}, {"z", "\x7F", "\xC3\xA9"}},
        {"a key of 0xFF bytes",
         {"\xFF\xFF", "a", "\xFF", "\xFF\xFF\xFF"},
         {"a", "\xFF", "\xFF\xFF", "\xFF\xFF\xFF"}},
        {"0xFF keys before others",
         {"\xFF", "\xFF\xFF", "b", "\xFE"},
         {"b", "\xFE", "\xFF", "\xFF\xFF"}},
        {"the empty key", {"m", "", "a"}, {"", "a", "m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQMapStringToInt32 m;
        for (size_t i = 0; i < c.inserts.size(); i++) {
            // The value is the insertion number, so it shows which insert a key came from: in the
            // first case "a" ends up first with the value 2.
            m.SetValue(c.inserts[i], static_cast<int32_t>(i));
        }
        IntPairs got = All(m);
        // A size mismatch must stop the test here, because the loop below indexes c.order by got's
        // size.
        ASSERT_EQ(got.size(), c.order.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].first, c.order[i]) << i;
            int32_t v = -1;
            EXPECT_TRUE(m.Lookup(c.order[i], v));
            EXPECT_EQ(v, got[i].second);
        }
    }
}

TEST(QMapStringToInt32, MatchesAnOrderedMap) {
    // std::map over std::string orders by unsigned bytes, as the map must.
    std::mt19937 rng(11);
    cQMapStringToInt32 m;
    std::map<std::string, int32_t> want;
    for (int i = 0; i < 3000; i++) {
        std::string k;
        // Keys of one to three bytes out of eight give 584 possibilities, so 3000 rounds often hit
        // a key again and exercise overwriting and successful removal.
        for (int n = 1 + rng() % 3; n > 0; n--) {
            const char alphabet[] = "aAbZ\x7F\x80\xC3\xFF";
            // The modulus leaves out the literal's terminator at index 8; a 0 in the key would cut
            // it short in c_str() but not in the std::string.
            k += alphabet[rng() % 8];
        }
        int kind = rng() % 4;
        if (kind < 3) {
            int32_t v = static_cast<int32_t>(rng());
            m.SetValue(k.c_str(), v);
            want[k] = v;
        } else {
            EXPECT_EQ(m.RemoveKey(k.c_str()), want.erase(k) == 1);
        }
    }
    IntPairs expected(want.begin(), want.end());
    EXPECT_EQ(All(m), expected);
    EXPECT_EQ(m.GetCount(), static_cast<int>(want.size()));
}

TEST(QMapStringToInt32, LookupsIterationAndRemoval) {
    cQMapStringToInt32 empty;
    EXPECT_EQ(empty.GetStartPosition(), 0);
    EXPECT_TRUE(empty.IsEmpty());
    int32_t v = 77;
    int index = -5;
    EXPECT_FALSE(empty.FindKey("a", v, index));
    EXPECT_EQ(v, 77);
    // A failed search in an empty map still writes the index, but leaves the value alone, unlike
    // the string map's cleared output.
    EXPECT_EQ(index, 0);

    cQMapStringToInt32 m(10);
    m.SetValue("b", 2);
    m.SetValue("d", 4);
    m.SetValue("f", 6);
    m.SetValue("d", 40);  // existing key: new value, no new pair
    EXPECT_EQ(m.GetCount(), 3);
    EXPECT_TRUE(m.FindKey("d", v, index));
    EXPECT_EQ(v, 40);
    EXPECT_EQ(index, 1);
    v = 77;
    EXPECT_FALSE(m.FindKey("e", v, index));
    EXPECT_EQ(v, 77);     // unchanged
    // Among b, d, f the search for "e" probes "d" at 1, then "f" at 2, and stops there. The index
    // after a failure is thus no sign of a match.
    EXPECT_EQ(index, 2);  // the last middle probed
    EXPECT_FALSE(m.RemoveKey("e"));
    EXPECT_FALSE(m.RemoveKey("D"));

    // Positions past the count end the walk; 0 does nothing.
    cQString k("k");
    // Three pairs have positions 1 to 3, so 4 is past the end: the position becomes 0 and the key
    // and value stay as they were.
    int pos = 4;
    m.GetNextAssoc(pos, k, v);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(k, "k");
    m.GetNextAssoc(pos, k, v);
    EXPECT_EQ(pos, 0);
    pos = 3;
    m.GetNextAssoc(pos, k, v);
    EXPECT_EQ(k, "f");
    EXPECT_EQ(pos, 0);
    pos = 1;
    cQString16 k16;
    m.GetNextAssoc(pos, k16, v);
    EXPECT_EQ(k16, cQString16("b"));
    EXPECT_EQ(pos, 2);

    EXPECT_TRUE(m.RemoveKey("b"));
    EXPECT_EQ(All(m), (IntPairs{{"d", 40}, {"f", 6}}));
    m.RemoveAll();
    EXPECT_EQ(m.GetStartPosition(), 0);
}

TEST(QMapStringToInt32, WideKeysCopiesAndMerge) {
    cQMapStringToInt32 m;
    m.SetValue(cQString16("\xCE\xB2"), 2);
    m.SetValue(cQString16("\xCE\xB1"), 1);
    int32_t v = 0;
    EXPECT_TRUE(m.Lookup("\xCE\xB1", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(m.Lookup(cQString16("\xCE\xB2"), v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(m.RemoveKey(cQString16("\xCE\xB2")));
    EXPECT_EQ(m.GetCount(), 1);

    cQMapStringToInt32 other;
    other.SetValue("\xCE\xB1", 100);
    other.SetValue("a", 5);
    m.MergeMissing(other);
    // The key already in m keeps 1 instead of 100, and "a" goes to its sorted place in front.
    EXPECT_EQ(All(m), (IntPairs{{"a", 5}, {"\xCE\xB1", 1}}));

    cQMapStringToInt32 copy(m);
    cQMapStringToInt32 assigned;
    assigned.SetValue("x", 1);
    assigned = m;
    m.SetValue("a", 6);
    EXPECT_EQ(All(copy), (IntPairs{{"a", 5}, {"\xCE\xB1", 1}}));
    EXPECT_EQ(All(assigned), All(copy));

    // Resizing the storage changes no pairs, and a negative size is refused.
    EXPECT_TRUE(m.SetSize(50, 10));
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_FALSE(m.SetSize(-1));
}

}  // namespace
