/*
 * These tests check the loaders that read sections of a CSV text into the global Bible reference
 * tables. Each test writes text to a temporary file, either a full export of the tables or a small
 * hand-built section, hands the open stream to a loader, and checks the result code, the table,
 * its version and the lookups that depend on it. The loaders read from the stream's current
 * position, so several sections in one file must be loaded in the order they were written. The
 * tables are shared by the whole process, so they are reset around each test. In the cases here 0
 * means loaded or skipped, 1 a broken layout, 2 a missing version or count, and 3 rows or counts
 * that don't fit.
 */
#include "bibleref/BibleRefLoaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "bibleref/BibleRef.h"
#include "bibleref/BibleReference.h"
#include "bibleref/DumpCVM.h"
#include "tests/bibleref/BibleRefTestFiles.h"

namespace {

// Owns the temporary folder and the one open stream that a test reads from. Tests pass that stream
// to the loaders but must not close it themselves.
class BibleRefLoadersTest : public ::testing::Test {
protected:
    // The reset gives each test the built-in tables and versions, whatever ran before in the same
    // process. A failed assertion here makes GoogleTest skip the test body, so no test runs
    // without a valid folder.
    void SetUp() override {
        ResetBibleRefTables();
        ASSERT_TRUE(folder.IsValid());
    }
    // Runs before the members are destroyed, so the stream is closed while the folder object still
    // exists. The second reset keeps loaded tables from reaching tests outside this fixture.
    void TearDown() override {
        if (file != nullptr) std::fclose(file);
        ResetBibleRefTables();
    }

    // Opens a file holding the text for reading.
    std::FILE* Open(const std::string& text) {
        // Every call writes to the same path, so the stream of the previous call is closed first.
        // A pointer returned earlier is invalid from here on.
        if (file != nullptr) std::fclose(file);
        const std::string path = folder.Path("section.csv");
        // Binary mode for both writing and reading keeps line ends exactly as given, which the
        // carriage return test depends on.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        file = std::fopen(path.c_str(), "rb");
        return file;
    }

    // The built-in export of every section into one text.
    std::string ExportAll() {
        // The folder is local: the text is read into the returned string before the folder object
        // is destroyed.
        cTestFolder out;
        cDumpCVM dump;
        dump.SetOneFile(true);
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so can't
        // stand in a function that returns a string. The path is given without an extension; the
        // export is read back from all.csv.
        EXPECT_EQ(dump.DumpBibleRef(cQString(out.Path("all").c_str())), 0);
        return ReadWholeFile(out.Path("all.csv"));
    }

    // Reads from where the last loader stopped up to the end, which shows whether it consumed
    // exactly its own section. Needs a stream from Open.
    std::string RestOfFile() {
        std::string rest;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) rest.append(buffer, n);
        return rest;
    }

    cTestFolder folder;
    // Null until the first Open, and owned by the fixture afterwards.
    std::FILE* file = nullptr;
};

// Replaces every version in the text, so all sections of an export get the same number. With 9, a
// section that said Version=2 says Version=9.
std::string WithVersion(const std::string& text, int version) {
    return std::regex_replace(text, std::regex("Version=\\d+"),
                              "Version=" + std::to_string(version));
}

// Builds one section in the layout the loaders expect. The header must bring its own line ends,
// while the column line and the rows get theirs here. Count is not derived from rows, so a test
// can make the two disagree, and end = false leaves the data part unclosed.
std::string Section(const std::string& name, const std::string& header, const std::string& columns,
                    const std::vector<std::string>& rows, bool end = true) {
    std::string s = "*** " + name + "\n+++ Header\n" + header + "--- End of Header\n+++ Data\n" +
                    columns + "\n";
    for (const std::string& r : rows) s += r + "\n";
    if (end) s += "--- End of Data\n";
    return s;
}

const char* const kVerseMapColumns =
    "\"FromBookNum\",\"FromChapNum\",\"StartVerseNum\",\"EndVerseNum\",\"ToBookNum\","
    "\"ToChapNum\",\"ToVerseNum\",\"Relative?\"";

// A snapshot of one name row by value. The defaulted comparison lets EXPECT_EQ compare whole
// vectors of rows.
struct cNameRow {
    std::string name;
    int minChars, nameNumber, flags;
    bool operator==(const cNameRow&) const = default;
};

// Copies the characters of each name, so the result stays usable after a loader has replaced the
// list it came from.
std::vector<cNameRow> Rows(const cBibleRefRows<BookNameEntry>& list) {
    std::vector<cNameRow> rows;
    for (int i = 0; i < list.GetSize(); i++) {
        const BookNameEntry& r = *list.GetAt(i);
        rows.push_back({r.Name, r.MinChars, r.NameNumber, r.Flags});
    }
    return rows;
}

// Round trip: take snapshots of the built-in tables, export them, load the export back under a
// newer version, and compare.
TEST_F(BibleRefLoadersTest, WholeExportLoadsBackSectionBySection) {
    // The tables must be filled before the snapshots are taken; otherwise the comparisons below
    // could pass on empty lists.
    EnsureBookNameLists();
    EnsureTranslationList();
    EnsureBibleBooks();
    EnsureVerseMap();
    EnsureBookCategories();
    const std::vector<cNameRow> english = Rows(EnglishBookNameList);
    const std::vector<cNameRow> spanish = Rows(SpanishBookNameList);
    std::vector<std::vector<int>> books;
    // 44 is the number of rows in the built-in BibleBooks table. Unused slots are recorded too, so
    // a book that turns up in an empty slot is also noticed.
    for (int t = 0; t < 44; t++) {
        books.emplace_back();
        for (int s = 0; s < BibleBooksRow::kSlots; s++)
            books.back().push_back(BookAtPosition(t, s));
    }
    std::vector<std::string> translations;
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry& r = *TranslationList.GetAt(i);
        translations.push_back(std::string(r.Abbreviation.GetData()) + "|" + r.Name.GetData() +
                               "|" + std::to_string(r.Number) + "|" + std::to_string(r.Preferred));
    }
    std::vector<VerseMapEntry> verseMap;
    for (int i = 0; i < VerseMap.GetSize(); i++) verseMap.push_back(*VerseMap.GetAt(i));

    // Every section newer than the tables in memory: each loader reads its own
    // section and leaves the file at the next one.
    std::FILE* f = Open(WithVersion(ExportAll(), 9));
    // The calls follow the order of the sections in the export and share one stream. Swapping two
    // of them would give a loader another table's section.
    EXPECT_EQ(LoadEnglishBookNameList(f), 0);
    EXPECT_EQ(LoadSpanishBookNameList(f), 0);
    EXPECT_EQ(LoadBookNumToNameNum(f), 0);
    EXPECT_EQ(LoadTranslationList(f), 0);
    EXPECT_EQ(LoadBibleBooks(f), 0);
    EXPECT_EQ(LoadVerseMap(f), 0);
    EXPECT_EQ(LoadNameNumberToBookCategories(f), 0);
    EXPECT_EQ(LoadTotalOrderOnBookNumber(f), 0);
    // An empty rest means the last loader also read its closing line, with nothing left over.
    EXPECT_EQ(RestOfFile(), "");

    EXPECT_EQ(BookNameListsVersion(), 9u);
    EXPECT_EQ(BookNumToNameNumVersion(), 9u);
    EXPECT_EQ(TranslationListVersion(), 9u);
    EXPECT_EQ(BibleBooksVersion(), 9u);
    EXPECT_EQ(VerseMapVersion(), 9u);
    EXPECT_EQ(BookCategoriesVersion(), 9u);
    EXPECT_EQ(TotalOrderVersion(), 9u);

    EXPECT_EQ(Rows(EnglishBookNameList), english);
    EXPECT_EQ(Rows(SpanishBookNameList), spanish);
    // A name that was loaded is marked as owned by its row.
    EXPECT_EQ(EnglishBookNameList.GetAt(0)->OwnsName, 1);
    for (int t = 0; t < 44; t++) {
        for (int s = 0; s < BibleBooksRow::kSlots; s++) {
            // ASSERT stops at the first wrong slot instead of reporting thousands of them; the
            // message gives translation index and slot.
            ASSERT_EQ(BookAtPosition(t, s), books[t][s]) << t << " " << s;
        }
    }
    ASSERT_EQ(TranslationList.GetSize(), static_cast<int>(translations.size()));
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry& r = *TranslationList.GetAt(i);
        // The snapshot predates the export, so each apostrophe in it must be doubled before
        // comparing.
        EXPECT_EQ(std::string(r.Abbreviation.GetData()) + "|" + r.Name.GetData() + "|" +
                      std::to_string(r.Number) + "|" + std::to_string(r.Preferred),
                  // The export doubles apostrophes and the loader keeps them.
                  std::regex_replace(translations[i], std::regex("'"), "''"));
    }
    ASSERT_EQ(VerseMap.GetSize(), static_cast<int>(verseMap.size()));
    for (int i = 0; i < VerseMap.GetSize(); i++) {
        // Compares the raw bytes of the row, so a change in any field is caught without listing
        // the fields.
        EXPECT_EQ(std::memcmp(VerseMap.GetAt(i), &verseMap[i], sizeof(VerseMapEntry)), 0) << i;
    }
    EXPECT_EQ(VerseMapByTarget.GetSize(), VerseMap.GetSize());
    // Spot checks through the lookup functions, which must work on the loaded data. Book 166 is
    // the last one, so 167 is the first beyond the table and has order -1.
    EXPECT_EQ(CountBookNumbers(), 166);
    EXPECT_EQ(NameNumberOfBook(166), 43);
    EXPECT_EQ(TotalOrderOfBook(166), 61);
    EXPECT_EQ(TotalOrderOfBook(167), -1);
    EXPECT_EQ(GetBookCategories(97)->CatholicCategory, 11);
    EXPECT_EQ(PositionInTranslation(166, 39), 4);
}

TEST_F(BibleRefLoadersTest, SectionsOfTheSameVersionAreReadThroughAndSkipped) {
    // The export is made before the row is removed, so the text still holds all 274 English names.
    // A loader that replaced the list would bring the size back to 274 instead of leaving 273.
    std::FILE* f = Open(ExportAll() + "trailer\n");
    EnglishBookNameList.RemoveAt(0);  // proof that nothing is replaced
    EXPECT_EQ(LoadEnglishBookNameList(f), 0);
    EXPECT_EQ(LoadSpanishBookNameList(f), 0);
    EXPECT_EQ(LoadBookNumToNameNum(f), 0);
    EXPECT_EQ(LoadTranslationList(f), 0);
    EXPECT_EQ(LoadBibleBooks(f), 0);
    EXPECT_EQ(LoadVerseMap(f), 0);
    EXPECT_EQ(LoadNameNumberToBookCategories(f), 0);
    EXPECT_EQ(LoadTotalOrderOnBookNumber(f), 0);
    // A skipped section must still be read to its end, or the next loader would start in the
    // middle of it. The trailer shows that the last one stopped exactly after its section.
    EXPECT_EQ(RestOfFile(), "trailer\n");
    EXPECT_EQ(EnglishBookNameList.GetSize(), 273);
    EXPECT_EQ(BookNameListsVersion(), 2u);
    EXPECT_EQ(TotalOrderVersion(), 1u);
}

TEST_F(BibleRefLoadersTest, SmallVerseMapLoadsAndRebuildsTheTargetOrder) {
    // The rows are in order by source book, 7 before 106, and their targets are the other way
    // round, 106 and then 7. The target order must therefore be the reverse of the table order.
    std::FILE* f = Open(Section("VerseMap", "Version=3\nCount=2\n", kVerseMapColumns,
                                {"\"7\",\"20\",\"22\",\"23\",\"106\",\"20\",\"23\",\"-1\"",
                                 "\"106\",\"20\",\"22\",\"23\",\"7\",\"20\",\"23\",\"-1\""}));
    EXPECT_EQ(LoadVerseMap(f), 0);
    EXPECT_EQ(VerseMapVersion(), 3u);
    ASSERT_EQ(VerseMap.GetSize(), 2);
    EXPECT_EQ(VerseMap.GetAt(0)->Relative, -1);
    ASSERT_EQ(VerseMapByTarget.GetSize(), 2);
    // This compares pointers: the target list refers to the rows of VerseMap itself and not to
    // copies. It has to be rebuilt whenever VerseMap is replaced.
    EXPECT_EQ(VerseMapByTarget.GetAt(0), VerseMap.GetAt(1));  // ToBookNum 7 first
    EXPECT_EQ(VerseMapByTarget.GetAt(1), VerseMap.GetAt(0));
    ResetBibleRefTables();
    EXPECT_EQ(VerseMapVersion(), 2u);
    EXPECT_GT(VerseMap.GetSize(), 2);
}

// Each case breaks one thing in a VerseMap section. The result code tells the kind of error, and
// the table, its version and its target order must come through unchanged.
TEST_F(BibleRefLoadersTest, ErrorsLeaveTheTableAsItWas) {
    const std::string count2 = "Version=3\nCount=2\n";
    // row1 starts at chapter 31 and row2 at chapter 32 of the same book, so row1 has to come
    // first; the last case swaps them. The 250 in row2 still fits a byte, while the 256 in the
    // case above that one is the first value that doesn't.
    const std::string row1 = "\"1\",\"31\",\"55\",\"55\",\"112\",\"32\",\"1\",\"0\"";
    const std::string row2 = "\"1\",\"32\",\"1\",\"250\",\"112\",\"32\",\"2\",\"1\"";
    struct Case {
        const char* label;
        std::string text;
        int result;
    } cases[] = {
        {"no end of data", Section("VerseMap", count2, kVerseMapColumns, {row1, row2}, false), 1},
        {"no column line",
         "*** VerseMap\n+++ Header\nVersion=3\nCount=2\n--- End of Header\n"
         "+++ Data\n",
         1},
        {"no header end", "*** VerseMap\n+++ Header\nVersion=3\nCount=2\n", 1},
        {"line outside the parts", "*** VerseMap\nstray\n", 1},
        {"end without data", "*** VerseMap\n--- End of Data\n", 1},
        {"too few fields", Section("VerseMap", count2, kVerseMapColumns, {row1, "\"1\",\"2\""}), 1},
        {"no count", Section("VerseMap", "Version=3\n", kVerseMapColumns, {row1, row2}), 2},
        {"count 0", Section("VerseMap", "Version=3\nCount=0\n", kVerseMapColumns, {}), 2},
        {"count 3 with two rows",
         Section("VerseMap", "Version=3\nCount=3\n", kVerseMapColumns, {row1, row2}), 3},
        {"count beyond the table",
         Section("VerseMap", "Version=3\nCount=1000000\n", kVerseMapColumns, {row1, row2}), 3},
        {"negative count",
         Section("VerseMap", "Version=3\nCount=-2\n", kVerseMapColumns, {row1, row2}), 3},
        {"value beyond a byte",
         Section("VerseMap", count2, kVerseMapColumns,
                 {row1, "\"1\",\"32\",\"1\",\"256\",\"112\",\"32\",\"2\",\"1\""}),
         3},
        {"rows out of order", Section("VerseMap", count2, kVerseMapColumns, {row2, row1}), 3},
    };
    // Fills the built-in table first, so that rows holds its real size for the comparisons after
    // each failed load.
    EnsureVerseMap();
    const int rows = VerseMap.GetSize();
    for (const Case& c : cases) {
        // Open closes the stream of the previous case, so each case starts at the beginning of its
        // own text.
        EXPECT_EQ(LoadVerseMap(Open(c.text)), c.result) << c.label;
        EXPECT_EQ(VerseMap.GetSize(), rows) << c.label;
        EXPECT_EQ(VerseMapVersion(), 2u) << c.label;
        EXPECT_EQ(VerseMapByTarget.GetSize(), rows) << c.label;
    }
}

// Rows are translation number, sequence and book number. A translation's sequence has to start at
// 0 and rise by one, and a new translation number may be only one above the highest so far.
// Version=5 is above the built-in 4, so the sections are really read and not skipped.
TEST_F(BibleRefLoadersTest, BibleBooksRowsMustFollowEachOther) {
    const char* columns = "\"TranslationNumber\",\"Sequence\",\"BookNumber\"";
    struct Case {
        const char* label;
        std::vector<std::string> rows;
        int result;
    } cases[] = {
        {"skipped sequence", {"\"1\",\"0\",\"67\"", "\"1\",\"2\",\"1\""}, 3},
        {"translation two above", {"\"1\",\"0\",\"67\"", "\"3\",\"0\",\"1\""}, 3},
        {"sequence repeated", {"\"1\",\"0\",\"67\"", "\"1\",\"1\",\"1\"", "\"1\",\"1\",\"2\""}, 3},
        {"new row not at 0", {"\"1\",\"1\",\"67\""}, 3},
        {"sequence 100", {"\"1\",\"0\",\"67\"", "\"1\",\"100\",\"1\""}, 3},
        {"book 0", {"\"1\",\"0\",\"0\""}, 3},
        {"book too large", {"\"1\",\"0\",\"32768\""}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            LoadBibleBooks(Open(Section("BibleBooks", "Version=5\nCount=1\n", columns, c.rows))),
            c.result)
            << c.label;
        EXPECT_EQ(BibleBooks.GetSize(), 44) << c.label;
        EXPECT_EQ(BibleBooksVersion(), 4u) << c.label;
    }
    // A sound section with two translations replaces the table and the cache.
    MakeTranslationBookCache();
    // Taken from the built-in table with the cache made. The same lookup must give -1 after the
    // load, which fails if the old cache survives.
    EXPECT_EQ(PositionInTranslation(1, 3), 1);
    // Count=2 is the number of translations, not of the four rows. The last row returns to
    // translation 1 after translation 2 and is accepted, because its sequence 2 continues that
    // translation's 0 and 1. Translation 1 thus holds books 40, 41 and 42, which puts book 42 at
    // position 2.
    EXPECT_EQ(LoadBibleBooks(Open(Section("BibleBooks", "Version=5\nCount=2\n", columns,
                                          {"\"1\",\"0\",\"40\"", "\"1\",\"1\",\"41\"",
                                           "\"2\",\"0\",\"1\"", "\"1\",\"2\",\"42\""}))),
              0);
    EXPECT_EQ(BibleBooks.GetSize(), 2);
    EXPECT_EQ(BibleBooksVersion(), 5u);
    EXPECT_EQ(PositionInTranslation(42, 1), 2);
    EXPECT_EQ(PositionInTranslation(1, 2), 0);
    EXPECT_EQ(PositionInTranslation(1, 3), -1);
    // BookAtPosition counts translations from 0, while PositionInTranslation takes the translation
    // number, which starts at 1. Index 0 is therefore translation 1, and slot 3 is the first after
    // its three books.
    EXPECT_EQ(BookAtPosition(0, 3), -1);
    EXPECT_EQ(BookAtPosition(0, 100), -1);
}

TEST_F(BibleRefLoadersTest, TranslationListKeepsDoubledApostrophes) {
    EXPECT_EQ(LoadTranslationList(
                  Open(Section("TranslationList", "Version=6\nCount=2\n",
                               "\"Abbreviation\",\"Name\",\"Number\",\"Preferred\"",
                               {"\"TNIV\",\"Today''s New International Version\",\"1\",\"1\"",
                                "\"KJV\",\"King James Version\",\"2\",\"1\""}))),
              0);
    ASSERT_EQ(TranslationList.GetSize(), 2);
    EXPECT_EQ(TranslationList.GetAt(0)->Name, "Today''s New International Version");
    // The section has no column for this field, so a loaded row gets 0.
    EXPECT_EQ(TranslationList.GetAt(0)->Redefinable, 0);
    int position = 0, number = 0;
    // The abbreviation is matched without regard to case, and the number comes from the loaded
    // row.
    EXPECT_TRUE(MatchTranslationAbbrev("kjv", position, number));
    EXPECT_EQ(number, 2);
    EXPECT_EQ(TranslationListVersion(), 6u);
}

TEST_F(BibleRefLoadersTest, CategoriesMustBeNumberedFromZero) {
    const char* columns =
        "\"BookNameNumber\",\"GeneralCategory\",\"CorrectCategory\",\"CatholicCategory\"";
    // A row's number must equal its position, so a table whose first row says 1 is refused.
    EXPECT_EQ(LoadNameNumberToBookCategories(
                  Open(Section("NameNumberToBookCategories", "Version=2\nCount=1\n", columns,
                               {"\"1\",\"1\",\"10\",\"10\""}))),
              3);
    // The numbering is right this time, but 256 doesn't fit a byte. Both refusals leave the 98
    // built-in rows, numbered 0 to 97.
    EXPECT_EQ(LoadNameNumberToBookCategories(
                  Open(Section("NameNumberToBookCategories", "Version=2\nCount=1\n", columns,
                               {"\"0\",\"1\",\"256\",\"10\""}))),
              3);
    EXPECT_EQ(NameNumberToBookCategories.GetSize(), 98);
    EXPECT_EQ(LoadNameNumberToBookCategories(
                  Open(Section("NameNumberToBookCategories", "Version=2\nCount=2\n", columns,
                               {"\"0\",\"255\",\"255\",\"255\"", "\"1\",\"1\",\"10\",\"10\""}))),
              0);
    EXPECT_EQ(NameNumberToBookCategories.GetSize(), 2);
    // Rows 0 and 1 were loaded, so number 2 is the first without an entry and gives null.
    EXPECT_EQ(GetBookCategories(2), nullptr);
    EXPECT_EQ(BookCategoriesVersion(), 2u);
}

TEST_F(BibleRefLoadersTest, PlainArraysTakeAnyOtherVersion) {
    const char* columns = "\"BookNumber\",\"BookNameNumber\"";
    // Version 1 is below the built-in 2, which a list would refuse.
    EXPECT_EQ(LoadBookNumToNameNum(Open(Section("BookNumToNameNum", "Version=1\nCount=3\n", columns,
                                                {"\"1\",\"43\"", "\"3\",\"1\""}))),
              0);
    EXPECT_EQ(BookNumToNameNumVersion(), 1u);
    // For this table Count is the highest book number and not the number of rows: two rows for
    // books 1 and 3 go with Count=3.
    EXPECT_EQ(CountBookNumbers(), 3);
    EXPECT_EQ(NameNumberOfBook(1), 43);
    EXPECT_EQ(NameNumberOfBook(2), 0);  // no row set it
    EXPECT_EQ(NameNumberOfBook(4), 0);
    EXPECT_EQ(BookNumberForName(43, 0), 1);
    EXPECT_EQ(BookNumberForName(43, 1), 1);  // KJV's first book now carries the name
    EXPECT_EQ(BookNumberForName(1, 1), 3);   // and its front matter (67) is beyond the table
    // The array starts with book 1 at index 0, so the three books fill indexes 0 to 2. Index 3
    // holds the end mark 255, which NameNumberOfBook(4) does not pass on: it gives 0.
    EXPECT_EQ(GetBookNumToNameNum()[3], 255);

    struct Case {
        const char* label;
        std::string header;
        std::vector<std::string> rows;
        int result;
    } cases[] = {
        {"book beyond count", "Version=4\nCount=1\n", {"\"2\",\"1\""}, 3},
        {"book 0", "Version=4\nCount=1\n", {"\"0\",\"1\""}, 3},
        {"name beyond a byte", "Version=4\nCount=1\n", {"\"1\",\"256\""}, 3},
        {"count beyond the book byte", "Version=4\nCount=300\n", {"\"1\",\"1\""}, 3},
        {"rows without count", "Version=4\n", {"\"1\",\"1\""}, 3},
        {"no version", "Count=1\n", {"\"1\",\"1\""}, 2},
    };
    for (const Case& c : cases) {
        // A missing count gives 3 here, as the row then has no valid place, whereas VerseMap
        // answers 2 to a missing count. A missing version gives 2.
        EXPECT_EQ(
            LoadBookNumToNameNum(Open(Section("BookNumToNameNum", c.header, columns, c.rows))),
            c.result)
            << c.label;
        // 3 is the count from the load above, not the built-in 166: a refused section keeps
        // whatever was in memory.
        EXPECT_EQ(CountBookNumbers(), 3) << c.label;
    }
    // The same version as in memory is skipped.
    EXPECT_EQ(LoadBookNumToNameNum(Open(
                  Section("BookNumToNameNum", "Version=1\nCount=1\n", columns, {"\"1\",\"1\""}))),
              0);
    EXPECT_EQ(NameNumberOfBook(1), 43);

    EXPECT_EQ(
        LoadTotalOrderOnBookNumber(Open(Section("TotalOrderOnBookNumber", "Version=7\nCount=2\n",
                                                "\"BookNumber\",\"Order\"", {"\"2\",\"5\""}))),
        0);
    // No row sets book 1, and it reads as 87, unlike the 0 that a gap gives in the name numbers.
    // With Count=2, book 3 is the first beyond the table and gives -1, but book 4 gives 0.
    EXPECT_EQ(TotalOrderOfBook(1), 87);
    EXPECT_EQ(TotalOrderOfBook(2), 5);
    EXPECT_EQ(TotalOrderOfBook(3), -1);
    EXPECT_EQ(TotalOrderOfBook(4), 0);
    // Version 8 differs from the 7 now in memory, so the row is read and its negative order
    // refused.
    EXPECT_EQ(
        LoadTotalOrderOnBookNumber(Open(Section("TotalOrderOnBookNumber", "Version=8\nCount=1\n",
                                                "\"BookNumber\",\"Order\"", {"\"1\",\"-1\""}))),
        3);

    ResetBibleRefTables();
    EXPECT_EQ(CountBookNumbers(), 166);
    EXPECT_EQ(BookNumToNameNumVersion(), 2u);
    EXPECT_EQ(TotalOrderOfBook(167), -1);
    EXPECT_EQ(TotalOrderVersion(), 1u);
}

TEST_F(BibleRefLoadersTest, NameListsLoadTheirOwnLanguage) {
    const char* columns =
        "\"Name\",\"MinChars\",\"NameNumber\",\"PrefShort?\",\"PrefLong?\",\"DisplayShort\","
        "\"DisplayLong\"";
    EXPECT_EQ(LoadBookNameList(Open(Section("SpanishBookNameList", "Version=3\nCount=1\n", columns,
                                            {"\"Juan\",\"2\",\"43\",\"1\",\"1\",\"Ju\",\"Juan\""})),
                               13),
              0);  // any id but 1033 is Spanish
    ASSERT_EQ(SpanishBookNameList.GetSize(), 1);
    EXPECT_EQ(EnglishBookNameList.GetSize(), 274);
    EXPECT_STREQ(SpanishBookNameList.GetAt(0)->Name, "Juan");
    EXPECT_EQ(SpanishBookNameList.GetAt(0)->Flags, kBookNamePrefShort | kBookNamePrefLong);
    // The Spanish list alone has moved to 3, and that is the number reported, although each list
    // is compared with its own version when loading.
    EXPECT_EQ(BookNameListsVersion(), 3u);
    // The English list is still at 2, so an English section of version 3 loads.
    EXPECT_EQ(LoadEnglishBookNameList(
                  Open(Section("EnglishBookNameList", "Version=3\nCount=1\n", columns,
                               {"\"John\",\"2\",\"43\",\"0\",\"1\",\"\",\"John\",\"1\""}))),
              0);
    // The row has eight fields although the column line names seven. The last one still sets the
    // founders flag, so flags follow the fields in the row.
    EXPECT_EQ(EnglishBookNameList.GetAt(0)->Flags, kBookNamePrefLong | kBookNamePrefFoundersShort);
    // Rows with values beyond a byte are refused.
    EXPECT_EQ(LoadEnglishBookNameList(Open(Section("EnglishBookNameList", "Version=4\nCount=1\n",
                                                   columns, {"\"Jn\",\"2\",\"300\",\"0\",\"1\""}))),
              3);
    // Five fields are the least a row may have: the row above has five and fails only on its value
    // 300, with 3, while this one has four and fails on layout, with 1.
    EXPECT_EQ(LoadEnglishBookNameList(Open(Section("EnglishBookNameList", "Version=4\nCount=1\n",
                                                   columns, {"\"Jn\",\"2\",\"43\",\"0\""}))),
              1);
    EXPECT_STREQ(EnglishBookNameList.GetAt(0)->Name, "John");
}

// A row with an empty name is loaded as written; it never matches a text,
// not even at the end of one, and the other rows still do.
TEST_F(BibleRefLoadersTest, EmptyNamesLoadAndNeverMatch) {
    const char* columns =
        "\"Name\",\"MinChars\",\"NameNumber\",\"PrefShort?\",\"PrefLong?\",\"DisplayShort\","
        "\"DisplayLong\",\"PrefFoundersShort?\"";
    EXPECT_EQ(LoadEnglishBookNameList(
                  Open(Section("EnglishBookNameList", "Version=4\nCount=2\n", columns,
                               {"\"\",\"0\",\"1\",\"0\",\"0\",\"\",\"\",\"0\"",
                                "\"John\",\"2\",\"43\",\"1\",\"1\",\"Jo\",\"John\",\"0\""}))),
              0);
    ASSERT_EQ(EnglishBookNameList.GetSize(), 2);
    EXPECT_STREQ(EnglishBookNameList.GetAt(0)->Name, "");
    EXPECT_EQ(EnglishBookNameList.GetAt(0)->NameNumber, 1);
    EXPECT_EQ(BookNameListsVersion(), 4u);
    // The first three texts name no book. If the empty name matched, 1:1 would be read as a
    // reference to name number 1. The last text uses the two letters that MinChars asks for.
    for (const char* text : {"", " ", "1:1", "Jo 3:16"}) {
        // A new object and position for each text, so a failed parse can't show the range or
        // position of an earlier one.
        cBibleReference ref;
        int position = 0;
        const int result = ref.ParseRefList(text, position);
        const BibleRange* range = ref.GetFirstRange();
        if (text[0] == 'J') {
            EXPECT_EQ(result, 0) << text;
            ASSERT_NE(range, nullptr) << text;
            EXPECT_EQ(range->startBook, 43) << text;
        } else {
            // A text without a book fails with 1, leaves the position at 0 and yields no range.
            EXPECT_EQ(result, 1) << text;
            EXPECT_EQ(position, 0) << text;
            EXPECT_EQ(range, nullptr) << text;
        }
    }
}

TEST_F(BibleRefLoadersTest, CarriageReturnsAndLongLinesAreRead) {
    // Long enough that a row doesn't fit a small fixed line buffer, so a loader has to put the
    // line together from several reads.
    std::string name(5000, 'x');
    // Line ends are mixed on purpose: the marker lines end in a plain newline, the header and
    // column lines have one carriage return before it, and the data row has two.
    std::string text =
        Section("SpanishBookNameList", "Version=3\r\nCount=1\r\n",
                "\"Name\",\"MinChars\",\"NameNumber\",\"PrefShort?\",\"PrefLong?\"\r",
                {"\"" + name + "\",\"2\",\"43\",\"1\",\"1\"\r\r"});
    EXPECT_EQ(LoadSpanishBookNameList(Open(text)), 0);
    ASSERT_EQ(SpanishBookNameList.GetSize(), 1);
    // Comparing the full 5000 characters shows that the name was neither cut nor split.
    EXPECT_EQ(std::string(SpanishBookNameList.GetAt(0)->Name), name);
}

}  // namespace
