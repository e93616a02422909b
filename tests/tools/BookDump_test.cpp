// The book dump engine on books built from small sources, on books written
// through the substorages (verse keys of every length, damaged tables), and
// on the corpus: the sections a book has against the sections chosen in both
// layouts, the rows of each section, and an independent check of every
// section against its source (tests/tools/dump_check.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bibleref/BibleReference.h"
#include "bibleref/DumpCVM.h"
#include "tests/bookformat/ReaderBooks.h"
#include "tests/compiler/PassesBook.h"
#include "tests/support/Corpus.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"
#include "tests/tools/BookDumpHarness.h"

namespace {

using vftest::cBuiltBook;
using vftest::cDumpOutcome;
using vftest::DumpBook;
using vftest::kAllSections;
using vftest::ReaderBook;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::SectionBit;
using vftest::SectionNames;
using vftest::SectionText;
using vftest::TableSections;

const std::string kJude = std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm";

// Builds a source into dir/book.cvm; the build must succeed.
struct Built {
    explicit Built(const std::string& source) : book(source) {
        EXPECT_EQ(book.result, 0u) << book.log;
    }
    std::string Path() const { return book.dir / "book.cvm"; }
    std::string Source() const { return book.dir / "book.htm"; }
    std::string Prefix() const { return book.dir / "book"; }
    cBuiltBook book;
};

// Runs the independent check of a one-file dump of every section.
void ExpectCheckPasses(const std::string& source, const std::string& dump,
                       std::vector<std::string> options = {}) {
    options.push_back(source);
    options.push_back(dump);
    const vftest::PythonResult r = vftest::RunPython("tests/tools/dump_check.py", options);
    EXPECT_TRUE(r.ok) << r.output;
}

class BookDumpTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBibleRefTables(); }
    void TearDown() override { ResetBibleRefTables(); }
};

TEST_F(BookDumpTest, GeneralBookSectionsRowByRow) {
    Built b(vftest::FullBookSource());
    cDumpOutcome r = DumpBook(b.Path(), b.Prefix(), true, kAllSections);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.damaged, 0);
    EXPECT_TRUE(r.log.messages.empty());
    EXPECT_EQ(r.committed, b.Prefix() + ".csv\n");
    const std::string dump = ReadText(b.Prefix() + ".csv");
    EXPECT_EQ(SectionNames(dump),
              (std::vector<std::string>{"GenInfo", "DateSync", "TOC", "WordSync", "VerseRefList"}));

    // The 28 keys in order, no data block; the name's apostrophe doubled,
    // the abbreviation's as stored.
    EXPECT_EQ(SectionText(dump, "GenInfo"),
              "*** GenInfo\n+++ Header\n"
              "MinVerMajor=1\nMinVerMinor=56\nFileVerMajor=1\nFileVerMinor=35\n"
              "Name=Jack''s Book\nAbbreviation=J'B\nCopyright=(c) 2021\nAuthor=Jack O''Hara\n"
              "Publisher=Publisher\nPublisherCity=Tyre\nPublisherDate=2021\nNamedRanges=\n"
              "StrongsHebDictPubID=0\nStrongsHebDictBookID=0\nStrongsGrkDictPubID=0\n"
              "StrongsGrkDictBookID=0\nPublisherID=9\nBookID=2\nEditionID=3\nRevisionID=4\n"
              "IsABible=0\nCharWidth=1\nStrongsSectionsArePages=0\nBookLanguage=1033\n"
              "SyncType=3\nIgnoreIntraBookSync=0\nSortTitle=Jack''s Book\nSubTitle=\n"
              "--- End of Header\n");
    // Levels 1, 2, 2, 1; level-1 entries have no parent; the title's quotes
    // and apostrophes doubled; each entry's section starts at its heading's
    // block (counted from 0).
    EXPECT_EQ(SectionText(dump, "TOC"),
              "*** TOC\n+++ Header\nPublisherID=9\nBookID=2\nNumEntries=5\n"
              "NumFirstLevelEntries=3\nSectionWidth=1\nCharWidth=1\n--- End of Header\n"
              "+++ Data\n\"Section\",\"Level\",\"ParentSection\",\"Title\",\"StartBlock\"\n"
              "\"1\",\"1\",\"4294967295\",\"Part \"\"One\"\"\",\"0\"\n"
              "\"2\",\"2\",\"1\",\"It''s here\",\"2\"\n"
              "\"3\",\"2\",\"1\",\"Two & more\",\"4\"\n"
              "\"4\",\"1\",\"4294967295\",\"Last\",\"6\"\n"
              "--- End of Data\n");
    EXPECT_EQ(SectionText(dump, "DateSync"),
              "*** DateSync\n+++ Header\nPublisherID=9\nBookID=2\nMonth=1\nDay=15\nYear=2021\n"
              "NumDates=2\n--- End of Header\n+++ Data\n\"DateNumber\",\"SectionNumber\"\n"
              "\"0\",\"1\"\n\"1\",\"2\"\n--- End of Data\n");
    const std::string words = SectionText(dump, "WordSync");
    EXPECT_NE(words.find("\"Word\",\"Section\"\n\"Alpha\",\"1\"\n\"Alpha\",\"2\"\n\"Beta\",\"2\"\n"
                         "--- End of Data\n"),
              std::string::npos)
        << words;
    // John 3:16 (name number 43) from the link of section 3.
    EXPECT_NE(SectionText(dump, "VerseRefList")
                  .find("\"43\",\"3\",\"16\",\"43\",\"3\",\"16\",\"3\"\n"
                        "--- End of Data\n"),
              std::string::npos);

    // Every row is reported with its section's label.
    EXPECT_EQ(r.log.CountStartingWith("TOC: \""), 4);
    EXPECT_EQ(r.log.CountStartingWith("DateSync: \""), 2);
    EXPECT_EQ(r.log.CountStartingWith("WordSync: \""), 3);
    EXPECT_EQ(r.log.CountStartingWith("VerseRefList: \""), 1);
    EXPECT_EQ(r.log.CountStartingWith("Dumping General Info Storage..."), 1);
    bool sawRow = false;
    for (const std::string& s : r.log.statuses)
        sawRow = sawRow || s == "TOC: \"4\",\"1\",\"4294967295\",\"Last\",\"6\"\n";
    EXPECT_TRUE(sawRow);
}

// Which sections are written: the book's sections that are chosen, GenInfo
// always, the same in both layouts; the written-files list names every
// section the book has, chosen or not.
TEST_F(BookDumpTest, PresentAndChosenInBothLayouts) {
    struct BookCase {
        std::string source;
        std::vector<std::string> present;
    };
    const BookCase books[] = {
        {vftest::FullBookSource(), {"DateSync", "TOC", "WordSync", "VerseRefList"}},
        {ReadText(kJude), {"TOC", "VerseSync", "RefSpelling"}},
    };
    std::vector<unsigned> choices = {kAllSections, 0};
    for (const std::string& name : TableSections()) choices.push_back(SectionBit(name));
    for (const BookCase& bc : books) {
        Built b(bc.source);
        for (bool oneFile : {true, false}) {
            for (unsigned chosen : choices) {
                SCOPED_TRACE(std::to_string(chosen) + (oneFile ? " one file" : " per section"));
                ScratchDir out;
                std::vector<std::string> expected = {"GenInfo"};
                std::string written = "GenInfo.csv\n";
                for (const std::string& name : bc.present) {
                    written += name + ".csv\n";
                    if (chosen & SectionBit(name)) expected.push_back(name);
                }
                // The text sections every book has, not chosen here.
                written += "SectionText.csv\nPageText.csv\nPageTextEx.csv\n";
                const std::string prefix = oneFile ? out / "book" : out.path() + "/";
                cDumpOutcome r = DumpBook(b.Path(), prefix, oneFile, chosen);
                ASSERT_TRUE(r.opened);
                EXPECT_EQ(r.failed + r.damaged, 0);
                EXPECT_EQ(r.written, written);
                if (oneFile) {
                    EXPECT_EQ(out.List(), std::vector<std::string>{"book.csv"});
                    EXPECT_EQ(SectionNames(ReadText(out / "book.csv")), expected);
                } else {
                    std::vector<std::string> files, committed;
                    for (const std::string& name : expected) {
                        files.push_back(name + ".csv");
                    }
                    std::string paths;
                    for (const std::string& f : files) paths += out.path() + "/" + f + "\n";
                    std::sort(files.begin(), files.end());
                    EXPECT_EQ(out.List(), files);
                    EXPECT_EQ(r.committed, paths);
                    for (const std::string& name : expected)
                        EXPECT_EQ(SectionNames(ReadText(out / (name + ".csv"))),
                                  std::vector<std::string>{name});
                }
            }
        }
    }
}

// The per-section files are the one file's sections; a second one-file run
// replaces the file whole.
TEST_F(BookDumpTest, LayoutsAgreeAndASecondRunReplacesTheFile) {
    Built b(vftest::FullBookSource());
    ASSERT_TRUE(DumpBook(b.Path(), b.Prefix(), true, kAllSections).opened);
    const std::string one = ReadText(b.Prefix() + ".csv");
    ScratchDir out;
    cDumpOutcome r = DumpBook(b.Path(), out.path() + "/", false, kAllSections);
    std::string joined;
    for (const std::string& name : SectionNames(one)) joined += ReadText(out / (name + ".csv"));
    EXPECT_EQ(joined, one);

    ASSERT_TRUE(DumpBook(b.Path(), b.Prefix(), true, 0).opened);
    const std::string second = ReadText(b.Prefix() + ".csv");
    EXPECT_EQ(SectionNames(second), std::vector<std::string>{"GenInfo"});
    EXPECT_EQ(second, SectionText(one, "GenInfo"));
}

TEST_F(BookDumpTest, ABookThatCannotBeOpened) {
    ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "bad.cvm", "not a book"));
    for (const std::string& path : {dir / "bad.cvm", dir / "missing.cvm"}) {
        cDumpOutcome r = DumpBook(path, dir / "bad", true, kAllSections);
        EXPECT_FALSE(r.opened);
        ASSERT_EQ(r.log.messages.size(), 1u);
        EXPECT_EQ(r.log.messages[0].rfind("Error while opening " + path + ". Code: ", 0), 0u)
            << r.log.messages[0];
        EXPECT_GT(std::stoi(r.log.messages[0].substr(r.log.messages[0].rfind(' ') + 1)), 100);
        EXPECT_TRUE(r.log.statuses.empty());
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"bad.cvm"});
}

// Verse keys of 6 or 12 hexadecimal digits in either case; the first word of
// another length is reported and ends the section, whole.
TEST_F(BookDumpTest, VerseKeysAndTheUnexpectedOne) {
    ScratchDir dir;
    ReaderBook spec;
    spec.sections = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    const std::vector<std::string> keys = {"01030a", "0A0B0C0A0B0D", "0102030", "020304"};
    spec.pairs = {{"VIDX", "VCON", 4, keys}, {"VSYN", "VSCN", 4, keys}};
    ASSERT_EQ(vftest::WriteReaderBook(dir / "keys.cvm", spec), 0);
    cDumpOutcome r = DumpBook(dir / "keys.cvm", dir / "keys", true, kAllSections);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.log.messages,
              (std::vector<std::string>{"Unexpected VerseRefList 'word': 0102030",
                                        "Unexpected CommentaryVerseSync 'word': 0102030"}));
    EXPECT_EQ(r.damaged, 2);
    EXPECT_EQ(r.failed, 0);
    const std::string dump = ReadText(dir / "keys.csv");
    const std::string rows =
        "\"StartBook\",\"StartChapter\",\"StartVerse\",\"EndBook\",\"EndChapter\",\"EndVerse\","
        "\"Section\"\n"
        "\"1\",\"3\",\"10\",\"1\",\"3\",\"10\",\"1\"\n"
        "\"10\",\"11\",\"12\",\"10\",\"11\",\"13\",\"2\"\n"
        "--- End of Data\n";
    EXPECT_NE(SectionText(dump, "VerseRefList").find("+++ Data\n" + rows), std::string::npos)
        << dump;
    EXPECT_NE(SectionText(dump, "CommentaryVerseSync").find("+++ Data\n" + rows),
              std::string::npos);
    // The file stays a sequence of whole sections: each but GenInfo ends
    // with its end line.
    size_t ends = 0;
    for (size_t at = dump.find("--- End of Data\n"); at != std::string::npos;
         at = dump.find("--- End of Data\n", at + 1))
        ++ends;
    EXPECT_EQ(ends + 1, SectionNames(dump).size());
    EXPECT_EQ(dump.substr(dump.size() - 16), "--- End of Data\n");
}

// A damaged book: indexes past their tables give empty fields or unwritten
// values, a book byte outside 1 to 166 is spelled "ERROR", each such section
// is reported once as damaged, and everything is written.
TEST_F(BookDumpTest, ADamagedBookIsWrittenAsFarAsItsTablesAgree) {
    ScratchDir dir;
    ReaderBook spec;
    spec.sections = {{1, 4}};  // sections 0 and 1
    spec.tocEntries = {{"A", 1}, {"B", 2}, {"C", 1}};
    spec.verses = {{PackVerse(1, 2, 3), 1}, {PackVerse(200, 2, 3), 1}};
    spec.pairs = {{"WSYN", "WSCN", 3}};  // row i holds section i + 1
    ASSERT_EQ(vftest::WriteReaderBook(dir / "damaged.cvm", spec), 0);
    cDumpOutcome r = DumpBook(dir / "damaged.cvm", dir / "damaged", true, kAllSections);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.damaged, 4);
    EXPECT_EQ(r.log.messages,
              (std::vector<std::string>{
                  "The book is damaged: TOC entry 2 starts no section of the book.",
                  "The book is damaged: VerseSync record 2 starts no section of the book.",
                  "The book is damaged: WordSync row 1 names a section past the book's last.",
                  "The book is damaged: RefSpelling record 2 names no book."}));
    const std::string dump = ReadText(dir / "damaged.csv");
    EXPECT_NE(SectionText(dump, "TOC")
                  .find("\"1\",\"1\",\"4294967295\",\"A\",\"1\"\n"
                        "\"2\",\"2\",\"1\",\"B\",\"\"\n"
                        "\"3\",\"1\",\"4294967295\",\"C\",\"\"\n"
                        "--- End of Data\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(SectionText(dump, "VerseSync").find("\"2\",\"200\",\"2\",\"3\",\"1\",\"\"\n"),
              std::string::npos);
    EXPECT_NE(SectionText(dump, "WordSync")
                  .find("\"Word\",\"Section\"\n\"w0\",\"1\"\n"
                        "--- End of Data\n"),
              std::string::npos);
    EXPECT_NE(SectionText(dump, "RefSpelling").find("\"2\",\"200\",\"2\",\"3\",\"ERROR\","),
              std::string::npos);
}

// Values the book stores that index a table past its end (a date's first
// section, a TOC entry's parent) are written as stored and reported; a word
// list whose words cannot be read at all (a character width other than 1)
// writes no rows. Each section is reported once and counted as damaged.
TEST_F(BookDumpTest, StoredIndexesPastTheirTablesAreReported) {
    // Entry 2's parent link: the header (44 bytes), entry 0 (three 2-byte
    // links, its level, an empty title), then entry 1 ("A") and entry 2's
    // next and previous links.
    constexpr uint32_t kEntry2Parent = 44 + 8 + 9 + 4;
    const auto parentPastTheTable = [](cBkStorage& book) {
        const uint8_t parent[2] = {9, 0};
        book.WriteAt(kBkTag("TOFC"), 2, parent, kEntry2Parent);
    };
    const auto wideWords = [](const char* tag) {
        return [tag](cBkStorage& book) {
            const uint8_t width = 2;
            book.WriteAt(vftest::TagOf(tag), 1, &width, 7);
        };
    };
    struct Case {
        const char* what;
        std::function<void(ReaderBook&)> damage;
        std::string section;
        std::string message;
        std::string rows;  // the section after its column line
    } cases[] = {
        {"a date's section past the sections",
         [](ReaderBook& b) {
             b.dates = {1, 5};
         },
         "DateSync", "The book is damaged: DateSync date 1 names a section past the book's last.",
         "\"0\",\"1\"\n\"1\",\"5\"\n--- End of Data\n"},
        {"a parent past the entries", [&](ReaderBook& b) { b.patch = parentPastTheTable; }, "TOC",
         "The book is damaged: TOC entry 2 names a parent past the table's last entry.",
         "\"1\",\"1\",\"4294967295\",\"A\",\"1\"\n\"2\",\"2\",\"9\",\"B\",\"2\"\n"
         "--- End of Data\n"},
        {"word syncs of width 2", [&](ReaderBook& b) { b.patch = wideWords("WSYN"); }, "WordSync",
         "The book is damaged: WordSync word list has character width 2.", "--- End of Data\n"},
        {"verse keys of width 2", [&](ReaderBook& b) { b.patch = wideWords("VIDX"); },
         "VerseRefList", "The book is damaged: VerseRefList word list has character width 2.",
         "--- End of Data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ReaderBook spec;
        spec.sections = {{1, 4}, {2, 4}};  // sections 0 to 2
        spec.dateSync = true;
        spec.tocEntries = {{"A", 1}, {"B", 2}};
        spec.pairs = {{"WSYN", "WSCN", 2}, {"VIDX", "VCON", 2, {"010101", "010102"}}};
        c.damage(spec);
        ASSERT_EQ(vftest::WriteReaderBook(dir / "book.cvm", spec), 0);
        cDumpOutcome r = DumpBook(dir / "book.cvm", dir / "book", true, kAllSections);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(r.damaged, 1);
        EXPECT_EQ(r.log.messages, std::vector<std::string>{c.message});
        const std::string text = SectionText(ReadText(dir / "book.csv"), c.section);
        const size_t data = text.find("+++ Data\n");
        ASSERT_NE(data, std::string::npos) << text;
        EXPECT_EQ(text.substr(text.find('\n', data + 9) + 1), c.rows);
    }
}

// A folder that cannot take the files: every section reports that it cannot
// be opened, and nothing is written.
TEST_F(BookDumpTest, AFolderThatCannotTakeTheFiles) {
    Built b(vftest::FullBookSource());
    ScratchDir dir;
    ASSERT_TRUE(vftest::WriteText(dir / "file", "x"));
    struct Case {
        std::string prefix;
        bool oneFile;
        std::string firstPath;
    } cases[] = {
        {dir / "file/", false, dir / "file/GenInfo.csv"},
        {dir / "missing/book", true, dir / "missing/book.csv"},
    };
    for (const Case& c : cases) {
        cDumpOutcome r = DumpBook(b.Path(), c.prefix, c.oneFile, kAllSections);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.failed, 5);  // GenInfo and the four sections the book has
        EXPECT_EQ(r.log.CountStartingWith("Unable to open "), 5);
        EXPECT_EQ(r.log.statuses[1], "Unable to open " + c.firstPath + ".");
        EXPECT_EQ(r.committed, "");
        // Only the text sections, which are not chosen and so not opened.
        EXPECT_EQ(r.written, "SectionText.csv\nPageText.csv\nPageTextEx.csv\n");
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"file"});
    if (geteuid() != 0) {
        // A folder without write permission (root writes anyway).
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0555), 0);
        cDumpOutcome r = DumpBook(b.Path(), dir / "locked/", false, kAllSections);
        EXPECT_EQ(r.failed, 5);
        EXPECT_TRUE(ScratchDir::ListOf(dir / "locked").empty());
    }
}

// Run in a child under a file size limit (SIGXFSZ ignored, as the commands
// do): the exit status is the number of sections not written.
[[noreturn]] void DumpUnderSizeLimit(const std::string& book, const std::string& prefix,
                                     bool oneFile, rlim_t limit) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(DumpBook(book, prefix, oneFile, kAllSections).failed);
}

// A full disk: the section that does not fit is left out, whole, and the
// rest are written, in both layouts.
TEST_F(BookDumpTest, ASectionThatDoesNotFitIsLeftOut) {
    std::string body;
    for (int i = 0; i < 300; ++i)
        body += "<h1 ls_toc=\"yes\">Chapter number " + std::to_string(i) + "</h1><p>Text.</p>\n";
    body += "<p><ls_sync type=\"word\" value=\"Alpha\">a</p>\n";
    Built b(vftest::BookSource(body));
    ScratchDir all;
    ASSERT_TRUE(DumpBook(b.Path(), all.path() + "/", false, kAllSections).opened);
    const std::string toc = ReadText(all / "TOC.csv");
    const std::string expected = ReadText(all / "GenInfo.csv") + ReadText(all / "WordSync.csv");
    ASSERT_GT(toc.size(), 8000u);
    constexpr rlim_t kLimit = 4000;
    ASSERT_LT(expected.size(), kLimit);

    ScratchDir one;
    EXPECT_EXIT(DumpUnderSizeLimit(b.Path(), one / "book", true, kLimit),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadText(one / "book.csv"), expected);
    EXPECT_EQ(one.List(), std::vector<std::string>{"book.csv"});

    ScratchDir each;
    EXPECT_EXIT(DumpUnderSizeLimit(b.Path(), each.path() + "/", false, kLimit),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(each.List(), (std::vector<std::string>{"GenInfo.csv", "WordSync.csv"}));
}

// The commentary's verse syncs and links are references of the reference
// oracle; the independent check reads their keys from its ranges.
std::string CommentarySource() {
    const char* const texts[] = {
        "John 3:16", "Jeremiah 1:1",    "2 Sam 22:32", "Psalm 109:30",    "Acts 1:1-14",
        "Rev 2:1-2", "Titus 2:12 - 13", "Hos 6:8, 9",  "Zech 8:9-17, 21", "matt 22:37,2"};
    const int count = static_cast<int>(sizeof texts / sizeof texts[0]);
    std::string body = "<h1 ls_toc=\"yes\">Notes</h1>\n";
    for (int i = 0; i < count; ++i) {
        body += "<h2 ls_toc=\"yes\">Note " + std::to_string(i + 1) +
                "</h2>\n<p><ls_sync "
                "type=\"verse\" value=\"" +
                texts[i] + "\">On it; see <ls_link>" + texts[(i + 3) % count] +
                "</ls_link> and <ls_link>" + texts[(i + 7) % count] + "</ls_link>.</p>\n";
    }
    std::string source = vftest::BookSource(body);
    const std::string none = "content=\"none\"";
    source.replace(source.find(none), none.size(), "content=\"verse\"");
    return source;
}

TEST_F(BookDumpTest, EverySectionAgreesWithItsSource) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> sources = {vftest::FullBookSource(), CommentarySource(),
                                        ReadText(kJude)};
    for (const std::string& source : sources) {
        Built b(source);
        cDumpOutcome r = DumpBook(b.Path(), b.Prefix(), true, kAllSections);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.failed + r.damaged, 0);
        // While the builder collects no verse syncs of a commentary, its
        // book has no such section to compare.
        ExpectCheckPasses(b.Source(), b.Prefix() + ".csv",
                          b.book.HasStream("VSYN")
                              ? std::vector<std::string>{}
                              : std::vector<std::string>{"--skip", "CommentaryVerseSync"});
    }
}

TEST_F(BookDumpTest, CorpusBiblesAgreeWithTheirSources) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    int checked = 0;
    for (const std::string& path :
         {vftest::KjvSourcePath(), vftest::WebSourcePath(), vftest::Rv1909SourcePath()}) {
        if (path.empty()) continue;
        SCOPED_TRACE(path);
        ScratchDir dir;
        const std::string source = dir / "bible.htm";
        ASSERT_EQ(symlink(path.c_str(), source.c_str()), 0);
        cVolumeForge builder;
        builder.inputPath = source.c_str();
        builder.banner = "banner";
        const uint32_t result = builder.Build();
        ResetBibleRefTables();
        ASSERT_TRUE(result == 0 || result == 14) << result;
        cDumpOutcome r = DumpBook(dir / "bible.cvm", dir / "bible", true, kAllSections);
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.failed + r.damaged, 0);
        ExpectCheckPasses(source, dir / "bible.csv");
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no corpus source (the SWORD modules are not installed)";
}

}  // namespace
