/*
 * Checks null-tolerant memory and string wrappers, bounded string copies and Latin-1-aware
 * character tests against fixed expected values. Calls share one buffer within a test, so each
 * expected string is the result of the calls before it and the order of the statements matters.
 * Queries, comparisons and character classes run mostly from tables instead, where the rows are
 * independent. Refused arguments are tested both by their return value and by the buffer staying
 * as it was.
 */
#include "classlib/Portability.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

TEST(PortabilityTest, MemoryWrappersTolerateNull) {
    char buffer[8] = "abcdefg";
    EXPECT_EQ(MemCopy(nullptr, buffer, 3), nullptr);
    EXPECT_EQ(MemCopy(buffer, nullptr, 3), nullptr);
    EXPECT_EQ(MemMove(nullptr, buffer, 3), nullptr);
    EXPECT_EQ(MemSet(nullptr, 'x', 3), nullptr);
    ReverseBytes(nullptr, 4);
    EXPECT_STREQ(buffer, "abcdefg");

    // Source and destination share bytes 1 to 3. Copying "abcd" upwards one byte at a time from
    // the front would smear the first letter into "aaaaafg".
    EXPECT_EQ(MemMove(buffer + 1, buffer, 4), buffer + 1);  // overlapping
    EXPECT_STREQ(buffer, "aabcdfg");
    EXPECT_EQ(MemCopy(buffer, "xyz", 3), buffer);
    EXPECT_STREQ(buffer, "xyzcdfg");
    EXPECT_EQ(MemSet(buffer, '-', 2), buffer);
    EXPECT_STREQ(buffer, "--zcdfg");
    ReverseBytes(buffer, 7);
    EXPECT_STREQ(buffer, "gfdcz--");
    ReverseBytes(buffer, 0);
    ReverseBytes(buffer, -3);
    EXPECT_STREQ(buffer, "gfdcz--");
}

TEST(PortabilityTest, StringCopiesStayInTheirDestination) {
    char d[6];
    // The fill makes an unwritten byte recognisable: size 4 leaves room for "hel" and the
    // terminator, so d[4] must still be '#'.
    std::memset(d, '#', sizeof d);
    char guard[4] = "!!!";  // written past d only by an overflow
    EXPECT_EQ(SafeStrCpy(d, 4, "hello"), d);
    EXPECT_STREQ(d, "hel");
    EXPECT_EQ(d[4], '#');
    EXPECT_EQ(SafeStrCpy(d, sizeof d, "hi"), d);
    EXPECT_STREQ(d, "hi");
    EXPECT_EQ(SafeStrCpy(nullptr, 6, "hi"), nullptr);
    EXPECT_EQ(SafeStrCpy(d, 6, nullptr), nullptr);
    EXPECT_EQ(SafeStrCpy(d, 0, "hi"), nullptr);
    EXPECT_STREQ(d, "hi");

    // The smaller of the two limits wins: first the count of 2, then the size of 3, which is two
    // characters plus the terminator.
    EXPECT_EQ(SafeStrNCpy(d, sizeof d, "abcdef", 2), d);
    EXPECT_STREQ(d, "ab");
    EXPECT_EQ(SafeStrNCpy(d, 3, "abcdef", 5), d);
    EXPECT_STREQ(d, "ab");

    SafeStrCpy(d, sizeof d, "ab");
    // Six bytes hold five characters, so just "cde" fits behind "ab"; a full string then takes
    // nothing more.
    EXPECT_EQ(SafeStrCat(d, sizeof d, "cdefgh"), d);
    EXPECT_STREQ(d, "abcde");
    EXPECT_EQ(SafeStrCat(d, sizeof d, "x"), d);
    EXPECT_STREQ(d, "abcde");
    EXPECT_EQ(SafeStrCat(d, sizeof d, nullptr), nullptr);
    std::memset(d, 'z', sizeof d);  // not terminated within its size
    EXPECT_EQ(SafeStrCat(d, sizeof d, "a"), d);
    // A length of 5 shows that the call put a terminator in the last byte, without which strlen
    // would run past d.
    EXPECT_EQ(std::strlen(d), sizeof d - 1);
    EXPECT_STREQ(guard, "!!!");
}

TEST(PortabilityTest, StringQueries) {
    EXPECT_EQ(SafeStrLen(nullptr), 0u);
    EXPECT_EQ(SafeStrLen("abc"), 3u);
    const char* text = "needle in a haystack";
    EXPECT_EQ(SafeStrStr(text, "hay"), text + 12);
    EXPECT_EQ(SafeStrStr(text, "straw"), nullptr);
    EXPECT_EQ(SafeStrStr(nullptr, "a"), nullptr);
    EXPECT_EQ(SafeStrStr(text, nullptr), nullptr);

    // Parsing skips leading white space, takes one sign, stops at the first non-digit and clamps
    // to the int range instead of wrapping.
    struct Atoi {
        const char* text;
        int value;
    } atoi[] = {
        {" 42", 42},
        {"-17abc", -17},
        {"+5", 5},
        {"\n\t 9", 9},
        {"abc", 0},
        {"", 0},
        {nullptr, 0},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const Atoi& a : atoi) EXPECT_EQ(SafeAtoi(a.text), a.value) << (a.text ? a.text : "null");
}

TEST(PortabilityTest, ComparisonsSortNullFirst) {
    struct Case {
        const char* a;
        const char* b;
        // The expected values are exact, so the functions must answer -1, 0 or 1 and not just some
        // value of the right sign. The last column compares two characters at most, which makes
        // "abc" equal to "ab".
        int cmp, caseCmp, nCmp2;
    } cases[] = {
        {nullptr, nullptr, 0, 0, 0},
        {nullptr, "", -1, -1, -1},
        {"", nullptr, 1, 1, 1},
        {"abc", "abd", -1, -1, 0},
        {"abd", "abc", 1, 1, 0},
        {"ABC", "abc", -1, 0, -1},
        {"abc", "ab", 1, 1, 0},
        {"\xC9t\xE9", "\xE9T\xC9", -1, 0, -1},  // Latin-1 letters fold too
        {"\xE9", "a", 1, 1, 1},                 // bytes compare unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "null") + " / " + (c.b ? c.b : "null"));
        EXPECT_EQ(SafeStrCmp(c.a, c.b), c.cmp);
        EXPECT_EQ(SafeStrCaseCmp(c.a, c.b), c.caseCmp);
        EXPECT_EQ(SafeStrNCmp(c.a, c.b, 2), c.nCmp2);
    }
}

TEST(PortabilityTest, CharacterTestsUseTheEngineTables) {
    struct Case {
        // Codes come in as int, so a byte above 0x7F may arrive negative where char is signed:
        // 0xE9 then is -23 and must be classed like 233.
        int c;
        bool lower, upper, space, punct, digit;
    } cases[] = {
        {'a', true, false, false, false, false},
        {'Z', false, true, false, false, false},
        {'5', false, false, false, false, true},
        {' ', false, false, true, false, false},
        {'\t', false, false, true, false, false},
        {'\r', false, false, true, false, false},
        {'!', false, false, false, true, false},
        {0xE9, true, false, false, false, false},                     // é as a Latin-1 byte
        {static_cast<char>(0xE9), true, false, false, false, false},  // the same as a signed char
        {0xC9, false, true, false, false, false},
        {0xA0, false, false, false, true, false},  // no-break space is punctuation here
        {0xB2, false, false, false, true, false},  // superscript two is no digit
        {0x3B1, true, false, false, false, false},
        {0x391, false, true, false, false, false},
        {0x2014, false, false, false, true, false},
        {0x660, false, false, false, false, false},
        {0x10061, false, false, false, false, false},  // no UTF-16 unit
        {-1000, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(IsLowerChar(c.c), c.lower);
        EXPECT_EQ(IsUpperChar(c.c), c.upper);
        EXPECT_EQ(IsSpaceChar(c.c), c.space);
        EXPECT_EQ(IsPunctChar(c.c), c.punct);
        EXPECT_EQ(IsDigitChar(c.c), c.digit);
    }
    EXPECT_EQ(ToLowerChar('A'), 'a');
    EXPECT_EQ(ToLowerChar('a'), 'a');
    EXPECT_EQ(ToLowerChar(0xC9), 0xE9);
    EXPECT_EQ(ToLowerChar(static_cast<char>(0xC9)), 0xE9);
    EXPECT_EQ(ToUpperChar(0xE9), 0xC9);
    EXPECT_EQ(ToUpperChar(0xDF), 'S');
    EXPECT_EQ(ToUpperChar(0xFF), 0xFF);  // its capital does not fit a byte
    EXPECT_EQ(ToUpperChar('1'), '1');
}

}  // namespace
