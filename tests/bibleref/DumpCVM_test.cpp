/*
 * Exports the built-in Bible reference tables to temporary folders and checks the files, the
 * returned count of sections not written and the messages sent to a delegate. The tables are
 * shared by the whole process, so the fixture resets them around each test. Most expectations walk
 * one list of section names, whose order is also the order of writing. The last test runs the
 * export in child processes under a file size limit and then reads from the parent what they left
 * on disk.
 */
#include "bibleref/DumpCVM.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "tests/bibleref/BibleRefTestFiles.h"

namespace {

// The order matters: the list of written files and the text of a one-file export are both built by
// walking this array, and the size limit test reaches VerseMap by its index, 5. A new section has
// to go in at the place where the export writes it.
const char* const kSections[] = {
    "EnglishBookNameList",
    "SpanishBookNameList",
    "BookNumToNameNum",
    "TranslationList",
    "BibleBooks",
    "VerseMap",
    "NameNumberToBookCategories",
    "TotalOrderOnBookNumber",
};

// The reset before a test gives it known tables whatever ran earlier. The one after it keeps a
// translation registered by a test from showing up as an extra row in tests that follow in the
// same process.
class DumpCVMTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBibleRefTables();
        ASSERT_TRUE(folder.IsValid());
    }
    void TearDown() override { ResetBibleRefTables(); }

    cTestFolder folder;
};

std::string AllWrittenFiles() {
    std::string list;
    for (const char* name : kSections) list += std::string(name) + ".csv\n";
    return list;
}

// The golden files are the export as tests/data/bibleref/README.md describes.
TEST_F(DumpCVMTest, ExportMatchesTheGoldenFiles) {
    cDumpCVM dump;
    EXPECT_EQ(dump.DumpBibleRef(cQString(folder.Prefix().c_str())), 0);
    EXPECT_EQ(std::string(dump.GetWrittenFiles().GetData()), AllWrittenFiles());
    for (const char* name : kSections) {
        if (std::string(name) == "VerseMap") continue;
        std::string golden =
            ReadWholeFile(std::string(VF_TEST_DATA_DIR "/bibleref/") + name + ".csv");
        // Without this guard, an unreadable golden file and an export that wrote nothing could
        // both read as empty and compare equal.
        ASSERT_FALSE(golden.empty()) << name;
        EXPECT_EQ(ReadWholeFile(folder.Path(std::string(name) + ".csv")), golden) << name;
    }
}

TEST_F(DumpCVMTest, SectionDetails) {
    cDumpCVM dump;
    ASSERT_EQ(dump.DumpBibleRef(cQString(folder.Prefix().c_str())), 0);
    std::string english = ReadWholeFile(folder.Path("EnglishBookNameList.csv"));
    // Both sides are cut to 250 bytes. Header and column names take 188 bytes and the first row
    // 40, so the cut falls inside the second row and no later row needs to be spelled out here.
    EXPECT_EQ(english.substr(0, 250),
              std::string("*** EnglishBookNameList\n+++ Header\nVersion=2\nCount=274\n"
                          "--- End of Header\n+++ Data\n"
                          "\"Name\",\"MinChars\",\"NameNumber\",\"PrefShort?\",\"PrefLong?\","
                          "\"DisplayShort\",\"DisplayLong\",\"PrefFoundersShort?\"\n"
                          "\"1 Chr\",\"5\",\"13\",\"0\",\"0\",\"1 Chr\",\"\",\"1\"\n"
                          "\"1 Chronicles\",\"4\",\"13\",\"0\",\"1\",\"\",\"1 Chronicles\",\"0\"\n")
                  .substr(0, 250));
    std::string spanish = ReadWholeFile(folder.Path("SpanishBookNameList.csv"));
    // The name column keeps its accented letter as one byte, 0xF3, while the display column spells
    // the same letter as an HTML entity. Spanish rows have seven fields, one fewer than the
    // English ones.
    EXPECT_NE(
        spanish.find("\"1 Cr\xF3nicas\",\"4\",\"13\",\"0\",\"1\",\"\",\"1 Cr&oacute;nicas\"\n"),
        std::string::npos);
    EXPECT_NE(spanish.find("\"\xC9xodo\",\"2\",\"2\",\"1\",\"1\",\"&Eacute;x\",\"&Eacute;xodo\"\n"),
              std::string::npos);
    // An apostrophe inside a field comes out doubled.
    EXPECT_NE(ReadWholeFile(folder.Path("TranslationList.csv"))
                  .find("\"TNIV\",\"Today''s New International Version\",\"10\",\"1\"\n"),
              std::string::npos);
    std::string verseMap = ReadWholeFile(folder.Path("VerseMap.csv"));
    EXPECT_NE(verseMap.find("\n\"7\",\"20\",\"22\",\"23\",\"106\",\"20\",\"23\",\"-1\"\n"),
              std::string::npos);
    // The closing line is 16 bytes long with its newline, so finding it at size minus 16 proves
    // that nothing follows it.
    EXPECT_EQ(verseMap.rfind("--- End of Data\n"), verseMap.size() - 16);
    std::string categories = ReadWholeFile(folder.Path("NameNumberToBookCategories.csv"));
    EXPECT_NE(categories.find("\"CatholicCategory\"\n\"0\",\"255\",\"255\",\"255\"\n"),
              std::string::npos);
    std::string books = ReadWholeFile(folder.Path("BibleBooks.csv"));
    EXPECT_NE(books.find("\"BookNumber\"\n\"1\",\"0\",\"67\"\n"), std::string::npos);
}

TEST_F(DumpCVMTest, DelegateSeesEverySectionAndRow) {
    cRecordingDelegate delegate;
    cDumpCVM dump;
    dump.SetDelegate(&delegate);
    ASSERT_EQ(dump.DumpBibleRef(cQString(folder.Prefix().c_str())), 0);
    EXPECT_EQ(delegate.statuses.front(), "Dumping English Book Name List Storage...");
    // Status 0 announces the section and its rows follow, one status per row, made of the section
    // name, a colon and the line as written to the file.
    EXPECT_EQ(delegate.statuses[1],
              "EnglishBookNameList: \"1 Chr\",\"5\",\"13\",\"0\",\"0\",\"1 Chr\",\"\",\"1\"\n");
    EXPECT_EQ(delegate.CountStartingWith("Dumping "), 8);
    EXPECT_EQ(delegate.CountStartingWith("EnglishBookNameList: "), 274);
    EXPECT_EQ(delegate.CountStartingWith("SpanishBookNameList: "), 150);
    EXPECT_EQ(delegate.CountStartingWith("BookNumToNameNum: "), 166);
    EXPECT_EQ(delegate.CountStartingWith("TranslationList: "), 52);
    EXPECT_EQ(delegate.CountStartingWith("NameNumberToBookCategories: "), 98);
    EXPECT_EQ(delegate.CountStartingWith("TotalOrderOnBookNumber: "), 166);
    // This count comes from the loaded table instead of a literal, so regenerated VerseMap rows do
    // not break the test.
    EXPECT_EQ(delegate.CountStartingWith("VerseMap: "), VerseMap.GetSize());
    EXPECT_EQ(delegate.statuses.back(), "TotalOrderOnBookNumber: \"166\",\"61\"\n");
    EXPECT_TRUE(delegate.messages.empty());
}

TEST_F(DumpCVMTest, OneFileModeReplacesTheFileWithEverySection) {
    const std::string prefix = folder.Path("x");
    {
        std::FILE* f = std::fopen((prefix + ".csv").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // This text must be gone afterwards: the export replaces an existing file and does not
        // append to it.
        std::fputs("earlier\n", f);
        std::fclose(f);
    }
    cDumpCVM dump;
    dump.SetOneFile(true);
    ASSERT_EQ(dump.DumpBibleRef(cQString(prefix.c_str())), 0);
    // The two lists differ in this mode. Written files still names one .csv per section, while
    // committed files holds the path of the single file that exists on disk.
    EXPECT_EQ(std::string(dump.GetWrittenFiles().GetData()), AllWrittenFiles());
    EXPECT_EQ(std::string(dump.GetCommittedFiles().GetData()), prefix + ".csv\n");
    EXPECT_FALSE(FileExists(folder.Path("EnglishBookNameList.csv")));
    std::string all = ReadWholeFile(prefix + ".csv");
    std::string expected;
    cTestFolder perSection;
    cDumpCVM separate;
    // A second export, one file per section, supplies the expected text: the single file must
    // equal those files joined in section order.
    ASSERT_EQ(separate.DumpBibleRef(cQString(perSection.Prefix().c_str())), 0);
    for (const char* name : kSections) {
        expected += ReadWholeFile(perSection.Path(std::string(name) + ".csv"));
    }
    EXPECT_EQ(all, expected);
}

TEST_F(DumpCVMTest, MissingFolderSkipsEverySection) {
    cRecordingDelegate delegate;
    cDumpCVM dump;
    dump.SetDelegate(&delegate);
    const std::string prefix = folder.Path("missing/");
    // The result is 8 although 7 opens fail: the Spanish section is not tried, yet it counts as
    // not written.
    EXPECT_EQ(dump.DumpBibleRef(cQString(prefix.c_str())), 8);
    EXPECT_EQ(delegate.CountStartingWith("Unable to open "), 7);
    EXPECT_EQ(delegate.CountStartingWith("Dumping "), 7);  // Spanish is not attempted
    EXPECT_EQ(delegate.statuses[1], "Unable to open " + prefix + "EnglishBookNameList.csv.");
    EXPECT_TRUE(dump.GetWrittenFiles().IsEmpty());
}

TEST_F(DumpCVMTest, OpenSectionWithoutOpening) {
    cRecordingDelegate delegate;
    cDumpCVM dump;
    dump.SetDelegate(&delegate);
    std::FILE* file = nullptr;
    // With false as the last argument no file is opened, so the nonexistent folder does not
    // matter. The call still succeeds, announces the section and records its file name.
    EXPECT_TRUE(
        dump.OpenSection(file, cQString("/no/such/folder/"), "Verse Sync", "VerseSync", false));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(std::string(dump.GetWrittenFiles().GetData()), "VerseSync.csv\n");
    ASSERT_EQ(delegate.statuses.size(), 1u);
    EXPECT_EQ(delegate.statuses[0], "Dumping Verse Sync Storage...");
}

TEST_F(DumpCVMTest, RegisteredTranslationIsListedButItsBooksAreNot) {
    // The new translation gets number 45, and the export's translation count rises from 52 to 53.
    ASSERT_EQ(RegisterBookTranslation("ABC", "A Bible", "1,2,3"), 45);
    cDumpCVM dump;
    ASSERT_EQ(dump.DumpBibleRef(cQString(folder.Prefix().c_str())), 0);
    std::string translations = ReadWholeFile(folder.Path("TranslationList.csv"));
    EXPECT_NE(translations.find("Count=53\n"), std::string::npos);
    EXPECT_NE(translations.find("\"ABC\",\"A Bible\",\"45\",\"1\"\n"), std::string::npos);
    std::string books = ReadWholeFile(folder.Path("BibleBooks.csv"));
    EXPECT_NE(books.find("Count=44\n"), std::string::npos);
    // The leading newline ties the match to the first column, so a 45 in another column does not
    // count.
    EXPECT_EQ(books.find("\n\"45\","), std::string::npos);
    EXPECT_EQ(books, ReadWholeFile(VF_TEST_DATA_DIR "/bibleref/BibleBooks.csv"));
}

// Run in a child under a file size limit (SIGXFSZ ignored, as the commands
// do): the exit status is the number of sections not written.
[[noreturn]] void DumpUnderSizeLimit(const std::string& prefix, bool oneFile, rlim_t limit) {
    // By default this signal ends the process. Once it is ignored, a write past the limit fails
    // with an error instead, which the export can handle before it goes on to the next section.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    cDumpCVM dump;
    dump.SetOneFile(oneFile);
    // _exit skips destructors of static objects and the flushing of open streams, so what the
    // parent finds on disk was finished by the export itself.
    _exit(dump.DumpBibleRef(cQString(prefix.c_str())));
}

// A section whose writing fails is left out, whole, and the others are
// written: in per-section mode no file of it, in one-file mode nothing of it
// in the file, which holds the sections that fitted.
TEST_F(DumpCVMTest, WriteErrorsLeaveTheSectionOutAndTheRestGoOn) {
    std::vector<std::string> texts;
    for (const char* name : kSections) {
        texts.push_back(ReadWholeFile(VF_TEST_DATA_DIR "/bibleref/" + std::string(name) + ".csv"));
    }
    texts[5] = "";  // VerseMap has no golden file: measured from an export
    {
        cTestFolder all;
        cDumpCVM dump;
        ASSERT_EQ(dump.DumpBibleRef(cQString(all.Prefix().c_str())), 0);
        texts[5] = ReadWholeFile(all.Path("VerseMap.csv"));
    }
    constexpr rlim_t kLimit = 20000;

    int tooBig = 0;
    // A file of exactly 20000 bytes still fits, hence the strict comparison here and the matching
    // "at most" in the one-file sum below.
    for (const std::string& t : texts) tooBig += t.size() > kLimit ? 1 : 0;
    ASSERT_GT(tooBig, 0);
    // The limit cannot be raised again once it is set, so it is applied in a child; the parent
    // then reads the folder without it.
    EXPECT_EXIT(DumpUnderSizeLimit(folder.Prefix(), false, kLimit),
                ::testing::ExitedWithCode(tooBig), "");
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string path = folder.Path(std::string(kSections[i]) + ".csv");
        SCOPED_TRACE(path);
        if (texts[i].size() > kLimit) {
            EXPECT_FALSE(FileExists(path));
        } else {
            EXPECT_EQ(ReadWholeFile(path), texts[i]);
        }
    }

    cTestFolder one;
    const std::string prefix = one.Path("x");
    std::string expected;
    int left = 0;
    for (const std::string& t : texts) {
        // A section that does not fit is passed over and smaller later ones may still go in. With
        // sizes 12000, 9000 and 5000, the second would make 21000 and is left out, and the third
        // brings the file to 17000.
        if (expected.size() + t.size() <= kLimit) {
            expected += t;
        } else {
            left++;
        }
    }
    ASSERT_GT(left, 0);
    ASSERT_FALSE(expected.empty());
    EXPECT_EXIT(DumpUnderSizeLimit(prefix, true, kLimit), ::testing::ExitedWithCode(left), "");
    EXPECT_EQ(ReadWholeFile(prefix + ".csv"), expected);
}

}  // namespace
