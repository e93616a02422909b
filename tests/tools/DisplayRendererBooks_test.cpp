// The display renderer over built books, read back through the shared
// stored-node tree: every block of Jude and of the corpus sources, and a book
// whose words carry attributes laid out interlinearly with the rows its own
// definitions give. Every document is checked by render_check.py.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bookformat/BkBookReader.h"
#include "classlib/FontEncoding.h"
#include "html/DisplayRenderer.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLRenderConfiguration.h"
#include "html/HTMLRenderState.h"
#include "html/HTMLTagElement.h"
#include "html/InterlinearRowTable.h"
#include "tests/support/Corpus.h"
#include "tests/support/Python.h"
#include "tests/tools/RenderedBook.h"
#include "tools/StoredSectionRenderer.h"

namespace {

using vftest::cRenderedBook;
using vftest::Str;

struct cDisplayRun {
    cHTMLRenderConfiguration config;
    cHTMLRenderState state;
    std::vector<std::string> blocks;  // one document per block
};

// Every block of the book through RenderBlockForDisplay, as a reading view
// would show it: verse syncs shown, the book's word-attribute rows.
void RenderEveryBlock(cRenderedBook& book, cDisplayRun& run) {
    ASSERT_TRUE(OpenStoredTree(&book.reader));
    const cStoredBookFacts& facts = StoredBookFacts();
    run.state.showVerseSyncs = 1;
    run.state.languageId = facts.language;
    if (facts.isABible) run.state.translationAbbrev = facts.abbreviation;
    run.config.InterlinearRows = book.reader.GetGenInfo().GetWordAttributeTable();
    cHTMLParseTree& tree = StoredNodeTree();
    const uint32_t count = book.reader.GetNodes()->GetNumTopLevelNodes();
    const bool rightToLeft = IsRightToLeftLanguage(facts.language);
    cHTMLTagElement* node = SeekStoredBlock(0);
    for (uint32_t b = 0; node && b < count; ++b) {
        cQString out;
        RenderBlockForDisplay(&tree, node, out, facts.language, rightToLeft, &run.config,
                              &run.state);
        run.blocks.push_back(Str(out));
        if (b + 1 == count || !NextStoredBlock(node)) break;
        node = static_cast<cHTMLTagElement*>(node->GetNextSibling());
    }
    EXPECT_EQ(run.blocks.size(), count);
}

void ExpectWellFormed(const vftest::ScratchDir& dir, const std::vector<std::string>& docs) {
    const std::string path = dir / "display.bin";
    {
        std::ofstream out(path, std::ios::binary);
        for (const std::string& d : docs) out << d << '\0';
    }
    const auto checked = vftest::RunPython("tests/tools/render_check.py", {"check", path});
    EXPECT_TRUE(checked.ok) << checked.output;
}

std::string Joined(const std::vector<std::string>& docs) {
    std::string all;
    for (const std::string& d : docs) all += d;
    return all;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(DisplayRendererBooks, EveryBlockOfJude) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    cRenderedBook book("", {}, std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm");
    ASSERT_TRUE(book.open) << book.result;
    cDisplayRun run;
    RenderEveryBlock(book, run);
    ExpectWellFormed(book.dir, run.blocks);
    const std::string all = Joined(run.blocks);
    // Verse spans and Strong's links (Jude's words carry Greek numbers).
    EXPECT_NE(all.find("data-verse-span=\"sel_s"), std::string::npos);
    EXPECT_NE(all.find("<span class='_stgrk'><a href=\"sync:\\\\G2455\">G2455</a></span>"),
              std::string::npos);
    // Every verse point gets its id span once.
    EXPECT_EQ(Count(all, "<span id='_s"), 25u);
}

TEST(DisplayRendererBooks, EveryBlockOfTheCorpus) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    const std::pair<const char*, std::string> corpora[] = {
        {"KJV", vftest::KjvSourcePath()},
        {"WEB", vftest::WebSourcePath()},
        {"RV1909", vftest::Rv1909SourcePath()},
    };
    int tried = 0;
    for (const auto& [name, path] : corpora) {
        if (path.empty() || !vftest::FileHasData(path)) continue;
        ++tried;
        SCOPED_TRACE(name);
        cRenderedBook book("", {}, path);
        ASSERT_TRUE(book.open) << book.result;
        cDisplayRun run;
        RenderEveryBlock(book, run);
        ExpectWellFormed(book.dir, run.blocks);
    }
    if (!tried) GTEST_SKIP() << "no corpus source is installed";
}

// A book whose words carry two attribute rows (a gloss in row 1, a lemma
// linked in row 2) and a note, in an interlinear paragraph and a heading
// that is wrapped for the layout.
const std::string kInterlinearBook = vftest::BookSource(
    "<h1 ls_toc=\"yes\">Words</h1>"
    "<p class=\"ls_interlinear\">In<ls_attr name=\"gloss\" value=\"en\">"
    "<ls_attr name=\"lemma\" value=\"b&amp;r\"> the <b>beginning</b> word<ls_attr name=\"gloss\" "
    "value=\"arch&lt;e\">.<ls_note>a note</ls_note></p>"
    "<p>Plain<ls_attr name=\"gloss\" value=\"hidden\"> text.</p>");

std::string InterlinearSource() {
    std::string source = kInterlinearBook;
    const std::string metas =
        "<meta name=\"ls_attr\" content=\"gloss=1,,,g:,,,,,\">"
        "<meta name=\"ls_attr\" content=\"lemma=2,,,,lemma/,,,dict:,\">";
    source.insert(source.find("</head>"), metas);
    return source;
}

TEST(DisplayRendererBooks, InterlinearRowsFromTheBooksDefinitions) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    cRenderedBook book(InterlinearSource());
    ASSERT_TRUE(book.open) << book.result;
    const cInterlinearRowTable* rows = book.reader.GetGenInfo().GetWordAttributeTable();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetMaxRowNumber(), 2);
    cDisplayRun run;
    RenderEveryBlock(book, run);
    ExpectWellFormed(book.dir, run.blocks);
    ASSERT_EQ(run.blocks.size(), 3u);
    const std::string& laid = run.blocks[1];
    SCOPED_TRACE(laid);
    // One table per word, each with the word row and two attribute rows.
    const size_t tables = Count(laid, "<table class=\"_interlinearwordtable\">");
    EXPECT_GE(tables, 3u);
    EXPECT_EQ(Count(laid, "class=\"_interlineartoprow\""), tables);
    EXPECT_EQ(Count(laid, "class=\"_interlinearrow\""), 2 * tables);
    // Row 1: field 3 before the value; row 2: a link of field 7 + field 4 +
    // value. Values are escaped.
    EXPECT_NE(laid.find("g:en"), std::string::npos);
    EXPECT_NE(laid.find("<a href=\"dict:lemma/b&amp;r\">b&amp;r</a>"), std::string::npos);
    EXPECT_NE(laid.find("g:arch&lt;e"), std::string::npos);
    // The bold word keeps its bold inside its cell; the note is gone.
    EXPECT_NE(laid.find("<td align=\"center\"><b>beginning"), std::string::npos);
    EXPECT_EQ(laid.find("a note"), std::string::npos);
    EXPECT_EQ(laid.find("footnote"), std::string::npos);
    EXPECT_NE(laid.find("class=\"_interlinearified ls_interlinear\""), std::string::npos);
    // A block without the class shows its words plainly, without the groups.
    EXPECT_EQ(run.blocks[2].find("table"), std::string::npos);
    EXPECT_EQ(run.blocks[2].find("hidden"), std::string::npos);
    EXPECT_NE(run.blocks[2].find("Plain"), std::string::npos);
}

TEST(DisplayRendererBooks, HiddenWordAttributesLayNothingOut) {
    cRenderedBook book(InterlinearSource());
    ASSERT_TRUE(book.open) << book.result;
    cDisplayRun run;
    const bool hide = true;
    run.config.HideWordAttributes = &hide;
    RenderEveryBlock(book, run);
    ASSERT_EQ(run.blocks.size(), 3u);
    EXPECT_EQ(run.blocks[1].find("table"), std::string::npos) << run.blocks[1];
    EXPECT_NE(run.blocks[1].find("footnote"), std::string::npos) << run.blocks[1];
}

}  // namespace
