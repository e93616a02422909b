// The dump's sections rendered from the text (SectionText, PageText,
// PageTextEx) on built books: their frames and rows, the page rule as the
// rows show it, every page row well-formed by Python's html.parser
// (tests/tools/render_check.py) with the row escapes undone, the SectionText
// rows of display="now" sources against a Python model of the plain-text
// rules, and a damaged book whose text nodes all run into one stretch
// without an end code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "compiler/VolumeForge.h"
#include "fuzz/StreamSwap.h"
#include "tests/compiler/PassesBook.h"
#include "tests/support/Corpus.h"
#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"
#include "tests/tools/BookDumpHarness.h"

namespace {

using vftest::cBuiltBook;
using vftest::cDumpOutcome;
using vftest::DumpBook;
using vftest::kPageTextBit;
using vftest::kSectionTextBit;
using vftest::kTextSections;
using vftest::ReadText;
using vftest::ScratchDir;
using vftest::SectionNames;
using vftest::SectionText;

const std::string kJude = std::string(VF_TEST_DATA_DIR) + "/corpus/jude.htm";

class TextSectionsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBibleRefTables(); }
    void TearDown() override { ResetBibleRefTables(); }
};

struct Built {
    explicit Built(const std::string& source,
                   const std::vector<std::pair<std::string, std::string>>& files = {})
        : book(source, files) {
        EXPECT_EQ(book.result, 0u) << book.log;
    }
    std::string Path() const { return book.dir / "book.cvm"; }
    std::string Source() const { return book.dir / "book.htm"; }
    std::string Prefix() const { return book.dir / "book"; }
    cBuiltBook book;
};

// The rows of a section of a one-file dump, each split into its fields (the
// fields' own quotes are not undone).
std::vector<std::vector<std::string>> Rows(const std::string& dump, const std::string& name) {
    const std::string section = SectionText(dump, name);
    std::vector<std::vector<std::string>> rows;
    const size_t data = section.find("+++ Data\n");
    if (data == std::string::npos) return rows;
    size_t at = section.find('\n', data + 9) + 1;  // past the column line
    static const std::regex kRow("\"(\\d+)\",\"(.*)\",\"(\\d+)\"");
    static const std::regex kTextRow("\"(\\d+)\",\"(\\d+)\",\"(.*)\"");
    while (at < section.size()) {
        const size_t end = section.find('\n', at);
        const std::string line = section.substr(at, end - at);
        at = end + 1;
        if (line == "--- End of Data") break;
        std::smatch m;
        const bool matched = name == "SectionText" ? std::regex_match(line, m, kTextRow)
                                                   : std::regex_match(line, m, kRow);
        EXPECT_TRUE(matched) << line;
        if (matched) rows.push_back({m[1], m[2], m[3]});
    }
    return rows;
}

const char kHead[] =
    "<html><head><meta name=\"ls_title\" content=\"T\"><meta name=\"ls_abbrev\" content=\"%s\">"
    "%s<meta name=\"ls_pubid\" content=\"%d\"><meta name=\"ls_bookid\" content=\"%d\">"
    "<meta name=\"ls_synctype\" content=\"%s\"><meta name=\"ls_city\" content=\"Tyre\">"
    "<meta name=\"ls_copyright\" content=\"(c)\"><meta name=\"ls_date\" content=\"2021\">"
    "<meta name=\"ls_editionid\" content=\"1\"><meta name=\"ls_publisher\" content=\"P\">"
    "<meta name=\"ls_revisionid\" content=\"1\"></head><body>\n";

std::string Book(const char* abbrev, const char* extra, const char* sync, const std::string& body,
                 int publisherID = 7, int bookID = 9) {
    char head[1024];
    std::snprintf(head, sizeof head, kHead, abbrev, extra, publisherID, bookID, sync);
    return head + body + "</body></html>\n";
}

const char kBible[] = "<meta name=\"ls_isabible\" content=\"yes\">";

std::string Dump(const Built& b, unsigned chosen = kTextSections) {
    cDumpOutcome r = DumpBook(b.Path(), b.Prefix(), true, chosen);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.failed + r.damaged, 0);
    EXPECT_TRUE(r.log.messages.empty()) << r.log.messages[0];
    return ReadText(b.Prefix() + ".csv");
}

// Frames: the three sections after GenInfo, their headers and columns; not
// chosen, none of them is written, though each is named in the list.
TEST_F(TextSectionsTest, FramesAndChoice) {
    Built b(Book("GB", "", "none", "<h1 ls_toc=\"yes\">One</h1>\n<p>Text.</p>\n"));
    const std::string dump = Dump(b);
    EXPECT_EQ(SectionNames(dump),
              (std::vector<std::string>{"GenInfo", "SectionText", "PageText", "PageTextEx"}));
    EXPECT_EQ(SectionText(dump, "SectionText"),
              "*** SectionText\n+++ Header\nPublisherID=7\nBookID=9\n--- End of Header\n"
              "+++ Data\n\"SectionNumber\",\"PageNumber\",\"PlainText\"\n"
              "\"1\",\"1\",\" One Text \"\n--- End of Data\n");
    for (const char* name : {"PageText", "PageTextEx"}) {
        const std::string section = SectionText(dump, name);
        EXPECT_EQ(
            section.rfind(std::string("*** ") + name +
                              "\n+++ Header\nPublisherID=7\nBookID=9\n--- End of Header\n"
                              "+++ Data\n\"PageNumber\",\"HTMLText\",\"ImageWidth\"\n\"1\",\"",
                          0),
            0u)
            << section;
    }
    cDumpOutcome r = DumpBook(b.Path(), b.Prefix(), true, 0);
    EXPECT_EQ(SectionNames(ReadText(b.Prefix() + ".csv")), std::vector<std::string>{"GenInfo"});
    EXPECT_EQ(r.written, "GenInfo.csv\nTOC.csv\nSectionText.csv\nPageText.csv\nPageTextEx.csv\n");
    r = DumpBook(b.Path(), b.Prefix(), true, kPageTextBit);
    EXPECT_EQ(SectionNames(ReadText(b.Prefix() + ".csv")),
              (std::vector<std::string>{"GenInfo", "PageText", "PageTextEx"}));
    // The progress of SectionText: one line a section.
    r = DumpBook(b.Path(), b.Prefix(), true, kSectionTextBit);
    EXPECT_EQ(r.log.CountStartingWith("SectionText: 1\n"), 1);
}

// The page rule as the rows show it: a Bible's chapters, a book's table of
// contents levels; section 1 is page 1 in both writers.
TEST_F(TextSectionsTest, PagesOfBiblesAndTablesOfContents) {
    std::string body;
    for (int v = 1; v <= 5; ++v)
        body += "<p><ls_sync type=\"verse\" value=\"Gen 1:" + std::to_string(v) + "\">one " +
                std::to_string(v) + "</p>\n";
    for (int v = 1; v <= 4; ++v)
        body += "<p><ls_sync type=\"verse\" value=\"Gen 2:" + std::to_string(v) + "\">two " +
                std::to_string(v) + "</p>\n";
    struct Case {
        std::string source;
        std::vector<std::string> sectionPages;
        size_t pages;
    };
    const Case cases[] = {
        {Book("KJV", kBible, "verse", body), {"1", "1", "1", "1", "1", "2", "2", "2", "2"}, 2},
        {Book("GB", "", "none",
              "<h1 ls_toc=\"yes\">One</h1>\n<h2 ls_toc=\"yes\">Two</h2>\n"
              "<h2 ls_toc=\"yes\">Three</h2>\n<h1 ls_toc=\"yes\">Four</h1>\n"),
         {"1", "1", "2", "3"},
         3},
    };
    for (const Case& c : cases) {
        Built b(c.source);
        const std::string dump = Dump(b);
        std::vector<std::string> pages;
        for (const auto& row : Rows(dump, "SectionText")) pages.push_back(row[1]);
        EXPECT_EQ(pages, c.sectionPages);
        for (const char* name : {"PageText", "PageTextEx"}) {
            const auto rows = Rows(dump, name);
            ASSERT_EQ(rows.size(), c.pages) << name;
            for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        }
    }
    // The Bible's verse text only, verse numbers and spans gone.
    Built bible(cases[0].source);
    const auto rows = Rows(Dump(bible), "SectionText");
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0][2], " one 1 ");
    EXPECT_EQ(rows[8][2], " two 4 ");
}

// Page rows: notes after "<hr>", image names by the book's identity, the
// link forms of both variants, a section without text.
TEST_F(TextSectionsTest, PageRows) {
    const std::string body =
        "<h1 ls_toc=\"yes\">Notes</h1>\n"
        "<p>It's <ls_note>a \"note\"</ls_note> here, <a href=\"12\">see</a> "
        "<ls_link>John 3:16</ls_link>.</p>\n"
        "<h1 ls_toc=\"yes\">Empty</h1>\n<h1 ls_toc=\"yes\">Last</h1>\n";
    Built b(Book("GB", "", "none", body));
    const std::string dump = Dump(b);
    const auto rows = Rows(dump, "PageText");
    ASSERT_EQ(rows.size(), 3u);
    const std::string& first = rows[0][1];
    EXPECT_NE(first.find("<hr>"), std::string::npos) << first;
    EXPECT_NE(first.find("It''s"), std::string::npos) << first;
    EXPECT_NE(first.find("\\\"note\\\""), std::string::npos) << first;
    EXPECT_EQ(first.find('\x01'), std::string::npos);
    // Apostrophes doubled for the row, the link's too.
    EXPECT_NE(first.find("javascript: loadPage(''book.asp?pid=7&bid=9&sec=12'',''content'');\\\" "
                         "class=\\\"booklink"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("javascript: loadPage(''bible.asp?t=0&b=43&c=3&v=16''"), std::string::npos)
        << first;
    const std::string plain = Rows(dump, "PageTextEx")[0][1];
    EXPECT_NE(plain.find("book.asp?pid=7&bid=9&sec=12\\\" class=\\\"bklnk"), std::string::npos)
        << plain;
    EXPECT_NE(plain.find("\\\" class=\\\"bbllnk"), std::string::npos) << plain;
    // A section without text: one blank.
    const auto text = Rows(dump, "SectionText");
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[1][2], " Empty ");

    const std::string image = ReadText(std::string(VF_TEST_DATA_DIR) + "/images/info.bmp");
    struct Case {
        int publisherID, bookID;
        const char* extension;
    };
    for (const Case& c : {Case{101, 56, ".jpg"}, Case{101, 57, ".gif"}, Case{7, 56, ".gif"}}) {
        Built p(Book("GB", "", "none",
                     "<h1 ls_toc=\"yes\">Picture</h1>\n<p><img src=\"pic.BMP\" width=\"40\"> A "
                     "picture.</p>\n",
                     c.publisherID, c.bookID),
                {{"pic.BMP", image}});
        const auto pages = Rows(Dump(p), "PageTextEx");
        ASSERT_EQ(pages.size(), 1u);
        const std::string src = "src=\\\"images/" + std::to_string(c.publisherID) + "/" +
                                std::to_string(c.bookID) + "/pic" + c.extension + "\\\"";
        EXPECT_NE(pages[0][1].find(src), std::string::npos) << pages[0][1];
        EXPECT_EQ(pages[0][2], "40");
    }
}

// A book with fewer than two sections writes frames without rows.
TEST_F(TextSectionsTest, ABookWithoutSectionsHasNoRows) {
    Built b(Book("GB", "", "none", ""));
    const std::string dump = Dump(b);
    for (const char* name : {"SectionText", "PageText", "PageTextEx"})
        EXPECT_TRUE(Rows(dump, name).empty()) << SectionText(dump, name);
}

std::vector<std::string> CorpusSources() {
    std::vector<std::string> paths;
    for (const std::string& p :
         {vftest::KjvSourcePath(), vftest::WebSourcePath(), vftest::Rv1909SourcePath()})
        if (!p.empty()) paths.push_back(p);
    return paths;
}

// Builds the source text (the corpus at its path) and dumps the text sections.
struct Dumped {
    ScratchDir dir;
    std::string source, dump;
    explicit Dumped(const std::string& text) {
        source = dir / "book.htm";
        EXPECT_TRUE(vftest::WriteText(source, text));
        cVolumeForge builder;
        builder.inputPath = source.c_str();
        builder.banner = "banner";
        const uint32_t result = builder.Build();
        ResetBibleRefTables();
        EXPECT_TRUE(result == 0 || result == 14) << result;
        cDumpOutcome r = DumpBook(dir / "book.cvm", dir / "book", true, kTextSections);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.failed + r.damaged, 0);
        dump = dir / "book.csv";
    }
};

void ExpectPageRowsWellFormed(const std::string& dump) {
    for (const char* name : {"PageText", "PageTextEx"}) {
        const vftest::PythonResult r =
            vftest::RunPython("tests/tools/render_check.py", {"pagerows", dump, name});
        EXPECT_TRUE(r.ok) << name << "\n" << r.output;
    }
}

TEST_F(TextSectionsTest, EveryPageRowIsWellFormed) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> texts = {vftest::FullBookSource(), ReadText(kJude)};
    for (const std::string& path : CorpusSources()) texts.push_back(ReadText(path));
    for (const std::string& text : texts) {
        Dumped d(text);
        ExpectPageRowsWellFormed(d.dump);
    }
}

// With display="now" on every verse sync, SectionText's rows of a Bible are
// its verses' words: the model reads the source's text from each verse sync
// to the next (notes out) and applies the plain-text rules to it.
std::string DisplayNow(std::string source) {
    const std::string sync = "<ls_sync type=\"verse\"";
    for (size_t at = source.find(sync); at != std::string::npos;
         at = source.find(sync, at + sync.size()))
        source.insert(at + sync.size(), " display=\"now\"");
    return source;
}

// SectionText rows of a display="now" variant of the source against the
// independent Python model of the plain-text rules. A book not in English
// stores a hyphenated word as two ("Beer-", then "seba" with its word-start
// marker), so its rows read "Beer seba": the model is told. One test per
// source, so that each corpus has a test's time of its own.
void ExpectRowsFollowThePlainTextModel(const std::string& path, bool english) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    if (path.empty()) GTEST_SKIP() << "the corpus source is not available";
    Dumped d(DisplayNow(ReadText(path)));
    std::vector<std::string> arguments = {"plaintext", d.source, d.dump};
    if (!english) arguments.push_back("--not-english");
    const vftest::PythonResult r = vftest::RunPython("tests/tools/render_check.py", arguments);
    EXPECT_TRUE(r.ok) << r.output;
}

TEST_F(TextSectionsTest, SectionTextRowsFollowThePlainTextModel) {
    ExpectRowsFollowThePlainTextModel(kJude, true);
}
TEST_F(TextSectionsTest, SectionTextRowsOfTheKjvFollowThePlainTextModel) {
    ExpectRowsFollowThePlainTextModel(vftest::KjvSourcePath(), true);
}
TEST_F(TextSectionsTest, SectionTextRowsOfTheWebFollowThePlainTextModel) {
    ExpectRowsFollowThePlainTextModel(vftest::WebSourcePath(), true);
}
TEST_F(TextSectionsTest, SectionTextRowsOfTheRv1909FollowThePlainTextModel) {
    ExpectRowsFollowThePlainTextModel(vftest::Rv1909SourcePath(), false);
}

// A damaged book whose every text node runs into one stretch of text
// without an end code (each would decode the rest of the book's text): the
// text decoded is bounded, each section reported damaged once, and each
// ends whole.
TEST_F(TextSectionsTest, TextNodesRunningIntoOneStretchAreBounded) {
    std::string body = "<h1 ls_toc=\"yes\">All</h1>\n";
    for (int i = 0; i < 6000; ++i) body += "<p>the word of god " + std::to_string(i) + "</p>\n";
    Built b(Book("GB", "", "none", body));
    std::vector<cFuzzStream> streams = ReadFuzzStreams(b.Path());
    size_t text = streams.size();
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].id == kBkTag("TEXT")) text = i;
    ASSERT_LT(text, streams.size());
    std::vector<uint8_t>& bytes = streams[text].data;
    int ends = 0;
    for (size_t i = 4; i < bytes.size(); ++i) {
        if (bytes[i] != 0xCE) continue;
        bytes[i] = 0xC1;  // a code that means nothing here
        ++ends;
    }
    ASSERT_GT(ends, 6000);
    const std::vector<uint8_t> damaged = BookWith(streams, text, bytes.data(), bytes.size());
    ScratchDir dir;
    ASSERT_TRUE(
        vftest::WriteText(dir / "damaged.cvm", std::string(damaged.begin(), damaged.end())));
    cDumpOutcome r = DumpBook(dir / "damaged.cvm", dir / "damaged", true, kTextSections);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.damaged, 3);
    ASSERT_EQ(r.log.messages.size(), 3u);
    EXPECT_EQ(r.log.messages[0],
              "The book is damaged: SectionText section 1 reads more text than the book holds.");
    EXPECT_EQ(r.log.messages[1],
              "The book is damaged: PageText page 1 reads more text than the book holds.");
    const std::string dump = ReadText(dir / "damaged.csv");
    // Unbounded, each of the 6,000 nodes would decode the rest of ~90 KB.
    EXPECT_LT(dump.size(), size_t{32} << 20);
    EXPECT_EQ(SectionNames(dump),
              (std::vector<std::string>{"GenInfo", "SectionText", "PageText", "PageTextEx"}));
    for (const char* name : {"SectionText", "PageText", "PageTextEx"}) {
        const std::string section = SectionText(dump, name);
        EXPECT_EQ(section.substr(section.size() - 16), "--- End of Data\n") << name;
    }
}

}  // namespace
