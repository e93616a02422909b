// Verse syncs and references at book level: a commentary's syncs (VSYN and
// VSCN) with cross-book ranges, refusals and partly read values; a Bible with
// its own versification whose syncs, links and references resolve in its own
// numbering; the display formats of ls_link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "bookformat/BkGenInfoStg.h"
#include "compiler/VolumeForge.h"
#include "tests/compiler/PassesBook.h"
#include "tests/support/BookSources.h"

namespace {

using vftest::BookSource;
using vftest::cBuiltBook;
using vftest::Str;

std::string Meta(const std::string& name, const std::string& content) {
    return "<meta name=\"" + name + "\" content=\"" + content + "\">";
}

std::string Sync(const std::string& value) {
    return "<ls_sync type=\"verse\" value=\"" + value + "\">";
}

// The references of TEXT in stream order, decoded from their binary form
// while the reader holds it.
struct cStoredReference {
    uint32_t flags;
    int book, chapter, verse;
};
std::vector<cStoredReference> StoredReferences(cBuiltBook& b) {
    std::vector<cStoredReference> out;
    cBkTextStg text;
    if (!b.open || text.Open(&b.book) != kBkOK) return out;
    cBkTextReader reader(&text);
    for (uint32_t at = cBkTextStg::kHeaderSize; at < reader.End();) {
        cBkTextToken t;
        if (reader.Read(at, t) != kBkOK || t.size == 0) break;
        at += t.size;
        if (t.code != eBkTextCode::kReference) continue;
        cBibleReference reference;
        EXPECT_TRUE(reference.DecodeBinaryReference(t.data, static_cast<int>(t.dataSize)));
        const BibleRange* r = reference.GetFirstRange();
        if (r) out.push_back({reference.GetFlags(), r->startBook, r->startChapter, r->startVerse});
    }
    return out;
}

TEST(VerseSyncsTest, ACommentaryPostsTheKeysOfItsSyncsToTheirSections) {
    const std::string body =
        "<h1 ls_toc=\"yes\">Joseph and the Exodus</h1>\n"  // section 1
        "<p>" +
        Sync("Genesis 50:1-Exodus 1:3") +
        "The end of Genesis.</p>\n"
        "<h1 ls_toc=\"yes\">Genesis</h1>\n"  // section 2
        "<p>" +
        Sync("Genesis") +
        "A whole book.</p>\n"
        "<h1 ls_toc=\"yes\">Partly read</h1>\n"  // section 3
        "<p>" +
        Sync("Genesis 50-Exodus 1:3") +
        "Two chapters.</p>\n"
        "<h1 ls_toc=\"yes\">John</h1>\n"  // section 4
        "<p>" +
        Sync("John 3:16") + Sync("Rom 8:28 too") + "Loved.</p>\n";
    cBuiltBook b(BookSource(body), {}, [](cVolumeForge& vf) { vf.internalBuild = 1; });
    EXPECT_EQ(b.result, kBuildErrorsLogged) << b.log;

    // Pass 2 counts the keys of the values that parsed whole, one per chapter
    // of the cross-book range; the whole book is refused.
    EXPECT_EQ(b.Words("VSYN"),
              (std::vector<std::string>{"01320101ffff", "020101020103", "2b0310"}));
    EXPECT_TRUE(
        b.LogHas("Commentary Verse Sync List\n--------------------------\n"
                 "1\t01320101ffff\n1\t020101020103\n1\t2b0310\n"))
        << b.log;
    EXPECT_TRUE(
        b.LogHas("Whole-book syncs/links are not supported. Use 1:1-lastchap:lastvs. (Ge)\n"));
    EXPECT_TRUE(b.LogHas("Error storing verse reference: 'Genesis' in "));
    // The parser reads "Genesis 50-Exodus 1" and stops before ":3".
    EXPECT_TRUE(
        b.LogHas("Unrecognized Bible reference in <ls_sync> tag: Genesis 50-Exodus 1:3 in "));
    // Pass 3 posts what was read of such a value and reports the keys that
    // Pass 2 never counted.
    EXPECT_TRUE(b.LogHas("Verse reference (0201010201ff) not found in verse reference list!\n"));
    EXPECT_TRUE(b.LogHas("Verse reference (2d081c) not found in verse reference list!\n"));
    EXPECT_EQ(b.Row("VSYN", "VSCN", "01320101ffff"), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(b.Row("VSYN", "VSCN", "020101020103"), std::vector<uint32_t>{1});
    EXPECT_EQ(b.Row("VSYN", "VSCN", "2b0310"), std::vector<uint32_t>{4});
    EXPECT_FALSE(b.HasStream("SYNC") && b.VerseSyncs().size() > 1);
}

TEST(VerseSyncsTest, ABookWithoutWholeSyncsHasNoCommentaryLists) {
    cBuiltBook b(BookSource("<p>" + Sync("John 3:16 and more") + "Text.</p>"));
    EXPECT_EQ(b.result, kBuildErrorsLogged) << b.log;
    EXPECT_FALSE(b.HasStream("VSYN"));
    EXPECT_FALSE(b.HasStream("VSCN"));
}

// A Bible of Genesis from the KJV and John as the RP2005 numbers it (book
// 166): its syncs, "bible:" links and references are read in that numbering.
TEST(VerseSyncsTest, ABibleWithItsOwnBookListResolvesInItsNumbering) {
    const std::string metas =
        Meta("ls_isabible", "yes") + Meta("ls_abbrev", "ABC") + Meta("ls_bookid", "2") +
        Meta("ls_city", "C") + Meta("ls_copyright", "c") + Meta("ls_date", "2021") +
        Meta("ls_editionid", "1") + Meta("ls_publisher", "P") + Meta("ls_pubid", "9") +
        Meta("ls_revisionid", "1") + Meta("ls_title", "A Bible") +
        Meta("ls_biblebooks", "Genesis (KJV), John (RP2005)");
    const std::string body =
        "<h1 ls_toc=\"yes\">Genesis</h1><h2 ls_toc=\"yes\">Genesis 1</h2>\n"
        "<p>" +
        Sync("Genesis 1:1") +
        "In the beginning (<a href=\"bible:John 1:1\">so</a>).</p>\n"
        "<p>" +
        Sync("Genesis 1:2") +
        "And the earth, <ls_link>John 1:3</ls_link>.</p>\n"
        "<h1 ls_toc=\"yes\">John</h1><h2 ls_toc=\"yes\">John 1</h2>\n"
        "<p>" +
        Sync("John 1:1") +
        "In the beginning was the Word.</p>\n"
        "<p>" +
        Sync("John 1:2") + "The same, see Gen 1:2.</p>\n";
    cBuiltBook b("<html><head>" + metas + "</head><body>\n" + body + "</body></html>\n", {},
                 [](cVolumeForge& vf) { vf.linkBibleVerses = 1; });
    EXPECT_EQ(b.result, kBuildOK) << b.log;

    EXPECT_EQ(b.VerseSyncs(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0},
                                                          {1u << 16 | 1u << 8 | 1, 1},
                                                          {1u << 16 | 1u << 8 | 2, 1},
                                                          {166u << 16 | 1u << 8 | 1, 1},
                                                          {166u << 16 | 1u << 8 | 2, 1}}));
    // Keys are of name numbers, which every numbering of John shares.
    EXPECT_EQ(b.Words("VIDX"), (std::vector<std::string>{"010102", "2b0101", "2b0103"}));
    EXPECT_EQ(b.Row("VIDX", "VCON", "2b0101"), std::vector<uint32_t>{1});
    EXPECT_EQ(b.Row("VIDX", "VCON", "2b0103"), std::vector<uint32_t>{2});
    EXPECT_EQ(b.Row("VIDX", "VCON", "010102"), std::vector<uint32_t>{4});
    const std::vector<cStoredReference> references = StoredReferences(b);
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0].book, 166);  // John 1:3, written by hand
    EXPECT_EQ(references[1].book, 1);    // Gen 1:2, linked by the build

    cBkGenInfoStg info;
    ASSERT_EQ(info.Open(&b.book), kBkOK);
    cQString books;
    info.GetBibleBooks(books);
    EXPECT_EQ(Str(books), "1,166");
    EXPECT_NE(b.book.GetStreamTable().FindByName("BIBLEREF"), nullptr);
    EXPECT_TRUE(b.LogHas("Bibles with ls_biblebooks meta tag require reader version 1.077\n"));
}

TEST(VerseSyncsTest, LinkFormatsGiveTheDisplayFlagsOfTheirReferences) {
    const std::string body =
        "<p><ls_link format=\"C\">John 3:16</ls_link> <ls_link format=\"bv\">John 3:17</ls_link> "
        "<ls_link format=\"v\">John 3:18</ls_link> <ls_link>John 3:19</ls_link></p>\n";
    cBuiltBook b(BookSource(body));
    EXPECT_EQ(b.result, kBuildErrorsLogged) << b.log;
    EXPECT_TRUE(b.LogHas("Unsupported <ls_link> format (bv) in "));
    const std::vector<cStoredReference> references = StoredReferences(b);
    ASSERT_EQ(references.size(), 4u);
    EXPECT_EQ(references[0].flags, uint32_t{kRefNoBook});
    EXPECT_EQ(references[1].flags, 0u);
    EXPECT_EQ(references[2].flags, uint32_t{kRefVerseOnly});
    EXPECT_EQ(references[3].flags, 0u);
    for (const cStoredReference& r : references) EXPECT_EQ(r.book, 43);
}

}  // namespace
