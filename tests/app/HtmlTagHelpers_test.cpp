/*
 * Pins down the HTML tag helpers with tables of cases, each test looping over its rows and
 * comparing exact results. The path starts with finding a tag in running text, goes on to reading
 * its attributes, name and kind, and ends with rebuilding it with one more attribute. Decoding of
 * URL-encoded text, searching without regard to case and finding runs of characters from a set are
 * checked beside it. The tests share no state, only a range constant and a small wrapper, so they
 * can run in any order. Many rows hold malformed markup, whose results are as much a part of the
 * contract as those of good tags.
 */
#include "app/HtmlTagHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vf::TextRange;

// Half the largest size_t, so that adding a small location such as 3 to it cannot wrap round to a
// low end.
constexpr size_t kAll = static_cast<size_t>(-1) / 2;

// Turns the range found into its text, so that a table can hold plain strings. The check of
// found() comes first because substr throws when the location lies past the end of the text.
std::string TagIn(const std::string& text, TextRange range = {0, kAll}) {
    TextRange r = vf::rangeOfHtmlTagInRange(text, range);
    return r.found() ? text.substr(r.location, r.length) : "<not found>";
}

TEST(HtmlTagScanner, FindsTheFirstCompleteTag) {
    struct Case {
        const char* text;
        const char* tag;
    };
    // A '>' inside a quoted value does not end the tag, so the second row runs on to its last '>'.
    // An open quote takes in everything after it: the row ending in "<b>" finds nothing, since the
    // scan does not start again at the later '<'.
    const Case cases[] = {
        {"plain <b>bold</b>", "<b>"},
        {"<a href=\"x>y\" title='p>q'>link</a>", "<a href=\"x>y\" title='p>q'>"},
        {"<a href = \"x>y\">", "<a href = \"x>y\">"},
        {"<img src=x.png alt=a>", "<img src=x.png alt=a>"},
        {"<p\tclass=x\t>", "<p\tclass=x\t>"},
        {"1 < 2 and 3 > 2", "< 2 and 3 >"},  // running text: to the next '>'
        {"<>", "<>"},
        {"<p a=>", "<p a=>"},
        {"<p a= >", "<p a= >"},
        // A line end is no separator here: the name runs on to the '>'.
        {"<a\nhref=\"q>r\">", "<a\nhref=\"q>"},
        // Not found: a lone '<', a tag cut by the end, a quote never closed.
        {"1 < 2", "<not found>"},
        {"<b", "<not found>"},
        {"<a href=\"x>", "<not found>"},
        {"<a title='it> and then <b>", "<not found>"},
        {"no tags", "<not found>"},
        {"", "<not found>"},
    };
    for (const Case& c : cases) EXPECT_EQ(TagIn(c.text), c.tag) << c.text;
}

TEST(HtmlTagScanner, KeepsWithinTheRange) {
    // The '<' of the first tag is at 2 and its '>' at 4; the second tag takes 7 to 9. A range from
    // 3 thus misses the first tag, and one of length 5 is the shortest from 0 that holds it whole.
    const std::string text = "ab<i>cd<b>ef";
    EXPECT_EQ(TagIn(text, {3, kAll}), "<b>");
    EXPECT_EQ(TagIn(text, {0, 4}), "<not found>");  // the tag ends past the range
    EXPECT_EQ(TagIn(text, {0, 5}), "<i>");
    EXPECT_EQ(TagIn(text, {text.size(), 0}), "<not found>");
    // A location past the end gives not found, as does one exactly at the end.
    EXPECT_EQ(TagIn(text, {text.size() + 5, 1}), "<not found>");
    TextRange r = vf::rangeOfHtmlTagInRange(text, {3, kAll});
    // The location counts from the start of the text, not of the range: 7 rather than 4.
    EXPECT_EQ(r, (TextRange{7, 3}));
}

TEST(HtmlTagAttributes, ReadsNamesAndValues) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* tag;
        Pairs attributes;
    };
    // Entries are compared as an ordered list, so their order matters too. A bare attribute has
    // its own name as its value.
    const Case cases[] = {
        {"<p class=\"x\" hidden>", {{"class", "x"}, {"hidden", "hidden"}}},
        {"<p>", {}},
        {"<h2 ID='A' ls_toc=index>", {{"ID", "A"}, {"ls_toc", "index"}}},
        {"<a title='say \"hi\"' href=\"it's\">", {{"title", "say \"hi\""}, {"href", "it's"}}},
        {"<p\r\nclass=\r\n\"x\"\nid=y>", {{"class", "x"}, {"id", "y"}}},
        {"<p a=1 b=2 a=3>", {{"a", "3"}, {"b", "2"}}},  // the first place, the last value
        {"<!if INTERNAL MAC>", {{"INTERNAL", "INTERNAL"}, {"MAC", "MAC"}}},
        // A blank before '=' makes a bare attribute; the '=' then ends the reading.
        {"<p a =\"x\" b=y>", {{"a", "a"}}},
        // An empty quoted value ends the reading, unstored.
        {"<p a=\"\" b=y>", {}},
        {"<p b=y a=''>", {{"b", "y"}}},
        // A quoted value that runs to the end is not stored.
        {"<p b=y a=\"x>", {{"b", "y"}}},
        // A name that runs to the end of the text is dropped.
        {"<p a=1 hidden", {{"a", "1"}}},
        {"<p a=", {}},
    };
    for (const Case& c : cases) {
        std::optional<vf::HtmlAttributes> a = vf::dictionaryOfAttributesFromString(c.tag);
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(a.has_value()) << c.tag;
        EXPECT_EQ(a->entries(), c.attributes) << c.tag;
    }
    // No value at all means the text is not a tag with a name right after the '<'. That differs
    // from "<p>", which gives an empty list.
    for (const char* notATag : {"", "p class=x", "<", "<>", "< p>", "<\np>"})
        EXPECT_FALSE(vf::dictionaryOfAttributesFromString(notATag).has_value()) << notATag;
    vf::HtmlAttributes a = *vf::dictionaryOfAttributesFromString("<p Class=x>");
    EXPECT_EQ(a.Find("class"), nullptr);  // names keep their case
    ASSERT_NE(a.Find("Class"), nullptr);
    EXPECT_EQ(*a.Find("Class"), "x");
}

TEST(HtmlTagNames, NameAndKind) {
    struct Case {
        const char* tag;
        const char* name;
        bool closing, selfClosing, blockLevel;
    };
    // The name ends at a blank, tab, line end or '>' and is put in lower case. A leading slash is
    // dropped, but one at the end stays, as in "span/".
    const Case cases[] = {
        {"</H2 class=\"x\">", "h2", true, false, true},
        {"<br>", "br", false, true, false},
        {"<img src=\"a.png\">", "img", false, true, false},
        {"<span/>", "span/", false, true, false},
        {"<div class=x />", "div", false, true, false},
        {"<>", "", false, true, false},  // no name counts as self-closing
        {"</>", "", true, true, false},
        {"<ls_sync type=\"verse\" value=\"Gen 1:1\">", "ls_sync", false, true, false},
        {"<LS_ATTR>", "ls_attr", false, true, false},
        {"<h7>", "h7", false, false, true},
        {"<div>", "div", false, false, false},
        {"<nobr>", "nobr", false, false, true},
        {"<Table\tborder=1>", "table", false, false, true},
        {"<!if INTERNAL>", "!if", false, false, false},
        {"<b\r\nclass=x>", "b", false, false, false},
        {"plain", "", false, true, false},
        {"", "", false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vf::tagName(c.tag), c.name) << c.tag;
        EXPECT_EQ(vf::isClosingTag(c.tag), c.closing) << c.tag;
        EXPECT_EQ(vf::isSelfClosingTag(c.tag), c.selfClosing) << c.tag;
        EXPECT_EQ(vf::isBlockLevelTag(c.tag), c.blockLevel) << c.tag;
    }
}

TEST(HtmlTagRebuild, PutsTheNewAttributeFirst) {
    struct Case {
        const char* tag;
        const char* rebuilt;
    };
    // The name is written in lower case, then the new attribute without quotes, then the old ones
    // in their order. Those get double quotes, or single ones when the value itself holds a double
    // quote. A tag that counts as self-closing ends in " />", even if it was written "<br>".
    const Case cases[] = {
        {"<H2 ls_toc>", "<h2 id=NEW ls_toc=\"ls_toc\">"},
        {"<h1 ls_toc=\"index\" class='a\"b'>", "<h1 id=NEW ls_toc=\"index\" class='a\"b'>"},
        {"<h3>", "<h3 id=NEW>"},
        {"</h3>", "</h3 id=NEW>"},
        {"<br>", "<br id=NEW />"},
        {"<p/>", "<p/ id=NEW />"},
        {"<p id=old x=1>", "<p id=NEW id=\"old\" x=\"1\">"},  // the old one follows
    };
    for (const Case& c : cases)
        EXPECT_EQ(vf::stringByAppendingAttribute(c.tag, "id", "NEW"), c.rebuilt) << c.tag;
}

TEST(HtmlTagRebuild, DecodesUrlEncodedText) {
    // A '+' becomes a blank while "%2B" gives a real plus, so decoded characters are not decoded
    // again. Hex digits may be of either case.
    EXPECT_EQ(vf::stringByDecodingUrlEncodedString("a+b%20c%2Bd%2fe"), "a b c+d/e");
    // An escape without two hex digits stays as written, also when the text ends within it.
    EXPECT_EQ(vf::stringByDecodingUrlEncodedString("100%25 %zz %4"), "100% %zz %4");
    EXPECT_EQ(vf::stringByDecodingUrlEncodedString("%C3%A9"), "\xC3\xA9");
}

TEST(HtmlTagRebuild, FindsWordsIgnoringCase) {
    struct Case {
        const char* text;
        const char* word;
        size_t from;
        size_t at;
    };
    const size_t npos = std::string::npos;
    // Positions count from the start of the text, whatever the starting point. An empty word
    // matches at the starting point itself, unless that lies past the end. Each word here is in
    // lower case; only the text varies.
    const Case cases[] = {
        {"<html><BODY class=x>", "<body", 0, 6},
        {"<html><BoDy>", "<body", 7, npos},
        {"text </Body> more", "</body>", 0, 5},
        {"bbbbBODY", "body", 0, 4},
        {"xbod", "body", 0, npos},
        {"Script</SCRIPT>", "</script", 0, 6},
        {"abc", "", 1, 1},
        {"abc", "", 4, npos},
        {"", "a", 0, npos},
        {"aaa", "aaaa", 0, npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vf::findIgnoringCase(c.text, c.word, c.from), c.at) << c.text << " / " << c.word;
}

TEST(CharacterSpan, FindsRunsOfTheSet) {
    const char* digits = "0123456789";
    // Both fields are compared, so a failed search must also give a length of 0.
    const TextRange none{vf::kNotFound, 0};
    struct Case {
        const char* text;
        unsigned options;
        TextRange range;  // {0, kAll}: the whole text
        TextRange expected;
    };
    // Anchored means the run must touch the edge where the search starts: the front, or the end
    // when searching backwards. So "12ab34x" gives {4, 2} backwards, but nothing once anchored,
    // because of the 'x'.
    const Case cases[] = {
        {"12ab", vf::kAnchoredSearch, {0, kAll}, {0, 2}},
        {"12ab", 0, {0, kAll}, {0, 2}},
        {"ab12", vf::kAnchoredSearch, {0, kAll}, none},
        {"ab12", 0, {0, kAll}, {2, 2}},
        {"12ab34", vf::kBackwardsSearch, {0, kAll}, {4, 2}},
        {"12ab34x", vf::kBackwardsSearch, {0, kAll}, {4, 2}},
        {"12ab34x", vf::kBackwardsSearch | vf::kAnchoredSearch, {0, kAll}, none},
        {"12ab34", vf::kBackwardsSearch, {0, 3}, {0, 2}},
        {"a1234b", 0, {2, 2}, {2, 2}},  // the run is cut at the range's end
        {"a1234b", vf::kBackwardsSearch, {2, 2}, {2, 2}},
        {"ab12", 0, {0, 2}, none},  // nothing in the range
        {"12", 0, {1, 0}, none},
        {"12", vf::kAnchoredSearch, {2, 0}, none},
        {"", 0, {0, kAll}, none},
        {"abc", 0, {0, kAll}, none},
    };
    for (const Case& c : cases) {
        // Rows for the whole text call the overload without a range, so both overloads are tested
        // and kAll is never passed on.
        TextRange r = c.range.length == kAll
                          ? vf::rangeOfCharacterSpanFromSet(c.text, digits, c.options)
                          : vf::rangeOfCharacterSpanFromSet(c.text, digits, c.options, c.range);
        EXPECT_EQ(r, c.expected) << c.text << " options " << c.options << " range "
                                 << c.range.location << "," << c.range.length;
    }
}

}  // namespace
