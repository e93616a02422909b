/*
 * Checks wildcard matching of a pattern against a text, and the test for whether a text holds
 * wildcards at all. Cases are written in UTF-8 and go through Check, which runs them on both
 * cQString and cQString16 and expects one answer from the two. The groups of cases build up from
 * literals, stars and word ends to single characters with combining marks, and then to bracketed
 * alternatives.
 */
#include "classlib/WildcardMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* pattern;  // UTF-8
    const char* text;     // UTF-8
    bool caseSensitive;
    bool matches;
};

// The 8-bit string holds several bytes for an accented letter and the 16-bit one a single unit, so
// equal results require matching by character and not by element. The trace names the failing
// pair, which a line number inside this loop would not.
void Check(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text + (c.caseSensitive ? " (cs)" : ""));
        EXPECT_EQ(WildcardMatch(cQString16(c.pattern), cQString16(c.text), c.caseSensitive),
                  c.matches);
        EXPECT_EQ(WildcardMatch(cQString(c.pattern), cQString(c.text), c.caseSensitive), c.matches);
    }
}

TEST(WildcardMatchTest, LiteralsStarsAndWords) {
    // A leading '-' inverts the result of the whole pattern. Stars do not cross blanks, and a run
    // of blanks in the pattern matches a run of other white space. The long "a*a*" patterns fail
    // only at their last letter, where trying every split between the stars would take far too
    // long.
    const Case cases[] = {
        {"bless*", "blessing others", false, true},
        {"-bless*", "blessing others", false, false},
        {"-bless*", "curse", false, true},
        {"bless", "bless", false, true},
        {"bless", "bless others", false, true},  // a prefix that ends a word
        {"bless", "blessing", false, false},
        {"bless", "bles", false, false},
        {"BLESS", "bless", false, true},
        {"BLESS", "bless", true, false},
        {"", "", false, true},
        {"", "word", false, false},
        {"*", "anything at all", false, true},
        {"*ing", "blessing", false, true},
        {"*ing", "bless", false, false},
        {"b*s", "bless", false, true},
        {"b*s", "blessing", false, false},
        {"b**_*s", "bless", false, true},         // stars and marks after a star merge
        {"*ing", "bless singing", false, false},  // a star stays within its word
        {"* others", "blessing others", false, true},
        {"* others", "blessing", false, false},
        {"bless  others", "bless \t others", false, true},
        {"bless others", "blessothers", false, false},
        {"a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false},
        {"a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false, true},
    };
    Check(cases, std::size(cases));
}

TEST(WildcardMatchTest, QuestionMarksAndCombiningMarks) {
    const Case cases[] = {
        {"b?ss", "bless", false, false},  // one character per '?'
        {"bl?ss", "bless", false, true},
        {"?", "e\xCC\x81", false, true},  // e + U+0301 is one character with its mark
        {"??", "e\xCC\x81", false, false},
        {"?", "\xCC\x81", false, false},  // a mark alone is no character
        {"?", " ", false, false},
        {"?", "", false, false},
        {"e", "e\xCC\x81", false, false},
        {"e_", "e\xCC\x81", false, true},
        {"e_", "e", false, true},  // a run may be empty
        {"e_", "e\xCC\x81\xCC\x88", false, true},
        {"\xC3\x89*", "\xC3\xA9toile", false, true},  // É folds to é
        {"\xC3\x89*", "\xC3\xA9toile", true, false},
    };
    Check(cases, std::size(cases));
}

TEST(WildcardMatchTest, Groups) {
    // Unquoted characters are single alternatives and quoted ones are whole strings. The choice is
    // not revisited: on "bless", ["bl"|b] takes "bl", which leaves "ess", so "ess" after the group
    // matches and "less" does not. A negated string skips as many characters as it has: [!"un"]do
    // steps over "re" in "redo" and then matches "do". As the last item it accepts a remainder of
    // another length, such as "done".
    const Case cases[] = {
        {"[a-c]at", "bat", false, true},
        {"[a-c]at", "dat", false, false},
        {"[A-C]at", "bat", false, true},
        {"[A-C]at", "bat", true, false},
        {"[!a-c]at", "dat", false, true},
        {"[!a-c]at", "bat", false, false},
        {"[xyz]", "y", false, true},
        {"[a|b]x", "bx", false, true},
        {"[ a | b ]x", "bx", false, true},  // blanks around alternatives are ignored
        {"[\"bl\"|b]ess", "bless", false, true},
        {"[\"bl\"|b]less", "bless", false, false},  // the longest alternative wins
        {"[\"un\"|\"re\"]do", "redo", false, true},
        {"[\"UN\"]do", "undo", false, true},
        {"[!\"un\"]do", "undo", false, false},  // a negated match fails the pattern
        {"[!\"un\"]do", "redo", false, true},   // otherwise it consumes its length
        {"re[!\"do\"]", "redo", false, false},
        {"re[!\"do\"]", "redone", false, true},  // at the end: anything but exactly it
        {"re[!\"do\"]", "remake", false, true},
        {"[!x]", "", false, false},
        {"[abc", "a", false, false},        // no closing bracket
        {"[\"a]\"]x", "a]x", false, true},  // ']' inside quotes does not close
        {"[a|\"xyz\"]", "xyz", false, true},
    };
    Check(cases, std::size(cases));
}

TEST(WildcardMatchTest, HasWildcards) {
    // A '-' counts only at the start, where it negates, and a ']' without an opening bracket is
    // plain text.
    struct HasCase {
        const char* text;
        bool has;
    } cases[] = {
        {"word", false}, {"wo*", true},  {"w?rd", true}, {"e_", true},   {"[ab]", true},
        {"-word", true}, {"a-b", false}, {"", false},    {"ab]", false},
    };
    for (const HasCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasWildcards(cQString(c.text)), c.has);
        EXPECT_EQ(HasWildcards(cQString16(c.text)), c.has);
    }
}

}  // namespace
