// The automatic linker: the rebuilt text nodes for each context it links or
// passes over, the positions and blocks of the new nodes, and builds whose
// links reach the verse index and its concordance.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/SourceReader.h"
#include "compiler/VolumeForge.h"
#include "html/HTMLMarkup.h"
#include "tests/compiler/PassesBook.h"
#include "tests/support/BibleRefOracle.h"
#include "tests/support/BookSources.h"
#include "tests/support/ParsedSource.h"

namespace {

using vftest::BookSource;
using vftest::cBuiltBook;
using vftest::ParsedSource;
using vftest::Str;

// The tree as tags and quoted texts; bytes below a blank are written \xNN.
std::string Describe(cHTMLTagElement* node) {
    std::string out;
    for (; node; node = static_cast<cHTMLTagElement*>(node->GetNextSibling())) {
        if (node->GetTagId() == kTag_untagged_text) {
            out += '"';
            for (char c : Str(node->GetAttributes().GetValue(kAttr_untagged_text))) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                out += static_cast<unsigned char>(c) < 0x20 ? std::string(hex) : std::string(1, c);
            }
            out += '"';
            continue;
        }
        cQString tag;
        OpenTagText(node, true, tag);
        out += Str(tag);
        out += Describe(static_cast<cHTMLTagElement*>(node->GetFirstChild()));
        if (node->GetFirstChild()) {
            CloseTagText(node, tag);
            out += Str(tag);
        }
    }
    return out;
}

struct cBookKind {
    uint16_t language = 1033;
    const char* bible = nullptr;  // its translation's abbreviation
    bool merged = false;          // ls_attr elements merged into the texts first
    bool everyWord = false;       // the linker without its pre-filter
};

struct cLinked {
    std::string tree;
    int links = 0;
};

cLinked Link(const std::string& body, const cBookKind& kind = {}) {
    ParsedSource parsed(BookSource(body));
    EXPECT_EQ(parsed.error, "") << body;
    if (kind.merged) parsed.tree.MergeTextNodes(nullptr);
    cVolumeForge vf;
    vf.keepGoing = true;
    vf.autoLinkEveryWord = kind.everyWord;
    cBookInfo info;
    info.bookLanguage = kind.language;
    if (kind.bible) {
        info.isBible = 1;
        info.abbrev = kind.bible;
    }
    EXPECT_EQ(vf.AutoLinkReferences(parsed.tree.GetBodyRoot(), info), 0);
    return {Describe(parsed.First()), vf.autoLinks};
}

const std::string L = "<ls_link format=\"bcv\">";
const std::string E = "</ls_link>";

TEST(AutoLinkTest, RebuildsTextNodesAroundEachReference) {
    const cBookKind spanish{10, nullptr, false};
    const cBookKind kjv{1033, "KJV", false};
    const cBookKind merged{1033, nullptr, true};
    struct Case {
        const char* body;
        cBookKind kind;
        std::string tree;
    } cases[] = {
        // The link between the text before it and the text after it.
        {"<p>See John 3:16.</p>", {}, "<p>\"See \"" + L + "\"John 3:16\"" + E + "\".\"</p>"},
        // A text that is only a reference becomes only the link.
        {"<p>John 3:16</p>", {}, "<p>" + L + "\"John 3:16\"" + E + "</p>"},
        // Two references and the text between them.
        {"<p>Gen 1:1 and Rev 22:21</p>",
         {},
         "<p>" + L + "\"Gen 1:1\"" + E + "\" and \"" + L + "\"Rev 22:21\"" + E + "</p>"},
        // The parser reads "4" as verse 4 of chapter 3 and stops before ":",
        // which is punctuation, so the link ends there.
        {"<p>Cf. John 3:16, 4:1.</p>",
         {},
         "<p>\"Cf. \"" + L + "\"John 3:16, 4\"" + E + "\":1.\"</p>"},
        // A lower-case abbreviation is a reference like any other.
        {"<p>I am 5 cubits</p>", {}, "<p>\"I \"" + L + "\"am 5\"" + E + "\" cubits\"</p>"},
        // Contexts passed over whole, and a heading without ls_toc linked.
        {"<h1 ls_toc=\"yes\">John 3:16</h1>", {}, "<h1 ls_toc=\"yes\">\"John 3:16\"</h1>"},
        {"<h2>John 3:16</h2>", {}, "<h2>" + L + "\"John 3:16\"" + E + "</h2>"},
        {"<p><a href=\"#x\">John 3:16</a></p>", {}, "<p><a href=\"#x\">\"John 3:16\"</a></p>"},
        {"<p><ls_nolinks>John 3:16</ls_nolinks></p>",
         {},
         "<p><ls_nolinks>\"John 3:16\"</ls_nolinks></p>"},
        {"<p><ls_vlskip>John 3:16</ls_vlskip></p>",
         {},
         "<p><ls_vlskip>\"John 3:16\"</ls_vlskip></p>"},
        {"<p><ls_lang value=\"greek\">John 3:16</ls_lang></p>",
         {},
         "<p><ls_lang value=\"greek\">\"John 3:16\"</ls_lang></p>"},
        {"<p><ls_link format=\"c\">John 3:16</ls_link></p>",
         {},
         "<p><ls_link format=\"c\">\"John 3:16\"</ls_link></p>"},
        // Inside other inline elements the text is linked where it stands.
        {"<p><b>Read Rom 8:28</b> now</p>",
         {},
         "<p><b>\"Read \"" + L + "\"Rom 8:28\"" + E + "</b>\" now\"</p>"},
        // References in the book's language; words split by the English rules.
        {"<p>Véase Juan 3:16; John 3:16.</p>", spanish,
         "<p>\"Véase \"" + L + "\"Juan 3:16\"" + E + "\"; John 3:16.\"</p>"},
        // A Bible's references are read in its own translation.
        {"<p>Ps 23:1</p>", kjv, "<p>" + L + "\"Ps 23:1\"" + E + "</p>"},
        // Not references: a book alone, a reference that runs into a word.
        {"<p>In Genesis and John 3:16a2.</p>", {}, "<p>\"In Genesis and John 3:16a2.\"</p>"},
        // The number after a one-chapter book is its verse.
        {"<p>Jude 1 and Jude</p>", {}, "<p>" + L + "\"Jude 1\"" + E + "\" and Jude\"</p>"},
        // A merged ls_attr text moves whole and is never read; the reference
        // after it is linked.
        {"<p>see<ls_attr name=\"note\" value=\"John 3:16\"> and John 3:17</p>", merged,
         "<p>\"see\\x01note\\x02John 3:16\\x01 and \"" + L + "\"John 3:17\"" + E + "</p>"},
        // A control byte moves alone, and the reference after it is found.
        {"<p>\x03John 3:16</p>", {}, "<p>\"\\x03\"" + L + "\"John 3:16\"" + E + "</p>"},
        // Text without a reference is left exactly as it was.
        {"<p>In the beginning, God created — “the heaven” (and the earth).</p>",
         {},
         "<p>\"In the beginning, God created — “the heaven” (and the earth).\"</p>"},
    };
    for (const Case& c : cases) {
        const cLinked linked = Link(c.body, c.kind);
        EXPECT_EQ(linked.tree, c.tree) << c.body;
        cBookKind everyWord = c.kind;
        everyWord.everyWord = true;
        EXPECT_EQ(Link(c.body, everyWord).tree, c.tree) << c.body << " (a parse at every word)";
    }
}

// The links a text gives, joined by " | ", and the parser's reading of each.
void CollectLinks(cHTMLTagElement* node, std::string& spans, std::string& readings) {
    for (; node; node = static_cast<cHTMLTagElement*>(node->GetNextSibling())) {
        if (node->GetTagId() != kTag_ls_link) {
            CollectLinks(static_cast<cHTMLTagElement*>(node->GetFirstChild()), spans, readings);
            continue;
        }
        const auto* text = static_cast<cHTMLTagElement*>(node->GetFirstChild());
        const cQString span = text ? text->GetAttributes().GetValue(kAttr_untagged_text) : "";
        cBibleReference reference;
        reference.SetLanguage(1033);
        int position = 0;
        reference.ParseRefList(span.GetData(), position);
        std::string reading;
        for (const BibleRange* r = reference.GetFirstRange(); r; r = r->next) {
            if (!reading.empty()) reading += ';';
            for (int v : {r->startBook, r->startChapter, r->startVerse, r->endBook, r->endChapter,
                          r->endVerse})
                reading += std::to_string(v) + ',';
            reading.pop_back();
        }
        spans += (spans.empty() ? "" : " | ") + Str(span);
        readings += (readings.empty() ? "" : " | ") + reading;
    }
}

// The rows of autolink_cases.tsv: text, links, readings, why.
std::vector<std::vector<std::string>> RunningTextCases() {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(std::string(VF_SOURCE_DIR) + "/tests/data/compiler/autolink_cases.tsv");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

std::string EscapedText(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return escaped;
}

// Running text from real notes and the parser oracle: the links made and how
// the parser reads them, whole, shortened by the end rule, cut or missed.
TEST(AutoLinkTest, RealRunningTextLinksAsTheParserReadsIt) {
    const std::vector<std::vector<std::string>> rows = RunningTextCases();
    ASSERT_FALSE(rows.empty());
    for (const std::vector<std::string>& fields : rows) {
        ASSERT_EQ(fields.size(), 4u) << fields[0];
        ParsedSource parsed(BookSource("<p>" + EscapedText(fields[0]) + "</p>"));
        cVolumeForge vf;
        vf.keepGoing = true;
        cBookInfo info;
        vf.AutoLinkReferences(parsed.tree.GetBodyRoot(), info);
        std::string spans, readings;
        CollectLinks(parsed.First(), spans, readings);
        EXPECT_EQ(spans.empty() ? "-" : spans, fields[1]) << fields[0] << " (" << fields[3] << ")";
        EXPECT_EQ(readings.empty() ? "-" : readings, fields[2]) << fields[0];
    }
}

// Texts that hold references: the reference oracle's cases in their
// languages, each alone and inside a sentence, and the running text of
// autolink_cases.tsv.
struct cSample {
    int language;
    std::string text;
};
std::vector<cSample> ReferenceSamples() {
    std::vector<cSample> samples;
    for (const char* name : {"oracle_cases.tsv", "oracle_cases_doubtful.tsv"}) {
        for (const vftest::sOracleCase& c : vftest::ReadOracle(name)) {
            samples.push_back({c.language, c.text});
            samples.push_back({c.language, "See " + c.text + "."});
        }
    }
    for (const std::vector<std::string>& row : RunningTextCases())
        samples.push_back({1033, row[0]});
    return samples;
}

// The pre-filters are the reference parser's own cheap tests; wherever the
// reference step accepts a reference (at any byte of any sample, without a
// translation and under one), they let the parse be tried.
TEST(AutoLinkTest, ThePreFilterPassesEveryPlaceWhereAReferenceIsRead) {
    cBibleReference kjv, rv;
    kjv.SetTranslationByAbbrev("KJV");
    rv.SetTranslationByAbbrev("RV1909");
    const std::vector<cSample> samples = ReferenceSamples();
    ASSERT_FALSE(samples.empty());
    int accepted = 0;
    cBibleReference parse, filter;
    for (const cSample& sample : samples) {
        const int translations[] = {
            0, static_cast<int>((sample.language == 10 ? rv : kjv).GetTranslation())};
        const char* text = sample.text.c_str();
        const int length = static_cast<int>(sample.text.size());
        for (int translation : translations) {
            filter.SetTranslation(translation);
            filter.SetLanguage(sample.language);
            for (int at = 0; at < length; ++at) {
                if (ParseLeadingReference(text + at, length - at, translation, sample.language,
                                          parse) <= 0)
                    continue;
                ++accepted;
                EXPECT_TRUE(filter.CouldStartReference(text, at))
                    << sample.text << " at " << at << ", translation " << translation;
                EXPECT_TRUE(cBibleReference::MayHoldReference(text, length, '\x01')) << sample.text;
            }
        }
    }
    EXPECT_GT(accepted, 0);
}

// The same samples linked with the pre-filter and with a full parse at every
// word: the same trees.
TEST(AutoLinkTest, ThePreFilterChangesNoLink) {
    std::string english, spanish;
    for (const cSample& sample : ReferenceSamples())
        (sample.language == 10 ? spanish : english) += "<p>" + EscapedText(sample.text) + "</p>\n";
    for (const auto& [body, language] : {std::pair{english, 1033}, std::pair{spanish, 10}}) {
        for (const char* bible :
             {static_cast<const char*>(nullptr), language == 10 ? "RV1909" : "KJV"}) {
            cBookKind filtered{static_cast<uint16_t>(language), bible, false, false};
            cBookKind everyWord = filtered;
            everyWord.everyWord = true;
            const cLinked a = Link(body, filtered), b = Link(body, everyWord);
            EXPECT_GT(a.links, 0) << language;
            EXPECT_EQ(a.links, b.links) << language;
            EXPECT_TRUE(a.tree == b.tree) << language << (bible ? bible : "");
        }
    }
}

TEST(AutoLinkTest, NewNodesKeepThePositionsAndBlockOfTheirText) {
    ParsedSource parsed(BookSource("<p>one</p>\n<p>See John 3:16 and more.</p>"));
    cHTMLTagElement* paragraph = static_cast<cHTMLTagElement*>(parsed.First()->GetNextSibling());
    while (paragraph && paragraph->GetTagId() != kTag_p)
        paragraph = static_cast<cHTMLTagElement*>(paragraph->GetNextSibling());
    ASSERT_NE(paragraph, nullptr);
    auto* text = static_cast<cHTMLTagElement*>(paragraph->GetFirstChild());
    int32_t start, end, elementEnd;
    text->GetSourcePositions(start, end, elementEnd);
    const uint32_t block = text->GetBlockNumber();
    ASSERT_GT(start, 0);

    cVolumeForge vf;
    vf.keepGoing = true;
    cBookInfo info;
    vf.AutoLinkReferences(parsed.tree.GetBodyRoot(), info);
    ASSERT_EQ(vf.autoLinks, 1);
    int nodes = 0;
    for (cHTMLParseTreeItem* item = paragraph->GetFirstChild(); item;
         item = item->GetNextSibling()) {
        auto* node = static_cast<cHTMLTagElement*>(item);
        for (cHTMLTagElement* n : {node, static_cast<cHTMLTagElement*>(node->GetFirstChild())}) {
            if (!n) continue;
            int32_t s, e, ee;
            n->GetSourcePositions(s, e, ee);
            EXPECT_EQ(s, start);
            EXPECT_EQ(e, end);
            EXPECT_EQ(ee, elementEnd);
            EXPECT_EQ(n->GetBlockNumber(), block);
            EXPECT_EQ(n->GetParent(), n == node ? paragraph : node);
            ++nodes;
        }
    }
    EXPECT_EQ(nodes, 4);  // the text before, the link and its text, the text after
}

TEST(AutoLinkTest, ACancelledBuildLinksNothing) {
    ParsedSource parsed(BookSource("<p>John 3:16</p>"));
    cVolumeForge vf;  // keepGoing is clear
    cBookInfo info;
    vf.AutoLinkReferences(parsed.tree.GetBodyRoot(), info);
    EXPECT_EQ(vf.autoLinks, 0);
    EXPECT_EQ(Describe(parsed.First()), "<p>\"John 3:16\"</p>");
}

// Builds with linking on: the links are references of the verse index with
// the sections they stand in, and a message about one names its own line.
TEST(AutoLinkTest, BuiltLinksReachTheVerseIndexAndItsConcordance) {
    const std::string body =
        "<h1 ls_toc=\"yes\">One</h1>\n"
        "<p>See John 3:16 and Gen 1:1-2:3.</p>\n"
        "<h1 ls_toc=\"yes\">Two</h1>\n"
        "<p>Again John 3:16.</p>\n"
        "<p>Out of range: John 3:180.</p>\n";
    cBuiltBook b(BookSource(body), {}, [](cVolumeForge& vf) { vf.linkBibleVerses = 1; });
    EXPECT_EQ(b.result, kBuildErrorsLogged) << b.log;
    EXPECT_EQ(b.Words("VIDX"),
              (std::vector<std::string>{"0101010101ff", "010201010203", "2b0310"}));
    EXPECT_EQ(b.Row("VIDX", "VCON", "2b0310"), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(b.Row("VIDX", "VCON", "010201010203"), std::vector<uint32_t>{1});
    EXPECT_TRUE(b.LogHas("Error storing verse reference: 'John 3:180' in "));
    EXPECT_TRUE(b.LogHas("book.htm Line 5\n")) << b.log;
    EXPECT_FALSE(b.LogHas("Line 1\n")) << b.log;
}

TEST(AutoLinkTest, WithoutTheOptionNothingIsLinked) {
    cBuiltBook b(BookSource("<p>See John 3:16.</p>"));
    EXPECT_EQ(b.result, kBuildOK) << b.log;
    EXPECT_FALSE(b.HasStream("VIDX"));
}

}  // namespace
