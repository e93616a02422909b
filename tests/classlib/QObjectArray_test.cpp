// Ownership faults (leaks, double deletes) show under the sanitizer build.
#include "classlib/QObjectArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using StrArray = cQObjectArray<cQString>;
using Str16Array = cQObjectArray<cQString16>;

// The elements as texts; a gap shows as "<null>".
std::vector<std::string> Texts(const StrArray& a) {
    std::vector<std::string> v;
    for (int i = 0; i < a.GetSize(); i++) {
        const cQString* s = a.GetAt(i);
        // The length is passed so that a text holding a 0 element is taken whole.
        v.push_back(s ? std::string(s->GetData(), s->GetLength()) : "<null>");
    }
    return v;
}

StrArray Make(std::initializer_list<const char*> texts) {
    StrArray a;
    // A failed Add is reported without stopping the loop. Elements are only added at the end, so
    // the result has no gaps.
    for (const char* t : texts) EXPECT_TRUE(a.Add(cQString(t)));
    return a;
}

using V = std::vector<std::string>;

TEST(QObjectArray, AddSetInsertRemove) {
    StrArray a = Make({"a", "b", "c"});
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetUpperBound(), 2);
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(3), nullptr);
    EXPECT_EQ(*a[1], "b");

    EXPECT_TRUE(a.SetAt(1, cQString("B")));  // replaces (and deletes) b
    EXPECT_TRUE(a.InsertAt(0, cQString("z")));
    // The array holds four elements here, so inserting at 6 leaves gaps at 4 and 5 and makes the
    // size 7.
    EXPECT_TRUE(a.InsertAt(6, cQString("far")));  // past the end: a gap before it
    EXPECT_EQ(Texts(a), (V{"z", "a", "B", "c", "<null>", "<null>", "far"}));
    a.RemoveAt(2);
    a.RemoveAt(-1);
    // The first removal brought the size down to 6, so index 6 is now one past the end and is
    // ignored, as -1 is.
    a.RemoveAt(6);
    EXPECT_EQ(Texts(a), (V{"z", "a", "c", "<null>", "<null>", "far"}));
    a.RemoveAt(3);  // removing a gap deletes nothing
    EXPECT_EQ(Texts(a), (V{"z", "a", "c", "<null>", "far"}));

    EXPECT_FALSE(a.SetAt(-1, cQString("x")));
    EXPECT_FALSE(a.InsertAt(-1, cQString("x")));
    EXPECT_EQ(a.GetSize(), 5);

    // An element may be set from itself.
    EXPECT_TRUE(a.SetAt(0, *a.GetAt(0)));
    EXPECT_EQ(*a.GetAt(0), "z");
    // The array stores copies.
    cQString outside("kept");
    // Five elements are left at this point, so the copy lands at index 5.
    a.Add(outside);
    outside = "changed";
    EXPECT_EQ(*a.GetAt(5), "kept");

    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    // RemoveAll gives up the slots as well as the elements.
    EXPECT_EQ(a.GetCapacity(), 0);
}

TEST(QObjectArray, SetAtPastTheEndAndGaps) {
    StrArray a;
    // Sets a growth step of 4 while the array stays empty.
    a.SetSize(0, 4);
    EXPECT_TRUE(a.SetAt(5, cQString("five")));
    // One step from 0 would give 4 slots, but index 5 needs 6, so the capacity is what is needed.
    EXPECT_EQ(a.GetCapacity(), 6);  // grows as SetAtGrow does
    EXPECT_EQ(Texts(a), (V{"<null>", "<null>", "<null>", "<null>", "<null>", "five"}));
    EXPECT_TRUE(a.SetAt(2, cQString("two")));
    EXPECT_EQ(a.Find(cQString("two")), 2);
    // Find counts gaps in the index it returns, though it doesn't match them.
    EXPECT_EQ(a.Find(cQString("five")), 5);
    EXPECT_EQ(a.Find(cQString("")), -1);  // gaps are not empty strings

    // Copies skip the gaps.
    StrArray copy(a);
    EXPECT_EQ(Texts(copy), (V{"two", "five"}));
    StrArray assigned = Make({"x"});
    assigned = a;
    EXPECT_EQ(Texts(assigned), (V{"two", "five"}));

    // Sort skips them too and leaves them at the end.
    a.Sort();
    EXPECT_EQ(Texts(a), (V{"five", "two", "<null>", "<null>", "<null>", "<null>"}));
}

TEST(QObjectArray, AssignmentCopiesDeeply) {
    StrArray src = Make({"one", "two"});
    StrArray dst = Make({"old1", "old2", "old3"});
    dst = src;
    EXPECT_EQ(Texts(dst), (V{"one", "two"}));
    // Different addresses show that the elements were copied, not shared; the change to src below
    // must then leave dst alone.
    EXPECT_NE(dst.GetAt(0), src.GetAt(0));
    *src.GetAt(0) = "ONE";
    EXPECT_EQ(*dst.GetAt(0), "one");

    dst = dst;  // assigning to itself changes nothing
    EXPECT_EQ(Texts(dst), (V{"one", "two"}));

    StrArray empty;
    dst = empty;
    EXPECT_EQ(dst.GetSize(), 0);
}

TEST(QObjectArray, CopyGrowsAsAddingOneByOneWould) {
    struct Case {
        int step, count, capacity;
    };
    // Capacity grows from 0 by whole steps: five elements with step 4 go through 4 to 8, one
    // element with step 10 gives 10, and no elements give 0.
    const Case cases[] = {{1, 5, 5}, {4, 5, 8}, {4, 8, 8}, {10, 1, 10}, {3, 0, 0}};
    for (const Case& c : cases) {
        StrArray src;
        for (int i = 0; i < c.count; i++) src.Add(cQString("w"));
        StrArray dst;
        // Reserves two slots and sets the step. Assignment must drop this storage and start from
        // 0: growing on from 2 by 4 would give 6 for five elements, not 8.
        dst.SetSize(2, c.step);
        dst.Add(cQString("gone"));
        dst = src;
        EXPECT_EQ(dst.GetSize(), c.count) << "step " << c.step;
        EXPECT_EQ(dst.GetCapacity(), c.capacity) << "step " << c.step << " count " << c.count;
    }
}

TEST(QObjectArray, SetSizeDeletesWhatItCutsOff) {
    StrArray a = Make({"a", "b", "c", "d"});
    EXPECT_TRUE(a.SetSize(2));
    EXPECT_EQ(Texts(a), (V{"a", "b"}));
    EXPECT_FALSE(a.SetSize(-1));
    EXPECT_EQ(Texts(a), (V{"a", "b"}));
    // A size above the count only reserves slots; it adds no elements or gaps, so the texts stay
    // the same.
    EXPECT_TRUE(a.SetSize(10, 5));
    EXPECT_EQ(Texts(a), (V{"a", "b"}));
    EXPECT_EQ(a.GetCapacity(), 10);
    EXPECT_TRUE(a.SetSize(0));
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(QObjectArray, SortIsCaseSensitiveAndStable) {
    StrArray a = Make({"b", "B", "a", "", "\xC3\xA9", "A", "b", "ab"});
    // The addresses identify the two equal "b" elements after the sort, which shows both that Sort
    // moves pointers rather than texts and that it is stable.
    cQString* firstB = a.GetAt(0);
    cQString* secondB = a.GetAt(6);
    a.Sort();
    EXPECT_EQ(Texts(a), (V{"", "A", "B", "a", "ab", "b", "b", "\xC3\xA9"}));
    EXPECT_EQ(a.GetAt(5), firstB);  // equal elements keep their order
    EXPECT_EQ(a.GetAt(6), secondB);

    // Against std::string, whose comparison is by unsigned bytes too.
    std::mt19937 rng(3);
    StrArray r;
    std::vector<std::string> want;
    for (int i = 0; i < 500; i++) {
        std::string s;
        // Bytes run from 1 to 255: a 0 would end the text early in c_str() but not in the
        // std::string kept for comparison.
        for (int k = rng() % 6; k > 0; k--) s += static_cast<char>(1 + rng() % 255);
        r.Add(cQString(s.c_str()));
        want.push_back(s);
    }
    r.Sort();
    // std::sort isn't stable, but equal std::string values can't be told apart, so the expected
    // order is still unique.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Texts(r), want);
}

TEST(QObjectArray, WideStrings) {
    Str16Array a;
    a.Add(cQString16("zeta"));
    a.Add(cQString16("\xCE\xB1"));  // U+03B1 sorts after ASCII
    a.Add(cQString16("Alpha"));
    a.Sort();
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(*a.GetAt(0), cQString16("Alpha"));
    EXPECT_EQ(a.GetAt(2)->GetAt(0), 0x3B1);
    EXPECT_EQ(a.Find(cQString16("zeta")), 1);
    Str16Array b(a);
    EXPECT_EQ(b.GetSize(), 3);
    // Emptying a must not touch b, which holds its own copies.
    a.RemoveAll();
    EXPECT_EQ(*b.GetAt(1), cQString16("zeta"));
}

TEST(SplitString, Pieces) {
    struct Case {
        const char* text;
        const char* separator;
        // The pieces number one more than the separators found, so a trailing separator gives a
        // last empty piece. Matching is case-sensitive. An empty or null separator gives the whole
        // text followed by an empty piece.
        V pieces;
    };
    const Case cases[] = {
        {"a,b,", ",", {"a", "b", ""}},
        {"a,b", ",", {"a", "b"}},
        {"", ",", {""}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {",", ",", {"", ""}},
        {"one--two--", "--", {"one", "two", ""}},
        {"a-b", "--", {"a-b"}},
        {"aXbxc", "x", {"aXb", "c"}},
        {"abc", "", {"abc", ""}},
        {"abc", nullptr, {"abc", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" by \""
                                        << (c.separator ? c.separator : "(null)") << '"');
        // The result array starts with an element that SplitString has to remove.
        StrArray pieces = Make({"left over"});
        SplitString(cQString(c.text), c.separator, pieces);
        EXPECT_EQ(Texts(pieces), c.pieces);
    }
}

TEST(SplitString, TextOrSeparatorFromTheSameArray) {
    StrArray pieces;
    SplitString(cQString("a b,c d"), ",", pieces);
    // The text is an element of the array being refilled, so it has to be read or copied before
    // the old elements are deleted.
    SplitString(*pieces.GetAt(1), " ", pieces);  // a piece split into its own array
    EXPECT_EQ(Texts(pieces), (V{"c", "d"}));
    StrArray separators = Make({";"});
    // Here the separator's characters belong to an element of the result array, so they too must
    // outlast its clearing.
    SplitString(cQString("x;y"), separators.GetAt(0)->GetData(), separators);
    EXPECT_EQ(Texts(separators), (V{"x", "y"}));
}

TEST(SplitString, ManyPiecesGrowByTheArraysStep) {
    std::string text;
    for (int i = 0; i < 1000; i++) text += std::to_string(i) + "\n";
    StrArray pieces;
    pieces.SetSize(0, 64);
    SplitString(cQString(text.c_str()), "\n", pieces);
    // Each of the 1000 numbers ends with a separator, so an empty piece follows them.
    ASSERT_EQ(pieces.GetSize(), 1001);
    // 1001 elements in steps of 64 need 16 steps, which is 1024.
    EXPECT_EQ(pieces.GetCapacity(), 1024);
    EXPECT_EQ(*pieces.GetAt(999), "999");
    EXPECT_TRUE(pieces.GetAt(1000)->IsEmpty());
    EXPECT_EQ(pieces.GetAt(1000)->GetCapacity(), 0);  // an empty piece owns nothing
    EXPECT_EQ(pieces.GetAt(3)->GetCapacity(), 2);     // a piece's text is exact
}

}  // namespace
