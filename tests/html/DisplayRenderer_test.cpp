/*
 * Renders small HTML blocks with the display renderer and compares the markup with expected text.
 * A cDisplay joins a fake node store, a parse tree, options and one render state; seeking a block
 * makes the store parse its source, and the render state carries an open verse from one block to
 * the next. Stored texts and image sizes are asked of the store while rendering. Finished
 * documents pass through Keep into a shared list, which the fixture empties after each test and
 * hands to a Python checker where Python is available.
 */
#include "html/DisplayRenderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "classlib/QObjectArray.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLRenderConfiguration.h"
#include "html/HTMLRenderState.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTokenSource.h"
#include "html/InterlinearRowTable.h"
#include "html/PlatformImageInfo.h"
#include "html/generated/HTMLIds.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

// The cast is unchecked, so it may be used only on items known to be tag elements. A null item
// stays null, which the sibling loops rely on to end.
cHTMLTagElement* Elem(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

// A node store over blocks written as HTML: a text "@N" becomes a stored
// text whose decoded form is texts[N] (so it may hold the decoder's marker
// bytes); images are measured from `sizes`.
struct cFakeStore : cHTMLNodeStore {
    // The position in this vector is the block number, which is also what a usemap attribute
    // refers to.
    std::vector<std::string> blocks;
    // Keyed by the number written after "@" in a block.
    std::map<int, std::string> texts;
    // Width, then height. A source without an entry counts as an image that can't be measured.
    std::map<std::string, std::pair<int, int>> sizes;
    // The export requests in the order they arrived.
    std::vector<std::string> exports;
    int loads = 0;

    bool LoadBlock(int32_t index, cHTMLTagElement*& tree) override {
        // The negative test has to come before the cast, which would turn -1 into a huge index. A
        // number outside the vector is a failed load, not a test failure.
        if (index < 0 || static_cast<size_t>(index) >= blocks.size()) return false;
        ++loads;
        const std::string& doc = blocks[static_cast<size_t>(index)];
        cHTMLTokenSource source;
        source.GetSourceText() = doc.c_str();
        source.SetReportLevel(10);
        cHTMLParseTree parser;
        parser.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
        // A block that doesn't parse, or parses to nothing, is a mistake in the test's own input,
        // so it is reported with the parser's message as well as refused.
        if (!parser.ParseFirstBlock() || !parser.GetBodyRoot()->GetFirstChild()) {
            ADD_FAILURE() << parser.GetErrorMessage().GetData();
            return false;
        }
        tree = Elem(parser.GetBodyRoot()->GetFirstChild());
        // The parser is a local and is gone when this method returns, so the block must be taken
        // out of its tree before it is handed over.
        tree->Unlink();
        tree->SetBlockNumber(static_cast<uint32_t>(index), false);
        // Walks the block with an explicit stack. The order of the visits doesn't matter, because
        // each node is rewritten without regard to the others.
        std::vector<cHTMLTagElement*> pending{tree};
        while (!pending.empty()) {
            cHTMLTagElement* n = pending.back();
            pending.pop_back();
            cHTMLTagAttributes& a = n->GetAttributes();
            // Held by value, because the attribute it comes from is removed below before the text
            // is read again.
            const cQString text = a.GetValue(kAttr_untagged_text);
            // Only a text that starts with "@" and has something after it is converted; a lone "@"
            // stays as it is. For "@1" the text attribute is replaced by a $textat of "1", so the
            // text has to be fetched through QueryTextAt(1), which finds texts[1].
            if (n->GetTagId() == kTag_untagged_text && text.GetLength() > 1 &&
                text.GetAt(0) == '@') {
                a.Remove(kAttr_untagged_text);
                a.Add(kAttr_Dollar_textat, text.GetData() + 1);
            }
            for (auto* c = n->GetFirstChild(); c; c = c->GetNextSibling())
                pending.push_back(Elem(c));
        }
        return true;
    }
    // Succeeds with a null tree, meaning there is no head to show.
    bool LoadHead(cHTMLTagElement*& tree) override {
        tree = nullptr;
        return true;
    }
    // Fills in the element's text at the time it is asked for. The size is passed along with the
    // data, so the bytes are taken by count. An unknown number leaves the element untouched and
    // returns false.
    bool QueryTextAt(int32_t textAt, const cHTMLQueryTextAtBlock& query) override {
        auto it = texts.find(textAt);
        if (it == texts.end()) return false;
        query.element->GetAttributes().AddText(kAttr_untagged_text, it->second.data(),
                                               static_cast<int>(it->second.size()));
        return true;
    }
    bool QuerySourceText(const char*, void*) override { return false; }
    // Leaves info alone when the source has no size; the image is then written without the missing
    // width and height, as a.png is in the Images test.
    bool QueryImageInfo(const char* source, cPlatformImageInfo& info) override {
        auto it = sizes.find(source);
        if (it == sizes.end()) return false;
        info.SetWidth(it->second.first);
        info.SetHeight(it->second.second);
        return true;
    }
    // Only records the request and reports success; no image is written.
    bool ExportImage(const char* request) override {
        exports.push_back(request);
        return true;
    }
};

// The renderer's options a case sets, with the values they point to.
struct cOptions {
    // Holds pointers to option values, and one left unset means the default behaviour. The values
    // it points to must live as long as it is used, which is why they sit beside it here.
    cHTMLRenderConfiguration config;
    bool yes = true;
    // The value that turns footnotes off when ShowFootnotes points to it.
    int32_t zero = 0;
    cQString linkPrefix, tagName, hebrewAttributes, selectedClass;
    cQObjectArray<cQString> selected;
    // Built per case from a layout string, so it starts out null. The configuration gets only a
    // raw pointer; ownership stays here.
    std::unique_ptr<cInterlinearRowTable> rows;
};

// One complete rendering setup. The tree points to the store and the configuration points into the
// options, so an object must stay where it was built. The store is declared before the tree so
// that it is destroyed after it.
struct cDisplay {
    cFakeStore store;
    cHTMLParseTree tree;
    cHTMLRenderState state;
    cOptions options;

    explicit cDisplay(std::vector<std::string> blocks, std::map<int, std::string> texts = {}) {
        store.blocks = std::move(blocks);
        store.texts = std::move(texts);
        tree.SetNodeStore(&store);
        state.showVerseSyncs = 1;
    }

    // Block b rendered as a top-level block.
    std::string Block(int b) {
        cQString out;
        EXPECT_TRUE(tree.SeekBlock(b));
        // Uses the member state, so calls on one cDisplay depend on each other: a verse left open
        // by one block is reopened in the next one rendered.
        RenderBlockForDisplay(&tree, Elem(tree.GetBodyRoot()->GetFirstChild()), out, 1033, false,
                              &options.config, &state);
        // Built from pointer and length, so a zero byte in the output would reach the comparison
        // instead of cutting the text short.
        return std::string(out.GetData(), static_cast<size_t>(out.GetLength()));
    }
    // Renders the blocks in ascending order, which matters because the open verse is handed on
    // through the state.
    std::string All() {
        std::string out;
        for (size_t b = 0; b < store.blocks.size(); ++b) out += Block(static_cast<int>(b));
        return out;
    }
};

// A static inside a function, so the list is shared by all tests of the run until TearDown takes
// its contents.
std::vector<std::string>& Documents() {
    static std::vector<std::string> docs;
    return docs;
}

// Every document the cases make, for the checker at the end.
std::string Keep(const std::string& doc) {
    // The document is returned as well as stored, so a call can stand inside an assertion.
    Documents().push_back(doc);
    return doc;
}

// Every document a test makes passes the independent checker.
class DisplayRenderer : public ::testing::Test {
protected:
    void TearDown() override {
        std::vector<std::string> docs;
        // The swap empties the shared list before the early return below, so one test's documents
        // never show up in the check of the next, even when Python isn't available.
        docs.swap(Documents());
        if (docs.empty() || !vftest::HavePython()) return;
        vftest::ScratchDir dir;
        const std::string path = dir / "docs.bin";
        {
            // The inner scope closes the stream, and so flushes the file, before the checker opens
            // it. Binary mode keeps the bytes as rendered, and a zero byte ends each document.
            std::ofstream out(path, std::ios::binary);
            for (const std::string& doc : docs) out << doc << '\0';
        }
        const auto checked = vftest::RunPython("tests/tools/render_check.py", {"check", path});
        EXPECT_TRUE(checked.ok) << checked.output;
    }
};

// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(DisplayRenderer, VersePoints) {
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        // Null leaves the default options. The lambdas capture nothing, as a plain function
        // pointer requires, and reach the options only through the argument.
        void (*setup)(cOptions&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"a verse shown now spans its text, closed at the paragraph end and reopened",
         {"<p><ls_sync type=\"verse\" value=\"Gen 1:2\" display=\"now\">And the earth</p>",
          "<p>was without form</p>"},
         nullptr,
         {"<p><span data-verse-span=\"sel_s1.1.2\"><span id='_s1.1.2'><sup><small>2</small></sup>"
          "</span>And the earth</span></p>",
          "<p><span data-verse-span=\"sel_s1.1.2\">was without form</span></p>"},
         {}},
        {"without now the number is not written, the span opens with the text",
         {"<p><ls_sync type=\"verse\" value=\"Gen 1:3\">And God said</p>"},
         nullptr,
         {"<p><span id='_s1.1.3'></span><span data-verse-span=\"sel_s1.1.3\">And God "
          "said</span></p>"},
         {"<sup>"}},
        {"a selected verse carries the selected class",
         {"<p><ls_sync type=\"verse\" value=\"Gen 1:4\" display=\"now\">light</p>"},
         [](cOptions& o) {
             o.selectedClass = "chosen";
             // Selected verses are named as in data-verse-span, by book, chapter and verse number:
             // Gen 1:4 becomes sel_s1.1.4.
             o.selected.Add(cQString("sel_s1.1.4"));
             o.config.SelectedVerseIds = &o.selected;
             o.config.SelectedVerseClass = &o.selectedClass;
         },
         {"<span class=\"chosen\" data-verse-span=\"sel_s1.1.4\">"},
         {}},
        {"hidden verse numbers leave the id span empty",
         {"<p><ls_sync type=\"verse\" value=\"Gen 1:5\" display=\"now\">day</p>"},
         [](cOptions& o) { o.config.HideVerseNumbers = &o.yes; },
         {"<span id='_s1.1.5'></span>"},
         {"<small>"}},
        {"a span opened inside an inline element closes before it and reopens after",
         {"<p><b><ls_sync type=\"verse\" value=\"Gen 1:6\" display=\"now\">fir</b>mament</p>"},
         nullptr,
         {"fir</span></b><span data-verse-span=\"sel_s1.1.6\">mament</span></p>"},
         {}},
        {"a verse point inside an inline element closes the span opened outside it",
         {"<p><ls_sync type=\"verse\" value=\"Gen 1:7\" display=\"now\">made <i>the "
          "<ls_sync type=\"verse\" value=\"Gen 1:8\" display=\"now\">heaven</i></p>"},
         nullptr,
         {"made <i>the </i></span><i><span data-verse-span=\"sel_s1.1.8\"><span id='_s1.1.8'>"},
         {}},
        {"an h8 is written as h6, outside the verse span",
         {"<p><ls_sync type=\"verse\" value=\"Gen 1:9\" display=\"now\">x</p>",
          "<h8 class=\"h8x\">Title</h8>"},
         nullptr,
         {"</p><h6 class=\"h8x\"><span data-verse-span=\"sel_s1.1.9\">Title</span></h6>"},
         {"<h8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new setup, so no open verse or option leaks from the case before.
        cDisplay d(c.blocks);
        if (c.setup) c.setup(d.options);
        // All blocks are rendered, since the cases with two blocks check that the verse begun in
        // the first goes on in the second.
        const std::string out = Keep(d.All());
        for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << out;
        for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << out;
    }
}

// Covers the marker bytes in decoded text: 6 with "h" and 5 with "g" introduce Hebrew and Greek
// numbers, 1 starts a word, 7 ends a search hit, 2 opens an attribute group, 4 separates its
// fields and 3 ends it. None of these bytes may reach the output.
TEST_F(DisplayRenderer, StoredTextMarkers) {
    struct Case {
        const char* name;
        std::string text;  // the decoded text of the block's one stored text
        void (*setup)(cOptions&);
        std::string expected;  // the paragraph's contents
    };
    const Case cases[] = {
        {"Hebrew 430 then Greek: two links, the first closed with a blank",
         std::string("God\x06h430\x05g2316 made"), nullptr,
         "God<span class='_stheb'><a href=\"sync:\\\\H430\">H430</a>&nbsp;</span>"
         "<span class='_stgrk'><a href=\"sync:\\\\G2316\">G2316</a></span> made"},
        {"a link prefix before the target, a letter after the number", std::string("\x06h7225a"),
         [](cOptions& o) {
             o.linkPrefix = "x-";
             o.config.LinkPrefix = &o.linkPrefix;
         },
         "<span class='_stheb'><a href=\"x-sync:\\\\H7225a\">H7225a</a></span>"},
        {"an element name in place of the built-in form", std::string("\x06h1\x06h2"),
         [](cOptions& o) {
             o.tagName = "strong";
             o.hebrewAttributes = "class=\"heb\"";
             o.config.StrongsTagName = &o.tagName;
             o.config.StrongsHebrewAttributes = &o.hebrewAttributes;
         },
         "<strong class=\"heb\">H1</strong>&nbsp;<strong class=\"heb\">H2</strong>"},
        {"a marker without a number, and one cut short, are dropped", std::string("a\x05gb\x06"),
         nullptr, "ab"},
        {"a search hit from its word start to its end",
         std::string("\x01In \x01the\x07 beginning\x07"), nullptr,
         "In <span class='_search'>the</span> beginning"},
        {"attribute groups are not shown outside the interlinear layout",
         std::string("\x01word\x02"
                     "0\x04gloss\x03 next"),
         nullptr, "word next"},
        {"what came from the book is escaped, controls and broken UTF-8 left out",
         std::string("AT&T &amp; caf&eacute; \x0b\xC3(\xE2\x82\xAC"), nullptr,
         "AT&amp;T &amp; caf&eacute; \xEF\xBF\xBD(\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDisplay d({"<p>@1</p>"}, {{1, c.text}});
        if (c.setup) c.setup(d.options);
        // The whole paragraph is compared, so a marker that should vanish fails the case if it
        // leaves anything behind.
        EXPECT_EQ(Keep(d.Block(0)), "<p>" + c.expected + "</p>");
    }
}

// Calls the three marker passes directly on strings, each of which is rewritten in place, without
// a tree or a store.
TEST_F(DisplayRenderer, LinkStrongsMarkersAndSearchHitsOnTheirOwn) {
    cQString text("\x05g3588");
    // With null for the second argument the built-in link form is used, without a prefix.
    LinkStrongsMarkers(text, nullptr);
    EXPECT_STREQ(text.GetData(),
                 "<span class='_stgrk'><a href=\"sync:\\\\G3588\">G3588</a></span>");
    // A 0x07 without a word start before it, and a hit across a tag, mark nothing.
    cQString hits(
        "a\x07 \x01<b>b</b>\x07 \x01"
        "c\x07");
    MarkSearchHits(hits);
    EXPECT_STREQ(hits.GetData(), "a <b>b</b> <span class='_search'>c</span>");
    // The literals are split because a hex escape takes every hex digit that follows: written
    // together, byte 2 and the digit 1 would be read as one escape.
    cQString groups(
        "w\x02"
        "1\x04v\x02"
        "2\x04u\x03");
    // Each byte 2 starts a group, and the byte 4 inside it is dropped, so 1 and v become "1v". A
    // group followed directly by another ends with a blank, the last one doesn't.
    MarkInlineWordAttributes(groups);
    EXPECT_STREQ(groups.GetData(),
                 "w<span class='_inlinewordattribute'>1v&nbsp;</span>"
                 "<span class='_inlinewordattribute'>2u</span>");
}

TEST_F(DisplayRenderer, Footnotes) {
    cDisplay d({"<p>One<ls_note>first</ls_note> two<ls_note>second <b>note</b></ls_note></p>"});
    // Reading the number doesn't use it up: the first note rendered below gets n itself.
    // Expectations are relative to n because the counter is shared with whatever was rendered
    // earlier in the run.
    const int32_t n = NextDisplayFootnoteNumber();
    const std::string out = Keep(d.Block(0));
    const std::string first = std::to_string(n), second = std::to_string(n + 1);
    EXPECT_EQ(out, "<p>One<a href=\"javascript:toggleFootnote('_fn" + first +
                       "');\" class='footnotetoggle'>*</a><span id='_fn" + first +
                       "' class='footnote'>[first]</span> two<a "
                       "href=\"javascript:toggleFootnote('_fn" +
                       second + "');\" class='footnotetoggle'>*</a><span id='_fn" + second +
                       "' class='footnote'>[second <b>note</b>]</span></p>");
    // The counter goes on across runs.
    EXPECT_NE(Keep(d.Block(0)).find("'_fn" + std::to_string(n + 2) + "'"), std::string::npos);
    // Footnotes turned off: the note goes with its contents.
    d.options.config.ShowFootnotes = &d.options.zero;
    EXPECT_EQ(Keep(d.Block(0)), "<p>One two</p>");
    // Two renderings of two notes used four numbers; the one with footnotes off used none.
    EXPECT_EQ(NextDisplayFootnoteNumber(), n + 4);
}

// Verse 2:2 begins inside a note that itself lies inside the span of verse 2:1, so neither span
// can simply be closed where it ends.
TEST_F(DisplayRenderer, NoteInsideAVerseKeepsTheSpansNested) {
    cDisplay d(
        {"<p><ls_sync type=\"verse\" value=\"Gen 2:1\" display=\"now\">Thus"
         "<ls_note>a <ls_sync type=\"verse\" value=\"Gen 2:2\" display=\"now\">b</ls_note>"
         " end</p>"});
    const std::string out = Keep(d.Block(0));
    // The note's span is closed around the verse's end and opened again.
    EXPECT_NE(out.find("class='footnote'>[a </span></span><span id='_fn"), std::string::npos)
        << out;
    // After the reopened note span comes the new verse span around "b". It closes before the
    // bracket and the end of the note, and is opened once more for " end", which also belongs to
    // verse 2:2.
    EXPECT_NE(out.find("class='footnote'><span data-verse-span=\"sel_s1.2.2\"><span "
                       "id='_s1.2.2'><sup><small>2</small></sup></span>b</span>]</span>"
                       "<span data-verse-span=\"sel_s1.2.2\"> end</span></p>"),
              std::string::npos)
        << out;
}

TEST_F(DisplayRenderer, Links) {
    cDisplay d(
        {"<p><a href=\"bible:Gen\\1:1\" title=\"say &quot;hi&quot;\">Gen 1:1</a> "
         "<ls_link>John 3:16</ls_link></p>"});
    d.options.linkPrefix = "app:";
    d.options.config.LinkPrefix = &d.options.linkPrefix;
    const std::string out = Keep(d.Block(0));
    // The prefix, and the backslash doubled once a prefix is set.
    EXPECT_NE(out.find("<a href=\"app:bible:Gen\\\\1:1\""), std::string::npos) << out;
    // Without options of its own, ls_link is written through as an element, and the link prefix
    // doesn't touch it.
    EXPECT_NE(out.find("<ls_link>John 3:16</ls_link>"), std::string::npos) << out;
}

TEST_F(DisplayRenderer, Images) {
    cDisplay d({"<p><img src=\"a.png\"><img src=\"big.png\" width=\"7\"></p>"});
    // Only big.png can be measured; a.png stays without a size.
    d.store.sizes["big.png"] = {300, 200};
    cQString prefix("pics/"), target("out");
    d.options.config.ImagePathPrefix = &prefix;
    d.options.config.ImageExportTarget = &target;
    const std::string out = Keep(d.Block(0));
    EXPECT_NE(out.find("<img src=\"pics/a.png\" />"), std::string::npos) << out;
    // The width given in the source wins and only the missing height comes from the store. It is
    // the measured 200, not scaled to the width of 7.
    EXPECT_NE(out.find("<img width=\"7\" height=\"200\" src=\"pics/big.png\" />"),
              std::string::npos)
        << out;
    // A request is the export target, a tab and the source as the book has it, without the path
    // prefix.
    EXPECT_EQ(d.store.exports, (std::vector<std::string>{"out\ta.png", "out\tbig.png"}));
    // The source to replace matches without regard to case, and the replacement is written as
    // given: "pics/" is still set but isn't put before b.png.
    cQString from("A.PNG"), to("b.png");
    d.options.config.ImageSourceToReplace = &from;
    d.options.config.ImageSourceReplacement = &to;
    EXPECT_NE(Keep(d.Block(0)).find("<img src=\"b.png\" />"), std::string::npos);
}

TEST_F(DisplayRenderer, ImageMaps) {
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::vector<std::string> present;
        size_t maps;  // map elements written
    };
    // Worked through for the first case: the image measures 300 by 200 and is shown at 150 by 50,
    // so x is halved and y quartered. The rectangle 10,20,30,40 becomes 5,5,15,10. The circle's
    // centre 100,50 becomes 50,12.5, rounded to 50,13, and its radius follows the horizontal
    // scale, from 20 to 10.
    const std::string map =
        "<map><area shape=\"rect\" coords=\"10,20,30,40\" href=\"#x\">"
        "<area shape=\"circle\" coords=\"100, 50, 20\" href=\"#y\"></map>";
    const Case cases[] = {
        {"the map scaled to the image's size, named as the image refers to it",
         {"<p><img src=\"pic.png\" width=\"150\" height=\"50\" usemap=\"1\"></p>", map},
         {"usemap=\"#_map1\"",
          "<map data-original-width=\"300\" data-original-height=\"200\" "
          "data-adjusted-width=\"150\" data-adjusted-height=\"50\" name=\"_map1\">",
          "<area shape=\"rect\" href=\"#x\" coords=\"5,5,15,10\" />",
          "<area shape=\"circle\" href=\"#y\" coords=\"50,13,10\" />"},
         1},
        {"two images on one map: the map once",
         {"<p><img src=\"pic.png\" usemap=\"1\"><img src=\"pic.png\" usemap=\"1\"></p>", map},
         {"coords=\"10,20,30,40\""},
         1},
        {"a usemap naming a block that is no map writes no block",
         {"<p><img src=\"pic.png\" usemap=\"1\"></p>", "<p>not a map</p>"},
         {},
         0},
        {"a usemap naming its own block does not loop",
         {"<p><img src=\"pic.png\" usemap=\"0\"></p>"},
         {},
         0},
        {"a usemap that is no block number is only renamed",
         {"<p><img src=\"pic.png\" usemap=\"#m\"></p>", map},
         {"usemap=\"#_map#m\""},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDisplay d(c.blocks);
        d.store.sizes["pic.png"] = {300, 200};
        // Only block 0 is rendered, so a map from block 1 can get into the output only through
        // usemap.
        const std::string out = Keep(d.Block(0));
        for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << out;
        // Counted for every case, which is the whole check where no fragments are listed.
        EXPECT_EQ(Count(out, "<map"), c.maps) << out;
    }
}

TEST_F(DisplayRenderer, InterlinearTables) {
    struct Case {
        const char* name;
        std::string block;
        std::string text;
        // The layout of the rows. An attribute group's index picks an entry by position, and the
        // number after "=" is the table row its value goes to. With "a=1,,,a:&b=1,,,b:" the groups
        // 0 and 1 share row 1.
        const char* rows;
        void (*setup)(cOptions&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
        size_t tables;
    };
    // In the first text "In" has value "en" for entry 0 and "G1" for entry 1, which land in rows 1
    // and 2. "the" has no groups and gets blank cells, and the extra fields after "arche" are put
    // before and after it, giving "[arche]". Three words make three tables.
    const Case cases[] = {
        {"each word above its values, row by row, the rows named by their indexes",
         "<p class=\"Intro ls_interlinear\">@1</p>",
         std::string("\x01In\x02"
                     "0\x04"
                     "en\x02"
                     "1\x04"
                     "G1\x03 \x01the \x01"
                     "beginning\x02"
                     "0\x04"
                     "arche\x04[\x04]\x03"),
         "gloss=1,,,,,,,,&strongs=2,,,,s/,,,lex:,",
         nullptr,
         {"<p class=\"_interlinearified Intro ls_interlinear\">",
          "<td align=\"center\">In&nbsp;</td></tr><tr class=\"_interlinearrow\"><td "
          "align=\"center\">en</td></tr><tr class=\"_interlinearrow\"><td align=\"center\"><a "
          "href=\"lex:s/G1\">G1</a></td></tr></table>",
          "<td align=\"center\">the&nbsp;</td></tr><tr class=\"_interlinearrow\"><td "
          "align=\"center\">&nbsp;</td>",
          "<td align=\"center\">[arche]</td>"},
         {},
         3},
        {"two values in one row, separated by a blank; the row's text before each",
         "<p class=\"ls_interlinear\">@1</p>",
         std::string("\x01logos\x02"
                     "0\x04w\x02"
                     "1\x04n\x03"),
         "a=1,,,a:&b=1,,,b:",
         nullptr,
         {"<td align=\"center\">a:w&nbsp;b:n</td>"},
         {},
         1},
        {"a block that is no interlinear block is wrapped in a div",
         "<hr class=\"ls_interlinear\">",
         "",
         "g=1",
         nullptr,
         {"<div class=\"_interlinearified ls_interlinear\"><hr class=\"ls_interlinear\" /></div>"},
         {},
         0},
        {"words of Christ keep their span inside the word's cell",
         "<p class=\"ls_interlinear\"><ls_woc>@1</ls_woc></p>",
         std::string("\x01Verily\x02"
                     "0\x04"
                     "amen\x03"),
         "g=1",
         nullptr,
         {"<td align=\"center\"><span class='_woc'>Verily</span></td>"},
         {},
         1},
        {"inline ancestors are copied into the word's cell, notes removed, cells aligned top",
         "<table class=\"ls_interlinear\"><tr><td valign=\"top\"><i>@1</i>"
         "<ls_note>gone</ls_note></td></tr></table>",
         std::string("\x01"
                     "a\x02"
                     "0\x04x\x03 \x01"
                     "b"),
         "g=1",
         nullptr,
         {"<td style=\"vertical-align:top;\"><i><table class=\"_interlinearwordtable\">",
          "<td align=\"center\"><i>a&nbsp;</i></td>"},
         {"gone", "valign", "footnote"},
         2},
        {"a clearing div before a verse point that follows other content",
         "<p class=\"ls_interlinear\">@1<ls_sync type=\"verse\" value=\"Mat 1:2\" "
         "display=\"now\">@2</p>",
         std::string("\x01"
                     "a\x02"
                     "0\x04x\x03"),
         "g=1",
         [](cOptions& o) { o.config.InterlinearClearBeforeVerses = &o.yes; },
         {"<div style=\"clear:both\"></div>",
          "<table class=\"_interlinearversenumbertable\" style=''><tr "
          "class=\"_interlineartoprow\"><td>&nbsp;<span id='_s40.1.2'><small>2</small></span>"
          "</td></tr><tr class=\"_interlinearrow\"><td>&nbsp;</td></tr></table>"},
         {},
         2},
        {"row numbers past the limit are not laid out",
         "<p class=\"ls_interlinear\">@1</p>",
         std::string("\x01"
                     "a\x02"
                     "0\x04x\x03"),
         "g=999999999",
         nullptr,
         {},
         {},
         1},
        {"a book without rows: the word row alone",
         "<p class=\"ls_interlinear\">@1</p>",
         std::string("\x01"
                     "a\x02"
                     "0\x04x\x03"),
         "",
         nullptr,
         {"<td align=\"center\">a</td></tr></table>"},
         {"x"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text 1 belongs to the case; text 2, a single word "b", is used only by the block that
        // has a verse point between two texts.
        cDisplay d({c.block}, {{1, c.text},
                               {2,
                                "\x01"
                                "b"}});
        d.options.rows = std::make_unique<cInterlinearRowTable>(c.rows);
        d.options.config.InterlinearRows = d.options.rows.get();
        if (c.setup) c.setup(d.options);
        const std::string out = Keep(d.Block(0));
        for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << out;
        for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << out;
        // The table holding a verse number has a class of its own and isn't counted here.
        EXPECT_EQ(Count(out, "_interlinearwordtable"), c.tables) << out;
        // The number of value rows each word table should have. A layout without rows gives 0,
        // leaving just the word row, and "g=999999999" is cut down to kMaxInterlinearRows.
        const int maxRow =
            std::min(std::max(d.options.rows->GetMaxRowNumber(), 0), kMaxInterlinearRows);
        // Every word table has all the rows, blank or not: three tables with two rows make six in
        // the first case. The pattern includes "<td align" to leave out the row of a verse number
        // table, whose cell has no align.
        EXPECT_EQ(Count(out, "<tr class=\"_interlinearrow\"><td align"), c.tables * maxRow) << out;
        // A block laid out once keeps its layout when it is shown again.
        cQString again;
        // A new state is needed because d.state still holds what the first rendering left in it,
        // such as an open verse. The tree isn't sought again, so the same nodes, already laid out,
        // are rendered a second time.
        cHTMLRenderState fresh;
        fresh.showVerseSyncs = 1;
        RenderBlockForDisplay(&d.tree, Elem(d.tree.GetBodyRoot()->GetFirstChild()), again, 1033,
                              false, &d.options.config, &fresh);
        EXPECT_EQ(std::string(again.GetData()), out);
    }
}

TEST_F(DisplayRenderer, WithoutStateOrConfiguration) {
    cDisplay d({"<p>Hi <b>there</b><ls_note>n</ls_note></p>"});
    cQString out;
    // Asserted, not just expected, because the next statement uses the block this call loads.
    ASSERT_TRUE(d.tree.SeekBlock(0));
    RenderForDisplay(&d.tree, Elem(d.tree.GetBodyRoot()->GetFirstChild()), out, 1033, false,
                     nullptr, nullptr);
    // With neither state nor configuration, the note stays a plain ls_note element and gets no
    // toggle link, bracket or number.
    EXPECT_STREQ(Keep(out.GetData()).c_str(), "<p>Hi <b>there</b><ls_note>n</ls_note></p>");
}

TEST_F(DisplayRenderer, DepthIsBounded) {
    // A tree far deeper than the parser builds: rendering stops at its bound
    // and what it writes still nests.
    cHTMLParseTree tree;
    cHTMLTagElement root;
    root.SetTagId(kTag_p);
    cHTMLTagElement* at = &root;
    for (int i = 0; i < 20000; ++i) {
        // The nodes are allocated one by one and hang from the root, so DeleteChildren at the end
        // has to free them; the root itself is on the stack.
        auto* b = new cHTMLTagElement();
        b->SetTagId(kTag_b);
        at->AppendChild(b);
        at = b;
    }
    cHTMLRenderState state;
    cQString out;
    RenderForDisplay(&tree, &root, out, 1033, false, nullptr, &state);
    // Each level written in full takes 7 characters, 3 for the opening and 4 for the closing tag,
    // so 20000 levels would need at least 140000. A shorter result shows that the bound took
    // effect.
    EXPECT_LT(out.GetLength(), 20000 * 7);
    // Equal counts show that every element opened before the bound was closed again.
    EXPECT_EQ(Count(out.GetData(), "<b>"), Count(out.GetData(), "</b>"));
    Keep(out.GetData());
    root.DeleteChildren();
}

}  // namespace
