#include "html/HTMLMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/FontEncoding.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTextUtilities.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"
#include "tests/support/Corpus.h"
#include "tests/support/ParsedSource.h"

namespace {

cHTMLTagElement* Elem(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

using Parsed = vftest::ParsedSource;

std::string Markup(cHTMLParseTree* tree, cHTMLTagElement* node, bool thisNodeOnly = true) {
    cQString out;
    WriteSubtreeMarkup(tree, node, out, 1033, false, thisNodeOnly);
    return out.GetData();
}

TEST(WriteSubtreeMarkup, ParsedBlocks) {
    struct Case {
        const char* doc;
        const char* markup;
    } cases[] = {
        // A heading with bold text and a line break: br has no closing tag.
        {"<h2 ls_toc=\"yes\" id=\"g\">A <b>B</b><br>C</h2>",
         "<h2 ls_toc=\"yes\" id=\"g\">A <b>B</b><br>C</h2>"},
        // Text is written with '&', '<' and '>' escaped.
        {"<h1>x &lt; y &amp; z &gt; <b>w</b></h1>", "<h1>x &lt; y &amp; z &gt; <b>w</b></h1>"},
        {"<p>caf&eacute; &quot;q&quot;</p>", "<p>caf\xC3\xA9 \"q\"</p>"},
        // An element with neither children nor text of its own gets no
        // closing tag.
        {"<p></p>", "<p>"},
        {"<ul><li>x<li>y</ul>", "<ul><li>x</li><li>y</li></ul>"},
        {"<p><i>a<b>b<u>c</u></b></i>d</p>", "<p><i>a<b>b<u>c</u></b></i>d</p>"},
    };
    for (const Case& c : cases) {
        Parsed p(c.doc);
        ASSERT_EQ(p.error, "") << c.doc;
        EXPECT_EQ(Markup(&p.tree, p.First()), c.markup) << c.doc;
    }
}

// The title step: the markup, notes removed, tags stripped, then the three
// escaped characters decoded again, keeps "y" (stripping the unescaped text
// took "< y <b>" for a tag).
TEST(WriteSubtreeMarkup, HeadingTitleKeepsEscapedText) {
    Parsed p("<h3>x &lt; y <b>z</b><ls_note>n <b>m</b></ls_note></h3>");
    ASSERT_EQ(p.error, "");
    cQString title(Markup(&p.tree, p.First()).c_str());
    RemoveElements(title, "ls_note");
    StripTags(title, 4, false);
    title.TrimRight();
    EXPECT_STREQ(title.GetData(), "x &lt; y z");
    title.Replace("&lt;", "<");
    EXPECT_STREQ(title.GetData(), "x < y z");
}

TEST(WriteSubtreeMarkup, SiblingsRootsAndTagZero) {
    Parsed p("<p>a</p><p>b<br></p><h1>c</h1>");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(Markup(&p.tree, p.First(), false), "<p>a</p><p>b<br></p><h1>c</h1>");
    EXPECT_EQ(Markup(&p.tree, Elem(p.First()->GetNextSibling()), false), "<p>b<br></p><h1>c</h1>");
    EXPECT_EQ(Markup(&p.tree, p.First(), true), "<p>a</p>");
    // Nothing for a root or a null node.
    EXPECT_EQ(Markup(&p.tree, p.tree.GetBodyRoot(), false), "");
    EXPECT_EQ(Markup(&p.tree, nullptr, false), "");
    // The text is appended to what the out string holds.
    cQString out("x:");
    WriteSubtreeMarkup(nullptr, p.First(), out, 1033, false, true);
    EXPECT_STREQ(out.GetData(), "x:<p>a</p>");

    // A node of tag id 0 writes nothing, not even its subtree.
    cHTMLTagElement root, p1, zero, inner, text;
    p1.SetTagId(kTag_p);
    zero.SetTagId(0);
    inner.SetTagId(kTag_b);
    text.SetTagId(kTag_untagged_text);
    text.GetAttributes().Add(kAttr_untagged_text, "t");
    root.AppendChild(&p1);
    p1.AppendChild(&zero);
    zero.AppendChild(&inner);
    inner.AppendChild(&text);
    EXPECT_EQ(Markup(nullptr, &p1), "<p></p>");
    EXPECT_EQ(Markup(nullptr, &inner), "<b>t</b>");
    root.DetachChildren();
    p1.DetachChildren();
    zero.DetachChildren();
    inner.DetachChildren();
}

TEST(WriteSubtreeMarkup, AttributeValuesAsStored) {
    cHTMLTagElement root, p, text;
    p.SetTagId(kTag_p);
    p.GetAttributes().Add("title", "a\"b&c<d");
    p.GetAttributes().Add(kAttr_Dollar_textat, "12");
    p.GetAttributes().Add("Data-X", "1");
    root.AppendChild(&p);
    // $textat is never written; other values exactly as stored. With text of
    // its own the element is closed.
    EXPECT_EQ(Markup(nullptr, &p), "<p title=\"a\"b&c<d\" Data-X=\"1\"></p>");
    root.DetachChildren();
}

// A deep tree (a damaged stored book) is written without recursion.
TEST(WriteSubtreeMarkup, DeepTree) {
    constexpr int kDepth = 200000;
    std::vector<cHTMLTagElement> nodes(kDepth + 2);
    for (int i = 1; i <= kDepth; ++i) {
        nodes[i].SetTagId(kTag_b);
        nodes[i - 1].AppendChild(&nodes[i]);
    }
    nodes[kDepth + 1].SetTagId(kTag_untagged_text);
    nodes[kDepth + 1].GetAttributes().Add(kAttr_untagged_text, "x");
    nodes[kDepth].AppendChild(&nodes[kDepth + 1]);
    const std::string out = Markup(nullptr, &nodes[1]);
    EXPECT_EQ(out.size(), static_cast<size_t>(kDepth) * 7 + 1);
    EXPECT_EQ(out.substr(0, 6), "<b><b>");
    EXPECT_EQ(out.find("x</b>"), static_cast<size_t>(kDepth) * 3);
    for (auto& n : nodes) n.DetachChildren();
}

// Stored trees keep some text in the book: the writer asks the tree for it
// with the language in effect, which ls_lang switches for its contents.
struct TextStore {
    struct Query {
        int32_t number, language, rightToLeft;
    };
    std::vector<Query> queries;

    static bool Callback(void* user, int command, void* argument, void* nodeOrBlock, void*,
                         int32_t*) {
        if (command != -2) return false;
        auto* store = static_cast<TextStore*>(user);
        auto* block = static_cast<cHTMLQueryTextAtBlock*>(nodeOrBlock);
        const int32_t number = *static_cast<int32_t*>(argument);
        store->queries.push_back({number, block->first, block->second});
        block->element->GetAttributes().Add(kAttr_untagged_text,
                                            ("text" + std::to_string(number) + "&").c_str());
        return true;
    }
};

TEST(WriteSubtreeMarkup, StoredTextAndLanguages) {
    SetupFonts();
    TextStore store;
    cHTMLParseTree tree;
    tree.SetNodeStoreSource(&TextStore::Callback, &store);

    cHTMLTagElement root, p, t1, lang, t2, b, after;
    p.SetTagId(kTag_p);
    t1.SetTagId(kTag_untagged_text);
    t1.GetAttributes().Add(kAttr_Dollar_textat, "1");
    lang.SetTagId(kTag_ls_lang);
    lang.GetAttributes().Add(kAttr_value, "13");
    t2.SetTagId(kTag_untagged_text);
    t2.GetAttributes().Add(kAttr_Dollar_textat, "2");
    b.SetTagId(kTag_b);
    b.GetAttributes().Add(kAttr_Dollar_textat, "3");
    after.SetTagId(kTag_i);
    after.GetAttributes().Add(kAttr_Dollar_textat, "4");
    root.AppendChild(&p);
    p.AppendChild(&t1);
    p.AppendChild(&lang);
    lang.AppendChild(&t2);
    lang.AppendChild(&b);
    p.AppendChild(&after);

    cQString out;
    WriteSubtreeMarkup(&tree, &p, out, 535, false, true);
    EXPECT_STREQ(out.GetData(),
                 "<p>text1&amp;<ls_lang value=\"13\">text2&amp;<b>text3&amp;</b></ls_lang>"
                 "<i>text4&amp;</i></p>");
    ASSERT_EQ(store.queries.size(), 4u);
    const bool hebrewRightToLeft = IsRightToLeftLanguage(13);
    EXPECT_TRUE(hebrewRightToLeft);
    const int32_t expected[4][3] = {
        {1, 535, 0}, {2, 13, hebrewRightToLeft}, {3, 13, hebrewRightToLeft}, {4, 535, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(store.queries[i].number, expected[i][0]);
        EXPECT_EQ(store.queries[i].language, expected[i][1]);
        EXPECT_EQ(store.queries[i].rightToLeft, expected[i][2]);
    }
    root.DetachChildren();
    p.DetachChildren();
    lang.DetachChildren();
}

TEST(OpenAndCloseTagText, Cases) {
    cHTMLTagElement root, p, empty, withText, text;
    p.SetTagId(kTag_p);
    p.GetAttributes().Add("class", "x");
    p.GetAttributes().Add(kAttr_Dollar_contents, "1");
    p.GetAttributes().Add(kAttr_untagged_text, "u");
    p.GetAttributes().Add("title", "q\"");
    empty.SetTagId(kTag_small);
    withText.SetTagId(kTag_b);
    withText.GetAttributes().Add(kAttr_Dollar_textat, "7");
    text.SetTagId(kTag_untagged_text);
    text.GetAttributes().Add(kAttr_untagged_text, "t");
    root.AppendChild(&p);
    p.AppendChild(&text);

    cQString out("old");
    OpenTagText(&p, true, out);
    // Values are escaped so the tag stays one tag ('&' is kept: values hold
    // the references they were written with).
    EXPECT_STREQ(out.GetData(), "<p class=\"x\" title=\"q&quot;\">");
    OpenTagText(&p, false, out);
    EXPECT_STREQ(out.GetData(),
                 "<p class=\"x\" $contents=\"1\" untagged_text=\"u\" title=\"q&quot;\">");
    CloseTagText(&p, out);
    EXPECT_STREQ(out.GetData(), "</p>");
    OpenTagText(&withText, true, out);
    EXPECT_STREQ(out.GetData(), "<b>");
    OpenTagText(&withText, false, out);
    EXPECT_STREQ(out.GetData(), "<b $textat=\"7\">");
    CloseTagText(&withText, out);
    EXPECT_STREQ(out.GetData(), "</b>");
    OpenTagText(&empty, true, out);
    EXPECT_STREQ(out.GetData(), "<small>");
    CloseTagText(&empty, out);
    EXPECT_STREQ(out.GetData(), "");
    OpenTagText(&text, false, out);
    EXPECT_STREQ(out.GetData(), "");
    CloseTagText(&text, out);
    EXPECT_STREQ(out.GetData(), "");
    OpenTagText(&root, false, out);
    EXPECT_STREQ(out.GetData(), "");
    OpenTagText(nullptr, false, out);
    EXPECT_STREQ(out.GetData(), "");
    root.DetachChildren();
    p.DetachChildren();
}

// A node with every attribute and text, and its subtree, for comparing trees.
void Dump(const cHTMLTagElement* node, std::string& out) {
    out += "(" + std::to_string(node->GetTagId());
    const cHTMLTagAttributes& a = node->GetAttributes();
    for (int i = 0; i < a.GetCount(); ++i) {
        out += " ";
        out += a.GetNameAt(i).GetData();
        out += "=";
        out += a.GetValueAt(i).GetData();
    }
    for (cHTMLParseTreeItem* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        Dump(Elem(c), out);
    out += ")";
}

// Every top-level block of the whole KJV, written out and parsed again, gives
// the same tree.
TEST(WriteSubtreeMarkup, WholeKJVRoundTrips) {
    const std::string path = vftest::KjvSourcePath();
    if (path.empty()) GTEST_SKIP() << "needs libsword-utils and sword-text-kjv";
    Parsed whole(vftest::ReadWholeFile(path));
    ASSERT_EQ(whole.error, "");
    int blocks = 0, differing = 0;
    for (cHTMLTagElement* block = whole.First(); block; block = Elem(block->GetNextSibling())) {
        ++blocks;
        const std::string markup = Markup(&whole.tree, block);
        Parsed again(markup);
        std::string before, after;
        Dump(block, before);
        cHTMLTagElement* reparsed = again.First();
        if (reparsed) Dump(reparsed, after);
        if (!again.error.empty() || !reparsed || reparsed->GetNextSibling() || after != before) {
            if (++differing <= 3)
                ADD_FAILURE() << markup << "\n" << again.error << "\n" << before << "\n" << after;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(blocks, 66 + 1189 + 31102);
}

}  // namespace
