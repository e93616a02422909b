/*
 * Checks a word table that keeps its entries sorted without regard to case and refuses a word it
 * already holds in another spelling. Fixed cases pin the order, the lookups and the place of
 * entries stored with U+FFFF in front. A random run then holds the table against a plain sorted
 * vector, comparing each insert's result as it goes and the whole contents at the end.
 */
#include "classlib/SortedWordArray.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

cQString16 W(const char* utf8) {
    return cQString16(utf8);
}

// Puts the single unit 0xFFFF, the highest 16-bit value, before the word, so Stripped("abc") is
// four units long and is a different entry from W("abc").
cQString16 Stripped(const char* utf8) {
    cQString16 s;
    s += static_cast<unsigned short>(0xFFFF);
    s += W(utf8);
    return s;
}

std::vector<std::string> Words(const cSortedWordArray& a) {
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); i++) v.emplace_back(a.GetAt(i).GetUTF8());
    return v;
}

using V = std::vector<std::string>;

TEST(SortedWordArray, InsertIgnoresCaseAndKeepsTheFirstSpelling) {
    struct Case {
        const char* name;
        std::vector<const char*> inserts;
        // Runs parallel to inserts: results[i] is what Insert must return for inserts[i], so both
        // lists need the same length.
        std::vector<bool> results;
        V order;
    };
    const Case cases[] = {
        {"worked example", {"b", "A", "c"}, {true, true, true}, {"A", "b", "c"}},
        {"a second spelling is refused", {"word", "Word", "WORD"}, {true, false, false}, {"word"}},
        {"the first spelling wins", {"Word", "word"}, {true, false}, {"Word"}},
        {"prefixes first", {"abc", "AB", "a"}, {true, true, true}, {"a", "AB", "abc"}},
        {"letters beyond ASCII fold too",
         {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", "\xCE\x91", "\xCE\xB1"},
         {true, false, true, false},
         {"\xC3\x89t\xC3\xA9", "\xCE\x91"}},
        {"the empty word", {"", "a", ""}, {true, true, false}, {"", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSortedWordArray a;
        for (size_t i = 0; i < c.inserts.size(); i++) {
            EXPECT_EQ(a.Insert(W(c.inserts[i])), c.results[i]) << c.inserts[i];
        }
        EXPECT_EQ(a.GetSize(), static_cast<int>(c.order.size()));
        EXPECT_EQ(Words(a), c.order);
        for (size_t i = 0; i < c.order.size(); i++) {
            EXPECT_EQ(a.Find(W(c.order[i].c_str())), static_cast<int>(i));
        }
    }
}

TEST(SortedWordArray, FindAndStrippedForms) {
    cSortedWordArray a;
    EXPECT_EQ(a.Find(W("x")), -1);
    // An index outside the table gives an empty word; in an empty table that already holds for
    // index 0.
    EXPECT_TRUE(a.GetAt(0).IsEmpty());
    a.Insert(W("zebra"));
    a.Insert(Stripped("abc"));
    a.Insert(W("abc"));
    a.Insert(W("Mid"));
    // Entries with U+FFFF in front sort after every ordinary word.
    ASSERT_EQ(a.GetSize(), 4);
    // The four inserts sort to abc at 0, Mid at 1, zebra at 2 and the marked abc at 3.
    EXPECT_EQ(a.GetAt(3), Stripped("abc"));
    EXPECT_EQ(a.Find(W("ABC")), 0);
    EXPECT_EQ(a.Find(W("mid")), 1);
    // The lookup takes the word without its mark and still lands on the marked entry, 3, not on
    // the plain abc at 0.
    EXPECT_EQ(a.FindStrippedForm(W("abc")), 3);
    EXPECT_EQ(a.FindStrippedForm(W("ABC")), 3);
    EXPECT_EQ(a.FindStrippedForm(W("zebra")), -1);  // only the entry stored with U+FFFF
    EXPECT_EQ(a.Find(W("ab")), -1);
    EXPECT_TRUE(a.GetAt(4).IsEmpty());
    EXPECT_TRUE(a.GetAt(-1).IsEmpty());

    // Inserts after a read merge into the table.
    EXPECT_TRUE(a.Insert(W("b")));
    EXPECT_FALSE(a.Insert(W("ZEBRA")));
    EXPECT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a.Find(W("b")), 1);
    // The new b lands between abc and Mid and pushes zebra from 2 to 3; the refused ZEBRA adds
    // nothing.
    EXPECT_EQ(a.Find(W("zebra")), 3);

    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.Find(W("b")), -1);
    EXPECT_TRUE(a.Insert(W("b")));
}

// The table as the plain shifting-insert algorithm builds it, checked against
// the real one under random inserts and reads.
TEST(SortedWordArray, MatchesShiftingInserts) {
    std::mt19937 rng(5);
    // Up to three of these eight pieces make 1 + 8 + 64 + 512 = 585 sequences, doubled by the
    // optional mark, so 4000 rounds are bound to repeat words and exercise the refusals.
    const char* pieces[] = {"a", "A", "b", "\xC3\xA9", "\xC3\x89", "\xCE\xB1", "-", "'"};
    std::vector<cQString16> model;
    cSortedWordArray a;
    for (int i = 0; i < 4000; i++) {
        std::string s;
        for (int n = rng() % 4; n > 0; n--) s += pieces[rng() % 8];
        if (rng() % 10 == 0) s = "\xEF\xBF\xBF" + s;  // U+FFFF in front
        cQString16 w(s.c_str());

        // Binary search over the half-open range from low to high. Without a match it ends with
        // low at the first entry greater than w, the one place where inserting keeps the model
        // sorted.
        int low = 0, high = static_cast<int>(model.size());
        bool present = false;
        while (low < high) {
            int mid = (low + high) / 2;
            int c = cQString16::CompareChars(model[mid].GetData(), w.GetData(), true);
            if (c == 0) {
                present = true;
                break;
            }
            if (c < 0) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        if (!present) model.insert(model.begin() + low, w);
        ASSERT_EQ(a.Insert(w), !present) << s;

        // Reads mixed in at random check the table between inserts. The model can't be empty here,
        // since w was either found or just added, so the modulo is defined.
        if (rng() % 50 == 0) {
            int k = static_cast<int>(rng() % model.size());
            ASSERT_EQ(a.Find(model[k]), k);
        }
    }
    ASSERT_EQ(a.GetSize(), static_cast<int>(model.size()));
    for (int i = 0; i < a.GetSize(); i++) ASSERT_EQ(a.GetAt(i), model[i]) << i;
}

}  // namespace
