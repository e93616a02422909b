// The fixed tables are part of the book format. The whole tables are checked
// against their defining document by scripts/gen_html_tables.py --check; these
// tests pin ids that books and later stages switch on and the lookup rules.
#include "html/HTMLTagTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "html/HTMLTableData.h"
#include "html/HTMLTagAttributes.h"
#include "html/generated/HTMLIds.h"

// Pins the numeric ids behind tag, attribute and value names, and checks lookup in both
// directions. Hand-written pairs catch a renumbering that a round trip alone would miss, while
// loops bounded by the table counts send ids through their text and back. Misses differ by table:
// an unknown tag name gives 0, but an unknown attribute name or value gives -1, because attribute
// name 0 is a real entry, the empty name. The tests share no state and need no order.
TEST(HTMLTagTable, NamesFindTheirIds) {
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {
        {"a", 1},
        {"area", 2},
        {"blockquote", 7},
        {"body", 8},
        {"br", 9},
        {"font", 18},
        {"h1", 20},
        {"h9", 28},
        {"head", 29},
        {"hr", 30},
        {"html", 31},
        {"img", 33},
        {"keygen", 35},
        {"li", 38},
        {"meta", 41},
        {"p", 46},
        {"ls_attr", 47},
        {"ls_link", 50},
        {"ls-link", 50},
        {"ls_sync", 54},
        {"ls_woc", 56},
        {"pre", 57},
        {"style", 61},
        {"table", 64},
        {"td", 66},
        {"tr", 72},
        {"ul", 74},
        {"ls_relhdg", 76},
        {"div", 77},
        {"ls_if", 78},
        {"ls-else", 79},
        {"ls_endif", 80},
        // Not found: the text pseudo-element, the empty name, capitals (callers
        // lower-case), unlisted names, and underscores are not read as '-'.
        {"untagged_text", 0},
        {"untagged-text", 0},
        {"", 0},
        {"P", 0},
        {"span", 0},
        {"ls_links", 0},
        {"h10", 0},
        {"accept-charset", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TagIdFromName(c.name), c.id) << c.name;
    // A null name must give the same 0 as an unlisted one, so the lookup may not read through the
    // pointer.
    EXPECT_EQ(TagIdFromName(nullptr), 0);
}

TEST(HTMLTagTable, EveryIdRoundTripsThroughItsName) {
    std::set<std::string> seen;
    for (int32_t id = 1; id < kHTMLTagCount; ++id) {
        const char* name = TagNameFromId(id);
        // Two ids with one name could not both be found again, so the first duplicate ends the
        // test.
        ASSERT_TRUE(seen.insert(name).second) << "duplicate " << name;
        // The text pseudo-element has a name to print, but looking that name up gives 0, so its id
        // 75 is the one that does not come back.
        EXPECT_EQ(TagIdFromName(name), id == kTag_untagged_text ? 0 : id) << name;
    }
    EXPECT_STREQ(TagNameFromId(75), "untagged_text");
    EXPECT_STREQ(TagNameFromId(80), "ls_endif");
    // The sign is not dropped: 46 is "p", yet -46 has no name. Ids just past the last one, 80,
    // must not read beyond the table.
    for (int32_t id : {0, -1, -46, 81, 1000}) EXPECT_STREQ(TagNameFromId(id), "UNKNOWN TAG");
}

TEST(HTMLTagTable, VoidElementsAreExactlyTheListedTen) {
    std::set<int32_t> expected = {2, 9, 11, 30, 33, 34, 35, 41, 47, 54};
    std::set<int32_t> generated(kHTMLVoidTagIds, kHTMLVoidTagIds + kHTMLVoidTagCount);
    EXPECT_EQ(generated, expected);
    // The range runs well past both ends of the table, so negated ids such as -9 must answer false
    // although 9 is void.
    for (int32_t id = -100; id < 200; ++id)
        EXPECT_EQ(IsVoidElement(id), expected.count(id) == 1) << id;
}

TEST(HTMLTagTable, KnownNamesAndValuesKeepTheirIds) {
    struct Case {
        const char* text;
        int32_t nameId;   // FindKnownName
        int32_t valueId;  // FindKnownValue
    } cases[] = {
        {"", 0, -1},
        {"$contents", 1, -1},
        {"$textat", 3, -1},
        {"class", 28, -1},
        {"color", 34, -1},
        {"font-size", 51, -1},
        {"href", 60, -1},
        {"is_whitespace", 65, -1},
        {"ls_toc", 84, -1},
        {"style", 103, -1},
        {"untagged_text", 112, -1},
        {"width", 119, -1},
        {"A", -1, 1},
        {"I", -1, 2},
        {"a", -1, 3},
        {"bcv", -1, 9},
        {"i", -1, 40},
        {"ls_abbrev", -1, 69},
        {"verse", -1, 116},
        {"yes", -1, 123},
        {"Yes", -1, -1},
        {"ls_biblebooks", -1, 126},
        {"text", 107, 110},
        {"char", 23, 18},
        {"compact", 37, 24},
        {"data", 40, 26},
        {"CLASS", 28, -1},
        {"Font-Size", 51, -1},
        {"data-condition", -1, -1},
        {"yes ", -1, -1},
    };
    for (const Case& c : cases) {
        // Names match ignoring case, so "CLASS" finds 28, while values are case-sensitive: "A" is
        // 1, "a" is 3 and "Yes" is unknown. The two id spaces are separate, so "text" is 107 as a
        // name and 110 as a value.
        EXPECT_EQ(cHTMLTagAttributes::FindKnownName(c.text), c.nameId) << c.text;
        EXPECT_EQ(cHTMLTagAttributes::FindKnownValue(c.text), c.valueId) << c.text;
    }
}

TEST(HTMLTagTable, KnownTablesAreConsistent) {
    // Names: ids 0 to 119 find themselves; 120 repeats the empty name.
    for (int32_t id = 0; id < kHTMLKnownNameCount - 1; ++id) {
        const char* text = cHTMLTagAttributes::GetKnownNameText(id);
        EXPECT_EQ(cHTMLTagAttributes::FindKnownName(text), id) << text;
        // Lookup ignores the case of its input, so stored names are held to lower case as the one
        // form to compare with.
        for (const char* p = text; *p; ++p) EXPECT_FALSE(*p >= 'A' && *p <= 'Z') << text;
    }
    EXPECT_STREQ(cHTMLTagAttributes::GetKnownNameText(120), "");
    // Ids outside the table give an empty string, not null, so the text alone does not tell them
    // from id 120.
    EXPECT_STREQ(cHTMLTagAttributes::GetKnownNameText(121), "");
    EXPECT_STREQ(cHTMLTagAttributes::GetKnownNameText(-1), "");
    // Values: ids 1 to 126 find themselves; the empty value 0 is never found.
    for (int32_t id = 1; id < kHTMLKnownValueCount; ++id) {
        const char* text = cHTMLTagAttributes::GetKnownValueText(id);
        EXPECT_EQ(cHTMLTagAttributes::FindKnownValue(text), id) << text;
    }
    EXPECT_STREQ(cHTMLTagAttributes::GetKnownValueText(0), "");
    EXPECT_STREQ(cHTMLTagAttributes::GetKnownValueText(127), "");
    EXPECT_STREQ(cHTMLTagAttributes::GetKnownValueText(-5), "");
    // A name holding non-ASCII bytes is never known, however it is lowered.
    EXPECT_EQ(cHTMLTagAttributes::FindKnownName("cl\xC3\x80ss"), -1);
    EXPECT_EQ(FindHTMLKnownName("WIDTH", 5), 119);
    // The length counts, not the terminator: two bytes of "yes" are "ye", which is not listed.
    EXPECT_EQ(FindHTMLKnownValue("yes", 2), -1);
}
