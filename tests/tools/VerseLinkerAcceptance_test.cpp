// The Verse Linker over commentary-like sources that scripts/corpus/
// make-commentary wrote from a Bible source and the reference-parser oracle:
// each item's line must hold the links its list gives, each link's content
// read back by the reference parser to the expected ranges. Runs accept every
// proposal as built, or skip each. The committed samples must come out item
// for item; VF_VERSELINKER_ACCEPTANCE may name a folder of larger ones
// (NAME.htm with NAME.items.tsv, or a Bible source alone, linked in Vellex
// mode) whose tables are printed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "tests/support/Corpus.h"
#include "tests/tools/VerseLinkerHarness.h"
#include "tools/VerseLinker.h"

namespace {

using vftest::cLinkRun;

// One row of an items list. The line is counted from 1 and looked up in the linked output, so the
// linker must keep the source's line breaks. An item with no links is a decoy: its line must come
// out without links or proposals.
struct sItem {
    int line = 0;
    std::string kind;
    // Each expected link: its format ("?" first when asked) and its ranges.
    std::vector<std::pair<std::string, std::string>> links;
};

// Keeps empty parts: "a,,b" split by "," gives "a", "" and "b". Text without the separator comes
// back as one part, even when it is empty. The separator must not be empty, or the search would
// not move on.
std::vector<std::string> Split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// Uses the second to fourth tab-separated fields as line, kind and links, and drops rows with
// fewer than four fields. An empty result matters to the callers: CheckSample fails on it, and the
// environment test turns to Vellex mode.
std::vector<sItem> ReadItems(const std::string& path) {
    std::vector<sItem> items;
    std::istringstream lines(vftest::ReadWholeFile(path));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f = Split(line, "\t");
        if (f.size() < 4) continue;
        sItem item;
        item.line = std::atoi(f[1].c_str());
        item.kind = f[2];
        if (f[3] != "-") {
            for (const std::string& link : Split(f[3], " | ")) {
                // The first colon parts the format from the ranges, so "?f:43,3,16,-,43,3,18,-"
                // gives the format "?f" and the rest as ranges. The "?" stays here and is taken
                // off in LinkAndTally.
                size_t colon = link.find(':');
                item.links.emplace_back(link.substr(0, colon), link.substr(colon + 1));
            }
        }
        items.push_back(item);
    }
    return items;
}

// The ranges a link's content parses to, as the oracle writes them.
std::string RangesOf(const std::string& content, int language) {
    // Writes eight values for each range, with ";" between ranges and "-" for a letter that is
    // zero. A range from 43,3,16 to 43,3,18 without letters reads "43,3,16,-,43,3,18,-". The text
    // is compared as a string with the list, so order and separators must match it exactly.
    // Content that gives no range returns an empty string.
    cBibleReference ref;
    ref.SetLanguage(language);
    int position = 0;
    ref.ParseRefList(content.c_str(), position);
    std::string out;
    for (const BibleRange* r = ref.GetFirstRange(); r; r = r->next) {
        auto letter = [](unsigned char c) { return c ? std::string(1, char(c)) : "-"; };
        out += (out.empty() ? "" : ";") + std::to_string(r->startBook) + "," +
               std::to_string(r->startChapter) + "," + std::to_string(r->startVerse) + "," +
               letter(r->startLetter) + "," + std::to_string(r->endBook) + "," +
               std::to_string(r->endChapter) + "," + std::to_string(r->endVerse) + "," +
               letter(r->endLetter);
    }
    return out;
}

// The links of a line: format and the ranges of their content.
std::vector<std::pair<std::string, std::string>> LinksOf(const std::string& line, int language) {
    std::vector<std::pair<std::string, std::string>> links;
    const std::string open = "<ls_link format=";
    for (size_t at = 0; (at = line.find(open, at)) != std::string::npos;) {
        size_t gt = line.find('>', at);
        size_t close = line.find("</ls_link>", gt);
        // A link without its ">" or its closing tag ends the search, and the links found before it
        // are still returned.
        if (gt == std::string::npos || close == std::string::npos) break;
        // All the text between "format=" and ">" is the format, so quotes or further attributes
        // would be part of it and have to stand in the list too.
        std::string format = line.substr(at + open.size(), gt - at - open.size());
        links.emplace_back(format, RangesOf(line.substr(gt + 1, close - gt - 1), language));
        at = close;
    }
    return links;
}

// Runs the whole text through the parser block by block and judges by the error message left at
// the end; the blocks themselves are not looked at. The source is declared before the tree that
// reads from it, so it is destroyed after it.
bool ParsesCleanly(const std::string& text) {
    cHTMLTokenSource source;
    source.GetSourceText() = text.c_str();
    source.SetReportLevel(10);
    cHTMLParseTree tree;
    tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
    bool more = tree.ParseFirstBlock();
    cHTMLTagElement* block = nullptr;
    while (more) more = tree.ParseNextBlock(&block);
    return tree.GetErrorMessage().IsEmpty();
}

// Each item adds to exactly one of exact, otherRanges, unlinked and decoysHit, so these four sum
// to items. The two asked counters count proposals instead, and one item may add several.
struct sTally {
    int items = 0, exact = 0, otherRanges = 0, unlinked = 0, asked = 0, askedRight = 0,
        decoysHit = 0;
};

// links and proposals cover the whole text, lines without an item included, and links also counts
// those with a format that the source already held. The kinds are a sorted map, which fixes the
// order of the table's rows.
struct sRunResult {
    std::map<std::string, sTally> kinds;
    std::vector<std::string> wrong;  // the lines of items that did not come out
    int links = 0, proposals = 0;
    bool inputParses = false, outputParses = false;
};

// Links `source`, accepting (or skipping) every proposal, and tallies the
// items' lines.
sRunResult LinkAndTally(const std::string& source, const std::vector<sItem>& items, bool accept,
                        bool vellex = false) {
    sRunResult result;
    const std::string input = vftest::ReadWholeFile(source);
    cLinkRun run(input, {.vellex = vellex});
    // Proposals are counted under the line the linker reports at the time of the call, to be
    // compared with the items' lines after the run.
    std::map<int, int> askedOnLine;
    EXPECT_NE(run.RunToEnd([&](cVerseLinker& l) {
        ++askedOnLine[l.lineNumber];
        ++result.proposals;
        if (accept) {
            cLinkRun::AcceptAsBuilt(l);
        } else {
            // Hands back the found text and the current contexts unchanged, held in locals that
            // last through the call.
            cQString found(l.foundText), book(l.GetBookContext()), chapter(l.GetChapterContext());
            l.Skip(found.GetData(), book.GetData(), chapter.GetData());
        }
    }),
              cVerseLinker::kFailed);
    const int language = run.linker.language;
    const std::string output = run.Output();
    std::vector<std::string> lines = Split(output, "\n");
    for (const std::string& line : lines)
        result.links += static_cast<int>(LinksOf(line, language).size());
    result.inputParses = ParsesCleanly(input);
    result.outputParses = ParsesCleanly(output);
    for (const sItem& item : items) {
        sTally& t = result.kinds[item.kind];
        ++t.items;
        // An item beyond the end of the output reads as an empty line, so one that expects links
        // counts as unlinked instead of stopping the run.
        const std::string line =
            item.line - 1 < static_cast<int>(lines.size()) ? lines[item.line - 1] : "";
        auto found = LinksOf(line, language);
        std::vector<std::pair<std::string, std::string>> expected;
        int askedExpected = 0;
        for (const auto& [format, ranges] : item.links) {
            bool asked = format[0] == '?';
            askedExpected += asked;
            // A skipped proposal leaves no link but was still asked, so it is counted before this
            // line drops it. For "a:X | ?b:Y" an accepting run expects two links and one proposal,
            // a skipping run one link and one proposal.
            if (asked && !accept) continue;
            expected.emplace_back(asked ? format.substr(1) : format, ranges);
        }
        const int asked = askedOnLine.count(item.line) ? askedOnLine[item.line] : 0;
        t.asked += asked;
        // Links must agree in number, order, format and ranges, and the number of proposals must
        // agree too.
        const bool exact = found == expected && asked == askedExpected;
        if (exact) {
            ++t.exact;
            t.askedRight += asked;
        } else {
            result.wrong.push_back(item.kind + " line " + std::to_string(item.line) + ": " + line);
            // A proposal count that differs is enough to get here, so an item can land in
            // otherRanges although its links are the expected ones.
            if (item.links.empty()) {
                ++t.decoysHit;
            } else if (found.empty()) {
                ++t.unlinked;
            } else {
                ++t.otherRanges;
            }
        }
    }
    return result;
}

std::string Table(const std::string& title, const sRunResult& r) {
    char row[256];
    std::string s = title + "\n";
    std::snprintf(row, sizeof row, "  %-10s %6s %6s %6s %6s %6s %6s %6s\n", "kind", "items",
                  "exact", "other", "unlnkd", "asked", "right", "decoyH");
    s += row;
    for (const auto& [kind, t] : r.kinds) {
        std::snprintf(row, sizeof row, "  %-10s %6d %6d %6d %6d %6d %6d %6d\n", kind.c_str(),
                      t.items, t.exact, t.otherRanges, t.unlinked, t.asked, t.askedRight,
                      t.decoysHit);
        s += row;
    }
    // The two flags are bools, which are passed as int and print as 0 or 1.
    std::snprintf(row, sizeof row, "  links %d, proposals %d, input parses %d, output parses %d\n",
                  r.links, r.proposals, r.inputParses, r.outputParses);
    return s + row;
}

void CheckSample(const std::string& name) {
    const std::string base = std::string(VF_TEST_DATA_DIR) + "/verselinker/" + name;
    const std::vector<sItem> items = ReadItems(base + ".items.tsv");
    // Without this an empty list would pass, as no item could come out wrong.
    ASSERT_FALSE(items.empty());
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accept" : "skip");
        sRunResult r = LinkAndTally(base + ".htm", items, accept);
        std::printf("%s",
                    Table(name + (accept ? " --decide accept" : " --decide skip"), r).c_str());
        // The message is evaluated only when the check fails, so wrong[0] is read only when there
        // is one.
        EXPECT_TRUE(r.wrong.empty()) << r.wrong.size() << " items, the first: " << r.wrong[0];
        // The output has to parse only if the input did, since errors already in the source say
        // nothing about the linking.
        EXPECT_TRUE(!r.inputParses || r.outputParses);
    }
}

TEST(VerseLinkerAcceptance, EnglishCommentary) {
    CheckSample("commentary");
}

TEST(VerseLinkerAcceptance, SpanishCommentary) {
    CheckSample("commentary-es");
}

// Larger sources named by the environment: tables only.
TEST(VerseLinkerAcceptance, SourcesNamedByTheEnvironment) {
    const char* folder = std::getenv("VF_VERSELINKER_ACCEPTANCE");
    if (!folder) GTEST_SKIP() << "VF_VERSELINKER_ACCEPTANCE names no folder";
    DIR* d = opendir(folder);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The length check leaves out a file called just ".htm"; "gen.htm" gives "gen", to which
        // the endings of both files are added later.
        if (n.size() > 4 && n.substr(n.size() - 4) == ".htm")
            names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    for (const std::string& name : names) {
        const std::string base = std::string(folder) + "/" + name;
        const std::vector<sItem> items = ReadItems(base + ".items.tsv");
        // With no items there are no kinds to tally, so this table has only its heading and the
        // line of totals.
        if (items.empty()) {
            sRunResult r = LinkAndTally(base + ".htm", items, true, true);
            std::printf("%s", Table(name + " (Vellex mode, --decide accept)", r).c_str());
            EXPECT_TRUE(!r.inputParses || r.outputParses) << name;
            continue;
        }
        for (bool accept : {true, false}) {
            sRunResult r = LinkAndTally(base + ".htm", items, accept);
            std::printf("%s",
                        Table(name + (accept ? " --decide accept" : " --decide skip"), r).c_str());
            // Wrong items are listed, at most 20 a run, but do not fail the test as they do in
            // CheckSample.
            for (size_t i = 0; i < r.wrong.size() && i < 20; ++i)
                std::printf("    %s\n", r.wrong[i].c_str());
            EXPECT_TRUE(!r.inputParses || r.outputParses) << name;
        }
    }
}

}  // namespace
