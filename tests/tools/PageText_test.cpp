/*
 * Checks the helpers that turn stored book markup into plain words, web links and page HTML, and
 * the rule that splits a book into pages. Many of the helpers edit a cQString in place, so a
 * typical test builds one, calls the helper and compares the result with a table entry. Two tests
 * instead write results to a scratch file for a Python script to judge, and skip when python3 is
 * absent. The last tests compose a small HTML book, open it through cRenderedBook and walk its
 * sections with cPageRule.
 */
#include "tools/PageText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "html/HTMLRenderState.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"
#include "tests/tools/RenderedBook.h"

namespace {

using vftest::cRenderedBook;
using vftest::Str;

cQString Q(const std::string& s) {
    cQString q;
    q.AppendRaw(s.data(), static_cast<int>(s.size()));
    return q;
}

// The loop variable is unsigned so that bytes above 0x7F index the digit table correctly: 0xE9
// gives 14 and 9, hence "e9". An empty string becomes "-", which keeps two fields on every line of
// the case file.
std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// A backslash is doubled rather than percent-encoded, and UTF-8 text is encoded byte by byte, so
// one accented letter yields two escapes.
TEST(URLEncode, Cases) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a  b", "a%20%20b"},
        {"1:2", "1%3A2"},
        {"a\\b", "a\\\\b"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"~`^|{}", "%7E%60%5E%7C%7B%7D"},
        {"A-z_0.9", "A-z_0.9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        cQString text(c.in);
        URLEncode(text);
        EXPECT_EQ(Str(text), c.out) << c.in;
    }
}

// Every byte value, and random texts, against urllib.parse.quote.
TEST(URLEncode, AgreesWithPython) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::ScratchDir dir;
    std::ofstream cases(dir / "cases.txt");
    // The fixed seed gives the same texts on every run, so a mismatch can be reproduced.
    std::mt19937 random(28);
    std::vector<std::string> inputs;
    for (int b = 1; b < 256; ++b) inputs.push_back(std::string(1, static_cast<char>(b)));
    for (int i = 0; i < 300; ++i) {
        std::string s;
        // Lengths run from 0 to 11 and byte values from 1 to 255, so empty texts are possible but
        // a zero byte never occurs.
        for (int n = random() % 12; n > 0; --n) s += static_cast<char>(1 + random() % 255);
        inputs.push_back(s);
    }
    for (const std::string& s : inputs) {
        cQString text = Q(s);
        URLEncode(text);
        // Hex keeps blanks and newlines inside the texts from being taken for the separators of
        // the case file.
        cases << Hex(s) << ' ' << Hex(Str(text)) << '\n';
    }
    // Closing flushes the buffered lines; without it the script could read a file that is cut
    // short.
    cases.close();
    const auto r =
        vftest::RunPython("tests/tools/render_check.py", {"urlencode", dir / "cases.txt"});
    EXPECT_TRUE(r.ok) << r.output;
}

std::string Plain(const std::string& html, bool bible = false) {
    cQString text = Q(html);
    MakePlainSectionText(text, bible);
    return Str(text);
}

// The result starts and ends with a blank, and empty input gives a single one. Context decides
// about punctuation: a hyphen stays between letters but turns into a blank between digits, and a
// comma stays inside 1,000. In rock'n'roll the first apostrophe is doubled and the second splits
// the word.
TEST(PlainSectionText, Words) {
    // The literal before "beginning" is split because a hex escape takes every hex digit that
    // follows, so the b and e would otherwise join the \x01.
    const struct {
        const char* html;
        const char* plain;
    } cases[] = {
        {"don't", " don''t "},
        {"well-known", " well-known "},
        {"1,000 men", " 1,000 men "},
        {"rock'n'roll", " rock''n roll "},
        {"1-2", " 1 2 "},
        {"(Jude 1:3.)", " Jude 1 3 "},
        {"", " "},
        {"<p>one</p><p>two\ttabs\xC2\xA0nbsp</p>", " one two tabs nbsp "},
        {"a &amp; b &lt;c&gt;", " a b c "},
        {"\x01In \x01the \x01"
         "beginning,",
         " In the beginning "},
        {"caf\xC3\xA9 na\xC3\xAFve", " caf\xC3\xA9 na\xC3\xAFve "},
        // A decoded combining acute after a blank counts as a letter.
        {"e &#769;", " e \xCC\x81 "},
        {"end. \xE2\x80\x9CQuoted\xE2\x80\x9D", " end Quoted "},
    };
    for (const auto& c : cases) EXPECT_EQ(Plain(c.html), c.plain) << c.html;
    // A Bible keeps only its verses' text.
    EXPECT_EQ(Plain("<h2>Title</h2><p><span class=\"HL_none\" id=\"1\">In the "
                    "<span class=\"x\">beginning</span></span> after</p>",
                    true),
              " In the beginning ");
}

// The position normally lands past the word and the one separator after it: "word next" goes from
// 0 to 5, the n. A number marked with \x05 stops on its blank instead, and a \x01 inside the text
// ends the word without being consumed. In 12,345,6 the first comma belongs to the number and the
// second ends it, giving 7.
TEST(NextWordBoundary, Ends) {
    const struct {
        const char* text;
        int from;
        int to;
    } cases[] = {
        {"word next", 0, 5},
        {"don't x", 0, 6},
        {"a,b", 0, 2},
        {"12,345,6", 0, 7},
        {"\x05g123 x", 0, 5},
        {"\x01word", 0, 5},
        {"ab\x01"
         "cd",
         0, 2},
        {"x-y z", 0, 4},
    };
    for (const auto& c : cases) {
        int p = c.from;
        EXPECT_TRUE(NextWordBoundary(c.text, static_cast<int>(std::strlen(c.text)), &p)) << c.text;
        EXPECT_EQ(p, c.to) << c.text;
    }
    // Starting at the end of the text leaves no word to pass, so the call reports false.
    int p = 3;
    EXPECT_FALSE(NextWordBoundary("abc", 3, &p));
}

// Text inside a span whose class starts with HL_ survives without that span's tags, while ordinary
// spans within it keep theirs. Nested highlights lose both pairs of tags but no text, and text
// between two highlights is dropped.
TEST(KeepHighlightSpans, Cases) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"before<span class=\"HL_none\" id=\"a\">kept <b>b</b></span>after", "kept <b>b</b>"},
        {"<span class=\"x\">out</span><span class=\"HL_a\">in<span class=\"y\">s</span></span>",
         "in<span class=\"y\">s</span>"},
        {"</span>no highlight", ""},
        {"<span class=\"HL_1\">one</span> gap <span class=\"HL_2\">two</span>", "onetwo"},
        {"<span class=\"HL_1\">a<span class=\"HL_2\">b</span>c</span>", "abc"},
    };
    for (const auto& c : cases) {
        cQString text(c.in);
        KeepHighlightSpans(text);
        EXPECT_EQ(Str(text), c.out) << c.in;
    }
}

TEST(RewriteLinksForWeb, LinkForms) {
    cStoredBookFacts book;
    // These ids fill in links that name no book of their own, such as section numbers and a sync
    // value with empty id fields. A book: link without ids gets zeros instead.
    book.publisherID = 5;
    book.bookID = 6;
    book.isABible = true;
    book.abbreviation = "KJV";
    // Variant 1 expects plain addresses and variant 0 loadPage calls. A packed reference is read
    // as pairs of hex digits, so 0101010A gives t=1, b=1, c=1, v=10; of a range, the first
    // reference is used. A spelled reference such as Gen 1:3 produces bn in place of b.
    const struct {
        int variant;
        const char* in;
        const char* out;
    } cases[] = {
        {1, "<a href=\"bible:#0101010A\">x</a>",
         "<a href=\"bible.asp?t=1&b=1&c=1&v=10\" class=\"bbllnk\">x</a>"},
        {0, "<a href=\"bible:-0101010A0101010B\">x</a>",
         "<a href=\"javascript: loadPage('bible.asp?t=1&b=1&c=1&v=10','content');\" "
         "class=\"biblelink\">x</a>"},
        // A packed value cut short reads as no reference.
        {1, "<a href=\"bible:#0101\">x</a>",
         "<a href=\"bible.asp?t=0&b=0&c=0&v=0\" class=\"bbllnk\">x</a>"},
        {1, "<a href=\"book:12\\34\\Intro\">x</a>",
         "<a href=\"book.asp?pid=12&bid=34&path=Intro\" class=\"bklnk\">x</a>"},
        {1, "<a href=\"book:Intro Part\">x</a>",
         "<a href=\"book.asp?pid=0&bid=0&path=Intro%20Part\" class=\"bklnk\">x</a>"},
        {1, "<a href=\"sync:\\\\G25\">x</a>",
         "<a href=\"book.asp?pid=5&bid=6&sync=G25\" class=\"bklnk\">x</a>"},
        {0, "<a href=\"sync:1\\2\\a:b\">x</a>",
         "<a href=\"javascript: loadPage('book.asp?pid=1&bid=2&sync=a%3Ab','content');\" "
         "class=\"booklink\">x</a>"},
        {1, "<a href=\"42\">x</a> <a href=\"#note\">y</a>",
         "<a href=\"book.asp?pid=5&bid=6&sec=42\" class=\"bklnk\">x</a> <a href=\"#note\">y</a>"},
        {1, "no links href=\"bible:#01010101\"", "no links href=\"bible:#01010101\""},
        // An unclosed quote ends the rewriting: the earlier passes are done,
        // the later ones (section numbers) are not.
        {1, "<a href=\"bible:#01010101\">x</a><a href=\"42\">y</a><a href=\"book:1\\2\\open",
         "<a href=\"bible.asp?t=1&b=1&c=1&v=1\" class=\"bbllnk\">x</a><a href=\"42\">y</a>"
         "<a href=\"book:1\\2\\open"},
        // An unclosed value the pass does not rewrite stops nothing before it.
        {1, "<a href=\"bible:#01010101\">x</a><a href=\"#open",
         "<a href=\"bible.asp?t=1&b=1&c=1&v=1\" class=\"bbllnk\">x</a><a href=\"#open"},
        {1, "<a href=\"bible:Gen 1:3\">x</a>",
         "<a href=\"bible.asp?t=1&bn=1&c=1&v=3\" class=\"bbllnk\">x</a>"},
        {1, "<a href=\"bible:nothing\">x</a>",
         "<a href=\"bible.asp?t=1&bn=0&c=0&v=0\" class=\"bbllnk\">x</a>"},
    };
    for (const auto& c : cases) {
        cQString text(c.in);
        RewriteLinksForWeb(book, text, c.variant);
        EXPECT_EQ(Str(text), c.out) << c.in;
    }
}

TEST(PageHTML, StrongsLinksEscapesAndNotes) {
    cStoredBookFacts book;
    cStrongsLinks links;
    // Each prefix stops right after "sync=", so the call itself must append the number, close the
    // tag and repeat the number as link text.
    links.greek = "<a class=\"sgk\" href=\"book.asp?pid=1&bid=2&sync=";
    links.hebrew = "<a class=\"shb\" href=\"book.asp?pid=3&bid=4&sync=";
    // The \x06 and \x05 markers select the Hebrew and Greek prefix, and \x01 disappears. The blank
    // between two adjacent numbers becomes &nbsp;, the newline is dropped, and quotes are escaped
    // in the generated links as well as in the text.
    cQString page("\x01God\x06h430 \x05g25a\n said 'x' \"y\"");
    MakePageHTML(book, page, cQString("<p>note</p>"), kPageTextPlain, &links);
    EXPECT_EQ(Str(page),
              "God<a class=\\\"shb\\\" href=\\\"book.asp?pid=3&bid=4&sync=h430\\\">h430</a>&nbsp;"
              "<a class=\\\"sgk\\\" href=\\\"book.asp?pid=1&bid=2&sync=g25a\\\">g25a</a> said "
              "''x'' \\\"y\\\"<hr><p>note</p>");
    cStrongsLinks script;
    script.hebrew = "<a href=\"javascript: loadPage('book.asp?pid=3&bid=4&sync=";
    cQString scripted("\x06h1 x");
    // In script mode the prefix has already opened loadPage(', so the link must end with the
    // closing quote, the 'content' argument and the bracket. The empty note adds no <hr>.
    MakePageHTML(book, scripted, cQString(), kPageTextScript, &script);
    EXPECT_EQ(Str(scripted),
              "<a href=\\\"javascript: loadPage(''book.asp?pid=3&bid=4&sync=h1'',''content'');\\\">"
              "h1</a> x");
}

TEST(NoteAndCounterIds, Sequences) {
    cQString id("A");
    std::vector<std::string> ids;
    for (int i = 0; i < 54; ++i) {
        // Storing before stepping makes ids[0] "A". AA to AZ then take 26 to 51, which puts BA at
        // 52.
        ids.push_back(Str(id));
        NextLetterId(id);
    }
    EXPECT_EQ(ids[25], "Z");
    EXPECT_EQ(ids[26], "AA");
    EXPECT_EQ(ids[27], "AB");
    EXPECT_EQ(ids[52], "BA");
    cQString zz("ZZ");
    NextLetterId(zz);
    EXPECT_EQ(Str(zz), "AAA");
}

TEST(NoteAndCounterIds, Base36AgreesWithPython) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::ScratchDir dir;
    std::ofstream out(dir / "counters.txt");
    cQString counter;
    // The counter starts empty and is stepped before each write. Running past 36 cubed, 46656,
    // takes base 36 numbers into four digits.
    for (int i = 1; i <= 50000; ++i) {
        NextBase36(counter);
        out << Str(counter) << '\n';
    }
    out.close();
    const auto r =
        vftest::RunPython("tests/tools/render_check.py", {"base36", dir / "counters.txt"});
    EXPECT_TRUE(r.ok) << r.output;
}

// ---- pages of built books ---------------------------------------------------------

const char kHead[] =
    "<html><head><meta name=\"ls_title\" content=\"T\"><meta name=\"ls_abbrev\" content=\"%s\">"
    "%s<meta name=\"ls_pubid\" content=\"7\"><meta name=\"ls_bookid\" content=\"9\">"
    "<meta name=\"ls_synctype\" content=\"%s\"></head><body>\n";

// The arguments fill the three %s of kHead in order, with extra landing between the abbreviation
// and the publisher id. The head must fit in 1024 bytes, since snprintf cuts off the rest; body is
// joined afterwards and has no such limit.
std::string Book(const char* abbrev, const char* extra, const char* sync, const std::string& body) {
    char head[1024];
    std::snprintf(head, sizeof head, kHead, abbrev, extra, sync);
    return head + body + "</body></html>\n";
}

// Section 0 is left out, so the result has one entry fewer than Sections(). Section 1 is page 1
// without asking the rule, and the others are asked in rising order of the same rule object.
std::vector<int> PageNumbers(cRenderedBook& book) {
    cPageRule rule(book.reader);
    std::vector<int> pages;
    int page = 1;
    for (uint32_t s = 1; s < book.Sections(); ++s) {
        if (s > 1 && rule.StartsPage(s)) ++page;
        pages.push_back(page);
    }
    return pages;
}

TEST(PageRule, BibleChapters) {
    std::string body;
    for (int v = 1; v <= 5; ++v)
        body += "<p><ls_sync type=\"verse\" value=\"Gen 1:" + std::to_string(v) + "\">one " +
                std::to_string(v) + "</p>\n";
    for (int v = 1; v <= 4; ++v)
        body += "<p><ls_sync type=\"verse\" value=\"Gen 2:" + std::to_string(v) + "\">two " +
                std::to_string(v) + "</p>\n";
    cRenderedBook book(Book("KJV", "<meta name=\"ls_isabible\" content=\"yes\">", "verse", body));
    ASSERT_TRUE(book.open) << book.result << book.log;
    // Gen 2:1 is the sixth verse, and the change of chapter there starts page 2.
    EXPECT_EQ(PageNumbers(book), (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2}));
}

TEST(PageRule, TableOfContentsLevels) {
    // Consecutive start blocks: the levels decide.
    const std::string body =
        "<h1 ls_toc=\"yes\">One</h1>\n<h2 ls_toc=\"yes\">Two</h2>\n"
        "<h2 ls_toc=\"yes\">Three</h2>\n<h1 ls_toc=\"yes\">Four</h1>\n";
    cRenderedBook book(Book("GB", "", "none", body));
    ASSERT_TRUE(book.open) << book.result << book.log;
    // The count includes section 0, so four headings give five sections and four page numbers.
    ASSERT_EQ(book.Sections(), 5u) << book.log;
    // The h2 directly under the first h1 shares its page; the next h2, at the same level, opens
    // page 2, and the return to h1 opens page 3.
    EXPECT_EQ(PageNumbers(book), (std::vector<int>{1, 1, 2, 3}));
    // A block between two sections starts a page whatever the levels.
    cRenderedBook apart(Book(
        "GB", "", "none", "<h1 ls_toc=\"yes\">One</h1>\n<p>a</p>\n<h2 ls_toc=\"yes\">Two</h2>\n"));
    ASSERT_TRUE(apart.open) << apart.result << apart.log;
    // Two entries show that the paragraph makes no section of its own, yet it moves the h2 to a
    // new page.
    EXPECT_EQ(PageNumbers(apart), (std::vector<int>{1, 2}));
}

}  // namespace
