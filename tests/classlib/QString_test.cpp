/*
 * Checks the narrow and the 16-bit string class, from storage through editing, searching, case,
 * comparison and numbers to conversion and hashing. Capacities are counted in elements with the
 * terminator included, and 0 means that the string owns no block. Many tests run a table of cases
 * through one method, with failing and out-of-range input beside the normal rows. Several pass a
 * string, or a pointer into its block, to its own methods, where the source could be overwritten
 * or freed before it is read. The narrow class is also tested with bytes above 0x7F, which read as
 * negative numbers but sort as unsigned ones.
 */
#include "classlib/QString.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies by length, so a text holding a 0 element isn't cut there when compared.
std::string S(const cQString& s) {
    return std::string(s.GetData(), s.GetLength());
}

// Widens each char by value and decodes no UTF-8, so it suits ASCII only. It appends one element
// at a time, so its capacity need not be exact.
cQString16 W(const char* ascii) {
    cQString16 s;
    for (const char* p = ascii; *p; ++p) s += static_cast<unsigned short>(*p);
    return s;
}

TEST(QStringStorage, EmptyStatesOwnNothing) {
    cQString a;
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetLength(), 0);
    // Even without a block, GetData points to a readable terminator.
    EXPECT_EQ(a.GetData()[0], 0);
    cQString b(a);
    EXPECT_EQ(b.GetCapacity(), 0);
    // The cast chooses the constructor: a plain nullptr would fit both the C string and the string
    // pointer forms.
    cQString c(static_cast<const char*>(nullptr));
    EXPECT_EQ(c.GetCapacity(), 0);
    cQString d(static_cast<const cQString*>(nullptr));
    EXPECT_EQ(d.GetCapacity(), 0);
    cQString e("");
    EXPECT_EQ(e.GetCapacity(), 1);  // an empty C string still makes a block
    cQString16 f(static_cast<const cQString*>(&a));
    EXPECT_EQ(f.GetCapacity(), 0);
    // MakeEmpty in the static state writes nothing; in an owned block it keeps the block.
    a.MakeEmpty();
    EXPECT_EQ(a.GetCapacity(), 0);
    cQString g("abc");
    g.MakeEmpty();
    // Three characters and the terminator make 4, and emptying the string keeps them.
    EXPECT_EQ(g.GetCapacity(), 4);
    EXPECT_TRUE(g.IsEmpty());
}

TEST(QStringStorage, AppendingGrowsByHalfAgainEverythingElseIsExact) {
    cQString s("ab");
    EXPECT_EQ(s.GetCapacity(), 3);  // construction is exact
    s += 'c';
    EXPECT_EQ(s.GetCapacity(), 4);  // half again of 3 is what is needed
    s.Reserve(10);
    EXPECT_EQ(s.GetCapacity(), 10);  // Reserve is exact
    s += "defgh";
    // Eight characters and the terminator fill 9 of the 10 slots, so nothing is reallocated; the
    // next character takes the last one.
    EXPECT_EQ(s.GetCapacity(), 10);
    s += 'i';
    EXPECT_EQ(s.GetCapacity(), 10);
    s += 'j';  // the terminator needs the last slot: grows by half again
    EXPECT_EQ(s.GetCapacity(), 15);
    s.Append("klmnopq", 7);  // more than half again: what is needed
    // The text is now 17 long and needs 18 slots, while 15 and half of it, rounded down, make 22.
    EXPECT_EQ(s.GetCapacity(), 22);
    EXPECT_EQ(S(s), "abcdefghijklmnopq");
    s.Reserve(5);  // never shrinks
    EXPECT_EQ(s.GetCapacity(), 22);
    cQString t;
    // Asking for no room allocates no block.
    t.Preallocate(0);
    EXPECT_EQ(t.GetCapacity(), 0);
    // Copies, assignments, emptied strings and sums are sized exactly.
    cQString copy(s);
    // The copy takes the 17 characters and the terminator, not the 22 slots of its source.
    EXPECT_EQ(copy.GetCapacity(), 18);
    cQString assigned("x");
    assigned = s;
    EXPECT_EQ(assigned.GetCapacity(), 18);
    cQString reused("xy");
    reused = "0123456789";  // an emptied block grows exactly to the new text
    EXPECT_EQ(reused.GetCapacity(), 11);
    reused.Assign(s);
    EXPECT_EQ(reused.GetCapacity(), 18);
    cQString part("ab");
    s.Mid(part, 0, 12);
    EXPECT_EQ(part.GetCapacity(), 13);
    cQString16 wide;
    for (int i = 0; i < 10; ++i) wide += static_cast<unsigned short>('w');
    EXPECT_EQ(wide.GetLength(), 10);
    // Only a lower bound is checked: ten elements and a terminator, whatever the growth steps left
    // over.
    EXPECT_GE(wide.GetCapacity(), 11);
}

// Building a long text one element at a time reallocates a logarithmic
// number of times, not once per element.
TEST(QStringStorage, AppendingOneByOneReallocatesRarely) {
    cQString s;
    int reallocations = 0;
    const char* block = s.GetData();
    for (int i = 0; i < 200000; ++i) {
        s += static_cast<char>('a' + i % 26);
        // A changed data address is the sign of a new block.
        if (s.GetData() != block) {
            ++reallocations;
            block = s.GetData();
        }
    }
    EXPECT_EQ(s.GetLength(), 200000);
    EXPECT_EQ(s.GetAt(199999), 'a' + 199999 % 26);
    // Growth by half again takes about 30 steps to reach 200001 slots; rounding at small sizes
    // adds a few more.
    EXPECT_LT(reallocations, 40);
}

// A count that would take the text past the longest length (its total past
// INT_MAX, or one past kMaxLength) is ignored: the text and its block stay,
// and the source is never read.
TEST(QStringStorage, AppendPastTheLongestTextIsIgnored) {
    // The longest text leaves one slot for the terminator, so the capacity still fits an int.
    static_assert(cQString::kMaxLength == INT_MAX - 1);
    const char source[] = "xyz";
    // With two characters already there, INT_MAX - 2 brings the total to INT_MAX, one past the
    // limit, and the two larger counts overflow an int. The array holds just four bytes, so the
    // check has to come before any read.
    for (int count : {INT_MAX, INT_MAX - 1, INT_MAX - 2}) {
        cQString s("ab");
        const char* block = s.GetData();
        s.Append(source, count);
        EXPECT_EQ(S(s), "ab") << count;
        EXPECT_EQ(s.GetData(), block) << count;
        s.AppendRaw(source, count, INT_MAX);
        EXPECT_EQ(S(s), "ab") << count;
    }
    const unsigned short wide[] = {'x', 0};
    cQString16 w = W("ab");
    w.Append(wide, INT_MAX - 1);
    EXPECT_EQ(w.GetLength(), 2);
}

TEST(QStringStorage, AssignmentAndSelfReference) {
    cQString s("abc");
    s = s;
    EXPECT_EQ(S(s), "abc");
    // The appended text is the string's own, so a growing block must not be freed before it has
    // been read.
    s += s;
    EXPECT_EQ(S(s), "abcabc");
    // Offset 3 of "abcabc" is the second "abc"; source and target overlap in one block.
    s = s.GetData() + 3;  // C string inside the own block
    EXPECT_EQ(S(s), "abc");
    s.Assign(s);
    EXPECT_EQ(S(s), "abc");
    cQString big("0123456789");
    cQString small("xy");
    small = big;
    EXPECT_EQ(small.GetCapacity(), 11);
    cQString reuse("0123456789");
    reuse = "ab";  // a C string reuses a large enough block
    EXPECT_EQ(reuse.GetCapacity(), 11);
    reuse = 'z';
    EXPECT_EQ(S(reuse), "z");
    cQString copy;
    big.CopyTo(copy);
    EXPECT_EQ(S(copy), "0123456789");
    // The move leaves its source empty and still usable, which is checked below.
    cQString moved(std::move(copy));
    EXPECT_EQ(S(moved), "0123456789");
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(QStringStorage, AdoptAndDetach) {
    char* small = new char[3]{'a', 'b', 0};  // too small to become the block: copied
    cQString s;
    // The arguments are the buffer, its size in elements and the text length, where -1 means up to
    // the terminator. The string takes the buffer over, so the test doesn't delete it.
    s.AdoptBuffer(small, 3, -1);
    EXPECT_EQ(S(s), "ab");
    char* roomy = new char[10]{'x', 'y', 'z', 0};
    s.AdoptBuffer(roomy, 10, 3);
    EXPECT_EQ(S(s), "xyz");
    // One slot in front of the text is set aside, so 10 elements leave 9 and the text moves up by
    // one. The three-element buffer above had no such slot to spare.
    EXPECT_EQ(s.GetCapacity(), 9);
    EXPECT_EQ(s.GetData(), roomy + 1);
    char* block = new char[6]{0, 'h', 'i', 0, 0, 0};
    // AdoptBlock expects the text to start at slot 1 already, with slot 0 set aside; 6 elements
    // again leave one fewer for the text.
    s.AdoptBlock(block, 6, -1);
    EXPECT_EQ(S(s), "hi");
    EXPECT_EQ(s.GetCapacity(), 5);
    // The caller now owns the array and must free it with delete[]. That needs the address new[]
    // gave, so the text has to begin at the array's first element, not one slot in.
    char* out = s.DetachBuffer();
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "hi");
    delete[] out;
    EXPECT_EQ(s.GetCapacity(), 0);
    // The string gave its block away, so there is nothing left to detach.
    EXPECT_EQ(s.DetachBuffer(), nullptr);
}

TEST(QStringAccess, OutOfRangeReadsZeroAndBytesAreSigned) {
    cQString s("a\xC9");
    EXPECT_EQ(s.GetAt(0), 'a');
    EXPECT_EQ(s.GetAt(1), -55);  // 0xC9 widened with its sign
    EXPECT_EQ(s.GetAt(2), 0);    // the terminator
    EXPECT_EQ(s.GetAt(3), 0);
    // A negative index is out of range too and reads as 0.
    EXPECT_EQ(s[-1], 0);
    cQString16 w(W("a"));
    w += static_cast<unsigned short>(0xC9);
    // The 16-bit elements are unsigned, so the same value stays 201 instead of turning into -55.
    EXPECT_EQ(w.GetAt(1), 0xC9);
}

TEST(QStringEditing, InsertDeleteReplaceAt) {
    struct Case {
        const char* start;
        int op;  // 0 insert, 1 delete, 2 replaceAt
        // Insert and ReplaceAt accept a position equal to the length and then append. Insert
        // ignores positions beyond it, and Insert and Delete both ignore negative ones.
        int position;
        const char* text;
        // The number of elements to remove, cut off at the end of the text; insert rows don't use
        // it. In ReplaceAt, -1 stands for the length of the new text: "XYZ" at 1 in "abcdef"
        // replaces "bcd".
        int count;
        const char* expected;
    } cases[] = {
        {"abc", 0, 1, "XY", 0, "aXYbc"},
        {"abc", 0, 3, "XY", 0, "abcXY"},
        {"abc", 0, 4, "XY", 0, "abc"},
        {"abc", 0, -1, "XY", 0, "abc"},
        {"abcdef", 1, 1, "", 2, "adef"},
        {"abcdef", 1, 4, "", 10, "abcd"},
        {"abcdef", 1, 6, "", 1, "abcdef"},
        {"abcdef", 1, -1, "", 1, "abcdef"},
        {"abcdef", 2, 1, "XYZ", -1, "aXYZef"},
        {"abcdef", 2, 1, "X", 3, "aXef"},
        {"abcdef", 2, 4, "WXYZ", 1, "abcdWXYZf"},
        {"abc", 2, 2, "XYZ", 5, "abXYZ"},
        {"abc", 2, 3, "XY", 0, "abcXY"},
        {"abc", 2, 0, "", 1, "bc"},
    };
    for (const Case& c : cases) {
        cQString s(c.start);
        if (c.op == 0) s.Insert(c.position, c.text);
        if (c.op == 1) s.Delete(c.position, c.count);
        if (c.op == 2) s.ReplaceAt(c.position, c.text, c.count);
        EXPECT_EQ(S(s), c.expected) << c.start << " op " << c.op << " at " << c.position;
    }
    cQString s("abc");
    s.Insert(1, 'Z');
    EXPECT_EQ(S(s), "aZbc");
    // Two elements go and one comes in: "aZ" is replaced by "Q".
    s.ReplaceAt(0, 'Q', 2);
    EXPECT_EQ(S(s), "Qbc");
}

TEST(QStringEditing, SourceInsideOwnBlock) {
    cQString s("abcdef");
    // The inserted "def" sits in the block that the insertion shifts or replaces, so it must be
    // kept aside first.
    s.Insert(0, s.GetData() + 3);
    EXPECT_EQ(S(s), "defabcdef");
    cQString t("abcdef");
    // The single "b" is replaced by "cdef", read from the same block: "a", then "cdef", then the
    // old "cdef".
    t.ReplaceAt(1, t.GetData() + 2, 1);
    EXPECT_EQ(S(t), "acdefcdef");
    cQString u("abab");
    // Both arguments point into the block being rewritten. Two hits of "ab" each become "abab",
    // which makes eight characters.
    u.Replace(u.GetData() + 2, u.GetData());  // find "ab", replace by "abab"
    EXPECT_EQ(S(u), "abababab");
}

TEST(QStringEditing, ReplaceAndReplaceChar) {
    struct Case {
        const char* start;
        const char* find;
        const char* replacement;
        bool ignoreCase;
        // The search goes on after the inserted text, so replacing "a" by "aa" in "aaa" ends after
        // 3 hits. Hits don't overlap: "aa" is found once in "aaa". An empty search text is never
        // found.
        int hits;
        const char* expected;
    } cases[] = {
        {"aaa", "a", "aa", false, 3, "aaaaaa"},
        {"abcabc", "bc", "", false, 2, "aa"},
        {"abcabc", "", "x", false, 0, "abcabc"},
        {"aaaa", "aa", "b", false, 2, "bb"},
        {"aaa", "aa", "b", false, 1, "ba"},
        {"Hello HELLO", "hello", "bye", true, 2, "bye bye"},
        {"Hello HELLO", "hello", "bye", false, 0, "Hello HELLO"},
        {"", "a", "b", false, 0, ""},
    };
    for (const Case& c : cases) {
        cQString s(c.start);
        EXPECT_EQ(s.Replace(c.find, c.replacement, c.ignoreCase), c.hits) << c.start;
        EXPECT_EQ(S(s), c.expected) << c.start;
    }
    cQString s("aab");
    // A replacement of 0 removes the matching elements instead of writing terminators into the
    // text.
    EXPECT_EQ(s.ReplaceChar('a', 0), 2);
    EXPECT_EQ(S(s), "b");
    cQString e("a=b=c");
    // Replacing a character by itself changes nothing, but the hits are still counted.
    EXPECT_EQ(e.ReplaceChar('=', '='), 2);
    EXPECT_EQ(S(e), "a=b=c");
    EXPECT_EQ(e.ReplaceChar('=', '-'), 2);
    EXPECT_EQ(S(e), "a-b-c");
}

TEST(QStringEditing, PadTruncateKeep) {
    cQString s("ab");
    // The number is the total width, not the amount to add: two characters get three dots.
    s.PadRight(5, '.');
    EXPECT_EQ(S(s), "ab...");
    s.PadLeft(7, '0');
    EXPECT_EQ(S(s), "00ab...");
    // The text is already longer than 3, so padding neither adds nor cuts.
    s.PadLeft(3, 'x');
    EXPECT_EQ(S(s), "00ab...");
    s.Truncate(4);
    EXPECT_EQ(S(s), "00ab");
    // Truncate ignores a length beyond the text, and also a negative one.
    s.Truncate(9);
    s.Truncate(-1);
    EXPECT_EQ(S(s), "00ab");
    s.KeepRight(3);
    EXPECT_EQ(S(s), "0ab");
    s.KeepRight(5);
    s.KeepRight(-1);
    EXPECT_EQ(S(s), "0ab");
    cQString m("abcdef");
    m.KeepMid(2, 2);
    EXPECT_EQ(S(m), "cd");
    m = "abcdef";
    m.KeepMid(4);
    EXPECT_EQ(S(m), "ef");
    // A start past the end empties the string, whereas Truncate and KeepRight leave it alone when
    // out of range.
    m.KeepMid(9);
    EXPECT_EQ(S(m), "");
    cQString p;
    p.PadLeft(3, '*');
    EXPECT_EQ(S(p), "***");
}

TEST(QStringSubstrings, MidLeftRightSpans) {
    cQString s("abcdef");
    EXPECT_EQ(S(s.Mid(2)), "cdef");
    EXPECT_EQ(S(s.Mid(2, 2)), "cd");
    EXPECT_EQ(S(s.Mid(2, 99)), "cdef");
    EXPECT_EQ(S(s.Mid(6)), "");
    EXPECT_EQ(S(s.Mid(7, 1)), "");
    // A negative count means the whole text for Left but nothing for Right.
    EXPECT_EQ(S(s.Left(-1)), "abcdef");
    EXPECT_EQ(S(s.Left(2)), "ab");
    EXPECT_EQ(S(s.Left(99)), "abcdef");
    EXPECT_EQ(S(s.Right(-1)), "");
    EXPECT_EQ(S(s.Right(2)), "ef");
    EXPECT_EQ(S(s.Right(99)), "abcdef");
    // The argument is a set, not a sequence: the span runs over "a" and "b" and stops at "c".
    EXPECT_EQ(S(s.SpanIncluding("abx")), "ab");
    EXPECT_EQ(S(s.SpanIncluding("")), "");
    EXPECT_EQ(S(s.SpanExcluding("dc")), "ab");
    // With an empty set no element ends the span, so the whole text is returned.
    EXPECT_EQ(S(s.SpanExcluding("")), "abcdef");
    // The target has more room than the result needs, so its block must be reused; the capacity is
    // compared to show that.
    cQString out("keep the block");
    int capacity = out.GetCapacity();
    s.Mid(out, 1, 2);
    EXPECT_EQ(S(out), "bc");
    EXPECT_EQ(out.GetCapacity(), capacity);
    // Source and target are one string, so the part must be moved before the text is shortened or
    // its block given up.
    s.Mid(s, 1, 3);  // into itself
    EXPECT_EQ(S(s), "bcd");
}

TEST(QStringSearch, FindVariants) {
    cQString s("abcABCabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.Find('b', 2), 7);
    EXPECT_EQ(s.Find('B', 0, true), 1);
    EXPECT_EQ(s.Find('b', -1), -1);
    // The start equals the length, so there is nothing to search.
    EXPECT_EQ(s.Find('b', 9), -1);
    EXPECT_EQ(s.Find("ABC"), 3);
    EXPECT_EQ(s.Find("abc", 1), 6);
    EXPECT_EQ(s.Find("ABC", 4, true), 6);
    EXPECT_EQ(s.Find("bca", 7), -1);
    // An empty text is not found, not even at 0.
    EXPECT_EQ(s.Find(""), -1);
    EXPECT_EQ(s.Find(cQString("Ca"), 0, false), 5);
    EXPECT_EQ(s.ReverseFind('a'), 6);
    EXPECT_EQ(s.ReverseFind('a', -1), 6);
    // The second argument is the last index looked at: going down from 5, the lower-case "a" at 0
    // is the first hit. A negative or too large value starts at the end.
    EXPECT_EQ(s.ReverseFind('a', 5), 0);
    EXPECT_EQ(s.ReverseFind('A', 5, true), 3);
    EXPECT_EQ(s.ReverseFind('a', 50), 6);
    EXPECT_EQ(s.ReverseFind("abc"), 6);
    EXPECT_EQ(s.ReverseFind("ABC"), 3);
    // For a text, the second argument is the case flag; for a single character it is the start
    // index.
    EXPECT_EQ(s.ReverseFind("Abc", true), 6);
    EXPECT_EQ(s.ReverseFind(static_cast<const char*>(nullptr)), -1);
    // The earliest hit in the string counts, not the order of the set: "B" at 4 comes before "C"
    // at 5.
    EXPECT_EQ(s.FindOneOf("CB"), 4);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(s.FindOneOf(nullptr), -1);
    EXPECT_EQ(s.ReverseFindOneOf("ab", 5), 1);
    EXPECT_EQ(s.ReverseFindOneOf("ab"), 7);
    EXPECT_EQ(s.ReverseFindOneOf(nullptr, 3), -1);
}

TEST(QStringSearch, FindTextBounds) {
    cQString s("hello");
    struct Case {
        const char* text;
        // Going forward, the match may begin at start or later. Going backward, it must also end
        // by start: "he" from 0 fails because it reaches index 1, while "h" from 0 is found.
        int start, direction;
        int expected;
    } cases[] = {
        {"lo", 0, 1, 3},  {"lo", 3, 1, 3},     {"lo", 4, 1, -1},     {"he", 4, -1, 0},
        {"lo", 4, -1, 3}, {"he", 0, -1, -1},   {"h", 0, -1, 0},      {"l", 5, 1, -1},
        {"l", -1, 1, -1}, {"hello", 4, -1, 0}, {"hellox", 0, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.FindText(c.text, cQString::StrLen(c.text), c.start, c.direction, false),
                  c.expected)
            << c.text << " from " << c.start << " dir " << c.direction;
}

TEST(QStringCase, MakeLowerUpperByteWise) {
    cQString s("Abc\xC9\xE9\xDF\xFF\xD7");
    cQString lower(s);
    lower.MakeLower();
    // 0xD7 lies among the capitals but is the multiplication sign, so it has no lower case and
    // stays.
    EXPECT_EQ(S(lower), "abc\xE9\xE9\xDF\xFF\xD7");
    cQString upper(s);
    upper.MakeUpper();
    // 0xDF becomes a plain "S", so changing case keeps the length but can't always be undone.
    EXPECT_EQ(S(upper), "ABC\xC9\xC9S\xFF\xD7");
    EXPECT_EQ(cQString::ToLower('A'), 'a');
    EXPECT_EQ(cQString::ToLower(0xC9), -23);  // 0xE9 widened with its sign
    EXPECT_EQ(cQString::ToUpper(0xFF), -1);   // U+0178 doesn't fit a byte: unchanged
    EXPECT_EQ(cQString::ToUpper('1'), '1');
    EXPECT_EQ(cQString16::ToUpper(0xFF), 0x178);
    EXPECT_EQ(cQString16::ToLower(0x3A3), 0x3C3);
    // The final sigma has the same capital as the normal one, so lowering the result gives 0x3C3,
    // not 0x3C2.
    EXPECT_EQ(cQString16::ToUpper(0x3C2), 0x3A3);
    cQString16 g;
    g += static_cast<unsigned short>(0x391);
    g += static_cast<unsigned short>(0x3AC);
    g.MakeUpper();
    EXPECT_EQ(g.GetAt(0), 0x391);
    // The accented letter's capital isn't 0x20 below it as it is for plain letters: 0x3AC goes to
    // 0x386.
    EXPECT_EQ(g.GetAt(1), 0x386);
}

TEST(QStringCase, Trims) {
    cQString s(" \t\r\nab c\n ");
    s.TrimLeft();
    EXPECT_EQ(S(s), "ab c\n ");
    s.TrimRight();
    EXPECT_EQ(S(s), "ab c");
    // An empty set trims nothing; it isn't taken as a request for the default white space.
    s.TrimLeft("");
    EXPECT_EQ(S(s), "ab c");
    // The characters form a set, so "c", the space and "b" go in turn until "a" stops the trim.
    s.TrimRight("cb ");
    EXPECT_EQ(S(s), "a");
    cQString p("\"(hello!)\" ");
    p.TrimLeftPunct();
    EXPECT_EQ(S(p), "hello!)\" ");
    // The trailing space is removed along with the quote, bracket and exclamation mark.
    p.TrimRightPunct();
    EXPECT_EQ(S(p), "hello");
    cQString16 w;
    // 0x2014 is the em dash, which the wide form treats as punctuation on both sides.
    w += static_cast<unsigned short>(0x2014);
    w += static_cast<unsigned short>('x');
    w += static_cast<unsigned short>(0x2014);
    w.TrimLeftPunct();
    w.TrimRightPunct();
    EXPECT_EQ(w.GetLength(), 1);
}

TEST(QStringCompare, CompareChars) {
    struct Case {
        const char* a;
        const char* b;
        // The flag can reverse an order: as raw bytes 0xC9 is 201 and sorts after "e" at 101, but
        // its lower-case form is widened with its sign to -23 and sorts before it.
        bool ignoreCase;
        // The greatest number of elements compared, with -1 for no limit. With 2, "abc" and "abd"
        // are equal; with 0, so are any two texts.
        int maximum;
        int expected;
    } cases[] = {
        {"abc", "abd", false, 2, 0},   {"abc", "abd", false, -1, -1}, {"a", "ab", false, -1, -1},
        {"ab", "a", false, -1, 1},     {"", "", false, -1, 0},        {"x", "y", false, 0, 0},
        {"\xC9", "e", false, -1, 1},   {"\xC9", "e", true, -1, -1},   {"ABC", "abc", true, -1, 0},
        {"ABC", "abc", false, -1, -1}, {"abc", "ABD", true, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cQString::CompareChars(c.a, c.b, c.ignoreCase, c.maximum), c.expected)
            << c.a << " vs " << c.b;
    cQString16 a, b;
    a += static_cast<unsigned short>(0xC9);
    b += static_cast<unsigned short>('e');
    EXPECT_EQ(cQString16::CompareChars(a.GetData(), b.GetData(), true), 1);  // unsigned 16-bit
    EXPECT_EQ(cQString("Abc").CompareNoCase("aBC"), 0);
    EXPECT_EQ(cQString("Abc").Compare("aBC"), -1);
    EXPECT_EQ(cQString("abcd").Compare("abcx", 3), 0);
}

TEST(QStringCompare, Operators) {
    cQString a("apple"), b("banana");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a == "apple");
    EXPECT_TRUE("apple" == a);
    EXPECT_TRUE(a != b);
    EXPECT_EQ(S(a + b), "applebanana");
    EXPECT_EQ(S(a + "!"), "apple!");
    EXPECT_EQ(S("<" + a), "<apple");
    EXPECT_EQ(S(a + '.'), "apple.");
    EXPECT_EQ(S('.' + a), ".apple");
    cQString sum = a + b;
    // Five and six characters plus the terminator make 12, with no spare room from appending.
    EXPECT_EQ(sum.GetCapacity(), 12);  // sized for the total once
    cQString16 w = W("x") + W("y");
    EXPECT_TRUE(w == W("xy"));
}

// Strings that hold a 0 element order by their whole texts, so the ordering
// agrees with == (and with the hash) in both widths.
TEST(QStringCompare, OrderingAgreesWithEqualityOnTextsHoldingNul) {
    auto make8 = [](const std::string& text) {
        cQString s;
        // Appending with a length keeps 0 elements; the C string constructor would stop at the
        // first one.
        s.Append(text.data(), static_cast<int>(text.size()));
        return s;
    };
    auto make16 = [](const std::string& text) {
        cQString16 s;
        // Going through unsigned char makes 0xC9 the element 0x00C9; a signed char would widen to
        // 0xFFC9.
        for (char c : text) s += static_cast<unsigned short>(static_cast<unsigned char>(c));
        return s;
    };
    // The texts all differ, so two of them are equal just when their indexes are. Some differ only
    // after a 0, such as "a\0b" and "a\0c", which a comparison that stops at the first 0 would
    // call equal.
    const std::vector<std::string> texts = {"",
                                            std::string("\0", 1),
                                            "a",
                                            std::string("a\0", 2),
                                            std::string("a\0b", 3),
                                            std::string("a\0c", 3),
                                            "ab",
                                            std::string("ab\0", 3),
                                            "\xC9",
                                            std::string("\0\xC9", 2)};
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = 0; j < texts.size(); ++j) {
            const cQString a = make8(texts[i]), b = make8(texts[j]);
            const bool equal = i == j;
            EXPECT_EQ(a == b, equal) << i << " " << j;
            // Neither less than the other is what ordered containers take as equal, so it must
            // agree with ==.
            EXPECT_EQ(!(a < b) && !(b < a), equal) << i << " " << j;
            EXPECT_EQ(a <= b && a >= b, equal) << i << " " << j;
            EXPECT_EQ(a < b, texts[i] < texts[j]) << i << " " << j;  // unsigned bytes
            EXPECT_EQ(a > b, b < a);
            // The hash is checked in one direction only, since different texts may share a hash
            // value.
            if (equal) {
                EXPECT_EQ(std::hash<cQString>()(a), std::hash<cQString>()(b));
            }
            const cQString16 wa = make16(texts[i]), wb = make16(texts[j]);
            EXPECT_EQ(wa == wb, equal) << i << " " << j;
            EXPECT_EQ(wa < wb, texts[i] < texts[j]) << i << " " << j;
        }
    }
    // Without a 0 element the order is CompareChars's.
    EXPECT_TRUE(cQString("abc") < cQString("abd"));
    EXPECT_TRUE(cQString("a") < cQString("ab"));
    EXPECT_TRUE(cQString("e") < cQString("\xC9"));
}

TEST(QStringNumbers, ParseInteger) {
    struct Case {
        const char* text;
        int base;
        // False when a character is left over, even if digits were read: "12a" still yields 12
        // with position 2.
        bool ok;
        int64_t value;
        // Where parsing stopped. For a number that is too large, this is the digit that no longer
        // fits: 19 for twenty nines, with the value set to 0. The lower limit for negative numbers
        // is checked after the last digit, so -2^63 fails at 20. A minus sign in base 16 is
        // refused at 0.
        int position;
    } cases[] = {
        {"12a", 10, false, 12, 2},
        {"FF", 16, true, 255, 2},
        {"ff", 16, true, 255, 2},
        {"-12", 10, true, -12, 3},
        {"-12", 16, false, 0, 0},
        {"99999999999999999999", 10, false, 0, 19},
        {"18446744073709551615", 10, true, -1, 20},  // 2^64-1 read as unsigned
        {"18446744073709551616", 10, false, 0, 19},
        {"-9223372036854775807", 10, true, -9223372036854775807LL, 20},
        {"-9223372036854775808", 10, false, 0, 20},
        {"-", 10, false, 0, 1},
        {"-0", 10, false, 0, 2},
        {"0", 10, true, 0, 1},
        {"", 10, false, 0, 0},
        {"101", 2, true, 5, 3},
        {"102", 2, false, 2, 2},
        {"zz", 36, true, 1295, 2},
        {"Zz", 36, true, 1295, 2},
        {"A1", 10, false, 0, 0},
        {"12", 1, false, 0, 0},
        {"12", 37, false, 0, 0},
        {"FFFFFFFFFFFFFFFFF", 16, false, 0, 16},  // overflow detected exactly in base 16
        {"1111111111111111111111111111111111111111111111111111111111111111", 2, true, -1, 64},
        {"11111111111111111111111111111111111111111111111111111111111111111", 2, false, 0, 64},
    };
    for (const Case& c : cases) {
        cQString s(c.text);
        // A value that no row expects, so a call that failed to write its output would show.
        int64_t v = 77;
        int position = 0;
        EXPECT_EQ(s.ParseInteger(v, position, c.base), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
    cQString s("x123y");
    int64_t v;
    int position = 1;
    // The limit of 3 ends the reading before "y", so the parse succeeds although the text goes on.
    EXPECT_TRUE(s.ParseInteger(v, position, 10, 3));
    EXPECT_EQ(v, 123);
    EXPECT_EQ(position, 4);
}

TEST(QStringNumbers, IsIntegerAndToInt) {
    EXPECT_TRUE(cQString("2147483647").IsInteger());
    EXPECT_FALSE(cQString("2147483648").IsInteger());
    EXPECT_TRUE(cQString("-2147483648").IsInteger());
    EXPECT_FALSE(cQString("12 ").IsInteger());
    EXPECT_FALSE(cQString("").IsInteger());
    // 2^64 - 1 and 2^64 - 2^31 parse to -1 and INT32_MIN as 64-bit patterns, but
    // are far outside 32 bits.
    EXPECT_FALSE(cQString("18446744073709551615").IsInteger());
    EXPECT_FALSE(cQString("18446744071562067968").IsInteger());
    EXPECT_FALSE(cQString16(W("18446744073709551615")).IsInteger());
    // ToInt keeps the digits read before the first invalid character, where IsInteger would reject
    // the text.
    EXPECT_EQ(cQString("12a").ToInt(), 12);
    EXPECT_EQ(cQString("-12a").ToInt(), -12);
    // The arguments are the base and the start index; skipping "x" leaves 7f, which is 127.
    EXPECT_EQ(cQString("x7f").ToInt(16, 1), 127);
    EXPECT_EQ(cQString("4294967297").ToInt(), 1);  // low 32 bits
    // Overflow of 64 bits gives 0, not a clipped or wrapped value.
    EXPECT_EQ(cQString("99999999999999999999").ToInt64(), 0);
    EXPECT_EQ(cQString16(W("42")).ToInt(), 42);
}

TEST(QStringNumbers, FormatInteger) {
    struct Case {
        int64_t value;
        // Selects the 64-bit overload. It matters for negative values in base 16: -1 has 8 digits
        // in 32 bits and 16 in 64.
        bool wide;
        // The width is a minimum that includes the sign, and -1 asks for no padding.
        int base, width;
        // Zeros go between the sign and the digits, spaces before the sign: -5 in width 4 gives
        // "-005" or "  -5".
        bool zero, isUnsigned;
        const char* expected;
    } cases[] = {
        {255, false, 16, 4, true, false, "00FF"},
        {-5, false, 10, 4, false, false, "  -5"},
        {-5, false, 10, 4, true, false, "-005"},
        {-1, false, 16, -1, false, false, "FFFFFFFF"},
        {-1, false, 10, -1, false, true, "4294967295"},
        {-1, true, 16, -1, false, false, "FFFFFFFFFFFFFFFF"},
        {0, false, 10, -1, false, false, "0"},
        {INT32_MIN, false, 10, -1, false, false, "-2147483648"},
        {INT64_MIN, true, 10, -1, false, false, "-9223372036854775808"},
        {35, false, 36, 3, false, false, "  Z"},
        {5, false, 2, -1, false, false, "101"},
    };
    for (const Case& c : cases) {
        // The old text must be gone afterwards, since these calls don't ask to append.
        cQString s("old");
        bool ok = c.wide ? s.FormatInteger(c.value, c.base, false, c.width, c.zero, c.isUnsigned)
                         : s.FormatInteger(static_cast<int32_t>(c.value), c.base, false, c.width,
                                           c.zero, c.isUnsigned);
        EXPECT_TRUE(ok);
        EXPECT_EQ(S(s), c.expected) << c.value;
    }
    cQString s("n=");
    EXPECT_TRUE(s.FormatInteger(42, 10, true));
    EXPECT_EQ(S(s), "n=42");
    // Base 1 is refused before the string is touched.
    EXPECT_FALSE(s.FormatInteger(42, 1));
    EXPECT_EQ(S(s), "n=42");
    cQString16 w;
    w.FormatInteger(-7, 10, false, 3, true);
    EXPECT_TRUE(w == W("-07"));
}

TEST(QStringConversion, UTF8RoundTripAndCache) {
    const char* text = "Gen\xC3\xA8se \xE2\x82\xAC \xCE\xB1\xCF\x89";
    cQString16 w(text);
    // Sixteen bytes decode to eleven elements, since the accented and Greek letters take two bytes
    // each and the euro sign takes three.
    EXPECT_EQ(w.GetLength(), 11);
    EXPECT_EQ(w.GetAt(3), 0xE8);
    EXPECT_EQ(w.GetAt(7), 0x20AC);
    EXPECT_STREQ(w.GetUTF8(), text);
    cQString back(w);
    EXPECT_EQ(S(back), text);
    cQString fromPtr(&w);
    EXPECT_EQ(S(fromPtr), text);
    cQString16 fromUtf8Ptr(&back);
    EXPECT_TRUE(fromUtf8Ptr == w);
    const cQString16 constW(w);
    // A const string can give its UTF-8 form too.
    EXPECT_STREQ(constW.GetUTF8(), text);
    cQString plain("abc");
    // The narrow class returns its own data pointer, so no conversion or copy takes place.
    EXPECT_EQ(plain.GetUTF8(), plain.GetData());
}

TEST(QStringHash, EqualStringsHashEqual) {
    std::hash<cQString> h;
    // The same text is built in two ways, so the hash must depend on the text alone and not on how
    // the string was made.
    EXPECT_EQ(h(cQString("abc")), h(cQString("ab") + 'c'));
    EXPECT_NE(h(cQString("abc")), h(cQString("abd")));
}

}  // namespace
