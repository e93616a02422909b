#include "html/HTMLParseTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "html/HTMLTagTable.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"
#include "tests/support/Corpus.h"

namespace {

cHTMLTagElement* Elem(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

// Compact shape of a subtree: name(children...) for elements, "text" for text.
std::string Shape(cHTMLTagElement* node) {
    if (node->GetTagId() == kTag_untagged_text) {
        std::string text = node->GetAttributes().GetValue(kAttr_untagged_text).GetData();
        for (char& c : text)
            if (c == '\n') c = '|';
        return "\"" + text + "\"";
    }
    std::string s = TagNameFromId(node->GetTagId());
    if (!node->GetFirstChild()) return s;
    s += "(";
    for (cHTMLParseTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c != node->GetFirstChild()) s += ",";
        s += Shape(Elem(c));
    }
    return s + ")";
}

std::string Children(cHTMLTagElement* root) {
    std::string s;
    for (cHTMLParseTreeItem* c = root->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!s.empty()) s += " ";
        s += Shape(Elem(c));
    }
    return s;
}

struct ParseRun {
    std::vector<bool> answers;  // ParseFirstBlock, then each ParseNextBlock
    std::string body;           // the top-level blocks
    std::string head;
    std::string message;  // the first message met
    std::string context;
    uint32_t errorStart = 0, errorEnd = 0;
    std::string sourceError;  // the token source's own error text
};

struct Parser {
    cHTMLTokenSource source;
    cHTMLParseTree tree;

    explicit Parser(const std::string& doc) {
        source.GetSourceText() = doc.c_str();
        source.SetReportLevel(10);
        tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
    }

    void Note(ParseRun& run) {
        if (run.message.empty() && !tree.GetErrorMessage().IsEmpty()) {
            run.message = tree.GetErrorMessage().GetData();
            run.context = tree.GetErrorContext().GetData();
            run.errorStart = tree.GetErrorStart();
            run.errorEnd = tree.GetErrorEnd();
        }
    }

    // Parses the whole document the way the builder does: first block, then
    // next blocks until an answer of false.
    ParseRun All(int limit = 1000) {
        ParseRun run;
        bool ok = tree.ParseFirstBlock();
        run.answers.push_back(ok);
        Note(run);
        while (ok && limit-- > 0) {
            cHTMLTagElement* node = nullptr;
            ok = tree.ParseNextBlock(&node);
            run.answers.push_back(ok);
            Note(run);
        }
        run.body = Children(tree.GetBodyRoot());
        run.head = Children(tree.GetHeadRoot());
        run.sourceError = source.GetErrorText().GetData();
        return run;
    }
};

ParseRun ParseDoc(const std::string& doc) {
    return Parser(doc).All();
}

TEST(HTMLParseTree, DocumentShapes) {
    struct Case {
        const char* doc;
        const char* body;
        const char* message;
    } cases[] = {
        // Inline runs at the top level become one paragraph each.
        {"<p>a</p>", "p(\"a\")", ""},
        {"hello <b>bold</b> end", "p(\"hello \",b(\"bold\"),\" end\")", ""},
        {"<p>a<p>b", "p(\"a\") p(\"b\")", ""},
        {"<p>a<ul><li>x<li>y</ul>", "p(\"a\") ul(li(\"x\"),li(\"y\"))", ""},
        {"<p></p>", "p", ""},
        {"<h1>Title</h1><p>x</p>", "h1(\"Title\") p(\"x\")", ""},
        {"<hr><p>x</p>", "hr p(\"x\")", ""},
        {"<p>a<br>b</p>", "p(\"a\",br,\"b\")", ""},
        {"<p>a<!-- note -->b</p>", "p(\"ab\")", ""},
        {"<ol><li><p>x</p>y</li></ol>", "ol(li(p(\"x\"),\"y\"))", ""},
        {"<dl><dt>t<dd>d</dl>", "dl(dt(\"t\"),dd(\"d\"))", ""},
        {"<dl><dt>t<dd>d<dt>u</dl>", "dl(dt(\"t\"),dd(\"d\"))", ""},
        {"<table><tr><td>a<td>b</table>", "table(tr(td(\"a\"),td(\"b\")))", ""},
        {"<table><caption>c</caption><tr><th>h</th></tr></table>",
         "table(caption(\"c\"),tr(th(\"h\")))", ""},
        {"<blockquote><p>q</p></blockquote>", "blockquote(p(\"q\"))", ""},
        {"<pre>a  b\n<b>c</b></pre>", "pre(\"a b|\",b(\"c\"))", ""},
        {"<p><a href=\"x\">link</a></p>", "p(a(\"link\"))", ""},
        {"<p>x<ls_attr name=\"n\" value=\"v\">y</p>", "p(\"x\",ls_attr,\"y\")", ""},
        {"<p><ls_sync type=\"verse\" value=\"John 1:1\">In</p>", "p(ls_sync,\"In\")", ""},
        {"<p>a<ls_note>n</ls_note>b</p>", "p(\"a\",ls_note(\"n\"),\"b\")", ""},
        {"<map name=\"m\"><area href=\"a\"><area href=\"b\"></map>", "map(area,area)", ""},
        {"<form><input type=\"text\"></form>", "form(input)", ""},
        // Blank text between html and body where no head stands.
        {"<html>\n<body>\n<p>x</p>\n</body>\n</html>\n", "p(\"x\")", ""},
        {"<html> <body> x", "p(\" x\")", ""},
        // A closing basefont where a block element may stand makes no node.
        {"<body></basefont><p>y</p>", "p(\"y\")", ""},
        {"<blockquote></basefont><p>q</p></blockquote>", "blockquote(p(\"q\"))", ""},
        {"<p>x</p></basefont><p>y</p>", "p(\"x\")", "Closing tag with no opening tag."},
        // Errors of the grammar.
        {"<ul><li></ul>", "", "Expected at least 1 items contained in this tag, but only saw 0"},
        {"<p><b></b></p>", "", "Expected at least 1 items contained in this tag, but only saw 0"},
        {"<table><tr><td><p>x</p>y</td></tr></table>", "",
         "<table> is empty, unterminated, or contains illegal elements."},
        {"<table> <foo>", "", "<table> has no contents."},
        {"<pre>a<img src=\"x\">b</pre>", "",
         "Required closing tag is missing, or this element has illegal contents."},
        {"<div>x</div>", "\"<div>\"",
         "Unrecognized tag, or element contains illegal tags after this point."},
    };
    for (const Case& c : cases) {
        ParseRun run = ParseDoc(c.doc);
        if (*c.body) {
            EXPECT_EQ(run.body, c.body) << c.doc;
        }
        EXPECT_EQ(run.message, c.message) << c.doc;
    }
}

// The elements of the system's own vocabulary where they may and may not
// stand, each rule of their element rows shown by a document it decides.
TEST(HTMLParseTree, LsElementsFollowTheirRows) {
    constexpr const char* kTooFew =
        "Expected at least 1 items contained in this tag, but only saw 0";
    constexpr const char* kUnclosed =
        "Required closing tag is missing, or this element has illegal contents.";
    struct Case {
        const char* doc;
        const char* body;
        const char* message;
    } cases[] = {
        // ls_link is an inline item holding one text run, closed, with the
        // blank text after it left where it stands.
        {"<p>see <ls_link href=\"bible:Jn 3:16\">John 3:16</ls_link> now</p>",
         "p(\"see \",ls_link(\"John 3:16\"),\" now\")", ""},
        {"<ls_link href=\"x\">a</ls_link>", "p(ls_link(\"a\"))", ""},
        {"<h1><ls_link href=\"x\">a</ls_link></h1>", "h1(ls_link(\"a\"))", ""},
        {"<pre><ls_link href=\"x\">a</ls_link></pre>", "pre(ls_link(\"a\"))", ""},
        {"<p><b><ls_link href=\"x\">a</ls_link></b></p>", "p(b(ls_link(\"a\")))", ""},
        {"<p><ls_link href=\"x\">a<!-- c -->b</ls_link></p>", "p(ls_link(\"ab\"))", ""},
        {"<p><ls_link href=\"x\">a</ls_link> <b>b</b></p>", "p(ls_link(\"a\"),\" \",b(\"b\"))", ""},
        {"<p><ls_link href=\"x\"></ls_link></p>", "", kTooFew},
        {"<p><ls_link href=\"x\"><b>a</b></ls_link></p>", "", kTooFew},
        {"<p><ls_link href=\"x\">a<b>b</b></ls_link></p>", "", kUnclosed},
        {"<p><ls_link href=\"x\">a</p>", "", kUnclosed},
        // The phrase elements of the vocabulary hold inline items, at least one,
        // and are closed; blank text after them stays in the paragraph.
        {"<p><ls_lang lang=\"he\">shalom <b>x</b></ls_lang></p>",
         "p(ls_lang(\"shalom \",b(\"x\")))", ""},
        {"<p><ls_context>a</ls_context> b</p>", "p(ls_context(\"a\"),\" b\")", ""},
        {"<p><ls_nolinks>a</ls_nolinks> <i>b</i></p>", "p(ls_nolinks(\"a\"),\" \",i(\"b\"))", ""},
        {"<p><ls_noconc><ls_link href=\"x\">a</ls_link></ls_noconc></p>",
         "p(ls_noconc(ls_link(\"a\")))", ""},
        {"<p><ls_vlskip>Gen 1:1<br>x</ls_vlskip></p>", "p(ls_vlskip(\"Gen 1:1\",br,\"x\"))", ""},
        {"<ls_context><ls_nolinks>x</ls_nolinks></ls_context>", "p(ls_context(ls_nolinks(\"x\")))",
         ""},
        {"<p><ls_lang lang=\"he\"></ls_lang></p>", "", kTooFew},
        {"<p><ls_context></ls_context></p>", "", kTooFew},
        {"<p><ls_nolinks></ls_nolinks></p>", "", kTooFew},
        {"<p><ls_noconc></ls_noconc></p>", "", kTooFew},
        {"<p><ls_vlskip></ls_vlskip></p>", "", kTooFew},
        {"<p><ls_lang lang=\"he\">a</p>", "", kUnclosed},
        {"<p><ls_context>a</p>", "", kUnclosed},
        {"<p><ls_nolinks>a</p>", "", kUnclosed},
        {"<p><ls_noconc>a</p>", "", kUnclosed},
        {"<p><ls_vlskip>a</p>", "", kUnclosed},
        // A label holds its input as an item of its own.
        {"<form><label><input type=\"text\"></label></form>", "form(label(input))", ""},
        {"<form><label>Name <input><select><option>o</select></label></form>",
         "form(label(\"Name \",input,select(option(\"o\"))))", ""},
        {"<form><label><textarea>t</textarea></label></form>", "form(label(textarea(\"t\")))", ""},
    };
    for (const Case& c : cases) {
        ParseRun run = ParseDoc(c.doc);
        if (*c.body) {
            EXPECT_EQ(run.body, c.body) << c.doc;
        }
        EXPECT_EQ(run.message, c.message) << c.doc;
    }
}

// A small book with every element of the vocabulary (tests/data/html).
TEST(HTMLParseTree, EveryLsElementOfABook) {
    const std::string doc = vftest::ReadWholeFile(VF_TEST_DATA_DIR "/html/ls-elements.htm");
    ASSERT_FALSE(doc.empty());
    const std::string blocks =
        "h1(\"Genesis\") ls_relhdg(\"The Creation\") "
        "p(ls_sync,\"In the beginning\",ls_attr,\" God\",ls_attr,"
        "\" created the heaven and the earth.\") "
        "p(\"See \",ls_link(\"John 1:1\"),\" and \",ls_context(\"chapter 3\"),\".\") "
        "p(ls_lang(\"\xE1\xBC\x98\xCE\xBD \xE1\xBC\x80\xCF\x81\xCF\x87\xE1\xBF\x87\"),\" \","
        "ls_nolinks(\"Ps 23\"),\" \",ls_noconc(\"the\"),\" \",ls_vlskip(\"Gen 1:1\")) "
        "p(ls_woc(\"Follow me\"),ls_note(\"A note with \",i(\"italics\"),\".\")) ";
    for (bool print : {false, true}) {
        Parser p(doc);
        cQMapStringToString words;
        if (print) {
            words.SetValue("Print", "");
            p.source.SetConditionWords(&words);
        }
        ParseRun run = p.All();
        EXPECT_EQ(run.message, "") << print;
        EXPECT_EQ(run.sourceError, "") << print;
        EXPECT_EQ(run.head, "head(title(\"Every ls_ element\"),meta,meta)");
        ASSERT_EQ(run.body, blocks + (print ? "p(\"Printed edition\") p"
                                            : "p(\"Screen edition\") p(\"Not printed\")"));
        cHTMLTagElement* heading = Elem(p.tree.GetBodyRoot()->GetFirstChild());
        EXPECT_EQ(std::string(heading->GetAttributes().GetValue(kAttr_ls_toc).GetData()),
                  "Genesis");
        cHTMLTagElement* verse = Elem(heading->GetNextSibling()->GetNextSibling());
        cHTMLTagElement* sync = Elem(verse->GetFirstChild());
        EXPECT_EQ(sync->GetAttributes().GetValueId(kAttr_type), kValue_verse);
        EXPECT_EQ(std::string(sync->GetAttributes().GetValue(kAttr_value).GetData()),
                  "Genesis 1:1");
        cHTMLTagElement* attr = Elem(sync->GetNextSibling()->GetNextSibling());
        EXPECT_EQ(attr->GetAttributes().GetValueId(kAttr_name), kValue_strongshebrew);
        EXPECT_EQ(std::string(attr->GetAttributes().GetValue(kAttr_value).GetData()), "7225");
        cHTMLTagElement* link = Elem(verse->GetNextSibling()->GetFirstChild()->GetNextSibling());
        EXPECT_EQ(std::string(link->GetAttributes().GetValue(kAttr_href).GetData()),
                  "bible:John 1:1");
    }
}

TEST(HTMLParseTree, HeadAndBodyOfAFullDocument) {
    ParseRun run = ParseDoc(
        "<html>\n<head>\n<title>T</title>\n<meta name=\"ls_title\" content=\"x\">\n"
        "<style>p { }</style>\n</head>\n<body>\n<p>one</p>\n<p>two</p>\n</body>\n</html>\n");
    EXPECT_EQ(run.head, "head(title(\"T\"),meta)");
    EXPECT_EQ(run.body, "p(\"one\") p(\"two\")");
    EXPECT_EQ(run.message, "");
    // The last block ends with the closing body and html tags: false, no message.
    EXPECT_EQ(run.answers, (std::vector<bool>{true, false}));
}

TEST(HTMLParseTree, SingleParagraphDocumentAnswersFalseAfterIt) {
    ParseRun run = ParseDoc("<html><head><title>T</title></head><body><p>x</p></body></html>");
    EXPECT_EQ(run.answers, (std::vector<bool>{false}));
    EXPECT_EQ(run.body, "p(\"x\")");
    EXPECT_EQ(run.message, "");
}

TEST(HTMLParseTree, DriverErrors) {
    struct Case {
        const char* doc;
        const char* message;
        std::vector<bool> answers;
    } cases[] = {
        {"<p>x</p></b>", "Closing tag with no opening tag.", {false}},
        {"<p>x</p><foo>y", "Unknown tag encountered.", {false}},
        {"<foo>y", "Unknown tag encountered.", {false}},
        {"<body><foo>", "Unknown tag encountered.", {false}},
        {"<html>\n<body>\n<foo>", "Unknown tag encountered.", {false}},
        {"<p>x</p><div>y</div><p>z</p>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, true, true, false}},
        // The block index and the grammar must agree on where blocks start.
        {"<p>a</p><ls_note>n</ls_note><p>b</p>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, false}},
        {"<head><title>t</title></head><p>a</p><p>b</p>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, false}},
        {"<p>a</p><li>b</li>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, false}},
        {"<p>a</p><style>s</style>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, true, false}},
        // A block that runs to the end of the input leaves nothing for the
        // index to start another block with: the index's next block would be
        // read twice.
        {"<html><p>x</p>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, false}},
        {"<head><title>t</title></head><p>a</p>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, false}},
        {"<p><a href=\"x\"><h1>H</h1>t</a></p>",
         "Unrecognized tag, or element contains illegal tags after this point.",
         {true, false}},
    };
    for (const Case& c : cases) {
        ParseRun run = ParseDoc(c.doc);
        EXPECT_EQ(run.message, c.message) << c.doc;
        EXPECT_EQ(run.answers, c.answers) << c.doc;
    }
}

TEST(HTMLParseTree, StoppingBetweenBlocksLeavesNothingBehind) {
    // A cancelled build stops asking for blocks and destroys the tree; the
    // sanitizer build checks that nothing leaks.
    Parser p("<p>a</p><ul><li>b</ul><table><tr><td>c</table><p>d</p>");
    ASSERT_TRUE(p.tree.ParseFirstBlock());
    cHTMLTagElement* next = nullptr;
    ASSERT_TRUE(p.tree.ParseNextBlock(&next));
    EXPECT_EQ(Shape(next), "ul(li(\"b\"))");
    EXPECT_EQ(Children(p.tree.GetBodyRoot()), "p(\"a\") ul(li(\"b\"))");
}

TEST(HTMLParseTree, RecoveryKeepsParsingAfterABadBlock) {
    ParseRun run = ParseDoc("<p>x</p><div>y</div><p>z</p>");
    // The div's tag becomes a text block of its own (the escaped '<' decodes
    // back); its contents are not a block of the index, the paragraph after it
    // is parsed normally.
    EXPECT_EQ(run.body, "p(\"x\") \"<div>\" p(\"z\")");
}

// A source whose blocks cannot be indexed ends the parse after the first
// block with no message of the parser's: the token source's own message, which
// no later request may clear, says why.
TEST(HTMLParseTree, TokenSourceErrorsEndTheParseWithoutAMessage) {
    struct Case {
        const char* doc;
        const char* sourceError;  // its beginning
    } cases[] = {
        {"<body><p>a</p><p>b</p><ul><li>x</ol><p>d</p>",
         "ERROR: Saw </ol> while looking for </ul>."},
        {"<body><p>a</p><p>b</p><blockquote><p>x</p>",
         "ERROR: Saw <UNKNOWN TAG> while looking for </blockquote>."},
        {"<p>a</p><li>b", "ERROR: Saw <UNKNOWN TAG> while looking for </li>."},
        {"<body><p>a</p><p>b</p><!if X><p>c</p>", "Missing <!endif> tag.\n"},
        {"<body><p>a</p><p>b<!-- x", "ERROR: Comment has no closing -->."},
    };
    for (const Case& c : cases) {
        ParseRun run = ParseDoc(c.doc);
        EXPECT_EQ(run.answers, (std::vector<bool>{true, false})) << c.doc;
        EXPECT_EQ(run.message, "") << c.doc;
        EXPECT_EQ(run.body, "p(\"a\")") << c.doc;
        EXPECT_EQ(run.sourceError.substr(0, strlen(c.sourceError)), c.sourceError) << c.doc;
    }
}

// After a recovery the grammar stands inside the index's block: the blocks of
// the index that begin before that point are not read a second time.
TEST(HTMLParseTree, RecoveryReadsNoTextTwice) {
    struct Case {
        const char* doc;
        const char* body;
        std::vector<bool> answers;
    } cases[] = {
        {"<p>a</p></body>junk", "p(\"a\") \"junk\"", {true, false}},
        {"<p>a</p></body><p>b</p>", "p(\"a\") \"<p>\"", {true, false}},
        {"<p>a</p></body><p>b</p><p>c</p>", "p(\"a\") \"<p>\" p(\"c\")", {true, true, false}},
        {"<div>y</div><p>z</p>", "\"<div>\" p(\"z\")", {true, true, false}},
    };
    for (const Case& c : cases) {
        ParseRun run = ParseDoc(c.doc);
        EXPECT_EQ(run.body, c.body) << c.doc;
        EXPECT_EQ(run.answers, c.answers) << c.doc;
        EXPECT_EQ(run.message,
                  "Unrecognized tag, or element contains illegal tags after this point.")
            << c.doc;
    }
}

TEST(HTMLParseTree, ErrorContextIsTheOffendingToken) {
    ParseRun run = ParseDoc("<p>x</p></b>");
    EXPECT_EQ(run.context, "</b>");
    EXPECT_EQ(run.errorStart, 8u);
    EXPECT_EQ(run.errorEnd, 12u);
    ParseRun grammar = ParseDoc("<p>a <b></b> c</p>");
    EXPECT_EQ(grammar.errorStart, 5u);      // from the b's opening tag ...
    EXPECT_EQ(grammar.context, "<b></b>");  // ... to the end of the token that stopped it
}

TEST(HTMLParseTree, FirstErrorOfABlockWins) {
    // The table fails inside the cell first; the later table message is not
    // reported over it.
    ParseRun run = ParseDoc("<table><tr><td><b></b></td></tr></table>");
    EXPECT_EQ(run.message, "Expected at least 1 items contained in this tag, but only saw 0");
}

TEST(HTMLParseTree, DeepNestingFailsCleanly) {
    struct Case {
        const char* before;  // around the nest, so it stands where it may
        const char* open;
        const char* close;
        const char* after;
    } cases[] = {
        {"<p>", "<b>", "</b>", "</p>"},
        {"<p>", "<ls_note>", "</ls_note>", "</p>"},
        {"", "<blockquote>", "</blockquote>", ""},
        {"", "<table><tr><td>", "</td></tr></table>", ""},
        {"", "<ul><li>", "</li></ul>", ""},
    };
    for (const Case& c : cases) {
        for (int levels : {300, 5000}) {
            std::string doc = c.before;
            for (int i = 0; i < levels; ++i) doc += c.open;
            doc += "x";
            for (int i = 0; i < levels; ++i) doc += c.close;
            doc += c.after;
            ParseRun run = ParseDoc(doc);
            if (levels == 300) {
                EXPECT_EQ(run.message, "") << c.open;
            } else {
                EXPECT_EQ(run.message, cHTMLParseTree::kNestingTooDeepMessage) << c.open;
                EXPECT_FALSE(run.answers.back()) << c.open;
            }
        }
    }
}

TEST(HTMLParseTree, SeekBlockReplacesTheWindow) {
    Parser p("<body><p>a</p><p>b</p><p>c</p></body>");
    // The last block is followed only by the closing body tag: it is parsed,
    // and the answer is false as after the last block of a first parse.
    EXPECT_FALSE(p.tree.SeekBlock(2));
    EXPECT_EQ(Children(p.tree.GetBodyRoot()), "p(\"c\")");
    EXPECT_EQ(Elem(p.tree.GetBodyRoot()->GetFirstChild())->GetBlockNumber(), 2u);
    cHTMLTagElement* next = nullptr;
    EXPECT_FALSE(p.tree.ParseNextBlock(&next));
    ASSERT_TRUE(p.tree.SeekBlock(1));
    EXPECT_EQ(Children(p.tree.GetBodyRoot()), "p(\"b\")");
    EXPECT_FALSE(p.tree.ParseNextBlock(&next));  // appended, then the end
    EXPECT_EQ(Children(p.tree.GetBodyRoot()), "p(\"b\") p(\"c\")");
    EXPECT_FALSE(p.tree.SeekBlock(7));
}

TEST(HTMLParseTree, BlockNumbersAndPositions) {
    Parser p("<p>a</p>\n<p>bb</p>");
    ParseRun run = p.All();
    cHTMLTagElement* first = Elem(p.tree.GetBodyRoot()->GetFirstChild());
    cHTMLTagElement* second = Elem(first->GetNextSibling());
    EXPECT_EQ(first->GetBlockNumber(), 0u);
    EXPECT_EQ(second->GetBlockNumber(), 1u);
    EXPECT_EQ(Elem(second->GetFirstChild())->GetBlockNumber(), 1u);
    int32_t start, end, elementEnd;
    second->GetSourcePositions(start, end, elementEnd);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 12);
    EXPECT_EQ(elementEnd, 18);  // the end of the input
}

TEST(HTMLParseTree, WrappedParagraphTakesTheRunsPositions) {
    Parser p("text <i>x</i>");
    p.All();
    cHTMLTagElement* para = Elem(p.tree.GetBodyRoot()->GetFirstChild());
    ASSERT_EQ(para->GetTagId(), kTag_p);
    int32_t start, end, elementEnd;
    para->GetSourcePositions(start, end, elementEnd);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
}

TEST(HTMLParseTree, MergeTextNodes) {
    Parser p(
        "<p>a<ls_attr name=\"n\" value=\"v\">b<ls_attr name=\"m\" value=\"w\" "
        "prefix=\"pre\">c</p>");
    p.All();
    p.tree.MergeTextNodes(nullptr);
    cHTMLTagElement* para = Elem(p.tree.GetBodyRoot()->GetFirstChild());
    ASSERT_EQ(Shape(para).substr(0, 2), "p(");
    cHTMLTagElement* text = Elem(para->GetFirstChild());
    ASSERT_EQ(text->GetNextSibling(), nullptr);
    EXPECT_EQ(std::string(text->GetAttributes().GetValue(kAttr_untagged_text).GetData()),
              "a\x01n\x02v\x01"
              "b\x01m\x02w\x02pre\x02\x01"
              "c");
}

TEST(HTMLParseTree, MergeTextNodesLeavesAFirstAttrAlone) {
    Parser p("<p><b>x</b><ls_attr name=\"n\" value=\"v\">y</p>");
    p.All();
    p.tree.MergeTextNodes(nullptr);
    EXPECT_EQ(Children(p.tree.GetBodyRoot()), "p(b(\"x\"),ls_attr,\"y\")");
}

TEST(HTMLParseTree, MergeTextNodesOnALongChain) {
    std::string doc = "<p>w";
    for (int i = 0; i < 20000; ++i) doc += "<ls_attr name=\"strong\" value=\"1\"> w";
    doc += "</p>";
    Parser p(doc);
    p.All();
    p.tree.MergeTextNodes(nullptr);
    cHTMLTagElement* text = Elem(p.tree.GetBodyRoot()->GetFirstChild()->GetFirstChild());
    EXPECT_EQ(text->GetNextSibling(), nullptr);
    EXPECT_EQ(text->GetAttributes().GetValue(kAttr_untagged_text).GetLength(),
              1 + 20000 * (1 + 6 + 1 + 1 + 1 + 2));
}

TEST(HTMLParseTree, TokenModeQueries) {
    Parser p("<p>x</p>");
    p.All();
    int32_t number = 5;
    EXPECT_TRUE(
        p.tree.FindTextAtForward(Elem(p.tree.GetBodyRoot()->GetFirstChild()), &number, true));
    EXPECT_EQ(number, -1);
    EXPECT_FALSE(p.tree.QueryTextAt(Elem(p.tree.GetBodyRoot()->GetFirstChild()), 0, 0, nullptr));
    EXPECT_FALSE(p.tree.QuerySourceText("x", nullptr));
}

// A stored-node source serving prepared trees, as a book's node storage does.
struct StoredBook {
    std::vector<cHTMLTagElement*> blocks;  // owned until handed over
    int handedOver = 0;

    static cHTMLTagElement* Block(int index, const char* textAt) {
        auto* p = new cHTMLTagElement;
        p->SetTagId(kTag_p);
        p->SetSourcePositions(index, 0, 0);
        auto* t = new cHTMLTagElement;
        t->SetTagId(kTag_untagged_text);
        t->GetAttributes().Add(kAttr_untagged_text, "t");
        if (textAt) t->GetAttributes().Add(kAttr_Dollar_textat, textAt);
        p->AppendChild(t);
        return p;
    }

    static bool Callback(void* user, int command, void*, void* nodeOrBlock, void*, int32_t*) {
        auto* book = static_cast<StoredBook*>(user);
        if (command == -1) {
            *static_cast<cHTMLTagElement**>(nodeOrBlock) = nullptr;
            return true;
        }
        if (command < 0 || command >= static_cast<int>(book->blocks.size())) return false;
        // Hand over a fresh copy so the tree may delete what it was given.
        cHTMLTagElement* src = book->blocks[command];
        cHTMLTagElement* copy = new cHTMLTagElement(*src);
        for (cHTMLParseTreeItem* c = src->GetFirstChild(); c; c = c->GetNextSibling())
            copy->AppendChild(new cHTMLTagElement(*Elem(c)));
        *static_cast<cHTMLTagElement**>(nodeOrBlock) = copy;
        ++book->handedOver;
        return true;
    }

    ~StoredBook() {
        for (cHTMLTagElement* b : blocks) {
            b->DeleteChildren();
            delete b;
        }
    }
};

TEST(HTMLParseTree, StoredModeFindsTextPositionsAndRestoresTheWindow) {
    StoredBook book;
    book.blocks = {StoredBook::Block(0, nullptr), StoredBook::Block(1, nullptr),
                   StoredBook::Block(2, "42")};
    cHTMLParseTree tree;
    tree.SetNodeStoreSource(&StoredBook::Callback, &book);
    ASSERT_TRUE(tree.ParseFirstBlock());
    EXPECT_EQ(Children(tree.GetBodyRoot()), "p(\"t\")");
    int32_t number = 0;
    cHTMLTagElement* first = Elem(tree.GetBodyRoot()->GetFirstChild());
    EXPECT_TRUE(tree.FindTextAtForward(Elem(first->GetFirstChild()), &number, true));
    EXPECT_EQ(number, 42);
    // Blocks parsed for the search are dropped again.
    EXPECT_EQ(Children(tree.GetBodyRoot()), "p(\"t\")");
    EXPECT_FALSE(tree.FindTextAtForward(Elem(first->GetFirstChild()), &number, false));
    EXPECT_EQ(number, -1);
    // A later block already in the window is found without parsing more.
    cHTMLTagElement* next = nullptr;
    ASSERT_TRUE(tree.ParseNextBlock(&next));
    ASSERT_TRUE(tree.ParseNextBlock(&next));
    const int before = book.handedOver;
    EXPECT_TRUE(tree.FindTextAtForward(Elem(first->GetFirstChild()), &number, true));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(book.handedOver, before);
    ASSERT_TRUE(tree.SeekBlock(1));
    EXPECT_EQ(Children(tree.GetBodyRoot()), "p(\"t\")");
}

// Tags the token source serves cut and named give the tree the callback's
// tokens give, a tag refused for its thousand and one attributes included.
TEST(HTMLParseTree, TheProviderAndTheCallbackGiveTheSameTree) {
    std::string refused = "<p";
    for (int i = 0; i <= 1000; ++i) refused += " a" + std::to_string(i) + "=v";
    refused += ">";
    for (const std::string& doc :
         {std::string("<p>a <b class=x>b</b></p><p style=\"color: red\">c</p>"),
          "<p>x</p>" + refused + "y</p><p>z</p>", refused + "y"}) {
        Parser viaCallback(doc);
        const ParseRun expected = viaCallback.All();
        Parser viaProvider(doc);
        viaProvider.tree.SetTokenProvider(&viaProvider.source);
        const ParseRun run = viaProvider.All();
        EXPECT_EQ(run.body, expected.body) << doc.substr(0, 40);
        EXPECT_EQ(run.message, expected.message) << doc.substr(0, 40);
        EXPECT_EQ(run.answers, expected.answers) << doc.substr(0, 40);
    }
}

// The same book through the typed node store: the tree takes the same
// blocks and answers the queries through it.
TEST(HTMLParseTree, TypedNodeStoreServesAndAnswers) {
    struct cStore final : cHTMLNodeStore {
        StoredBook book;
        int textAtAsked = -1;
        const char* sourceTextAsked = nullptr;
        bool LoadBlock(int32_t index, cHTMLTagElement*& tree) override {
            return StoredBook::Callback(&book, index, nullptr, &tree, nullptr, nullptr);
        }
        bool LoadHead(cHTMLTagElement*& tree) override {
            tree = nullptr;
            return true;
        }
        bool QueryTextAt(int32_t textAt, const cHTMLQueryTextAtBlock& query) override {
            textAtAsked = textAt;
            return query.element && query.first == 3 && query.second == 4;
        }
        bool QuerySourceText(const char* name, void*) override {
            sourceTextAsked = name;
            return true;
        }
    } store;
    store.book.blocks = {StoredBook::Block(0, nullptr), StoredBook::Block(1, "42")};
    cHTMLParseTree tree;
    tree.SetNodeStore(&store);
    EXPECT_TRUE(tree.IsStoredNodeMode());
    ASSERT_TRUE(tree.ParseFirstBlock());
    cHTMLTagElement* next = nullptr;
    ASSERT_TRUE(tree.ParseNextBlock(&next));
    ASSERT_NE(next, nullptr);
    cHTMLTagElement* text = Elem(next->GetFirstChild());
    EXPECT_EQ(Children(tree.GetBodyRoot()), "p(\"t\") p(\"t\")");
    cHTMLTagElement* none = nullptr;
    EXPECT_FALSE(tree.ParseNextBlock(&none));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(tree.QueryTextAt(text, 3, 4, nullptr));
    EXPECT_EQ(store.textAtAsked, 42);
    EXPECT_TRUE(tree.QuerySourceText("name", nullptr));
    EXPECT_STREQ(store.sourceTextAsked, "name");
    // A null store releases the roots, as a null callback does.
    tree.SetNodeStore(nullptr);
    EXPECT_EQ(tree.GetBodyRoot(), nullptr);
    tree.SetTokenSource(nullptr, nullptr);
    EXPECT_EQ(tree.GetHeadRoot(), nullptr);
}

// A whole Bible made from Debian's KJV module parses without an error.
TEST(HTMLParseTree, WholeKJVSourceParses) {
    const std::string path = vftest::KjvSourcePath();
    if (path.empty()) GTEST_SKIP() << "needs libsword-utils and sword-text-kjv";
    const std::string doc = vftest::ReadWholeFile(path);
    ASSERT_FALSE(doc.empty());
    Parser p(doc);
    ParseRun run = p.All(1000000);
    EXPECT_EQ(run.message, "") << run.context;
    EXPECT_EQ(run.sourceError, "");
    int blocks = 0;
    for (cHTMLParseTreeItem* c = p.tree.GetBodyRoot()->GetFirstChild(); c; c = c->GetNextSibling())
        ++blocks;
    // One heading per book and chapter, one paragraph per verse.
    EXPECT_EQ(blocks, 66 + 1189 + 31102);
}

}  // namespace
