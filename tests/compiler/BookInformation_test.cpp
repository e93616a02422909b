// Whole builds around the book information: the required meta tags in the
// log, INFO read back from the book, the reader version each feature needs
// with its log lines and the note, the packed Bible reference tables, the
// start date, the word attributes, the scratch folder that leaves the user's
// files alone, and what a failed export or an unreadable book logs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "bookformat/BkStorage.h"
#include "compiler/MetaTags.h"
#include "compiler/VolumeForge.h"
#include "tests/compiler/BuildStageSupport.h"
#include "tests/support/BookSources.h"
#include "tests/support/ScratchDir.h"

namespace {

using vftest::GoldenSection;
using vftest::NamedStreams;
using vftest::Str;

// Records statuses and messages; clears keepGoing at a chosen status.
class cRecordingDelegate : public cVolumeForgeProgressDelegate {
public:
    void UpdateStatusText(const char* text) override {
        ++statuses;
        if (builder && cancelAt == text) builder->keepGoing = false;
    }
    void ShowMessage(const char* text) override { messages.push_back(text); }
    int statuses = 0;
    std::vector<std::string> messages;
    cVolumeForge* builder = nullptr;
    std::string cancelAt;
};

// A source in a folder of its own and its builder.
struct cBuild {
    vftest::ScratchDir dir;
    cVolumeForge builder;
    explicit cBuild(const std::string& source) {
        EXPECT_TRUE(vftest::WriteText(dir / "book.htm", source));
        builder.inputPath = (dir / "book.htm").c_str();
        builder.banner = "banner";
    }
    std::string Log() const { return vftest::ReadText(dir / "book.log"); }
    std::string Book() const { return dir / "book.cvm"; }
};

// A source with the given meta elements and a paragraph.
std::string WithMetas(const std::string& metas, const std::string& body = "\n<p>Text.</p>\n") {
    return "<html><head>" + metas + "</head><body>" + body + "</body></html>\n";
}

std::string Meta(const std::string& name, const std::string& content) {
    return "<meta name=\"" + name + "\" content=\"" + content + "\">";
}

// The required metas of a Bible: no sync type.
std::string BibleMetas(const std::string& abbrev) {
    return Meta("ls_isabible", "yes") + Meta("ls_abbrev", abbrev) + Meta("ls_bookid", "2") +
           Meta("ls_city", "C") + Meta("ls_copyright", "c") + Meta("ls_date", "2021") +
           Meta("ls_editionid", "1") + Meta("ls_publisher", "P") + Meta("ls_pubid", "9") +
           Meta("ls_revisionid", "1") + Meta("ls_title", "A Bible");
}

// The text of the log between two markers (the start of the second excluded).
std::string Between(const std::string& log, const std::string& from, const std::string& to) {
    const size_t a = log.find(from);
    if (a == std::string::npos) return "<no " + from + ">";
    const size_t b = log.find(to, a + from.size());
    return log.substr(a + from.size(),
                      b == std::string::npos ? std::string::npos : b - a - from.size());
}

// Each required meta tag missing is logged, in order, before Pass 1; a
// Bible needs no sync type.
TEST(BookInformationTest, RequiredMetaTagsInTheLog) {
    cBuild none(WithMetas(""));
    EXPECT_EQ(none.builder.Build(), kBuildErrorsLogged);
    std::string expected;
    for (const char* meta :
         {"ls_abbrev", "ls_bookid", "ls_city", "ls_copyright", "ls_date", "ls_editionid",
          "ls_publisher", "ls_pubid", "ls_revisionid", "ls_synctype", "ls_title"})
        expected += std::string("Required ") + meta + " meta tag is missing or invalid.\n";
    EXPECT_EQ(Between(none.Log(), "banner\n", "--- PASS 1 ---\n"), expected);
    EXPECT_TRUE(vftest::ReadText(none.Book()) != "<missing>");

    cBuild headless("<html><body><p>x</p></body></html>\n");
    EXPECT_EQ(headless.builder.Build(), kBuildErrorsLogged);
    EXPECT_EQ(Between(headless.Log(), "banner\n", "--- PASS 1 ---\n"), expected);

    cBuild bible(WithMetas(BibleMetas("KJV")));
    EXPECT_EQ(bible.builder.Build(), kBuildOK) << bible.Log();
    EXPECT_EQ(Between(bible.Log(), "banner\n", "--- PASS 1 ---\n"), "");
}

// INFO as the reader finds it: a Bible with its own book list and a book
// that is not a Bible; the versions of the format and of the reader.
TEST(BookInformationTest, GeneralInformationReadBack) {
    cBuild bible(WithMetas(BibleMetas("ABC") + Meta("ls_subtitle", "Sub") +
                           Meta("ls_biblebooks", "Genesis (KJV), Exodus (KJV)") +
                           Meta("ls_options", "noversenums")));
    ASSERT_EQ(bible.builder.Build(), kBuildOK) << bible.Log();
    cBuild other(vftest::BookSource("\n<p>Text.</p>\n"));
    ASSERT_EQ(other.builder.Build(), kBuildOK) << other.Log();

    struct cExpected {
        cBuild* build;
        bool isBible;
        std::string name, books;
        int minMinor;
        std::vector<uint32_t> tables;
        int hideVerses, syncType;
    } cases[] = {
        {&bible, true, "A Bible", "1,2", 77, {2, 2, 5, 4, 1, 2, 1}, 1, 1},
        {&other, false, "Test Book", "", 56, std::vector<uint32_t>(7, 0), 0, 0},
    };
    for (const cExpected& c : cases) {
        SCOPED_TRACE(c.name);
        cBkStorage book;
        ASSERT_EQ(book.Open(c.build->Book().c_str()), kBkOK);
        cBkGenInfoStg info;
        ASSERT_EQ(info.Open(&book), kBkOK);
        int minMajor = 0, minMinor = 0, fileMajor = 0, fileMinor = 0;
        info.GetVersions(&minMajor, &minMinor, &fileMajor, &fileMinor);
        EXPECT_EQ(minMajor, 1);
        EXPECT_EQ(minMinor, c.minMinor);
        EXPECT_EQ(fileMajor, 1);
        EXPECT_EQ(fileMinor, 35);
        EXPECT_EQ(info.IsABible(), c.isBible);
        cQString text;
        info.GetName(text, true);
        EXPECT_EQ(Str(text), c.name);
        info.GetBibleBooks(text);
        EXPECT_EQ(Str(text), c.books);
        EXPECT_EQ(info.GetHideVerseNumbers(), c.hideVerses != 0);
        EXPECT_EQ(info.GetSyncType(), c.syncType);
        EXPECT_EQ((std::vector<uint32_t>{
                      info.GetBookNameListsVersion(), info.GetBookNumToNameNumVersion(),
                      info.GetTranslationListVersion(), info.GetBibleBooksVersion(),
                      info.GetBookCategoriesVersion(), info.GetVerseMapVersion(),
                      info.GetTotalOrderVersion()}),
                  c.tables);
    }
    // The meta data section reads the same book back.
    EXPECT_NE(bible.Log().find("Meta Data\n---------\nTitle: A Bible\nSubtitle: Sub\n"),
              std::string::npos)
        << bible.Log();
    EXPECT_NE(bible.Log().find("This book is a Bible\n"), std::string::npos);
    EXPECT_NE(bible.Log().find("Hide verse numbers by default: Yes\n"), std::string::npos);
}

// The reader version of small books, one feature each: the summary's lines,
// INFO's version, and the note an internal build with a delegate sends.
TEST(BookInformationTest, ReaderVersionOfEachFeature) {
    const std::string required = vftest::kRequiredMetas;
    const struct {
        const char* label;
        std::string metas;
        bool internalBuild;
        bool withDelegate;
        int major, minor;
        std::string lines;
        std::vector<std::string> messages;
    } cases[] = {
        {"nothing", required, true, true, 1, 56, "", {}},
        {"Spanish",
         required + Meta("ls_language", "spanish"),
         false,
         true,
         1,
         58,
         "Spanish books require reader version 1.058\n",
         {}},
        {"Spanish, 1.060 asked for",
         required + Meta("ls_language", "spanish") + Meta("ls_minpgmminor", "60"),
         false,
         true,
         1,
         60,
         "",
         {}},
        {"Greek",
         required + Meta("ls_language", "Greek"),
         false,
         true,
         1,
         71,
         "Greek books require reader version 1.071\n",
         {}},
        {"ignoring its own syncs",
         required + Meta("ls_options", "IgnoreIntraBookSync"),
         false,
         true,
         1,
         61,
         "ignoreintrabooksync flag requires reader version 1.061\n",
         {}},
        {"GW",
         required + Meta("ls_pubid", "101") + Meta("ls_bookid", "71") + Meta("ls_abbrev", "GW"),
         false,
         true,
         1,
         68,
         "GWT requires reader version 1.063\nGW requires reader version 1.068\n",
         {}},
        {"word attributes, internal, with a delegate",
         required + Meta("ls_attr", "lemma=Lemma"),
         true,
         true,
         1,
         75,
         "Books with word attributes require reader version 1.075\n",
         {"NOTE: Won't work with current Windows versions of Lampstand. Word attributes require "
          "1.075. If this is unexpected, it should be fixed before releasing this book. "}},
        {"word attributes, not internal",
         required + Meta("ls_attr", "lemma=Lemma"),
         false,
         true,
         1,
         75,
         "Books with word attributes require reader version 1.075\n",
         {}},
        {"word attributes, no delegate",
         required + Meta("ls_attr", "lemma=Lemma"),
         true,
         false,
         1,
         75,
         "Books with word attributes require reader version 1.075\n",
         {}},
        {"Bible with its own books",
         BibleMetas("ABC") + Meta("ls_biblebooks", "Genesis (KJV), John (RP2005)"),
         true,
         true,
         1,
         77,
         "Bibles with ls_biblebooks meta tag require reader version 1.077\n",
         {"NOTE: Won't work with current Windows versions of Lampstand. ls_biblebooks tag "
          "requires 1.077. Gospel of John versification from RP2005 requires 1.076. If this is "
          "unexpected, it should be fixed before releasing this book. "}},
        {"major 2",
         required + Meta("ls_minpgmmajor", "2") + Meta("ls_attr", "a=b"),
         true,
         true,
         2,
         56,
         "",
         {"NOTE: Won't work with current Windows versions of Lampstand. Word attributes require "
          "1.075. If this is unexpected, it should be fixed before releasing this book. "}},
        {"major 0, internal",
         required + Meta("ls_minpgmmajor", "0") + Meta("ls_language", "spanish"),
         true,
         true,
         0,
         58,
         "Spanish books require reader version 1.058\n",
         {}},
        {"major 0, not internal",
         required + Meta("ls_minpgmmajor", "0"),
         false,
         true,
         1,
         56,
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A Greek book's text must map into its font.
        const bool greek = std::string(c.label) == "Greek";
        cBuild b(greek ? WithMetas(c.metas, "\n<p>\xCE\xBB\xCE\xBF\xCE\xB3\xCE\xBF\xCF\x82.</p>\n")
                       : WithMetas(c.metas));
        cRecordingDelegate delegate;
        b.builder.internalBuild = c.internalBuild;
        if (c.withDelegate) b.builder.delegate = &delegate;
        ASSERT_EQ(b.builder.Build(), kBuildOK) << b.Log();
        const std::string summary =
            "\n\n\nSummary Stats\n-------------\n\n" + c.lines +
            "Unique words: 1\n\nUnique punctuation strings: 1\n\nTotal blocks: 1\nTotal sections: "
            "0\n\nFile Version: 1.035\nRequires Program Version: " +
            std::to_string(c.major) + ".0" + std::to_string(c.minor) + "\n\n";
        EXPECT_NE(b.Log().find("--- PASS 3 ---\n" + summary + "Meta Data\n"), std::string::npos)
            << b.Log();
        EXPECT_EQ(delegate.messages, c.messages);
        cBkStorage book;
        ASSERT_EQ(book.Open(b.Book().c_str()), kBkOK);
        cBkGenInfoStg info;
        ASSERT_EQ(info.Open(&book), kBkOK);
        int major = -1, minor = -1;
        info.GetVersions(&major, &minor, nullptr, nullptr);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
}

// A Bible's book holds the reference tables as exported, equal to the
// independent exporter's files; a second Bible built by the same process
// after one that registered a translation of its own holds the same bytes;
// a book that is not a Bible holds none.
TEST(BookInformationTest, BibleReferenceTablesInTheBook) {
    ResetBibleRefTables();
    cBuild own(WithMetas(BibleMetas("ABC") + Meta("ls_biblebooks", "Genesis (KJV), Exodus (KJV)")));
    ASSERT_EQ(own.builder.Build(), kBuildOK) << own.Log();
    EXPECT_TRUE(IsKnownTranslation("ABC"));  // registered for the passes, kept after the build

    cBuild kjv(WithMetas(BibleMetas("KJV")));
    ASSERT_EQ(kjv.builder.Build(), kBuildOK) << kjv.Log();
    const auto first = NamedStreams(own.Book(), "BIBLEREF");
    const auto second = NamedStreams(kjv.Book(), "BIBLEREF");
    EXPECT_EQ(first.size(), 8u);
    EXPECT_TRUE(first == second);
    for (const std::string& name : vftest::kGoldenSections) {
        const auto at = second.find(name + ".csv");
        ASSERT_NE(at, second.end()) << name;
        EXPECT_TRUE(at->second == GoldenSection(name)) << name;
    }
    EXPECT_EQ(second.at("VerseMap.csv").rfind("*** VerseMap\n", 0), 0u);

    cBuild other(vftest::BookSource("<p>x</p>"));
    ASSERT_EQ(other.builder.Build(), kBuildOK);
    EXPECT_TRUE(NamedStreams(other.Book(), "BIBLEREF").empty());
    EXPECT_EQ(NamedStreams(other.Book()).count("BIBLEREF"), 0u);
    ResetBibleRefTables();
}

// Files of the user's that share the names of the build's scratch files
// stay as they were, whatever the build's end; nothing but the book and the
// log is added.
TEST(BookInformationTest, UserFilesOfTheScratchNames) {
    const std::vector<std::string> userFiles = {"BibleRefFiles.bin", "ImageFiles.bin",
                                                "TranslationList.csv", "VerseMap.csv"};
    const struct {
        const char* label;
        std::function<void(cBuild&, cRecordingDelegate&)> setup;
        uint32_t code;
        bool book;
    } cases[] = {
        {"complete", [](cBuild&, cRecordingDelegate&) {}, kBuildOK, true},
        {"cancelled",
         [](cBuild& b, cRecordingDelegate& d) {
             d.builder = &b.builder;
             d.cancelAt = "Pass Two";
         },
         kBuildCancelled, false},
        {"reference files refused",
         [](cBuild& b, cRecordingDelegate&) { b.builder.simulatedFailure = kBuildBibleRefFailed; },
         kBuildBibleRefFailed, false},
        {"images refused",
         [](cBuild& b, cRecordingDelegate&) { b.builder.simulatedFailure = kBuildImagesFailed; },
         kBuildImagesFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        cBuild b(WithMetas(BibleMetas("KJV")));
        for (const std::string& name : userFiles)
            ASSERT_TRUE(vftest::WriteText(b.dir / name, "the user's own " + name));
        cRecordingDelegate delegate;
        c.setup(b, delegate);
        b.builder.delegate = &delegate;
        EXPECT_EQ(b.builder.Build(), c.code);
        for (const std::string& name : userFiles)
            EXPECT_EQ(vftest::ReadText(b.dir / name), "the user's own " + name) << name;
        std::vector<std::string> expected = userFiles;
        expected.push_back("book.htm");
        expected.push_back("book.log");
        if (c.book) expected.push_back("book.cvm");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(b.dir.List(), expected);
    }
}

// The scratch folder lies in the source's folder while the build runs and
// is gone afterwards.
TEST(BookInformationTest, ScratchFolderBesideTheSource) {
    cBuild b(vftest::BookSource("<p>x</p>"));
    std::string scratch;
    b.builder.onScratchFolder = [&](const char* path) { scratch = path; };
    std::vector<std::string> during;
    b.builder.onBookCommitted = [&](const char*) { during = vftest::ScratchDir::ListOf(scratch); };
    ASSERT_EQ(b.builder.Build(), kBuildOK);
    ASSERT_FALSE(scratch.empty());
    EXPECT_EQ(scratch.rfind(b.dir.path() + "/.vf-", 0), 0u) << scratch;
    EXPECT_EQ(during, std::vector<std::string>{"BibleRefFiles.bin"});
    EXPECT_EQ(vftest::ModeOf(scratch), 0u);
}

// A Bible named without a folder part is built in the current folder: its
// scratch folder is made there, its tables reach the book, and nothing but
// the book and the log is left.
TEST(BookInformationTest, BibleWithoutFolderPart) {
    cBuild b(WithMetas(BibleMetas("KJV")));
    std::string scratch;
    b.builder.onScratchFolder = [&](const char* path) { scratch = path; };
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(b.dir.path().c_str()), 0);
    b.builder.inputPath = "book.htm";
    const uint32_t result = b.builder.Build();
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
    ASSERT_EQ(result, kBuildOK) << b.Log();
    EXPECT_EQ(scratch.rfind(".vf-", 0), 0u) << scratch;
    EXPECT_EQ(NamedStreams(b.Book(), "BIBLEREF").size(), 8u);
    EXPECT_EQ(b.dir.List(), (std::vector<std::string>{"book.cvm", "book.htm", "book.log"}));
}

// A section of the export that cannot be written, and a book that cannot be
// read back after its commit: each is logged and the build ends with 14.
TEST(BookInformationTest, ExportAndReadBackFailures) {
    cBuild b(vftest::BookSource("<p>x</p>"));
    b.builder.onScratchFolder = [](const char* path) {
        mkdir((std::string(path) + "/VerseMap.csv").c_str(), 0700);
    };
    EXPECT_EQ(b.builder.Build(), kBuildErrorsLogged);
    EXPECT_EQ(Between(b.Log(), "banner\n", "--- PASS 1 ---\n"),
              "1 of the Bible reference table files could not be written\n");

    const struct {
        const char* label;
        std::function<void(const std::string&)> damage;
        int code;
    } cases[] = {
        {"book cut short",
         [](const std::string& path) { EXPECT_EQ(truncate(path.c_str(), 10), 0); }, -1},
        {"a counted string changed",
         [](const std::string& path) {
             std::string bytes = vftest::ReadText(path);
             const size_t at = bytes.find("Test Book");
             ASSERT_NE(at, std::string::npos);
             bytes[at] = 'B';
             ASSERT_TRUE(vftest::WriteText(path, bytes));
         },
         kBkErrIntegrity},
    };
    for (const auto& c : cases) {
        for (const bool internal : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (internal ? ", internal" : ""));
            cBuild d(vftest::BookSource("<p>x</p>"));
            d.builder.internalBuild = internal;
            d.builder.onBookCommitted = [&](const char* path) { c.damage(path); };
            EXPECT_EQ(d.builder.Build(), kBuildErrorsLogged);
            const std::string log = d.Log();
            const std::string start = "The book " + d.Book() + " could not be read back (error ";
            const size_t at = log.find(start);
            ASSERT_NE(at, std::string::npos) << log;
            const std::string code =
                log.substr(at + start.size(), log.find(")\n", at) - at - start.size());
            if (c.code >= 0) {
                EXPECT_EQ(code, std::to_string(c.code));
            }
            EXPECT_EQ(log.find("Meta Data\n"), std::string::npos);
            // The line is the log's last, once.
            EXPECT_EQ(log.substr(log.size() - 2), ")\n");
            EXPECT_EQ(log.find("could not be read back", log.find(")\n", at)), std::string::npos);
        }
    }
}

// The start date of a devotional is stored in DATE; a bad one is logged in
// Pass 3's part of the log.
TEST(BookInformationTest, StartDate) {
    cBuild good(WithMetas(vftest::kRequiredMetas + Meta("ls_startdate", "1/15/2021")));
    ASSERT_EQ(good.builder.Build(), kBuildOK) << good.Log();
    cBkStorage book;
    ASSERT_EQ(book.Open(good.Book().c_str()), kBkOK);
    cBkDateSyncStg date;
    ASSERT_EQ(date.Open(&book), kBkOK);
    int month = 0, day = 0, year = 0;
    date.GetStartDate(&month, &day, &year);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 15);
    EXPECT_EQ(year, 2021);

    cBuild bad(WithMetas(vftest::kRequiredMetas + Meta("ls_startdate", "13/1/2021")));
    ASSERT_EQ(bad.builder.Build(), kBuildErrorsLogged);
    EXPECT_EQ(Between(bad.Log(), "--- PASS 3 ---\n", "\n\n\nSummary"),
              "Invalid start date: 13/1/2021 = 13/1/2021\n");
}

// Word attributes: each name registered once, lower-cased, with a word list
// and a concordance in the book; past 256 names a definition is refused.
TEST(BookInformationTest, WordAttributes) {
    cBuild b(WithMetas(vftest::kRequiredMetas + Meta("ls_attr", " Lemma = x") +
                       Meta("ls_attr", "lemma=y") + Meta("ls_attr", "Morph=z")));
    ASSERT_EQ(b.builder.Build(), kBuildOK) << b.Log();
    ASSERT_EQ(b.builder.attributeNames.GetSize(), 2);
    EXPECT_EQ(Str(*b.builder.attributeNames.GetAt(0)), "lemma");
    EXPECT_EQ(Str(*b.builder.attributeNames.GetAt(1)), "morph");
    EXPECT_EQ(b.builder.attributeWordLists.size(), 2u);
    const auto streams = NamedStreams(b.Book());
    for (const char* name : {"lemmaWL", "lemmaCONC", "morphWL", "morphCONC"})
        EXPECT_EQ(streams.count(name), 1u) << name;
    EXPECT_NE(b.Log().find("Book contains word attributes (Lemma=x&lemma=y&Morph=z)\n"),
              std::string::npos)
        << b.Log();

    std::string many = vftest::kRequiredMetas;
    for (int i = 0; i <= 256; ++i) many += Meta("ls_attr", "a" + std::to_string(i) + "=r");
    cBuild full(WithMetas(many));
    EXPECT_EQ(full.builder.Build(), kBuildErrorsLogged);
    EXPECT_EQ(full.builder.attributeNames.GetSize(), 256);
    EXPECT_EQ(Between(full.Log(), "banner\n", "--- PASS 1 ---\n"),
              "Too many word attributes (at most 256 are allowed); ls_attr meta tag ignored: "
              "name=\"ls_attr\" content=\"a256=r\"\n");
}

TEST(BookInformationTest, RegisterAttribute) {
    cVolumeForge builder;
    EXPECT_TRUE(builder.RegisterAttribute(" Lemma\t"));
    EXPECT_TRUE(builder.RegisterAttribute("LEMMA"));
    ASSERT_EQ(builder.attributeNames.GetSize(), 1);
    EXPECT_EQ(Str(*builder.attributeNames.GetAt(0)), "lemma");
    for (int i = 1; i < 256; ++i) EXPECT_TRUE(builder.RegisterAttribute(std::to_string(i).c_str()));
    EXPECT_FALSE(builder.RegisterAttribute("one more"));
    EXPECT_TRUE(builder.RegisterAttribute("lemma"));
    EXPECT_EQ(builder.attributeNames.GetSize(), 256);
    EXPECT_EQ(builder.attributeWordLists.size(), 256u);
}

}  // namespace
