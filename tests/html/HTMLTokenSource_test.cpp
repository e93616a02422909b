#include "html/HTMLTokenSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/ParseTag.h"
#include "html/generated/HTMLIds.h"
#include "tests/support/Corpus.h"

namespace {

std::string Str(const cQString& s) {
    return std::string(s.GetData(), s.GetLength());
}

struct cSource {
    cHTMLTokenSource source;
    cQMapStringToString words;

    explicit cSource(const std::string& text, std::vector<std::string> conditionWords = {},
                     uint32_t reportLevel = 0) {
        source.GetSourceText().Append(text.data(), static_cast<int>(text.size()));
        for (const std::string& w : conditionWords) words.SetValue(w.c_str(), "");
        source.SetConditionWords(&words);
        source.SetReportLevel(reportLevel);
    }

    bool Read(int32_t command, int32_t position, int32_t count, std::string& text, int32_t& start,
              int32_t& end) {
        cQString out;
        bool ok = cHTMLTokenSource::ReadToken(&source, command, position, nullptr, count, out,
                                              start, end, nullptr);
        text = Str(out);
        EXPECT_EQ(ok, !text.empty());
        return ok;
    }

    // Every token the parser would see, reading forward as it does, joined by '|'.
    std::string All() {
        std::string out, text;
        int32_t start = 0, end = 0;
        bool ok = Read(0, 0, 0, text, start, end);
        while (ok) {
            EXPECT_EQ(text, Str(source.GetSourceText().Mid(start, end - start)));
            out += (out.empty() ? "" : "|") + text;
            ok = Read(0, start, 1, text, start, end);
        }
        EXPECT_EQ(start, source.GetSourceText().GetLength());
        EXPECT_EQ(end, start);
        return out;
    }

    std::string Block(int32_t n) {
        std::string text;
        int32_t start, end;
        Read(n, 0, 0, text, start, end);
        return text;
    }

    std::string Error() { return Str(source.GetErrorText()); }
};

}  // namespace

TEST(HTMLTokenSource, CutsTextCommentsAndTags) {
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"<p>Hello <b>world</b></p>", "<p>|Hello |<b>|world|</b>|</p>"},
        {"plain", "plain"},
        // Comments are one token, also around a '>', and never reach the parser.
        {"A<!-- x > y -->B", "A|B"},
        {"A<!---->B", "A|B"},
        {"<!-->B-->C", "C"},
        {"<!DOCTYPE html><p>", "<p>"},
        // A '>' inside quotes does not end a tag, in either kind of quote.
        {"<p title=\"a>b\">T", "<p title=\"a>b\">|T"},
        {"<p title='a>b'>T", "<p title='a>b'>|T"},
        {"<p title=\"it's\">T", "<p title=\"it's\">|T"},
        {"<br/>x<br />", "<br/>|x|<br />"},
        {"<foo bar>x</foo>", "<foo bar>|x|</foo>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        cSource s(c.text);
        EXPECT_EQ(s.All(), c.tokens) << c.text;
        EXPECT_EQ(s.Error(), "") << c.text;
    }
}

TEST(HTMLTokenSource, ConditionalSections) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
        const char* tokens;
    } cases[] = {
        {"<!if X>A<!else>B<!endif>C", {}, "B|C"},
        {"<!if X>A<!else>B<!endif>C", {"X"}, "A|C"},
        {"<!if X>A<!else>B<!endif>C", {"Y"}, "B|C"},
        {"<!ifn X>A<!else>B<!endif>C", {}, "A|C"},
        {"<!ifn X>A<!else>B<!endif>C", {"X"}, "B|C"},
        {"<!ifn X>A<!else>B<!endif>C", {"Y"}, "A|C"},
        {"<!if x>A<!endif>", {"X"}, ""},  // condition words match with their case
        // Nested sections.
        {"<!if X>A<!if Z>B<!else>C<!endif>D<!else>E<!endif>F", {"X"}, "A|C|D|F"},
        {"<!if X>A<!if Z>B<!else>C<!endif>D<!else>E<!endif>F", {"X", "Z"}, "A|B|D|F"},
        {"<!if X>A<!if Z>B<!else>C<!endif>D<!else>E<!endif>F", {"Z"}, "E|F"},
        // Inside an inactive branch a nested section stays inactive, else and all.
        {"<!if X>A<!else><!if Y>B<!else>C<!endif>D<!endif>E", {"X", "Y"}, "A|E"},
        {"<!if X>A<!else><!ifn Y>B<!else>C<!endif>D<!endif>E", {"X"}, "A|E"},
        // ls_if with condition, a negating '-', and data-condition.
        {"<ls_if condition=\"X\">A<ls_else>B<ls_endif>C", {}, "B|C"},
        {"<ls_if condition=\"X\">A<ls_else>B<ls_endif>C", {"X"}, "A|C"},
        {"<ls_if condition=\"-X\">A<ls_else>B<ls_endif>C", {}, "A|C"},
        {"<ls_if condition=\"-X\">A<ls_else>B<ls_endif>C", {"X"}, "B|C"},
        {"<ls_if condition=\"-X\">A<ls_else>B<ls_endif>C", {"Y"}, "A|C"},
        {"<ls_if condition=\"\" data-condition=\"X\">A<ls_endif>B", {"X"}, "A|B"},
        {"<LS-IF data-condition=\"-X\">A<ls-endif>B", {"X"}, "B"},
        {"<ls_if condition=\"X\" data-condition=\"Y\">A<ls_endif>", {"Y"}, ""},
        {"<ls_if condition=\"X Y\">A<ls_endif>", {"X"}, ""},  // the whole value is the name
        {"<ls_if condition=\"X\">A</ls_if></ls_else><ls_endif></ls_endif>B", {"X"}, "A|B"},
        {"<!if X><ls_if condition=\"Y\">A<ls_endif><!else>B<!endif>", {"Y"}, "B"},
        // Keywords in capitals; a tab is no separator; the name ends at '_'.
        {"<!IF X>A<!ELSE>B<!ENDIF>C", {"X"}, "A|C"},
        {"<!IfN X>A<!Else>B<!EndIf>C", {}, "A|C"},
        {"<!if\tX>A<!endif>B", {}, "A|B"},
        {"<!if X_Y>A<!endif>B", {"X"}, "A|B"},
        {"<!if X_Y>A<!endif>B", {"X_Y"}, "B"},
        {"<!if  \t X>A<!endif  \t>B", {"X"}, "A|B"},
        {"<!if X>A<!else >B<!endif>C", {"X"}, "A|B|C"},  // "<!else >" is no else
        {"<!if X>A<!endif-->B<!endif>C", {}, "C"},       // nor is "<!endif-->" an endif
        // An else or endif with no section open in this request.
        {"A<!else>B<!endif>C", {}, "A|C"},
        {"A<!endif>B", {}, "A|B"},
        {"A<ls_else>B<ls_endif>C", {}, "A|C"},
    };
    for (const Case& c : cases) {
        cSource s(c.text, c.words);
        EXPECT_EQ(s.All(), c.tokens) << c.text;
    }
    // No map at all reads like an empty one.
    cSource s("<!if X>A<!else>B<!endif><!ifn X>C<!endif><ls_if condition=\"-X\">D<ls_endif>");
    s.source.SetConditionWords(nullptr);
    EXPECT_EQ(s.All(), "B|C|D");
}

TEST(HTMLTokenSource, BlockIndex) {
    const std::string text =
        "<html><head><title>T</title></head><body>\n<p>A</p>\n"
        "<ul><li>x<li>y</ul>\ntext <b>bold</b>\n<h1>H</h1>"
        "<table><tr><th>a<td>c</tr></table><hr><dl><dt>t<dd>d<dd>e</dl></body></html>";
    cSource s(text, {}, 1);
    EXPECT_EQ(s.Block(1), "<ul>");
    ASSERT_TRUE(s.source.IsIndexBuilt());
    EXPECT_EQ(s.Block(2), "\ntext ");  // an implicit paragraph
    EXPECT_EQ(s.Block(3), "<h1>");
    EXPECT_EQ(s.Block(4), "<table>");
    EXPECT_EQ(s.Block(5), "<hr>");
    EXPECT_EQ(s.Block(6), "<dl>");
    EXPECT_EQ(s.Block(7), "</body>");  // a stray tag at the top opens a block too
    const cQInt32Array& starts = s.source.GetBlockStarts();
    ASSERT_EQ(starts.GetSize(), 8);
    EXPECT_EQ(starts.GetAt(0), static_cast<int32_t>(text.find("<p>")));
    EXPECT_EQ(s.Block(8), "");  // the normal end: no message
    EXPECT_EQ(s.Error(), "");
    EXPECT_EQ(s.Block(9), "");
    EXPECT_EQ(s.Error(), "Attempted to read way past end of input.");
    EXPECT_EQ(s.source.GetErrorPosition(), 0);

    cSource quiet(text);
    EXPECT_EQ(quiet.Block(9), "");
    EXPECT_EQ(quiet.Error(), "");

    // Without a body the blocks are numbered from the start of the text;
    // text and inline or unknown tags after body open a block of their own.
    struct Case {
        const char* text;
        std::vector<std::string> words;
        std::vector<std::string> blocks;  // the tokens that start blocks 1, 2, ...
    } cases[] = {
        {"<p>a</p><p>b</p>", {}, {"<p>"}},
        {"<body>hello <b>x</b><foo>y</foo><p>z", {}, {"<p>"}},
        {"<body><foo>y<p>z<hr><hr>", {}, {"<p>", "<hr>", "<hr>"}},
        {"<body><!if X><p>A</p><!else><p>B</p><!endif><p>C</p>", {"X"}, {"<p>"}},
        {"<body><p>A<!if X></p><p>B<!endif></p><blockquote>", {}, {"<blockquote>"}},
        {"<body> \n <ls_relhdg>r</ls_relhdg><pre>p</pre>", {}, {"<pre>"}},
        {"<head></head><body><body><p>a<p>b", {}, {"<p>"}},
    };
    for (const Case& c : cases) {
        cSource b(c.text, c.words);
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(b.Block(static_cast<int32_t>(i + 1)), c.blocks[i]) << c.text << " " << i;
        EXPECT_EQ(b.Block(static_cast<int32_t>(c.blocks.size() + 1)), "") << c.text;
        EXPECT_EQ(b.Error(), "") << c.text;
    }
    cSource branch("<body><!if X><p>A</p><!else><p>B</p><!endif><p>C</p>", {"X"});
    branch.Block(1);
    EXPECT_EQ(branch.source.GetBlockStarts().GetAt(1), 44);
    // Block 0 of the last case starts at the paragraph after the second body.
    cSource twice("<head></head><body><body><p>a<p>b");
    twice.Block(1);
    EXPECT_EQ(twice.source.GetBlockStarts().GetAt(0), 25);
}

TEST(HTMLTokenSource, NestingMessages) {
    // The closing ol first closes the open li, then finds the ul open.
    const std::string list = "<body><ul><li>a</ol>";
    cSource s(list, {}, 2);
    EXPECT_EQ(s.Block(1), "");
    EXPECT_EQ(s.Error(),
              "ERROR: Saw </ol> while looking for </ul>.\n"
              "Original tag starts here: <ul><li>a</ol>\n"
              "Bad closing tag starts here: </ol>");
    EXPECT_EQ(s.source.GetErrorPosition(), 6);
    EXPECT_FALSE(s.source.IsIndexBuilt());

    struct Case {
        const char* text;
        std::vector<std::string> words;
        uint32_t level;
        const char* error;  // "" when the index builds
    } cases[] = {
        {"<body><ul><li>a<li>b</ul>", {}, 1, ""},
        {"<body><table><tr><td>a<th>b</tr></table>", {}, 1, ""},
        {"<body><dl><dd>a</dl>", {}, 1, ""},
        {"<body><p>a</b></p>", {}, 1, ""},  // inline closing tags are not checked
        // A closing blockquote does not close an open paragraph.
        {"<body><blockquote><p>a</blockquote>",
         {},
         1,
         "ERROR: Saw </blockquote> while looking for </p>.\n"
         "Original tag starts here: <p>a</blockquote>\n"
         "Bad closing tag starts here: </blockquote>"},
        {"<body><p><ls_note>n</ls_note></p>", {}, 1, ""},
        {"<body><ls_note>n</h2>",
         {},
         1,
         "ERROR: Saw </h2> while looking for </ls_note>.\n"
         "Original tag starts here: <ls_note>n</h2>\n"
         "Bad closing tag starts here: </h2>"},
        // Elements left open are errors only when reporting; a missing endif always.
        {"<body><blockquote><p>x", {}, 0, ""},
        {"<body><blockquote><p>x",
         {},
         1,
         "ERROR: Saw <UNKNOWN TAG> while looking for </blockquote>.\n"
         "Original tag starts here: <blockquote><p>x\n"
         "Bad closing tag starts here: \n"},
        {"<body><ul><li>a<table>",
         {},
         1,
         "ERROR: Saw <UNKNOWN TAG> while looking for </table>.\n"
         "Original tag starts here: <table>\nBad closing tag starts here: \n"
         "ERROR: Saw <UNKNOWN TAG> while looking for </li>.\n"
         "Original tag starts here: <li>a<table>\nBad closing tag starts here: \n"
         "ERROR: Saw <UNKNOWN TAG> while looking for </ul>.\n"
         "Original tag starts here: <ul><li>a<table>\nBad closing tag starts here: \n"},
        {"<body><p>x<!if X>a", {}, 0, "Missing <!endif> tag.\n"},
        // Nothing active after body ends the pass before the endif check.
        {"<body><!if X><p>a", {}, 0, ""},
        {"<body><p>a<ls_if condition=\"X\">b", {"X"}, 0, "Missing <!endif> tag.\n"},
        {"<body><!ifn X><ol>",
         {},
         1,
         "ERROR: Saw <UNKNOWN TAG> while looking for </ol>.\n"
         "Original tag starts here: <ol>\nBad closing tag starts here: \n"
         "Missing <!endif> tag.\n"},
        {"<body> \n\t", {}, 1, "Nothing follows the <body> tag!"},
        {"<body><!if X>\n<p>skipped</p><!endif>", {}, 1, "Nothing follows the <body> tag!"},
        {"<body> ", {}, 0, ""},  // fails, but silently
    };
    for (const Case& c : cases) {
        cSource b(c.text, c.words, c.level);
        b.Block(1);
        EXPECT_EQ(b.Error(), c.error) << c.text;
        cQInt32Array starts;
        cQString error;
        int32_t position = -1;
        bool built = cHTMLTokenSource::BuildBlockIndex(b.source.GetSourceText(), starts, c.level,
                                                       error, position, &b.words);
        EXPECT_EQ(Str(error), c.error) << c.text;
        if (*c.error) {
            EXPECT_FALSE(built) << c.text;
        }
    }
    cSource silent("<body> ");
    EXPECT_EQ(silent.Block(1), "");
    EXPECT_FALSE(silent.source.IsIndexBuilt());

    // Past a hundred elements left open, the rest are only counted.
    std::string deep = "<body>";
    for (int i = 0; i < 150; ++i) deep += "<ol>";
    cSource many(deep, {}, 1);
    many.Block(1);
    const std::string error = many.Error();
    EXPECT_EQ(error.substr(error.size() - 41), "... and 50 more elements are not closed.\n");
    EXPECT_EQ(many.source.GetErrorPosition(), 6);

    // The error position of elements left open is the outermost one's start.
    cSource open("<body><ul><li>a", {}, 1);
    open.Block(1);
    EXPECT_EQ(open.source.GetErrorPosition(), 6);
}

TEST(HTMLTokenSource, NestingMessageExcerpts) {
    cQString source("0123456789abcdefghijklmnopqrstuvwxyz");
    cQString out;
    cHTMLTokenSource::NestingErrorMessage(out, 0, -kTag_ul, -kTag_ol, source, 30, -5);
    EXPECT_EQ(Str(out),
              "ERROR: Saw </ol> while looking for </ul>.\n"
              "Original tag starts here: 0123456789abcdefghij\n"
              "Bad closing tag starts here: uvwxyz");
    cHTMLTokenSource::NestingErrorMessage(out, 3, kTag_p, 0, source, 100, 2);
    EXPECT_EQ(Str(out),
              "ERROR: Saw <UNKNOWN TAG> while looking for <p>.\n"
              "Original tag starts here: 23456789abcdefghijklmnopqrstuv\n"
              "Bad closing tag starts here: ");
}

TEST(HTMLTokenSource, UnclosedCommentsAndTagsAreErrors) {
    struct Case {
        const char* text;
        const char* tokens;  // what is read before the failing request
        const char* error;
        int32_t position;
    } cases[] = {
        {"A<!-- never closed", "A",
         "ERROR: Comment has no closing -->.\nComment starts here: <!-- never closed", 1},
        {"<p>A<b", "<p>|A", "ERROR: Tag has no closing >.\nTag starts here: <b", 4},
        {"<p>A<b class=\"x>B</b></p>", "<p>|A",
         "ERROR: Tag has no closing >.\nTag starts here: <b class=\"x>B</b></p", 4},
        {"A<", "A", "ERROR: Tag has no closing >.\nTag starts here: <", 1},
    };
    for (const Case& c : cases) {
        cSource s(c.text);
        EXPECT_EQ(s.All(), c.tokens) << c.text;
        EXPECT_EQ(s.Error(), c.error) << c.text;
        EXPECT_EQ(s.source.GetErrorPosition(), c.position) << c.text;
        cSource b(c.text);  // the index pass fails the same way, even when silent
        EXPECT_EQ(b.Block(1), "");
        EXPECT_EQ(b.Error(), c.error) << c.text;
    }
}

TEST(HTMLTokenSource, CommandsAndTheCachedToken) {
    cSource s("<p>one</p>two");
    std::string text;
    int32_t start = -1, end = -1;
    // A fresh source passes over one token when asked to.
    EXPECT_TRUE(s.Read(0, 0, 1, text, start, end));
    EXPECT_EQ(text, "one");
    EXPECT_TRUE(s.Read(0, 3, 0, text, start, end));  // the cached token again
    EXPECT_EQ(text, "one");
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 6);
    EXPECT_TRUE(s.Read(0, 3, 1, text, start, end));
    EXPECT_EQ(text, "</p>");
    EXPECT_TRUE(s.Read(0, 0, 0, text, start, end));  // any other position scans afresh
    EXPECT_EQ(text, "<p>");
    EXPECT_TRUE(s.Read(0, 1, 0, text, start, end));  // from inside a token
    EXPECT_EQ(text, "p>one");
    EXPECT_TRUE(s.Read(0, 0, 2, text, start, end));
    EXPECT_EQ(text, "</p>");
    EXPECT_TRUE(s.Read(0, 10, 0, text, start, end));
    EXPECT_EQ(text, "two");
    EXPECT_FALSE(s.Read(0, 10, 1, text, start, end));  // the end of the input
    EXPECT_EQ(start, 13);
    EXPECT_EQ(end, 13);

    cQString out("old");
    auto call = [&](int32_t command, int32_t position, int32_t count) {
        return cHTMLTokenSource::ReadToken(&s.source, command, position, nullptr, count, out, start,
                                           end, nullptr);
    };
    EXPECT_TRUE(call(cHTMLTokenSource::kCommandExcerpt, 3, 5));
    EXPECT_EQ(Str(out), "one</");
    EXPECT_TRUE(call(cHTMLTokenSource::kCommandExcerpt, 10, 75));
    EXPECT_EQ(Str(out), "two");
    EXPECT_FALSE(call(cHTMLTokenSource::kCommandExcerpt, 13, 5));
    EXPECT_FALSE(call(cHTMLTokenSource::kCommandExcerpt, 0, -1));
    EXPECT_FALSE(call(0, -1, 0));
    EXPECT_FALSE(call(0, 0, -1));
    EXPECT_FALSE(call(0, 13, 0));
    EXPECT_EQ(start, 13);
    for (int32_t command : {-1, -2, -3, -5, -6, -7}) EXPECT_FALSE(call(command, 0, 0)) << command;
    EXPECT_FALSE(cHTMLTokenSource::ReadToken(nullptr, 0, 0, nullptr, 0, out, start, end, nullptr));

    cSource empty("");
    EXPECT_FALSE(empty.Read(0, 0, 0, text, start, end));
    EXPECT_FALSE(empty.Read(1, 0, 0, text, start, end));
    EXPECT_EQ(start, 0);

    // A block request that fails because the index cannot be built is told
    // apart from the end of the blocks by its positions.
    cSource bad("<body><p>a</p><!if X><p>b</p>");
    EXPECT_FALSE(bad.Read(1, 0, 0, text, start, end));
    EXPECT_EQ(bad.Error(), "Missing <!endif> tag.\n");
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    cSource good("<body><p>a</p>");
    EXPECT_FALSE(good.Read(1, 0, 0, text, start, end));
    EXPECT_EQ(start, 14);

    // Reset keeps the condition words and nothing else.
    cSource r("<!if X>A<!endif><body><p>", {"X"}, 10);
    r.Block(1);
    r.source.Reset();
    EXPECT_EQ(r.source.GetSourceText().GetLength(), 0);
    EXPECT_FALSE(r.source.IsIndexBuilt());
    EXPECT_EQ(r.source.GetReportLevel(), 0u);
    EXPECT_EQ(r.source.GetBlockStarts().GetSize(), 0);
    EXPECT_EQ(r.source.GetConditionWords(), &r.words);
    r.source.GetSourceText() = "<!if X>A<!endif>";
    EXPECT_EQ(r.All(), "A");
}

// The token table of the block index serves only the text it was made from:
// after the text has grown or shrunk, requests are scanned for in the text as
// it is now.
TEST(HTMLTokenSource, TokensOfAResizedTextAreScanned) {
    cSource grown("<body><p>a</p>");
    grown.Block(1);  // builds the index
    ASSERT_TRUE(grown.source.IsIndexBuilt());
    grown.source.GetSourceText() += "<p>b</p>";
    EXPECT_EQ(grown.All(), "<body>|<p>|a|</p>|<p>|b|</p>");
    cSource longerText("<body><p>a");
    longerText.Block(1);  // builds the index
    ASSERT_TRUE(longerText.source.IsIndexBuilt());
    longerText.source.GetSourceText() += "bc";
    EXPECT_EQ(longerText.All(), "<body>|<p>|abc");
    cSource shrunk("<body><p>abc</p>");
    shrunk.Block(1);  // builds the index
    ASSERT_TRUE(shrunk.source.IsIndexBuilt());
    shrunk.source.GetSourceText().Truncate(11);
    EXPECT_EQ(shrunk.All(), "<body>|<p>|ab");
}

// The Jude source as the corpus script writes it: a head, two headings and 25
// verse paragraphs. Every tag token ends where the tokenizer ends it, the
// blocks are the headings, the verses and the closing body tag, and reading
// forward visits every byte of the body.
TEST(HTMLTokenSource, ReadsACorpusBook) {
    std::ifstream in(std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm", std::ios::binary);
    ASSERT_TRUE(in) << "missing fixture";
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    cSource s(text, {}, 10);

    std::string token;
    int32_t start = 0, end = 0, expected = 0, tags = 0, texts = 0;
    bool ok = s.Read(0, 0, 0, token, start, end);
    while (ok) {
        EXPECT_EQ(start, expected);
        expected = end;
        if (token[0] == '<') {
            ++tags;
            int e = FindHTMLTagEnd(token.data(), static_cast<int>(token.size()));
            EXPECT_EQ(e + (token[e] == '/' ? 2 : 1), static_cast<int>(token.size())) << token;
            EXPECT_NE(ParseTagId(token.data(), static_cast<int>(token.size())), 0) << token;
        } else {
            ++texts;
        }
        ok = s.Read(0, start, 1, token, start, end);
    }
    EXPECT_EQ(expected, static_cast<int32_t>(text.size()));
    EXPECT_EQ(s.Error(), "");
    EXPECT_GT(tags, 500);
    EXPECT_GT(texts, 400);

    EXPECT_EQ(s.Block(1), "<h2 ls_toc=\"yes\">");
    for (int32_t n = 2; n <= 26; ++n) EXPECT_EQ(s.Block(n), "<p>") << n;
    EXPECT_EQ(s.Block(27), "</body>");
    EXPECT_EQ(s.Block(28), "");
    EXPECT_EQ(s.Error(), "");
    EXPECT_EQ(s.source.GetBlockStarts().GetAt(0),
              static_cast<int32_t>(text.find("<h1 ls_toc=\"yes\">")));
}

// The whole KJV: 66 books and 1,189 chapters with a heading each and 31,102
// verse paragraphs, then the closing body tag, all nested correctly.
TEST(HTMLTokenSource, IndexesTheWholeKJV) {
    const std::string path = vftest::KjvSourcePath();
    if (path.empty()) GTEST_SKIP() << "no KJV source (needs libsword-utils and sword-text-kjv)";
    const std::string text = vftest::ReadWholeFile(path);
    cSource s(text, {}, 10);
    EXPECT_EQ(s.Block(1), "<h2 ls_toc=\"yes\">");
    EXPECT_EQ(s.Error(), "");
    const int32_t blocks = s.source.GetBlockStarts().GetSize();
    EXPECT_EQ(blocks, 66 + 1189 + 31102 + 1);
    EXPECT_EQ(s.Block(blocks - 1), "</body>");
    EXPECT_EQ(s.Block(blocks), "");
    EXPECT_EQ(s.Error(), "");
}

// Sources stitched from fragments that stress the cutting rules: whatever the
// bytes, tokens are slices of the source in order, tag tokens end where
// ParseTag ends them, and no conditional or declaration reaches the parser.
TEST(HTMLTokenSource, RandomSourcesKeepTheInvariants) {
    const char* pieces[] = {"<",
                            ">",
                            "\"",
                            "'",
                            "<!--",
                            "-->",
                            "<!if X>",
                            "<!ifn Y>",
                            "<!else>",
                            "<!endif>",
                            "<ls_if condition=\"-X\">",
                            "<ls_else>",
                            "<ls_endif>",
                            "<p>",
                            "</p>",
                            "<body>",
                            "<ul>",
                            "<li>",
                            "</ul>",
                            "&amp;",
                            "&#",
                            ";",
                            "\xC3",
                            "\xF0\x9F\x98\x80",
                            " ",
                            "\n",
                            "a",
                            " style=\"a:b;c\"",
                            "=",
                            "/>",
                            "<br/>",
                            "<!DOCTYPE x>",
                            ""};  // "": a NUL byte
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        int n = 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            const char* piece = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            text += *piece ? std::string(piece) : std::string(1, '\0');
        }
        cSource s(text, round % 2 ? std::vector<std::string>{"X"} : std::vector<std::string>{},
                  round % 3);
        std::string token;
        int32_t start = 0, end = 0, last = 0;
        bool ok = s.Read(0, 0, 0, token, start, end);
        for (int guard = 0; ok && guard < 10000; ++guard) {
            ASSERT_GE(start, last) << text;
            ASSERT_LT(start, end) << text;
            ASSERT_LE(end, static_cast<int32_t>(text.size())) << text;
            ASSERT_EQ(token, text.substr(start, end - start));
            ASSERT_FALSE(token.size() >= 2 && token[0] == '<' && token[1] == '!') << text;
            int32_t id;
            cHTMLTagAttributes a;
            ParseTag(token.data(), static_cast<int>(token.size()), id, a);
            ASSERT_FALSE(id >= kTag_ls_if || -id >= kTag_ls_if) << token;
            if (token[0] == '<') {
                int e = FindHTMLTagEnd(token.data(), static_cast<int>(token.size()));
                ASSERT_GE(e, 0) << token;
                ASSERT_EQ(e + (token[e] == '/' ? 2 : 1), static_cast<int>(token.size())) << token;
            }
            last = end;
            ok = s.Read(0, start, 1, token, start, end);
        }
        // Through the typed interface, before the block index exists (every
        // token scanned for) and after (served from the index's table), the
        // same tokens with the ids ParseTag gives.
        std::vector<std::pair<int32_t, int32_t>> scanned;
        auto readAll = [&](std::vector<std::pair<int32_t, int32_t>>& out) {
            cHTMLTokenView view;
            bool found = s.source.ReadTokenAt(0, 0, view);
            for (int guard = 0; found && guard < 10000; ++guard) {
                out.push_back({view.start, view.end});
                EXPECT_EQ(std::string(view.text, view.length),
                          text.substr(view.start, view.end - view.start));
                EXPECT_EQ(view.tagId, ParseTagId(view.text, view.length)) << text;
                // The token again, alone and from the one before.
                cHTMLTokenView again;
                EXPECT_TRUE(s.source.ReadTokenAt(view.start, 0, again));
                EXPECT_EQ(again.end, view.end);
                found = s.source.ReadTokenAt(view.start, 1, view);
            }
        };
        readAll(scanned);
        for (int32_t block = 1; block < 6; ++block) s.Block(block);
        if (s.source.IsIndexBuilt()) {
            const cQInt32Array& starts = s.source.GetBlockStarts();
            for (int k = 1; k < starts.GetSize(); ++k)
                ASSERT_GT(starts.GetAt(k), starts.GetAt(k - 1)) << text;
            std::vector<std::pair<int32_t, int32_t>> served;
            readAll(served);
            ASSERT_EQ(served, scanned) << text;
        }
    }
}
