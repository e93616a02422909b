// Whole Bibles built and read back: the KJV, the WEB and the RV1909 with the
// automatic linker on. The linker leaves running text without references as
// it was; every link the build made is a reference of the book text whose
// keys are the verse index and whose sections are its concordance; in the
// KJV every verse is a section that SYNC finds and whose text is that verse,
// and every chapter starts a page. The linker's pre-filter changes no link.
// The sources come from the corpus generator and the tests skip without it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "compiler/VolumeForge.h"
#include "html/HTMLMarkup.h"
#include "tests/compiler/PassesBook.h"
#include "tests/support/Corpus.h"
#include "tests/support/ParsedSource.h"

namespace {

using vftest::cBuiltBook;
using vftest::Str;

// The KJV's only chapter-and-verse number in its running text is the note
// "1ch 11:11" of 2 Samuel 23:8: one link, and the tree otherwise unchanged.
TEST(BibleBuildsTest, TheLinkerMakesTheKjvsOneLinkAndChangesNothingElse) {
    const std::string& kjv = vftest::KjvText();
    if (kjv.empty()) GTEST_SKIP() << "no KJV source (libsword-utils, sword-text-kjv)";
    vftest::ParsedSource parsed(kjv);
    ASSERT_EQ(parsed.error, "");
    parsed.tree.MergeTextNodes(nullptr);
    cQString before, after;
    WriteSubtreeMarkup(&parsed.tree, parsed.First(), before, 1033, false, false);

    cVolumeForge vf;
    vf.keepGoing = true;
    cBookInfo info;
    info.isBible = 1;
    info.abbrev = "KJV";
    vf.AutoLinkReferences(parsed.tree.GetBodyRoot(), info);
    EXPECT_EQ(vf.autoLinks, 1);
    WriteSubtreeMarkup(&parsed.tree, parsed.First(), after, 1033, false, false);

    std::string linked = Str(after);
    const std::string open = "<ls_link format=\"bcv\">", link = open + "1ch 11:11</ls_link>";
    const size_t at = linked.find(link);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(linked.find(open, at + 1), std::string::npos);
    const size_t sync = linked.rfind("<ls_sync type=\"verse\" value=\"", at);
    ASSERT_NE(sync, std::string::npos);
    const std::string verse = "<ls_sync type=\"verse\" value=\"2 Samuel 23:8\"";
    EXPECT_EQ(linked.substr(sync, verse.size()), verse);
    linked.replace(at, link.size(), "1ch 11:11");
    EXPECT_TRUE(linked == Str(before));
}

// The linker's pre-filter over whole Bibles: with it and with a full parse
// at every word, the same links and the same serialised tree.
void ExpectThePreFilterChangesNoLink(const char* name, const std::string& path, const char* abbrev,
                                     uint16_t language) {
    if (path.empty()) GTEST_SKIP() << "no " << name << " source (libsword-utils and its module)";
    const std::string source = vftest::ReadWholeFile(path);
    std::string trees[2];
    int links[2] = {-1, -1};
    for (int everyWord = 0; everyWord < 2; ++everyWord) {
        vftest::ParsedSource parsed(source);
        ASSERT_EQ(parsed.error, "") << name;
        parsed.tree.MergeTextNodes(nullptr);
        cVolumeForge vf;
        vf.keepGoing = true;
        vf.autoLinkEveryWord = everyWord == 1;
        cBookInfo info;
        info.isBible = 1;
        info.abbrev = abbrev;
        info.bookLanguage = language;
        vf.AutoLinkReferences(parsed.tree.GetBodyRoot(), info);
        links[everyWord] = vf.autoLinks;
        cQString tree;
        WriteSubtreeMarkup(&parsed.tree, parsed.First(), tree, language, false, false);
        trees[everyWord] = Str(tree);
    }
    EXPECT_EQ(links[0], links[1]) << name;
    EXPECT_TRUE(trees[0] == trees[1]) << name;
}

TEST(BibleBuildsTest, ThePreFilterChangesNoLinkOfTheKjv) {
    ExpectThePreFilterChangesNoLink("KJV", vftest::KjvSourcePath(), "KJV", 1033);
}
TEST(BibleBuildsTest, ThePreFilterChangesNoLinkOfTheWeb) {
    ExpectThePreFilterChangesNoLink("WEB", vftest::WebSourcePath(), "WEBDC", 1033);
}
TEST(BibleBuildsTest, ThePreFilterChangesNoLinkOfTheRv1909) {
    ExpectThePreFilterChangesNoLink("RV1909", vftest::Rv1909SourcePath(), "RV1909", 10);
}

// What the reader finds of a built Bible's references: every reference token
// of TEXT with the section it stands in, and VIDX with VCON.
struct cBuiltBible {
    std::unique_ptr<cBuiltBook> book;
    int links = -1;
};

cBuiltBible BuildLinked(const std::string& path) {
    cBuiltBible out;
    cVolumeForge* builder = nullptr;
    out.book.reset(new cBuiltBook(vftest::ReadWholeFile(path), {}, [&](cVolumeForge& vf) {
        builder = &vf;
        vf.linkBibleVerses = 1;
        vf.onBookCommitted = [&](const char*) { out.links = builder->autoLinks; };
    }));
    return out;
}

// (key, section) of every reference in TEXT, the keys made by the range
// checker of a scratch builder from the decoded reference.
std::set<std::pair<std::string, uint32_t>> TextReferenceKeys(cBuiltBook& b, int& references) {
    std::set<std::pair<std::string, uint32_t>> out;
    references = 0;
    std::vector<uint32_t> starts;
    for (const auto& section : b.Sections()) starts.push_back(section.second);
    cBkTextStg text;
    if (text.Open(&b.book) != kBkOK) return out;
    cBkTextReader reader(&text);
    cVolumeForge scratch;
    size_t section = 0;
    for (uint32_t at = cBkTextStg::kHeaderSize; at < reader.End();) {
        cBkTextToken t;
        if (reader.Read(at, t) != kBkOK || t.size == 0) break;
        while (section + 1 < starts.size() && starts[section + 1] <= at) ++section;
        at += t.size;
        if (t.code != eBkTextCode::kReference) continue;
        ++references;
        cBibleReference reference;
        EXPECT_TRUE(reference.DecodeBinaryReference(t.data, static_cast<int>(t.dataSize)));
        cWordList keys(0);
        scratch.CheckReferenceRange(reference, &keys, nullptr, 0);
        keys.CollectMostFrequent();
        cQString16 word;
        cQString key;
        int32_t c[cWordList::kNumCounters];
        for (int p = 1; p != 0 && keys.NextWord(p, word, c);) {
            key.SetFromUTF16(word.GetData());
            out.insert({Str(key), static_cast<uint32_t>(section)});
        }
    }
    return out;
}

std::set<std::pair<std::string, uint32_t>> IndexPostings(cBuiltBook& b) {
    std::set<std::pair<std::string, uint32_t>> out;
    for (const std::string& key : b.Words("VIDX"))
        for (uint32_t section : b.Row("VIDX", "VCON", key.c_str())) out.insert({key, section});
    return out;
}

void ExpectLinksIndexed(const char* name, const std::string& path) {
    if (path.empty()) GTEST_SKIP() << "no " << name << " source (libsword-utils and its module)";
    cBuiltBible built = BuildLinked(path);
    cBuiltBook& b = *built.book;
    ASSERT_TRUE(b.open) << name << ": " << b.result;
    EXPECT_TRUE(b.result == kBuildOK || b.result == kBuildErrorsLogged) << name << b.result;
    int references = 0;
    const auto fromText = TextReferenceKeys(b, references);
    EXPECT_EQ(references, built.links) << name;
    EXPECT_EQ(IndexPostings(b), fromText) << name;
    std::set<std::string> keys;
    for (const auto& [key, section] : fromText) keys.insert(key);
    const std::vector<std::string> words = b.Words("VIDX");
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()), keys) << name;
}

TEST(BibleBuildsTest, TheWebsLinksAreItsVerseIndex) {
    ExpectLinksIndexed("WEB", vftest::WebSourcePath());
}

TEST(BibleBuildsTest, TheRv1909sLinksAreItsVerseIndex) {
    ExpectLinksIndexed("RV1909", vftest::Rv1909SourcePath());
}

// The first and the last word, lower-cased, of the text from each verse sync
// to the next one (the headings after a chapter's last verse included, its
// notes left out), in source order.
std::vector<std::pair<std::string, std::string>> SourceVerseWords(const std::string& source) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string sync = "<ls_sync type=\"verse\" value=\"";
    const auto isWordByte = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c >= 0x80;
    };
    size_t at = source.find(sync);
    while (at != std::string::npos) {
        const size_t next = source.find(sync, at + 1);
        const size_t end = next == std::string::npos ? source.find("</body>", at) : next;
        std::string first, last, word;
        bool inTag = false;
        int notes = 0;
        for (size_t i = source.find('>', at) + 1; i <= end; ++i) {
            unsigned char c = i < end ? static_cast<unsigned char>(source[i]) : ' ';
            // Latin-1 signs (the pilcrow) and general punctuation are no word.
            if (c == 0xC2 || c == 0xE2) {
                i += c == 0xC2 ? 1 : 2;
                c = ' ';
            }
            if (c == '<') {
                notes += source.compare(i, 9, "<ls_note>") == 0;
                notes -= source.compare(i, 10, "</ls_note>") == 0;
                inTag = true;
            }
            // A hyphen between letters joins one word, as the tokenizer reads it.
            const bool joins = c == '-' && !word.empty() && i + 1 < end &&
                               isWordByte(static_cast<unsigned char>(source[i + 1]));
            if (!inTag && notes == 0 && (isWordByte(c) || joins)) {
                word += static_cast<char>(std::tolower(c));
            } else if (!word.empty()) {
                if (first.empty()) first = word;
                last = word;
                word.clear();
            }
            if (c == '>') inTag = false;
        }
        out.emplace_back(first, last);
        at = next;
    }
    return out;
}

TEST(BibleBuildsTest, EveryKjvVerseIsTheSectionItsSyncFindsAndEveryChapterAPage) {
    const std::string path = vftest::KjvSourcePath();
    if (path.empty()) GTEST_SKIP() << "no KJV source (libsword-utils, sword-text-kjv)";
    cBuiltBible built = BuildLinked(path);
    cBuiltBook& b = *built.book;
    ASSERT_TRUE(b.open);
    const std::vector<std::pair<std::string, std::string>> verses =
        SourceVerseWords(vftest::KjvText());
    ASSERT_EQ(verses.size(), 31102u);
    const auto sections = b.Sections();
    const auto syncs = b.VerseSyncs();
    ASSERT_EQ(sections.size(), verses.size() + 1);
    ASSERT_EQ(syncs.size(), verses.size() + 1);

    // The words of each section outside its notes.
    const std::vector<std::string> words = b.Words("WRDS");
    std::vector<int32_t> best;
    {
        cBkWordListStg list(kBkTag("WRDS"));
        ASSERT_EQ(list.Open(&b.book), kBkOK);
        list.LoadWordNumbers();
        for (uint32_t i = 0; i < list.GetNumWordNumbers(); ++i)
            best.push_back(list.GetWordNumber(i));
    }
    std::vector<std::vector<std::string>> sectionWords(sections.size());
    cBkTextStg text;
    ASSERT_EQ(text.Open(&b.book), kBkOK);
    cBkTextReader reader(&text);
    size_t section = 0;
    bool inNote = false;
    for (uint32_t at = cBkTextStg::kHeaderSize; at < reader.End();) {
        cBkTextToken t;
        if (reader.Read(at, t) != kBkOK || t.size == 0) break;
        while (section + 1 < sections.size() && sections[section + 1].second <= at) ++section;
        at += t.size;
        if (t.code == eBkTextCode::kNoteStart) inNote = true;
        if (t.code == eBkTextCode::kNoteEnd) inNote = false;
        if (t.code != eBkTextCode::kWord || inNote) continue;
        const size_t n =
            t.rank >= 0 ? static_cast<size_t>(best.at(static_cast<size_t>(t.rank))) : t.number;
        std::string w = n < words.size() ? words[n] : "?";
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sectionWords[section].push_back(w);
    }

    int wrong = 0;
    uint32_t lastBlock = 0;
    for (size_t v = 0; v < verses.size(); ++v) {
        // Sync entry v + 1 is verse v, the first word of its block, and leads
        // to section v + 1, one block after the one before.
        const auto& [key, datum] = syncs[v + 1];
        const size_t s = v + 1;
        EXPECT_EQ(datum, 1u);
        EXPECT_GT(sections[s].first, lastBlock);
        lastBlock = sections[s].first;
        const std::vector<std::string>& w = sectionWords[s];
        const bool same =
            !w.empty() && w.front() == verses[v].first && w.back() == verses[v].second;
        if (!same && ++wrong <= 5)
            ADD_FAILURE() << "verse " << v << " (" << std::hex << key << std::dec
                          << "): " << verses[v].first << " ... " << verses[v].second << " vs "
                          << (w.empty() ? "<none>" : w.front() + " ... " + w.back());
    }
    EXPECT_EQ(wrong, 0);

    // Every chapter starts a page at its first verse's block: the book's
    // first page (block 0) holds Genesis 1, each later chapter's first sync
    // adds its block. The KJV has 1,189 chapters.
    std::vector<uint32_t> chapterStarts{0};
    for (size_t v = 1; v < verses.size(); ++v)
        if (syncs[v + 1].first >> 8 != syncs[v].first >> 8)
            chapterStarts.push_back(sections[v + 1].first);
    EXPECT_EQ(chapterStarts.size(), 1189u);
    EXPECT_EQ(b.Pages(), chapterStarts);
    // Strong's numbers: the sections of a number are the verses whose source
    // carries it.
    struct cStrongs {
        const char* list;
        const char* attribute;
        const char* value;
    };
    for (const cStrongs& c :
         {cStrongs{"SHEA", "strongshebrew", "7225"}, cStrongs{"SGRK", "strongsgreek", "746"}}) {
        const std::string& source = vftest::KjvText();
        const std::string sync = "<ls_sync type=\"verse\" value=\"";
        const std::string mark =
            std::string("<ls_attr name=\"") + c.attribute + "\" value=\"" + c.value + "\">";
        std::vector<uint32_t> expected;
        uint32_t verse = 0;
        size_t found = source.find(mark);
        for (size_t at = source.find(sync); at != std::string::npos; ++verse) {
            const size_t next = source.find(sync, at + 1);
            if (found < next) expected.push_back(verse + 1);
            while (found < next) found = source.find(mark, found + 1);
            at = next;
        }
        EXPECT_GT(expected.size(), 10u) << c.value;
        const std::vector<uint32_t> row =
            c.list[1] == 'H' ? b.Row("SHEA", "SHCN", c.value) : b.Row("SGRK", "SGCN", c.value);
        EXPECT_EQ(row, expected) << c.value;
    }
    // The one link is in 2 Samuel 23:8.
    EXPECT_EQ(built.links, 1);
    EXPECT_EQ(b.Words("VIDX"), std::vector<std::string>{"0d0b0b"});
    const std::vector<uint32_t> row = b.Row("VIDX", "VCON", "0d0b0b");
    ASSERT_EQ(row.size(), 1u);
    ASSERT_LT(row[0], syncs.size());
    EXPECT_EQ(syncs[row[0]].first, uint32_t{10} << 16 | 23u << 8 | 8u);
}

}  // namespace
