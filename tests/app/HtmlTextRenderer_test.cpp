#include "app/HtmlTextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::RenderHtmlAsText;

std::string Text(const std::string& html, size_t width = 80) {
    vf::HtmlTextOptions options;
    options.width = width;
    return RenderHtmlAsText(html, options).text;
}

TEST(HtmlText, BlocksAndInlineText) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<h1>Title</h1><p>One   two\nthree.</p><p>Four</p>",
         "Title\n=====\n\nOne two three.\n\nFour\n"},
        {"<h2>Sub</h2>text<h3>Third</h3>more", "Sub\n---\n\ntext\n\nThird\n\nmore\n"},
        {"<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul><ol><li>x<li>y</ol>",
         "- a\n- b\n  - c\n\n1. x\n2. y\n"},
        {"<ul><li><ul><li>inner</li></ul></li></ul>", "-\n  - inner\n"},
        {"<pre>\n  keep   this\n\tand this\n</pre>after",
         "      keep   this\n    \tand this\n\nafter\n"},
        {"<table><tr><th>Key</th><th>Value</th></tr><tr><td>a</td><td>long value</td></tr>"
         "<tr><td>longer key</td><td>v</td></tr></table>",
         "Key         Value\na           long value\nlonger key  v\n"},
        {"<p>See <a href=\"https://example.org/x\">the site</a>, or <a href=\"#top\">top</a>.</p>",
         "See the site <https://example.org/x>, or top.\n"},
        {"<p><a href=\"https://example.org\">https://example.org</a></p>", "https://example.org\n"},
        {"<p>&lt;ls_toc&gt; &amp; &eacute;t&eacute; &#x263A; &#128512; &bogus;</p>",
         "<ls_toc> & \xC3\xA9t\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80 &bogus;\n"},
        {"<html><head><title>T</title><style>p{}</style></head><body><p>x</p>"
         "<script>var y = '<p>no</p>';</script><!-- <p>no</p> --><!endif></body></html>",
         "x\n"},
        {"<p>1 < 2 and 3 > 2</p>", "1 < 2 and 3 > 2\n"},
        {"<p>line<br>break<br/>again</p>", "line\nbreak\nagain\n"},
        {"<dl><dt>term</dt><dd>its meaning</dd></dl>", "term\n    its meaning\n"},
        {"<blockquote><p>quoted</p></blockquote><hr><p>end</p>",
         "    quoted\n\n----------------------------------------\n\nend\n"},
        {"<div>a</div><div>b</div>", "a\nb\n"},
        {"<p>unclosed <b", "unclosed <b\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
}

TEST(HtmlText, WrapsParagraphsAndListItems) {
    EXPECT_EQ(Text("<p>aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk</p>", 20),
              "aaa bbb ccc ddd eee\nfff ggg hhh iii jjj\nkkk\n");
    EXPECT_EQ(Text("<ul><li>aaa bbb ccc ddd eee fff ggg hhh iii</li></ul>", 20),
              "- aaa bbb ccc ddd\n  eee fff ggg hhh\n  iii\n");
    // A word longer than the line stands alone.
    EXPECT_EQ(Text("<p>a abcdefghijklmnopqrstuvwxyz b</p>", 20),
              "a\nabcdefghijklmnopqrstuvwxyz\nb\n");
}

TEST(HtmlText, WideTablesWrapTheirWidestColumns) {
    const std::string html =
        "<table><tr><td>--option</td><td>one two three four five six seven eight nine ten "
        "eleven twelve</td></tr><tr><td>--other</td><td>short</td></tr></table>";
    EXPECT_EQ(Text(html, 40),
              "--option  one two three four five six\n"
              "          seven eight nine ten eleven\n"
              "          twelve\n"
              "--other   short\n");
    // Columns never shrink below twelve.
    EXPECT_EQ(Text("<table><tr><td>abcdefghijklmnop</td><td>x</td></tr></table>", 10),
              "abcdefghijklmnop  x\n");
}

// The widths as the rule says them: one column from the leftmost widest
// column at a time.
std::vector<size_t> FitOneByOne(std::vector<size_t> widths, size_t available) {
    size_t total = 0;
    for (size_t w : widths) total += w;
    while (total > available) {
        auto widest = std::max_element(widths.begin(), widths.end());
        if (widest == widths.end() || *widest <= 12) break;
        --*widest;
        --total;
    }
    return widths;
}

TEST(HtmlText, ColumnWidthsFitAsIfShrunkOneByOne) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<size_t> widths(1 + random() % 8);
        for (size_t& w : widths) w = random() % 3 == 0 ? random() % 14 : random() % 60;
        const size_t available = random() % 150;
        std::vector<size_t> fitted = widths;
        vf::FitColumnWidths(fitted, available);
        ASSERT_EQ(fitted, FitOneByOne(widths, available)) << "round " << round;
    }
    std::vector<size_t> none;
    vf::FitColumnWidths(none, 0);
    EXPECT_TRUE(none.empty());
}

// A feed's notes may hold a table of as many columns as 4 MiB can: its widths
// are fitted in one go, not column by column, and a table that wide is set as
// rows of cells.
TEST(HtmlText, ATableOfVeryManyColumns) {
    const size_t columns = 150000;
    std::string html = "<table><tr>";
    for (size_t c = 0; c < columns; ++c) html += "<td>a a a a a a a a a a</td>";
    html += "</tr></table>";
    const std::string text = Text(html, 80);
    // The row is one paragraph, its cells two blanks apart: three cells and
    // nine words of the fourth fill the first line.
    const std::string cell = "a a a a a a a a a a";
    EXPECT_EQ(text.substr(0, text.find('\n')),
              cell + "  " + cell + "  " + cell + "  " + "a a a a a a a a a");
    size_t words = 0, start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        ASSERT_LE(end - start, 80u) << "line at " << start;
        for (size_t i = start; i < end; ++i) words += text[i] == 'a';
    }
    EXPECT_EQ(start, text.size());
    EXPECT_EQ(words, 10 * columns);
}

TEST(HtmlText, TablesWiderThanAnyTerminalAreSetAsRows) {
    struct Case {
        size_t width;
        size_t widestTable;
        const char* text;
    };
    // Fitted, the columns are 12, 3 and 3 wide: 22 columns with the gaps.
    const std::string html =
        "<table><tr><td>alpha beta gamma delta</td><td>one</td><td>two</td></tr>"
        "<tr><td>x</td><td></td><td>y</td></tr></table><p>after</p>";
    const Case cases[] = {
        {20, 22,
         "alpha beta    one  two\n"
         "gamma delta\n"
         "x                  y\n\n"
         "after\n"},
        {20, 21,
         "alpha beta gamma\n"
         "delta  one  two\n\n"
         "x  y\n\n"
         "after\n"},
        // The line, when wider, is the bound.
        {22, 10,
         "alpha beta    one  two\n"
         "gamma delta\n"
         "x                  y\n\n"
         "after\n"},
    };
    for (const Case& c : cases) {
        vf::HtmlTextOptions options;
        options.width = c.width;
        options.widestTable = c.widestTable;
        EXPECT_EQ(RenderHtmlAsText(html, options).text, c.text) << c.width << " " << c.widestTable;
    }
    // By default: wider than 256 columns and the line. A hundred one-letter
    // columns take 298.
    std::string hundred = "<table><tr>";
    for (int c = 0; c < 100; ++c) hundred += "<td>x</td>";
    hundred += "</tr></table>";
    std::string row;
    for (int c = 0; c < 100; ++c) row += c == 0 ? "x" : "  x";
    EXPECT_EQ(Text(hundred, 300), row + "\n");
    const std::string rows = Text(hundred, 80);
    EXPECT_EQ(rows.substr(0, rows.find('\n')), row.substr(0, 79));
}

// Levels past the bound are set at the margin of the last level that
// indents; those above them indent again once the deep ones close.
TEST(HtmlText, DeepNestingIndentsNoFurtherThanTheBound) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<ul><li>a<ul><li>b<ul><li>c<ul><li>d</li></ul></li></ul></li><li>b2</li></ul></li></ul>",
         "- a\n  - b\n  - c\n  - d\n  - b2\n"},
        {"<ol><li>a<ol><li>b<ol><li>c</li><li>d</li></ol></li></ol></li></ol>",
         "1. a\n   1. b\n   1. c\n   2. d\n"},
        {"<blockquote><blockquote><blockquote>deep</blockquote>back</blockquote>out</blockquote>",
         "        deep\n\n        back\n\n    out\n"},
        {"<ul><li>a<dl><dt>t</dt><dd>d<ul><li>x</li></ul></dd></dl></li></ul>",
         "- a\n\n  t\n      d\n    - x\n"},
        // A deeper item's bullet is longer than the margin: it starts the line.
        {"<ul><li><ol start=1><li>a<ol><li>b<li>c<li>d<li>e<li>f<li>g<li>h<li>i<li>j<li>ten"
         "</ol></ol></ul>",
         "-\n  1. a\n  1. b\n  2. c\n  3. d\n  4. e\n  5. f\n  6. g\n  7. h\n  8. i\n"
         "  9. j\n 10. ten\n"},
    };
    for (const Case& c : cases) {
        vf::HtmlTextOptions options;
        options.indentLevels = 2;
        EXPECT_EQ(RenderHtmlAsText(c.html, options).text, c.text) << c.html;
    }
    // By default ten levels indent.
    std::string html, text;
    for (size_t level = 0; level < 14; ++level) {
        html += "<ul><li>" + std::to_string(level);
        text +=
            std::string(2 * std::min<size_t>(level, 9), ' ') + "- " + std::to_string(level) + "\n";
    }
    EXPECT_EQ(Text(html), text);
}

TEST(HtmlText, TheTextStopsAfterMaxTextBytes) {
    struct Case {
        const char* html;
        size_t limit;
        const char* text;
        bool cut;
    };
    const Case cases[] = {
        {"<p>one</p><p>two</p><p>three</p>", 0, "one\n\ntwo\n\nthree\n", false},
        {"<p>one</p><p>two</p><p>three</p>", 16, "one\n\ntwo\n\nthree\n", false},
        {"<p>one</p><p>two</p><p>three</p>", 15, "one\n\ntwo\n", true},
        {"<p>one</p><p>two</p><p>three</p>", 9, "one\n\ntwo\n", true},
        {"<p>one</p><p>two</p><p>three</p>", 8, "one\n", true},
        // A first line longer than the limit keeps the whole characters that fit.
        {"<p>one</p>", 3, "on\n", true},
        {"<p>\xC3\xA9\xC3\xA9\xC3\xA9</p>", 5, "\xC3\xA9\xC3\xA9\n", true},
        {"<p>\xC3\xA9\xC3\xA9\xC3\xA9</p>", 4, "\xC3\xA9\n", true},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", 5, "a  b\n",
         true},
        {"<pre>one\ntwo\nthree</pre>", 16, "    one\n    two\n", true},
    };
    for (const Case& c : cases) {
        vf::HtmlTextOptions options;
        options.maxTextBytes = c.limit;
        const vf::RenderedHtmlText r = RenderHtmlAsText(c.html, options);
        EXPECT_EQ(r.text, c.text) << c.html << " " << c.limit;
        EXPECT_EQ(r.cut, c.cut) << c.html << " " << c.limit;
    }
    // Ids and headings past the cut go with their lines.
    vf::HtmlTextOptions options;
    options.maxTextBytes = 4;
    const vf::RenderedHtmlText r =
        RenderHtmlAsText("<p id=early>one</p><h2 id=late>two</h2><p id=later>three</p>", options);
    size_t line = 1;
    EXPECT_TRUE(r.LineOfId("early", &line));
    EXPECT_EQ(line, 0u);
    EXPECT_FALSE(r.LineOfId("late", &line));
    EXPECT_FALSE(r.LineOfId("later", &line));
    EXPECT_TRUE(r.headings.empty());
}

// The two shapes of a feed's notes that once made the text explode, at the
// feed's greatest size: one row of very many narrow cells and a very tall one
// (every line of the tall cell was padded for every column), and lists nested
// as deep as the page allows (every line carried two columns of margin a
// level). Unbounded by maxTextBytes, their text stays within a small
// multiple of the page.
TEST(HtmlText, HostilePagesStayWithinASmallMultipleOfTheirSize) {
    const size_t size = 4 << 20;
    std::string table = "<table><tr>";
    for (int c = 0; c < 150000; ++c) table += "<td>a</td>";
    table += "<td>";
    while (table.size() < size - 20) table += "a ";
    table += "</td></tr></table>";
    std::string lists;
    while (lists.size() < size) lists += "<ul><li>";
    lists += "x";
    for (const std::string* page : {&table, &lists}) {
        const std::string text = Text(*page);
        EXPECT_GT(text.size(), page->size() / 4);  // all of it is set
        EXPECT_LE(text.size(), 3 * page->size());
    }
}

TEST(HtmlText, HeadingsInBoldOnATerminal) {
    vf::HtmlTextOptions options;
    options.terminal = true;
    EXPECT_EQ(RenderHtmlAsText("<h3>Bold</h3><p>plain</p>", options).text,
              "\x1b[1mBold\x1b[0m\n\nplain\n");
}

TEST(HtmlText, IdsAndSections) {
    const std::string html =
        "<h1 id=top>Top</h1><p>intro</p>"
        "<a id=\"anchor\"></a><h2 id=one>One</h2><p id=para>first</p>"
        "<h3 id=deep>Deep</h3><p>deeper</p>"
        "<h2 id=two>Two</h2><p>second</p><a name=\"end\"></a>";
    vf::RenderedHtmlText r = RenderHtmlAsText(html);
    EXPECT_EQ(r.text,
              "Top\n===\n\nintro\n\nOne\n---\n\nfirst\n\nDeep\n\ndeeper\n\nTwo\n---\n\nsecond\n");
    size_t line = 99;
    ASSERT_TRUE(r.LineOfId("one", &line));
    EXPECT_EQ(line, 5u);
    ASSERT_TRUE(r.LineOfId("anchor", &line));
    EXPECT_EQ(line, 5u);  // an empty anchor takes the line that follows
    ASSERT_TRUE(r.LineOfId("para", &line));
    EXPECT_EQ(line, 8u);
    EXPECT_FALSE(r.LineOfId("nowhere", &line));
    ASSERT_EQ(r.headings.size(), 4u);
    EXPECT_EQ(r.headings[1].level, 2);
    EXPECT_EQ(r.headings[1].line, 5u);
    // A section runs to the next heading of its level or a higher one.
    EXPECT_EQ(r.SectionOfId("one"), "One\n---\n\nfirst\n\nDeep\n\ndeeper\n");
    EXPECT_EQ(r.SectionOfId("anchor"), r.SectionOfId("one"));
    EXPECT_EQ(r.SectionOfId("deep"), "Deep\n\ndeeper\n");
    EXPECT_EQ(r.SectionOfId("para"), "first\n\nDeep\n\ndeeper\n");  // the next heading's level
    EXPECT_EQ(r.SectionOfId("two"), "Two\n---\n\nsecond\n");
    EXPECT_EQ(r.SectionOfId("top"), r.text);
    EXPECT_EQ(r.SectionOfId("end"), "");
    EXPECT_EQ(r.SectionOfId("nowhere"), "");
}

// An element's id names its own first line, also when text before it was
// still open (no closing tag) when the element began.
TEST(HtmlText, AnIdAfterOpenTextNamesItsOwnLine) {
    struct Case {
        const char* html;
        const char* id;
        size_t line;
    };
    const Case cases[] = {
        {"intro<h2 id=x>X</h2>", "x", 2},      {"<p>intro<h2 id=x>X</h2>", "x", 2},
        {"<p>one<p id=x>two", "x", 2},         {"<ul><li>a<li id=x>b</ul>", "x", 1},
        {"<p>one<pre id=x>two</pre>", "x", 2}, {"<p>one<hr id=x><p>two", "x", 2},
        {"<p>one<div id=x>two</div>", "x", 1}, {"<p>one <b id=x>two</b>", "x", 0},
    };
    for (const Case& c : cases) {
        const vf::RenderedHtmlText r = RenderHtmlAsText(c.html);
        size_t line = 99;
        ASSERT_TRUE(r.LineOfId(c.id, &line)) << c.html;
        EXPECT_EQ(line, c.line) << c.html << "\n" << r.text;
    }
    const vf::RenderedHtmlText r = RenderHtmlAsText("intro<h2 id=x>X</h2><p>body</p>");
    EXPECT_EQ(r.SectionOfId("x"), "X\n-\n\nbody\n");
}

// Text, links and ids reach a terminal: references to control characters
// and raw ones (C0 but tab and line end, DEL, C1) are left out, so a page
// cannot move the cursor, retitle the window or clear the screen.
TEST(HtmlText, NoControlCharactersReachTheTerminal) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<p>a&#27;[2Jb</p>", "a[2Jb\n"},
        {"<p>a&#x1B;]0;title&#7;b</p>", "a]0;titleb\n"},
        {"<p>a\x1b[31mb\x7f\x08"
         "c</p>",
         "a[31mbc\n"},
        {"<p>a&#x9b;31mb \xC2\x9D!</p>", "a31mb !\n"},
        {"<p>over\rwrite</p>", "over write\n"},
        {"<pre>x\x1b[1my\r\n\tz</pre>", "    x[1my\n    \tz\n"},
        {"<p><a href=\"https://x/&#27;[2J\">link</a></p>", "link <https://x/[2J>\n"},
        // Letters whose UTF-8 holds the bytes of C1 controls stay.
        {"<p>\xE2\x80\x9C\xC3\x9F\xC2\xA0x</p>", "\xE2\x80\x9C\xC3\x9F\xC2\xA0x\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
    EXPECT_EQ(vf::TerminalLine("a\tb\nc\rd\x1b[0m\xC2\x85"
                               "e"),
              "a b c d[0me");
}

// html.parser's text of the same page, with what the renderer adds (bullets,
// URLs, underlines) accounted for, whitespace aside.
TEST(HtmlText, TextIsWhatPythonReads) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::ScratchDir dir;
    const std::string page =
        "<!DOCTYPE html><html><head><title>Page</title><style>b{}</style></head><body>"
        "<h1 id=a>Caf&eacute; &amp; more</h1><p>Text with <b>bold</b>, <i>it</i>, "
        "<a href=\"https://example.org/?a=1&amp;b=2\">a link</a> and "
        "<a href=\"#a\">a jump</a>.</p><ul><li>one</li><li>two<ol><li>x</li></ol></li></ul>"
        "<pre>  code &lt;here&gt;\n    indented</pre><table><tr><td>k</td><td>v &nbsp; w</td></tr>"
        "<tr><td colspan=2>wide</td></tr></table><!-- hidden --><hr><p>&#8220;quoted&#8221;</p>"
        "<script>document.write('<p>no</p>')</script></body></html>";
    ASSERT_TRUE(vftest::WriteText(dir / "page.htm", page));
    ASSERT_TRUE(vftest::WriteText(dir / "page.txt", Text(page)));
    vftest::PythonResult r = vftest::RunPython("tests/app/help_oracles.py",
                                               {"text", dir / "page.htm", dir / "page.txt"});
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, "same\n");
}

}  // namespace
