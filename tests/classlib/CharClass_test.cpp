/*
 * Checks the 8-bit and 16-bit character classifiers on chosen characters, against each other over
 * Latin-1, and against case folding over the whole range of each. ClassifyChar reports an upper, a
 * lower and a base form: letters have all three, digits and punctuation have zero case forms and
 * themselves as base, and unclassified characters fail. The folding test relies on that zero to
 * tell which characters have no lower form.
 */
#include "classlib/QString.h"

#include <gtest/gtest.h>

namespace {

struct Forms {
    bool classified;
    unsigned short upper, lower, base;
};

Forms Wide(int c) {
    // Zeroed first, so the zeros expected for an unclassified character hold whether or not
    // ClassifyChar writes to its outputs.
    Forms f{};
    f.classified = cQString16::ClassifyChar(c, &f.upper, &f.lower, &f.base);
    return f;
}

Forms Narrow(int c) {
    Forms f{};
    f.classified = cQString::ClassifyChar(c, &f.upper, &f.lower, &f.base);
    return f;
}

TEST(CharClass, ClassifyTable) {
    struct Case {
        int c;
        // True sends the character to cQString16, false to cQString.
        bool wide;
        // For 0xC9 the forms are itself, 0xE9 and a plain E. Case forms need not round-trip: 0x3C2
        // goes up to 0x3A3, whose lower form is 0x3C3. The narrow classifier also needs 16-bit
        // outputs, since the upper form of 0xFF is 0x178.
        Forms expected;
    } cases[] = {
        {'A', false, {true, 'A', 'a', 'A'}},
        {'z', false, {true, 'Z', 'z', 'z'}},
        {0xFF, false, {true, 0x178, 0xFF, 'y'}},
        {-1, false, {true, 0x178, 0xFF, 'y'}},  // the sign-widened byte classifies by its low byte
        {0xDF, false, {true, 'S', 0xDF, 0xDF}},
        {0xC9, false, {true, 0xC9, 0xE9, 'E'}},
        {0xE6, false, {true, 0xC6, 0xE6, 0xE6}},
        {0xD8, false, {true, 0xD8, 0xF8, 'O'}},
        {0xD7, false, {true, 0, 0, 0xD7}},
        {'5', false, {true, 0, 0, '5'}},
        {' ', false, {false, 0, 0, 0}},
        {0xAD, false, {false, 0, 0, 0}},
        {0x9F, false, {false, 0, 0, 0}},
        {0x178, true, {true, 0x178, 0xFF, 'Y'}},
        {0x3C2, true, {true, 0x3A3, 0x3C2, 0x3C2}},
        {0x390, true, {true, 0x390, 0x390, 0x3B9}},
        {0x386, true, {true, 0x386, 0x3AC, 0x391}},
        {0x3AC, true, {true, 0x386, 0x3AC, 0x3B1}},
        {0x3A3, true, {true, 0x3A3, 0x3C3, 0x3A3}},
        {0x3A2, true, {false, 0, 0, 0}},
        {0x3CA, true, {true, 0x3AA, 0x3CA, 0x3B9}},
        {0x3D2, true, {true, 0x3D2, 0x3D2, 0x3A5}},
        {0x3DB, true, {true, 0x3DA, 0x3DB, 0x3DB}},
        {0x100, true, {true, 0x100, 0x101, 'A'}},
        {0x107, true, {true, 0x106, 0x107, 'c'}},
        {0x131, true, {true, 0x130, 0x131, 'i'}},
        {0x133, true, {true, 0x132, 0x133, 0x133}},
        {0x137, true, {true, 0x136, 0x137, 'k'}},
        {0x138, true, {true, 0x138, 0x138, 0x138}},
        {0x139, true, {true, 0x139, 0x13A, 'L'}},
        {0x144, true, {true, 0x143, 0x144, 'n'}},
        {0x14B, true, {true, 0x14A, 0x14B, 'n'}},
        {0x152, true, {true, 0x152, 0x153, 0x152}},
        {0x175, true, {true, 0x174, 0x175, 'w'}},
        {0x176, true, {true, 0x176, 0x177, 'Y'}},
        {0x17E, true, {true, 0x17D, 0x17E, 'z'}},
        {0x192, true, {true, 0x191, 0x192, 'f'}},
        {0x191, true, {false, 0, 0, 0}},
        {0x1FD, true, {true, 0x1FC, 0x1FD, 0x1FD}},
        {0x1FE, true, {true, 0x1FE, 0x1FF, 'O'}},
        {0x5D0, true, {true, 0x5D0, 0x5D0, 0x5D0}},
        {0x25CC, true, {true, 0x25CC, 0x25CC, 0x25CC}},
        {0x2014, true, {true, 0, 0, 0x2014}},
        {0x0301, true, {false, 0, 0, 0}},
        {0xD800, true, {false, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Forms f = c.wide ? Wide(c.c) : Narrow(c.c);
        EXPECT_EQ(f.classified, c.expected.classified) << std::hex << c.c;
        EXPECT_EQ(f.upper, c.expected.upper) << std::hex << c.c;
        EXPECT_EQ(f.lower, c.expected.lower) << std::hex << c.c;
        EXPECT_EQ(f.base, c.expected.base) << std::hex << c.c;
    }
}

TEST(CharClass, WideAgreesWithNarrowOnLatin1) {
    for (int c = 0; c < 256; ++c) {
        Forms n = Narrow(c), w = Wide(c);
        EXPECT_EQ(n.classified, w.classified) << c;
        EXPECT_EQ(n.upper, w.upper) << c;
        EXPECT_EQ(n.lower, w.lower) << c;
        EXPECT_EQ(n.base, w.base) << c;
        EXPECT_EQ(cQString::IsPunct(c), cQString16::IsPunct(c)) << c;
        EXPECT_EQ(cQString::IsControl(c), cQString16::IsControl(c)) << c;
    }
}

TEST(CharClass, Tests) {
    EXPECT_TRUE(cQString16::IsPunct(0x2014));
    EXPECT_TRUE(cQString16::IsPunct(0x25CB));
    EXPECT_FALSE(cQString16::IsPunct(0x25CC));
    EXPECT_TRUE(cQString16::IsPunct(0x387));
    EXPECT_FALSE(cQString::IsPunct(0xAD));
    EXPECT_TRUE(cQString::IsPunct(0xA0));
    // Tab counts as a blank and newline as a control character; neither is both.
    EXPECT_FALSE(cQString::IsControl('\t'));
    EXPECT_TRUE(cQString::IsControl(0xAD));
    EXPECT_TRUE(cQString::IsControl('\n'));
    EXPECT_TRUE(cQString16::IsControl(0x85));
    // 0x10A has the low byte of a newline, so this would fail if the wide test looked at one byte
    // only.
    EXPECT_FALSE(cQString16::IsControl(0x100 + 10));
    EXPECT_TRUE(cQString::IsDigit('7'));
    EXPECT_FALSE(cQString::IsDigit('a'));
    EXPECT_TRUE(cQString::IsUpper('Q'));
    // ClassifyChar accepts a negative byte by its low bits, as the -1 row of the table shows, but
    // IsUpper does not.
    EXPECT_FALSE(
        cQString::IsUpper(static_cast<signed char>(0xC9)));  // negative byte: never a letter
    EXPECT_TRUE(cQString16::IsUpper(0xC9));
    EXPECT_TRUE(cQString16::IsLower(0x3C2));
    EXPECT_FALSE(cQString16::IsLower(0x2014));
    EXPECT_TRUE(cQString16::IsUpper(0x5D0));  // caseless letters are both
    EXPECT_TRUE(cQString16::IsLower(0x5D0));
    EXPECT_TRUE(cQString::IsBlank('\t'));
    EXPECT_FALSE(cQString::IsBlank('\n'));
}

TEST(CharClass, FoldCaseMatchesLowerForms) {
    for (int c = 0; c < 0x10000; ++c) {
        Forms f = Wide(c);
        // A zero lower form means the character has no case, so it must fold to itself.
        unsigned short expected =
            f.classified && f.lower ? f.lower : static_cast<unsigned short>(c);
        // ASSERT stops at the first mismatch, where EXPECT could report thousands.
        ASSERT_EQ(cQString16::FoldCase(static_cast<unsigned short>(c)), expected) << std::hex << c;
    }
    for (int c = 0; c < 256; ++c) {
        Forms f = Narrow(c);
        // FoldCase returns a single byte here, so the lower form is cut to its low eight bits
        // before comparing.
        unsigned expected = f.classified && f.lower ? (f.lower & 0xFF) : static_cast<unsigned>(c);
        // The result goes through unsigned char because a plain char may be signed: 0xE9 would
        // otherwise widen to 0xFFFFFFE9 and never match.
        ASSERT_EQ(static_cast<unsigned char>(cQString::FoldCase(static_cast<char>(c))), expected)
            << c;
    }
}

}  // namespace
