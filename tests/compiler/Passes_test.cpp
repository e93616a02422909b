// The three passes: verse-range keys and the range checker against the
// worked examples, and small sources built end to end and read back through
// the book format's readers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bibleref/BibleReference.h"
#include "bookformat/BkBookReader.h"
#include "compiler/VerseRangeKey.h"
#include "compiler/VolumeForge.h"
#include "html/HTMLRenderConfiguration.h"
#include "tests/compiler/PassesBook.h"

namespace {

using vftest::BookSource;
using vftest::cBuiltBook;
using vftest::Str;

// A builder whose log goes to a file of the test's folder.
struct cLoggedBuilder {
    vftest::ScratchDir dir;
    cVolumeForge builder;
    cLoggedBuilder() { EXPECT_TRUE(builder.logFile.Create((dir / "log").c_str())); }
    std::string Log() {
        builder.logFile.Commit();
        return vftest::ReadText(dir / "log");
    }
};

// The keys a reference gives, in order, counted into a fresh list.
struct cKeys {
    bool valid = false;
    std::vector<std::string> keys;
    std::string log;
};
cKeys KeysOf(cBibleReference& reference) {
    cLoggedBuilder b;
    cWordList list(0);
    cKeys out;
    out.valid = b.builder.CheckReferenceRange(reference, &list, nullptr, 0);
    list.CollectMostFrequent();
    list.ChooseCapitalization();
    cQString16 word;
    int32_t c[cWordList::kNumCounters];
    for (int position = 1; position != 0 && list.NextWord(position, word, c);) {
        cQString text;
        text.SetFromUTF16(word.GetData());
        out.keys.push_back(Str(text));
    }
    out.log = b.Log();
    return out;
}

cKeys KeysOf(const char* text, const char* translation = "KJV") {
    cBibleReference reference;
    reference.SetTranslationByAbbrev(translation);
    int position = 0;
    EXPECT_EQ(reference.ParseRefList(text, position), 0) << text;
    return KeysOf(reference);
}

TEST(VerseRangeKeyTest, WorkedExamples) {
    struct cCase {
        const char* reference;
        const char* key;
    } cases[] = {
        {"John 3:16", "2b0310"},
        {"John 3", "2b03012b03ff"},
        {"John 3:16-18", "2b03102b0312"},
        {"Genesis 1:1", "010101"},
    };
    for (const cCase& c : cases) {
        cBibleReference reference;
        int position = 0;
        reference.ParseRefList(c.reference, position);
        BibleRange* range = reference.GetFirstRange();
        ASSERT_NE(range, nullptr) << c.reference;
        // The checker starts a missing chapter or verse at 1.
        if (range->startVerse == -1) range->startVerse = 1;
        cQString key;
        VerseRangeKey(key, range);
        EXPECT_EQ(Str(key), c.key) << c.reference;
    }
    cQString key = "x";
    VerseRangeKey(key, nullptr);
    EXPECT_TRUE(key.IsEmpty());
}

TEST(CheckReferenceRangeTest, KeysPerChapter) {
    struct cCase {
        const char* reference;
        std::vector<std::string> keys;  // in list order
        bool valid;
        const char* logged;  // a line the log holds, or ""
    } cases[] = {
        {"John 3:16", {"2b0310"}, true, ""},
        {"John 3:16-4:2", {"2b03102b03ff", "2b04012b0402"}, true, ""},
        {"Genesis 50:1-Exodus 1:3", {"01320101ffff", "020101020103"}, true, ""},
        {"John 3:16; 5:1", {"2b0310", "2b0501"}, true, ""},
        {"Genesis",
         {},
         false,
         "Whole-book syncs/links are not supported. Use 1:1-lastchap:lastvs. (Ge)\n"},
        {"John 3:18-16", {"2b0312"}, true, "Start verse comes after end verse! (Jn 3:18-16)\n"},
        {"John 3:177", {}, false, "book, chapter or verse appears invalid. (Jn 3:177)\n"},
    };
    for (const cCase& c : cases) {
        const cKeys got = KeysOf(c.reference);
        EXPECT_EQ(got.valid, c.valid) << c.reference;
        EXPECT_EQ(got.keys, c.keys) << c.reference;
        if (*c.logged) {
            EXPECT_NE(got.log.find(c.logged), std::string::npos) << c.reference << ": " << got.log;
        } else {
            EXPECT_EQ(got.log, "") << c.reference;
        }
    }
}

TEST(CheckReferenceRangeTest, RangesBuiltByHand) {
    // End verse 200 is accepted; a start verse of 177 is not.
    cBibleReference reference(PackVerse(43, 3, 16));
    reference.GetFirstRange()->endVerse = 200;
    cKeys got = KeysOf(reference);
    EXPECT_TRUE(got.valid);
    EXPECT_EQ(got.keys, std::vector<std::string>{"2b03102b03c8"});

    // Books out of order in the translation: the end becomes the start book,
    // then the end chapter and verse the start's, one verse.
    cBibleReference reversed(PackVerse(43, 3, 16));
    reversed.SetTranslationByAbbrev("KJV");
    BibleRange* r = reversed.GetFirstRange();
    r->endBook = 40;
    r->endChapter = 2;
    r->endVerse = 5;
    got = KeysOf(reversed);
    EXPECT_TRUE(got.valid);
    EXPECT_EQ(got.keys, std::vector<std::string>{"2b0310"});
    EXPECT_NE(got.log.find("Start verse comes after end verse!"), std::string::npos);

    // Keys of the ranges before an invalid one stay counted.
    cBibleReference two(PackVerse(43, 3, 16));
    BibleRange* second = two.AddRange();
    second->startBook = second->endBook = 43;
    second->startChapter = second->endChapter = 3;
    second->startVerse = second->endVerse = 177;
    got = KeysOf(two);
    EXPECT_FALSE(got.valid);
    EXPECT_EQ(got.keys, std::vector<std::string>{"2b0310"});

    // No book follows the last one of the book order: the walk cannot go on.
    int last = -1;
    for (int p = 0; BookAtPositionInTranslation(p, 1) > 0; ++p)
        last = BookAtPositionInTranslation(p, 1);
    ASSERT_GT(last, 0);
    int beyond = 1;
    while (beyond <= CountBookNumbers() && PositionInTranslation(beyond, 1) >= 0) ++beyond;
    ASSERT_LE(beyond, CountBookNumbers());
    cBibleReference open(PackVerse(last, 1, 1));
    open.GetFirstRange()->endBook = beyond;
    open.GetFirstRange()->endChapter = 1;
    open.GetFirstRange()->endVerse = 1;
    got = KeysOf(open);
    EXPECT_FALSE(got.valid);
    EXPECT_EQ(got.keys.size(), 1u);
    EXPECT_NE(got.log.find("no book follows"), std::string::npos) << got.log;
}

TEST(CheckReferenceRangeTest, PostsTheSectionToTheKeysRow) {
    cLoggedBuilder b;
    cWordList list(0);
    cBibleReference reference;
    int position = 0;
    reference.ParseRefList("John 3:16-4:2", position);
    ASSERT_TRUE(b.builder.CheckReferenceRange(reference, &list, nullptr, 0));
    list.CollectMostFrequent();
    list.ChooseCapitalization();
    cConcordance concordance(list.GetFinalList().GetSize());
    ASSERT_TRUE(b.builder.CheckReferenceRange(reference, &list, &concordance, 7));
    ASSERT_EQ(concordance.GetNumRows(), 2);
    for (int row = 0; row < 2; ++row) {
        ASSERT_EQ(concordance.GetRowLength(row), 1);
        EXPECT_EQ(concordance.GetRow(row)[0], 7u);
    }
    cBibleReference other;
    position = 0;
    other.ParseRefList("John 5:1", position);
    EXPECT_TRUE(b.builder.CheckReferenceRange(other, &list, &concordance, 8));
    EXPECT_EQ(b.Log(), "Verse reference (2b0501) not found in verse reference list!\n");
}

// ---- whole books -------------------------------------------------------------------

TEST(PassesTest, SectionsContentsAndText) {
    cBuiltBook b(
        BookSource("<h1 ls_toc=\"yes\">Intro &amp; More</h1>\n"
                   "<p>Alpha beta.</p>\n"
                   "<h2 ls_toc=\"yes\" id=\"two\">Two<ls_note>skip</ls_note></h2>\n"
                   "<p>Gamma <ls_note>delta</ls_note> <ls_noconc>alpha</ls_noconc>"
                   " <a href=\"#two\">link</a>.</p>\n"));
    EXPECT_EQ(b.result, kBuildOK) << b.log;
    EXPECT_EQ(b.Contents(),
              (std::vector<std::pair<int, std::string>>{{1, ""}, {1, "Intro & More"}, {2, "Two"}}));
    const auto sections = b.Sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].first, 0u);
    EXPECT_EQ(sections[1].first, 0u);  // the first heading is block 0
    EXPECT_EQ(sections[2].first, 2u);
    EXPECT_EQ(sections[0].second, 4u);
    // Word rows: "alpha" once indexed (section 1), once under ls_noconc;
    // "delta" in a note is indexed nowhere.
    EXPECT_EQ(b.Row("WRDS", "CONC", "alpha"), std::vector<uint32_t>{1});
    EXPECT_EQ(b.Row("WRDS", "CONC", "delta"), std::vector<uint32_t>{});
    EXPECT_EQ(b.Row("WRDS", "CONC", "Gamma"), std::vector<uint32_t>{2});  // as stored
    const std::string text = b.Rendered();
    EXPECT_NE(text.find("<C7> delta | "), std::string::npos) << text;  // note start, word, end
    EXPECT_NE(text.find("<C1> alpha | <C2>"), std::string::npos) << text;
    EXPECT_EQ(text.find("!"), std::string::npos) << "a word spelled out: " << text;
}

TEST(PassesTest, IndexHeadingsAreNoBlockInAnyPass) {
    // The first index heading's title is empty (its note is left out), so
    // its entry fails; both still leave the block count alone, and every pass
    // agrees on the blocks.
    cBuiltBook b(
        BookSource("<h1 ls_toc=\"index\"><ls_note>n</ls_note></h1>\n"
                   "<p>one</p>\n"
                   "<h1 ls_toc=\"index\">Index</h1>\n"
                   "<p>two</p>\n"
                   "<h1 ls_toc=\"yes\">Next</h1>\n"
                   "<p>three</p>\n"));
    EXPECT_EQ(b.result, kBuildErrorsLogged) << b.log;
    EXPECT_TRUE(b.LogHas("Indexed heading tag contains no text: "));
    const auto sections = b.Sections();
    ASSERT_EQ(sections.size(), 4u);
    // Blocks: p one = 0, p two = 1, h1 Next = 2, p three = 3.
    EXPECT_EQ(sections[1].first, 0u);
    EXPECT_EQ(sections[2].first, 1u);
    EXPECT_EQ(sections[3].first, 2u);
    EXPECT_EQ(b.Row("WRDS", "CONC", "three"), std::vector<uint32_t>{3});
    EXPECT_FALSE(b.LogHas("not found"));
}

TEST(PassesTest, BibleVerseSyncs) {
    const std::string source = "<html><head>" + vftest::kRequiredMetas +
                               "<meta name=\"ls_isabible\" content=\"yes\"></head><body>\n"
                               "<h1 ls_toc=\"yes\">John</h1>\n"
                               "<p><ls_sync type=\"verse\" value=\"John 3:16\">For God so loved"
                               "<ls_sync type=\"verse\" value=\"John 3:16\"> the world"
                               "<ls_sync type=\"verse\" value=\"John 3:17\">. For God</p>\n"
                               "<p><ls_sync type=\"verse\" value=\"Nowhere 1:1\">x</p>\n"
                               "</body></html>\n";
    cBuiltBook b(source, {}, [](cVolumeForge& v) { (void)v; });
    EXPECT_TRUE(b.LogHas("Unrecognized Bible reference in <ls_sync> tag: Nowhere 1:1"));
    const auto syncs = b.VerseSyncs();
    ASSERT_EQ(syncs.size(), 3u);
    EXPECT_EQ(syncs[0], (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(syncs[1].first, PackVerse(43, 3, 16));
    EXPECT_EQ(syncs[1].second, 1u);
    EXPECT_EQ(syncs[2].first, PackVerse(43, 3, 17));
    EXPECT_EQ(syncs[2].second, 7u);  // after six words of the block
    // The sync list's own look-up finds each verse through its prefix index.
    cBkVerseSyncStg sync;
    ASSERT_EQ(sync.Open(&b.book), kBkOK);
    for (uint32_t record : {1u, 2u}) {
        uint32_t found = 0, data = 0;
        sync.FindEntry(syncs[record].first, &found, &data);
        EXPECT_EQ(found, record);
    }
    EXPECT_EQ(b.Sections().size(), 3u);
    EXPECT_EQ(b.Row("WRDS", "CONC", "world"), std::vector<uint32_t>{1});
    EXPECT_EQ(b.Row("WRDS", "CONC", "For"), (std::vector<uint32_t>{1, 2}));
}

TEST(PassesTest, StrongsNumbers) {
    cBuiltBook b(
        BookSource("<p>In<ls_attr name=\"strongshebrew\" value=\"7225\"> the "
                   "beginning<ls_attr name=\"strongshebrew\" value=\"16384\"> God"
                   "<ls_attr name=\"strongsgreek\" value=\"2316b\"></p>\n"
                   "<h1 ls_toc=\"yes\">Two</h1><p>In<ls_attr name=\"strongshebrew\" "
                   "value=\"7225\"></p>\n"));
    EXPECT_EQ(b.Words("SHEA"), (std::vector<std::string>{"16384", "7225"}));
    EXPECT_EQ(b.Row("SHEA", "SHCN", "7225"), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(b.Row("SGRK", "SGCN", "2316b"), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(b.LogHas("Strongs Hebrew number (16384) out of range"));
    int hebrew = 0, greek = 0;
    for (const cBkTextToken& t : b.Tokens()) {
        if (t.code == eBkTextCode::kStrongsHebrew) {
            ++hebrew;
            EXPECT_EQ(t.number, 7225u);
        }
        if (t.code == eBkTextCode::kStrongsGreek) {
            ++greek;
            EXPECT_EQ(t.number, 2316u);
            EXPECT_EQ(t.suffix, 2);
        }
    }
    // 16384 keeps its low 14 bits, 0, which names nothing: no token.
    EXPECT_EQ(hebrew, 2);
    EXPECT_EQ(greek, 1);
}

// Pass 3 replays what Pass 2 cut from each text, except texts it must cut
// again (a language whose font check logs, a reference, a byte that starts
// nothing): built with every text cut again, the same source gives the same
// book and the same log, byte for byte, with replayed and recut texts mixed.
TEST(PassesTest, ReplayedTextsWriteWhatCuttingThemAgainWrites) {
    const std::string source = BookSource(
        "<h1 ls_toc=\"yes\">One</h1>\n"
        "<p>Alpha, beta; GAMMA McDonald's (quoted) text.<ls_note>A note, here.</ls_note> "
        "<ls_noconc>alpha</ls_noconc></p>\n"
        "<p>In<ls_attr name=\"strongshebrew\" value=\"7225\"> the "
        "beginning<ls_attr name=\"strongsgreek\" value=\"2316b\"> God.</p>\n"
        "<p><ls_lang value=\"greek\">\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 \xE2\x98\x83"
        "</ls_lang> alpha</p>\n"
        "<p>See <ls_link>John 3:16</ls_link> and <a href=\"bible:John 3:17\">alpha</a>.</p>\n"
        "<p>Bell\x07 alpha ThisIsAMixedCaseWordLongerThanThirtyTwoLetters beta</p>\n"
        "<h1 ls_toc=\"yes\">Two</h1>\n"
        "<p>Alpha beta GAMMA, McDonald's.</p>\n");
    cBuiltBook replayed(source);
    cBuiltBook recut(source, {}, [](cVolumeForge& v) { v.replayTexts = false; });
    ASSERT_TRUE(replayed.open) << replayed.log;
    EXPECT_EQ(replayed.result, recut.result);
    const auto bytes = [](cBuiltBook& b) { return vftest::ReadText(b.dir / "book.cvm"); };
    EXPECT_EQ(bytes(replayed), bytes(recut));
    // The logs name their own folders.
    const auto log = [](cBuiltBook& b) {
        std::string text = b.log;
        const std::string folder = b.dir.path();
        for (size_t at; (at = text.find(folder)) != std::string::npos;)
            text.replace(at, folder.size(), "DIR");
        return text;
    };
    EXPECT_EQ(log(replayed), log(recut));
    // The cases that are cut again were met.
    EXPECT_TRUE(replayed.LogHas("UNSUPPORTED FEATURE")) << replayed.log;
    EXPECT_TRUE(replayed.LogHas("Unknown token")) << replayed.log;
    EXPECT_FALSE(replayed.LogHas("not found")) << replayed.log;
    EXPECT_NE(replayed.Row("WRDS", "CONC", "alpha"), std::vector<uint32_t>{});
}

// The source's running text: tags left out, white space collapsed.
std::string ShownText(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<' || c == '>') {
            inTag = c == '<';
            continue;
        }
        if (inTag) continue;
        const bool blank = c == ' ' || c == '\t' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The whole book text decoded, word-start markers left out.
std::string DecodedText(cBuiltBook& b, bool showAttributes) {
    cBkBookReader reader;
    if (reader.OpenBook((b.dir / "book.cvm").c_str()) != 0) return "(no book)";
    const bool hideMarkers = true, hideAttributes = !showAttributes;
    cHTMLRenderConfiguration config;
    config.HideWordStartMarkers = &hideMarkers;
    config.HideWordAttributes = &hideAttributes;
    DecodeTextOptions options;
    options.EndOffset = reader.GetText().GetTextLength();
    cQString out;
    if (reader.DecodeSectionText(cBkTextStg::kHeaderSize, 1033, false, &config, out, &options) != 0)
        return "(stopped)";
    return Str(out);
}

TEST(PassesTest, BlanksAroundQuotesSurviveTheRoundTrip) {
    // Strong's numbers behind a closing quote, as SWORD's KJV and WEB place
    // them: the blank after such a quote follows the number in the source.
    const std::string body =
        "<p>\xE2\x80\x9C"
        "Come in,\xE2\x80\x9D said he, \xE2\x80\x98thou and thy "
        "sons\xE2\x80\x99<ls_attr name=\"strongshebrew\" value=\"1121\"> wives"
        "<ls_attr name=\"strongshebrew\" value=\"802\">.\xE2\x80\x99 They said "
        "\xE2\x80\x9Cyes\xE2\x80\x9D<ls_attr name=\"strongshebrew\" value=\"3\">"
        "<ls_attr name=\"strongsgreek\" value=\"4\"> and went. Don't say \"no\" to "
        "the dogs' bones; <i>it\xE2\x80\x99s</i> \xE2\x80\x98mine\xE2\x80\x99"
        "<ls_attr name=\"strongshebrew\" value=\"5\">!</p>\n";
    cBuiltBook b(BookSource(body));
    ASSERT_EQ(b.result, kBuildOK) << b.log;
    std::string decoded = ShownText(DecodedText(b, false));
    EXPECT_EQ(decoded, ShownText(body));
    // Shown, each number stays right behind its quote and the blank after it.
    decoded = DecodedText(b, true);
    EXPECT_NE(decoded.find("sons\xE2\x80\x99\x06h1121 wives"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("yes\xE2\x80\x9D\x06h3\x05g4 and"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("wives\x06h802.\xE2\x80\x99 They"), std::string::npos) << decoded;
}

TEST(PassesTest, TableOfContentsWidthHoldsEveryEntry) {
    // 255 headings and entry 0: the last entry, 255, is all ones of one byte.
    std::string body;
    for (int i = 0; i < 255; ++i) body += "<h1 ls_toc=\"yes\">H" + std::to_string(i) + "</h1>\n";
    cBuiltBook b(BookSource(body));
    EXPECT_EQ(b.result, kBuildOK) << b.log.substr(0, 400);
    cBkTOCStg toc;
    ASSERT_EQ(toc.Open(&b.book), kBkOK);
    EXPECT_EQ(toc.GetNumEntries(), 256u);
    EXPECT_EQ(toc.GetSectionWidth(), 2);
    int previous = 0, next = 0, parent = 0;
    ASSERT_EQ(toc.ReadLinks(254, &previous, &next, &parent), 0);
    EXPECT_EQ(next, 255);
}

TEST(PassesTest, ImagesJoinTheBookUnderALowDescriptorLimit) {
    vftest::ScratchDir dir;
    std::string body;
    const int kImages = 2000;
    for (int i = 0; i < kImages; ++i) {
        const std::string name = "i" + std::to_string(i) + ".png";
        ASSERT_TRUE(vftest::WriteText(dir / name, "image " + std::to_string(i)));
        body += "<p><img src=\"" + name + "\"></p>\n";
    }
    body += "<p><img src=\"missing.png\"></p>\n";
    ASSERT_TRUE(vftest::WriteText(dir / "book.htm", BookSource(body)));
    const pid_t child = fork();
    if (child == 0) {
        struct rlimit limit = {256, 256};
        setrlimit(RLIMIT_NOFILE, &limit);
        cVolumeForge builder;
        builder.inputPath = (dir / "book.htm").c_str();
        _exit(static_cast<int>(builder.Build()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(kBuildErrorsLogged));
    const std::string log = vftest::ReadText(dir / "book.log");
    EXPECT_NE(log.find("Failed to create substorage for missing.png"), std::string::npos);
    cBkStorage book;
    ASSERT_EQ(book.Open((dir / "book.cvm").c_str()), kBkOK);
    EXPECT_NE(book.GetStreamTable().FindByName("IMAGES"), nullptr);
}

}  // namespace
