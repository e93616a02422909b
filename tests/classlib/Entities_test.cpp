/*
 * Checks the conversion between HTML entity references and character codes in both directions, for
 * 8-bit and 16-bit strings. Names are first looked up alone, then as references with their leading
 * '&', and finally inside running text that is decoded in place. A markup flag runs through these
 * calls: without it, references to the characters that matter to HTML itself, and the name nbsp,
 * are left undecoded. The name tables are then checked for order, for a round trip through both
 * directions and against a list taken from Python.
 */
#include "classlib/Entities.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/EntityTables.h"

namespace {

using Units = std::vector<unsigned short>;

// Lets the cases use u"" literals where the library takes unsigned short. The text ends at the
// first zero unit.
cQString16 Str(const char16_t* text) {
    return cQString16(reinterpret_cast<const unsigned short*>(text));
}

// A vector can be compared by value and is printed element by element when a check fails.
Units Vec(const cQString16& s) {
    return Units(s.GetData(), s.GetData() + s.GetLength());
}

Units Vec(const char16_t* text) {
    return Vec(Str(text));
}

unsigned short NameCode(const char16_t* name, bool markup) {
    return EntityNameToCode(reinterpret_cast<const unsigned short*>(name), markup);
}

TEST(Entities, NameToCode) {
    // A code of 0 means that the name is not accepted. The two columns differ just for the names
    // and numbers that need the markup flag: "#38" gives 0 without it and 38 with it, while "#39"
    // gives 39 either way. A name may end at the terminator or at a ';'.
    struct Case {
        const char16_t* name;
        unsigned short withoutMarkup, withMarkup;
    } cases[] = {
        {u"eacute", 233, 233},
        {u"Eacute", 201, 201},
        {u"EACUTE", 0, 0},
        {u"eacute;rest", 233, 233},
        {u"eacutex", 0, 0},
        {u"apos", 39, 39},
        {u"amp", 0, 38},
        {u"ampx", 0, 38},  // the markup names match as prefixes
        {u"nbsp", 0, 160},
        {u"lt", 0, 60},
        {u"gt;", 0, 62},
        {u"quot", 0, 34},
        {u"sup", 8835, 8835},  // neighbours in the sorted table
        {u"sup;", 8835, 8835},
        {u"sup1", 185, 185},
        {u"sup2;", 178, 178},
        {u"supe", 8839, 8839},
        {u"AElig", 198, 198},
        {u"zwnj", 8204, 8204},
        {u"#x41", 65, 65},
        {u"#X41", 65, 65},
        {u"#x4a", 74, 74},
        {u"#65", 65, 65},
        {u"#65abc", 65, 65},  // the leading digits count
        {u"#0065", 65, 65},
        {u"#xFFFF", 0xFFFF, 0xFFFF},
        {u"#x10000", 0, 0},  // no single 16-bit code
        {u"#99999999999999999999999", 0, 0},
        {u"#0", 0, 0},
        {u"#-5", 0, 0},
        {u"#", 0, 0},
        {u"#x", 0, 0},
        {u"#x-41", 0, 0},
        {u"# 65", 0, 0},
        {u"#38", 0, 38},  // numeric forms of the markup characters
        {u"#x3C", 0, 60},
        {u"#62", 0, 62},
        {u"#34", 0, 34},
        {u"#39", 39, 39},
        {u"#160", 160, 160},
        {u"\u0167t", 0, 0},  // would be "gt" cut to bytes
        {u"e\u0161cute", 0, 0},
        {u"amp\u00E9", 0, 0},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        // Used for the failure message only; narrowing the units can garble names outside ASCII
        // there.
        const std::u16string name(c.name);
        EXPECT_EQ(NameCode(c.name, false), c.withoutMarkup)
            << std::string(name.begin(), name.end());
        EXPECT_EQ(NameCode(c.name, true), c.withMarkup) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(EntityNameToCode(nullptr, true), 0);
}

TEST(Entities, ReferenceToCode) {
    // The first character is skipped without being checked. In UTF-8 it may take several bytes,
    // and all of them have to be skipped for the name to start at the right place.
    struct Case {
        const char* reference;
        bool markup;
        unsigned short code;
    } cases[] = {
        {"&eacute;", false, 233},
        {"&sup;", false, 8835},
        {"&sup1;", false, 185},
        {"&amp;", false, 0},
        {"&amp;", true, 38},
        {"&#x263A;", false, 0x263A},
        {"&caf\xC3\xA9;", true, 0},
        {"\xC3\xA9"
         "eacute",
         false, 233},  // the first character is skipped whole
        {"&", true, 0},
        {"", true, 0},
        {nullptr, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntityToCode(c.reference, c.markup), c.code) << (c.reference ? c.reference : "");
        // The null case ends here because the steps below build a string from the pointer.
        if (!c.reference) continue;
        // The constructor decodes the UTF-8, so a two-byte character becomes one element and the
        // 16-bit overload sees the same text.
        const cQString16 wide(c.reference);
        EXPECT_EQ(EntityToCode(wide.GetData(), c.markup), c.code) << c.reference;
    }
    // A bare nullptr would fit both overloads, so the cast picks the 16-bit one.
    EXPECT_EQ(EntityToCode(static_cast<const unsigned short*>(nullptr), true), 0);
}

TEST(Entities, DecodeEntities) {
    // Text that can't be decoded must come through unchanged, including its '&' and ';'. In
    // "&&lt;&;&lt" only the middle "&lt;" is a whole reference, so the result is "&<&;&lt".
    // Decoding is stricter than EntityNameToCode, which accepts "ampx" by its prefix, whereas
    // "&ampx;" stays as written.
    struct Case {
        const char16_t* text;
        bool markup;
        const char16_t* expected;
    } cases[] = {
        {u"&amp;lt;", true, u"&lt;"},  // a decoded '&' is not decoded again
        {u"&amp;lt;", false, u"&amp;lt;"},
        {u"&lt", true, u"&lt"},
        {u"a &lt b;", false, u"a &lt b;"},  // the name runs to the next ';'
        {u"a &lt b;", true, u"a &lt b;"},   // only a whole name is decoded, so no text is lost
        {u"&lté;", true, u"&lté;"},
        {u"&#0;", true, u"&#0;"},
        {u"caf&eacute; &Eacute;t&eacute;", false, u"caf\u00E9 \u00C9t\u00E9"},
        {u"&nbsp;&#160;", false, u"&nbsp;\u00A0"},
        {u"&nbsp;", true, u"\u00A0"},
        {u"&#38;&#60;&#62;&#34;&#39;", false, u"&#38;&#60;&#62;&#34;'"},
        {u"&#38;&#x3c;&#62;&#34;", true, u"&<>\""},
        {u"&#x1F600;!", false, u"\U0001F600!"},  // a surrogate pair
        {u"&#128512;", true, u"\U0001F600"},
        {u"&#x10FFFF;", true, u"\U0010FFFF"},
        {u"&#x110000;", true, u"&#x110000;"},
        {u"&#-65;", true, u"&#-65;"},
        {u"&&lt;&;&lt", true, u"&<&;&lt"},
        {u"&foo;&lt;", true, u"&foo;<"},
        {u"&ampx;", true, u"&ampx;"},
        {u"&#65x;&#x41 ;", true, u"&#65x;&#x41 ;"},  // digits with anything after stay as written
        {u"&#x4\u0010;&#x4\u0019;", true, u"&#x4\u0010;&#x4\u0019;"},  // controls are not digits
        {u"&#x4A;&#x4a;", true, u"JJ"},
        {u"&\u0167t;", true, u"&\u0167t;"},
        {u"&a;", true, u"&a;"},  // fewer than four elements from the '&'
        {u"&Mu;", true, u"\u039C"},
        {u"x&#9;y", false, u"x\ty"},
        {u"&&&&", true, u"&&&&"},
        {u"", true, u""},
    };
    for (const Case& c : cases) {
        // DecodeEntities changes its argument, so each case works on a fresh copy.
        cQString16 text = Str(c.text);
        DecodeEntities(text, c.markup);
        EXPECT_EQ(Vec(text), Vec(c.expected))
            << std::string(c.text, c.text + std::u16string(c.text).size());
        // UTF-8 text decodes to the UTF-8 of the same characters.
        cQString utf8(Str(c.text).GetUTF8());
        DecodeEntities(utf8, c.markup);
        // The pointer from GetUTF8 belongs to a temporary string, which lives until the end of
        // this statement.
        EXPECT_STREQ(utf8.GetData(), Str(c.expected).GetUTF8())
            << std::string(c.text, c.text + std::u16string(c.text).size());
    }

    cQString16 empty;
    DecodeEntities(empty, true);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Entities, DecodeManyAmpersandsWithoutSemicolon) {
    // Every '&' looks for the next ';' and checks its name for elements above
    // 0x7F; both scans are shared, so this stays linear.
    std::u16string text(200000, u'&');
    text += u"amp;é&lt;";
    cQString16 s = Str(text.c_str());
    DecodeEntities(s, true);
    // Only the last of the 200000 ampersands starts "&amp;". The 199999 before it stay, then come
    // the decoded '&', the é and the '<', which makes 200002.
    ASSERT_EQ(s.GetLength(), 200002);
    EXPECT_EQ(s.GetData()[199999], '&');
    EXPECT_EQ(s.GetData()[200000], 0xE9);
    EXPECT_EQ(s.GetData()[200001], '<');
}

TEST(Entities, CodeToEntity) {
    // Codes from 0x80 up get their name if the table has one, otherwise a hex reference in
    // upper-case digits. Lower codes and negative ones need no reference and give false.
    struct Case {
        int code;
        bool result;
        const char* expected;
    } cases[] = {
        {233, true, "&eacute;"},
        {160, true, "&nbsp;"},
        {0x263A, true, "&#x263A;"},
        {8835, true, "&sup;"},
        {0x1F600, true, "&#x1F600;"},
        {0x80, true, "&#x80;"},
        {65, false, ""},
        {39, false, ""},
        {-1, false, ""},
    };
    for (const Case& c : cases) {
        // Old content must be gone even when the result is false, so both strings start out
        // filled.
        cQString narrow("junk");
        cQString16 wide("junk");
        EXPECT_EQ(CodeToEntity(c.code, narrow), c.result) << c.code;
        EXPECT_EQ(CodeToEntity(c.code, wide), c.result) << c.code;
        EXPECT_STREQ(narrow.GetData(), c.expected) << c.code;
        EXPECT_EQ(cQString(wide), cQString(c.expected)) << c.code;
    }
}

TEST(Entities, TableIsSortedAndRoundTrips) {
    // Strictly less also rules out duplicate names. The comparison is by character code, so
    // upper-case letters come before lower-case ones.
    for (int i = 1; i < kEntityCount; ++i)
        EXPECT_LT(std::string(kEntities[i - 1].name), std::string(kEntities[i].name)) << i;
    for (const sEntityRow& row : kEntities) {
        cQString16 reference;
        // ASCII codes such as 39 for apos are read as entities but never written as such.
        if (row.code < 128) {
            EXPECT_FALSE(CodeToEntity(row.code, reference)) << row.name;
            continue;
        }
        ASSERT_TRUE(CodeToEntity(row.code, reference)) << row.name;
        // This also requires every code from 128 up to have a single name in the table; with two,
        // one of them would come back under the other's name.
        EXPECT_EQ(cQString(reference), "&" + cQString(row.name) + ";");
        // Decoding without the markup flag must be enough, as the names that need the flag are
        // kept in kMarkupEntities.
        DecodeEntities(reference, false);
        EXPECT_EQ(Vec(reference), Units{row.code}) << row.name;
    }
}

// Python's html.entities (tests/data/html_entities_python.txt, made by
// scripts/gen_entity_golden.py). name2codepoint is HTML 4.01, as the tables are;
// the two differ only in that apos is not an HTML 4.01 name (the html5 table
// agrees with 39). The html5 table differs on lang and rang, which HTML 5
// moved to U+27E8 and U+27E9; the tables keep HTML 4.01's U+2329 and U+232A.
TEST(Entities, AgreeWithPythonHtmlEntities) {
    std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/html_entities_python.txt");
    ASSERT_TRUE(in) << "tests/data/html_entities_python.txt is missing";
    // These names must be refused without the markup flag and accepted with it.
    const std::set<std::string> markupNames = {"amp", "gt", "lt", "nbsp", "quot"};
    std::set<std::string> seen, html5Differs;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, html4, html5;
        // The second column is decimal and the third hexadecimal; a "-" marks a name which that
        // table lacks.
        fields >> name >> html4 >> html5;
        seen.insert(name);
        const Units wideName(name.begin(), name.end());
        Units terminated = wideName;
        // EntityNameToCode gets no length, so the copied name needs its own terminator.
        terminated.push_back(0);
        const unsigned short plain = EntityNameToCode(terminated.data(), false);
        const unsigned short markup = EntityNameToCode(terminated.data(), true);
        if (html4 == "-") {
            EXPECT_EQ(name, "apos");
            EXPECT_EQ(html5, "27");
            EXPECT_EQ(plain, 39);
            continue;
        }
        const unsigned short code = static_cast<unsigned short>(std::stoul(html4));
        if (markupNames.count(name)) {
            EXPECT_EQ(plain, 0) << name;
            EXPECT_EQ(markup, code) << name;
        } else {
            EXPECT_EQ(plain, code) << name;
            EXPECT_EQ(markup, code) << name;
        }
        // The differences are collected and compared as a whole after the loop, so an extra one
        // fails the test as well as a missing one.
        if (html5 != "-" && std::stoul(html5, nullptr, 16) != code) html5Differs.insert(name);
    }
    EXPECT_EQ(seen.size(), 253u);  // 252 HTML 4.01 names and apos
    EXPECT_EQ(html5Differs, (std::set<std::string>{"lang", "rang"}));
    // The loop above showed that the listed names are known; this is the other direction, that the
    // tables hold no name beyond the list.
    for (const sEntityRow& row : kEntities) EXPECT_TRUE(seen.count(row.name)) << row.name;
    for (const sEntityRow& row : kMarkupEntities) EXPECT_TRUE(seen.count(row.name)) << row.name;
}

}  // namespace
