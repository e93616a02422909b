/*
 * Checks four number helpers against fixed tables: Roman numerals, lengths in whole inches,
 * integer parsing in a given base, and integer square roots. The tables dwell on the edges, where
 * values are out of range, overflow or have no digits.
 */
#include "classlib/NumberFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Numerals exist for 1 to 3999; other values give a row of X's instead of an error.
TEST(NumberFormatTest, FormatRoman) {
    struct Case {
        int value;
        const char* roman;
    } cases[] = {
        {1, "I"},
        {4, "IV"},
        {9, "IX"},
        {14, "XIV"},
        {40, "XL"},
        {90, "XC"},
        {400, "CD"},
        {900, "CM"},
        {1994, "MCMXCIV"},
        {2024, "MMXXIV"},
        {3888, "MMMDCCCLXXXVIII"},
        {3999, "MMMCMXCIX"},
        {0, "XXXXXXXXXXXXXXX"},
        {4000, "XXXXXXXXXXXXXXX"},
        {-7, "XXXXXXXXXXXXXXX"},
        {INT_MIN, "XXXXXXXXXXXXXXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        cQString out("stale");
        FormatRoman(c.value, false, out);
        EXPECT_STREQ(out.GetData(), c.roman);
        FormatRoman(c.value, true, out);
        std::string lower(c.roman);
        // Shifting by the distance between the cases works because the expected strings hold
        // nothing but capital letters.
        for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
        EXPECT_EQ(std::string(out.GetData()), lower);
    }
}

// The scaled result is cut toward zero, not rounded: 2.5 cm is about 0.98 inches and gives 0, and
// -2.5 gives -2. Values beyond int stop at its limits.
TEST(NumberFormatTest, LengthToInches) {
    struct Case {
        const char* unit;
        double value, scale;
        bool known;
        int inches;
    } cases[] = {
        {"in", 3.9, 1, true, 3},        {"IN", 2, 1.5, true, 3},         {"inches", 7, 1, true, 7},
        {"cm", 12.7, 1, true, 5},       {"Cm", 2.5, 1, true, 0},         {"mm", 254, 1, true, 10},
        {"pt", 150, 1, true, 2},        {"pc", 13, 1, true, 2},          {"in", -2.5, 1, true, -2},
        {"in", 1e30, 1, true, INT_MAX}, {"in", -1e30, 1, true, INT_MIN}, {"px", 10, 1, false, 0},
        {"i", 10, 1, false, 0},         {"", 10, 1, false, 0},           {nullptr, 10, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit ? c.unit : "(null)");
        // A value no case expects, which shows that an unknown unit sets the output to 0.
        int out = 12345;
        EXPECT_EQ(LengthToInches(out, c.unit, c.value, c.scale), c.known);
        EXPECT_EQ(out, c.inches);
    }
}

// Without digits, or with a base outside 2 to 36, the end pointer stays at the very start, even
// after blanks or a sign were read.
TEST(NumberFormatTest, ParseLong) {
    struct Case {
        const char* text;
        int base;
        int32_t value;
        int end;  // offset of the end pointer
    } cases[] = {
        {" -1f", 16, -31, 4},
        {"\t+42x", 10, 42, 4},
        {"z", 36, 35, 1},
        {"Z", 36, 35, 1},
        {"19", 8, 1, 1},
        {"0x10", 16, 0, 1},  // no prefix handling: the x ends the number
        {"", 10, 0, 0},
        {"-", 10, 0, 0},
        {"  abc", 10, 0, 0},
        {"123", 1, 0, 0},
        {"123", 37, 0, 0},
        {"4294967295", 10, -1, 10},  // wraps to 32 bits
        {"2147483648", 10, INT32_MIN, 10},
        {"-2147483648", 10, INT32_MIN, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        EXPECT_EQ(ParseLong(c.text, &end, c.base), c.value);
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(ParseLong(c.text, nullptr, c.base), c.value);
    }
    // With null text the end pointer must be overwritten with null.
    const char* end = "x";
    EXPECT_EQ(ParseLong(nullptr, &end, 10), 0);
    EXPECT_EQ(end, nullptr);
}

TEST(NumberFormatTest, IntSqrt) {
    struct Case {
        uint32_t value, root;
    } cases[] = {
        {0, 0},
        {1, 1},
        {3, 1},
        {4, 2},
        {15, 3},
        {16, 4},
        {17, 4},
        {4294836224u, 65534},
        {4294836225u, 65535},
        {0xFFFFFFFFu, 65535},
    };
    for (const Case& c : cases) EXPECT_EQ(IntSqrt(c.value), c.root) << c.value;
    // Against the defining property, densely at the start and sparsely above.
    for (uint64_t v = 0; v <= 0xFFFFFFFFull; v += v < 100000 ? 1 : 9973 + v / 1000) {
        const uint64_t r = IntSqrt(static_cast<uint32_t>(v));
        ASSERT_LE(r * r, v);
        // For root 65535 the next square is 2 to the power 32, which needs 64 bits.
        ASSERT_GT((r + 1) * (r + 1), v);
    }
}

}  // namespace
