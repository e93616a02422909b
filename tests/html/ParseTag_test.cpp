#include "html/ParseTag.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "html/generated/HTMLIds.h"

namespace {

// "id" then " name=value" per attribute, with '*' after a name or value that
// is a pool text (an unknown name or value).
std::string Dump(int32_t id, const cHTMLTagAttributes& a) {
    std::string out = std::to_string(id);
    for (int i = 0; i < a.GetCount(); ++i) {
        cQString name = a.GetNameAt(i), value = a.GetValueAt(i);
        out += " " + std::string(name.GetData(), name.GetLength());
        if (a.GetNameIdAt(i) < 0) out += '*';
        out += "=" + std::string(value.GetData(), value.GetLength());
        if (a.GetValueIdAt(i) < 0) out += '*';
    }
    return out;
}

std::string Parse(const std::string& token, bool splitStyle = true) {
    int32_t id = -999;
    cHTMLTagAttributes a;
    a.Add("stale", "left over");  // ParseTag empties the set first
    ParseTag(token.data(), static_cast<int>(token.size()), id, a, splitStyle);
    EXPECT_EQ(ParseTagId(token.data(), static_cast<int>(token.size())), id) << token;
    return Dump(id, a);
}

}  // namespace

TEST(ParseTag, Tags) {
    struct Case {
        const char* token;
        const char* expected;
    } cases[] = {
        {"<br/>", "9"},
        {"<br />", "9"},
        {"<BR>", "9"},
        {"</P>", "-46"},
        {"<p CLASS=\"x\">", "46 class=x*"},
        {"<ls-link href=\"a\">", "50 href=a"},
        {"<blink foo=bar>", "0 foo*=bar*"},
        {"</blink>", "0"},
        {"</p class=x>", "-46 class=x*"},
        {"<p\tclass=x>", "46 class=x*"},
        // A '>' inside quotes does not end the tag, in either kind of quote.
        {"<a href=\"x>y\">", "1 href=x>y*"},
        {"<a href='x>y' title=\"it's\">", "1 href=x>y* title=it's*"},
        {"<img src=\"a.png\" alt=\"x/>y\"/>", "33 src=a.png* alt=x/>y*"},
        // No end outside quotes: id 0 and nothing else.
        {"<p class=\"x\"", "0"},
        {"<p title=\"abc>", "0"},
        {"<p title='abc\" x>", "0"},
        {"<", "0"},
        {"<>", "0"},
        // A line feed after the name is no separator: the tag is unknown.
        {"<p\nclass=\"x\">", "0"},
        // Values: none, empty, spaced '=', unquoted up to a blank or tab only.
        {"<td nowrap>", "66 nowrap=*"},
        {"<p a= >", "46 a*=*"},
        {"<p a=>", "46 a*=*"},
        {"<p a = \"b\" c>", "46 a*=b* c*=*"},
        {"<font size=+1\tcolor=red>", "18 size=+1* color=red"},
        {"<p a=x\nb=y>", "46 a*=x\nb=y*"},
        {"<p title=\"a\r\nb\">", "46 title=a\r\nb*"},
        {"<p title=\"unclosed>", "0"},
        {"<p class=left id=\"left\">", "46 class=left id=left"},
        {"<p align=Left>", "46 align=Left*"},
        // An attribute written twice: the last value, at the last position.
        {"<p id=1 class=c id=2>", "46 class=c* id=2*"},
        {"<p Data-Foo=\"1\" DATA-\xC3\x89T\xC3\x89=2>",
         "46 data-foo*=1* data-\xC3\xA9t\xC3\xA9*=2*"},
        {"<!DOCTYPE html>", "0 html*=*"},
        // style splits into its declarations.
        {"<p style=\"color: red; font-size:12pt\">", "46 color=red font-size=12pt*"},
        {"<p style=\"color:red; bogus\">", "46 color=red"},
        {"<p style=\"color: red ;x:y;\">", "46 color=red * x*=y*"},
        {"<p style=\" Color: red\">", "46  Color*=red"},
        {"<p style=\"COLOR:red\">", "46 color=red"},
        {"<font color=\"blue\" style=\"color:red\" size=2>", "18 size=2* color=red"},
        {"<p style=\"\">", "46 style=*"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.token), c.expected) << c.token;
    EXPECT_EQ(Parse("<p style=\"color:red\">", false), "46 style=color:red*");
}

TEST(ParseTag, TextRuns) {
    struct Case {
        const char* token;
        const char* expected;
    } cases[] = {
        {"a  \nb", "75 untagged_text=a b*"},
        {"a\nb", "75 untagged_text=a\nb*"},
        {"a\r\nb", "75 untagged_text=a b*"},
        {"   ", "75 is_whitespace=yes untagged_text= *"},
        {"\n", "75 is_whitespace=yes untagged_text=\n*"},
        {"\t", "75 is_whitespace=yes untagged_text=\t*"},
        {"  a\t\t", "75 untagged_text= a *"},
        // Texts that are known values keep their ids.
        {"a", "75 untagged_text=a"},
        {"I", "75 untagged_text=I"},
        {"yes", "75 untagged_text=yes"},
        {"Yes", "75 untagged_text=Yes*"},
        // Character references, with the markup references decoded.
        {"a&amp;b", "75 untagged_text=a&b*"},
        {"&lt;p&gt;", "75 untagged_text=<p>*"},
        {"caf&eacute;", "75 untagged_text=caf\xC3\xA9*"},
        {"&#233;&#xE9;&#XE9;", "75 untagged_text=\xC3\xA9\xC3\xA9\xC3\xA9*"},
        {"&amp;lt;", "75 untagged_text=&lt;*"},
        {"&nbsp;", "75 untagged_text=\xC2\xA0*"},
        {"&#32;", "75 untagged_text= *"},  // a written blank is text
        // What is no reference stays as written; nothing is swallowed up to a later ';'.
        {"AT&T rocks; ok", "75 untagged_text=AT&T rocks; ok*"},
        {"&amp", "75 untagged_text=&amp*"},
        {"&amp x;", "75 untagged_text=&amp x;*"},
        {"&nosuch;", "75 untagged_text=&nosuch;*"},
        {"&#0;&#;&#x;", "75 untagged_text=&#0;&#;&#x;*"},
        {"&#65536;", "75 untagged_text=&#65536;*"},
        {"&", "75 untagged_text=&*"},
        // UTF-8: kept; a stray byte reads as a Latin-1 character; a
        // four-byte character is kept whole.
        {"\xE2\x80\x94", "75 untagged_text=\xE2\x80\x94*"},
        {"\x93quoted\x94", "75 untagged_text=\xC2\x93quoted\xC2\x94*"},
        {"\xC3"
         "A",
         "75 untagged_text=\xC3\x83"
         "A*"},
        {"\xF0\x9F\x98\x80!", "75 untagged_text=\xF0\x9F\x98\x80!*"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.token), c.expected) << c.token;
    EXPECT_EQ(Parse(std::string("a\0b", 3)), "75 untagged_text=ab*");
}

TEST(ParseTag, EmptyTokensAndStringForms) {
    int32_t id = 5;
    cHTMLTagAttributes a;
    a.Add("x", "y");
    ParseTag("", id, a);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(a.GetCount(), 0);
    ParseTag(nullptr, id, a);
    EXPECT_EQ(id, 0);
    cQString token("<ls_sync type=\"verse\" value=\"Genesis 1:1\">");
    ParseTag(token, id, a);
    EXPECT_EQ(Dump(id, a), "54 type=verse value=Genesis 1:1*");
    EXPECT_EQ(a.GetValueId(kAttr_type), kValue_verse);
}

TEST(ParseTag, WhiteSpaceTestAgreesWithTheTokenizer) {
    const char* texts[] = {" ", " \t\r\n", "a", " a", "&#32;", "&", "\xC2\xA0", "\xC0\xA0"};
    for (const char* t : texts) {
        int32_t id;
        cHTMLTagAttributes a;
        ParseTag(t, id, a);
        EXPECT_EQ(IsHTMLWhiteSpaceText(t, static_cast<int>(strlen(t))),
                  a.GetValueId(kAttr_is_whitespace) == kValue_yes)
            << t;
    }
    EXPECT_FALSE(IsHTMLWhiteSpaceText("<p>", 3));
    EXPECT_FALSE(IsHTMLWhiteSpaceText("", 0));
}

TEST(ParseTag, TagEnds) {
    struct Case {
        const char* text;
        int end;
    } cases[] = {
        {"<p>", 2},       {"<br/>", 3}, {"<a/b>", 4}, {"<a b='>'>", 8},         {"<a b=\"'\">", 8},
        {"<a b='x>", -1}, {"<", -1},    {"<p", -1},   {"<p title=\"a\" >", 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindHTMLTagEnd(c.text, static_cast<int>(strlen(c.text))), c.end) << c.text;
}

// A tag may hold up to 1,000 attributes and style declarations; one past that
// is refused like a tag without end, so a hostile tag cannot take quadratic time.
TEST(ParseTag, RefusesTagsWithTooManyAttributes) {
    auto tag = [](int attributes, int declarations) {
        std::string t = "<p";
        for (int i = 0; i < attributes; ++i) t += " a" + std::to_string(i) + "=v";
        if (declarations) {
            t += " style=\"";
            for (int i = 0; i < declarations; ++i) t += "d" + std::to_string(i) + ":v;";
            t += "\"";
        }
        return t + ">";
    };
    struct Case {
        int attributes, declarations;
        int32_t id;
        int count;
    } cases[] = {
        {1000, 0, 46, 1000}, {1001, 0, 0, 0},
        {1, 998, 46, 999},  // the style attribute counts, then its declarations
        {1, 999, 0, 0},      {300000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string t = tag(c.attributes, c.declarations);
        int32_t id = -1;
        cHTMLTagAttributes a;
        ParseTag(t.data(), static_cast<int>(t.size()), id, a);
        EXPECT_EQ(id, c.id) << c.attributes << " " << c.declarations;
        EXPECT_EQ(a.GetCount(), c.count) << c.attributes << " " << c.declarations;
        // The same for a tag the token source has cut and named.
        int32_t cutId = kTag_p;
        cHTMLTagAttributes cut;
        ParseCutTag(t.data(), static_cast<int>(t.size()), cutId, cut);
        EXPECT_EQ(cutId, c.id) << c.attributes << " " << c.declarations;
        EXPECT_EQ(cut.GetCount(), c.count) << c.attributes << " " << c.declarations;
    }
}

// A text run of a source near 2 GB: one whose folded text could pass the
// pool's bound is refused like a tag without end; one of a little over a
// gigabyte bounds its text by its bytes from 0x80 and is built. The runs are
// untouched anonymous memory (zero bytes, which a text run drops) with a few
// bytes written at the front, so they cost no memory to speak of.
TEST(ParseTag, RefusesATextRunPastThePoolBound) {
    struct Case {
        uint64_t length;
        int32_t id;
        const char* value;
    } cases[] = {
        {static_cast<uint64_t>(INT_MAX), 0, ""},
        {(INT_MAX - 2) / 2 + 4096, kTag_untagged_text,
         "a\xC3\xBF"
         "b"},
    };
    for (const Case& c : cases) {
        void* memory = mmap(nullptr, c.length, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        auto* text = static_cast<char*>(memory);
        std::memcpy(text,
                    "a\xFF"
                    "b",
                    3);
        int32_t id = -1;
        cHTMLTagAttributes a;
        ParseTag(text, static_cast<int>(c.length), id, a);
        EXPECT_EQ(id, c.id) << c.length;
        EXPECT_EQ(Dump(id, a), c.id ? std::string("75 untagged_text=") + c.value + "*" : "0")
            << c.length;
        munmap(memory, c.length);
    }
}

// A tag with many attributes is read in one batch; the set it leaves must be
// the one that adding its attributes one at a time leaves (names lower-cased,
// the last of a name winning at its own place, then the style declarations as
// written), down to the pool's layout.
TEST(ParseTag, ManyAttributesGiveTheSetOfAddingThemOneByOne) {
    const char* names[] = {"class",
                           "CLASS",
                           "id",
                           "foo",
                           "Foo",
                           "FOO",
                           "bar",
                           "x",
                           "",
                           "nowrap",
                           "\xC3\x89t\xC3\xA9",
                           "\xC3\xA9t\xC3\xA9",
                           "color",
                           "data-a"};
    const char* values[] = {"", "a", "A", "yes", "Yes", "left", "long value", "v1", "v2"};
    const char* declNames[] = {"color", "COLOR", "foo", "Foo", "bar", "font-size", "x", "Class"};
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        const int count = 20 + static_cast<int>(rng() % 100);
        std::string tag = "<p";
        cHTMLTagAttributes expected;
        for (int k = 0; k < count; ++k) {
            std::string name = names[rng() % (sizeof names / sizeof *names)];
            std::string value = values[rng() % (sizeof values / sizeof *values)];
            if (rng() % 8 == 0) {
                name = "style";
                value.clear();
                for (int d = static_cast<int>(rng() % 30); d > 0; --d) {
                    value += declNames[rng() % (sizeof declNames / sizeof *declNames)];
                    value += ":";
                    value += values[rng() % (sizeof values / sizeof *values)];
                    value += ";";
                }
            }
            tag += " " + name + "=\"" + value + "\"";
            expected.AddLowered(name.data(), static_cast<int>(name.size()), value.data(),
                                static_cast<int>(value.size()));
        }
        tag += ">";
        // The style split, declaration by declaration ("name:value;" each).
        const std::string css = expected.GetValue(kAttr_style).GetData();
        if (!css.empty()) {
            expected.Remove(kAttr_style);
            for (size_t at = 0; at < css.size();) {
                size_t colon = css.find(':', at), semi = css.find(';', colon);
                expected.AddText(css.data() + at, static_cast<int>(colon - at),
                                 css.data() + colon + 1, static_cast<int>(semi - colon - 1));
                at = semi + 1;
            }
        }
        int32_t id = 0;
        cHTMLTagAttributes parsed;
        ParseTag(tag.data(), static_cast<int>(tag.size()), id, parsed);
        ASSERT_EQ(id, kTag_p) << tag;
        ASSERT_EQ(Dump(id, parsed), Dump(id, expected)) << tag;
        ASSERT_EQ(std::string(parsed.GetPool().GetData(), parsed.GetPool().GetLength()),
                  std::string(expected.GetPool().GetData(), expected.GetPool().GetLength()))
            << tag;
        for (int k = 0; k < parsed.GetCount(); ++k) {
            ASSERT_EQ(parsed.GetNameIdAt(k), expected.GetNameIdAt(k)) << tag;
            ASSERT_EQ(parsed.GetValueIdAt(k), expected.GetValueIdAt(k)) << tag;
        }
    }
}
