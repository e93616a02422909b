/*
 * Checks the global tables behind Bible references (book names, translations, their book lists,
 * categories and the verse map) and the lookups and registrations that work on them. Two
 * numberings meet here: a name number stands for a title, while several book numbers can share
 * that title, and the translation decides which of them applies. Psalms, name 19, is book 19 with
 * no translation but book 151 in translation 20. Translation numbers start at 1 and their book
 * rows at 0, so a registered translation becomes number 45 and row 44. Because registration
 * changes shared tables, the tests run in a fixture that resets them on both sides.
 */
#include "bibleref/BibleRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// The reset before a test gives it the built-in 44 translations, which the tests that expect a
// first registration to return 45 depend on. The reset afterwards keeps registered rows from
// reaching tests in the same process that do not use this fixture.
class BibleRefTest : public ::testing::Test {
protected:
    void SetUp() override { ResetBibleRefTables(); }
    void TearDown() override { ResetBibleRefTables(); }
};

// Gives the sort key the name lists are checked by: the first byte, lower-cased as Latin-1. The
// cast comes first because a plain char may be signed, which would make 0xC9 negative and sort it
// before 'A'. Adding 0x20 turns 0xC9 into 0xE9; 0xD7 is left out because it is the multiplication
// sign, not a letter. An empty name gives 0.
unsigned char FoldFirst(const char* name) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    return c;
}

TEST_F(BibleRefTest, BuiltInCountsAndVersions) {
    EnsureBookNameLists();
    EnsureTranslationList();
    EnsureBibleBooks();
    EnsureBookCategories();
    EXPECT_EQ(EnglishBookNameList.GetSize(), 274);
    EXPECT_EQ(SpanishBookNameList.GetSize(), 150);
    EXPECT_EQ(CountBookNumbers(), 166);
    // The array is indexed by book number minus one, so index 166 is the entry just after the last
    // book, 166, and holds the end mark 255. The total order ends the same way, with -1 at index
    // 166.
    EXPECT_EQ(GetBookNumToNameNum()[166], 255);
    EXPECT_EQ(TranslationList.GetSize(), 52);
    EXPECT_EQ(BibleBooks.GetSize(), 44);
    EXPECT_EQ(NameNumberToBookCategories.GetSize(), 98);
    EXPECT_EQ(GetTotalOrderOnBookNumber()[166], -1);

    // These values depend on the four Ensure calls above and on nothing having been registered.
    // ResetRestoresEverything expects the same numbers for the counters it reads again.
    EXPECT_EQ(BookNameListsVersion(), 2u);
    EXPECT_EQ(BookNumToNameNumVersion(), 2u);
    EXPECT_EQ(TranslationListVersion(), 5u);
    EXPECT_EQ(BibleBooksVersion(), 4u);
    EXPECT_EQ(VerseMapVersion(), 2u);
    EXPECT_EQ(BookCategoriesVersion(), 1u);
    EXPECT_EQ(TotalOrderVersion(), 1u);
}

// Order is compared by folded first byte alone, so names that share a first letter may stand in
// any order among themselves.
TEST_F(BibleRefTest, NameListsAreSortedAndEveryNameHasShortAndLongRows) {
    for (int language : {1033, 10}) {
        const cBibleRefRows<BookNameEntry>& list = BookNameListForLanguage(language);
        std::set<int> numbers, shortRows, longRows;
        for (int i = 0; i < list.GetSize(); i++) {
            const BookNameEntry* row = list.GetAt(i);
            ASSERT_NE(row, nullptr);
            ASSERT_GT(std::strlen(row->Name), 0u);
            if (i > 0) {
                EXPECT_LE(FoldFirst(list.GetAt(i - 1)->Name), FoldFirst(row->Name)) << i;
            }
            numbers.insert(row->NameNumber);
            if (row->Flags & kBookNamePrefShort) shortRows.insert(row->NameNumber);
            if (row->Flags & kBookNamePrefLong) longRows.insert(row->NameNumber);
            if (language == 10) {
                EXPECT_FALSE(row->Flags & kBookNamePrefFoundersShort);
            }
        }
        // Both flag sets are filled from the same rows as numbers, so they can only be equal to it
        // or smaller. Equality therefore proves that no name number lacks a row marked short or a
        // row marked long.
        EXPECT_EQ(numbers, shortRows) << language;
        EXPECT_EQ(numbers, longRows) << language;
    }
    // The list for every id but 10 is the English one; Latin-1 stays Latin-1.
    EXPECT_EQ(&BookNameListForLanguage(13), &EnglishBookNameList);
    // The escape \xF3 ends where it should because the next character, n, is not a hex digit. A
    // following letter from a to f would be swallowed into the escape.
    EXPECT_STREQ(SpanishBookNameList.GetAt(2)->Name, "1 Cr\xF3nicas");
    EXPECT_EQ(static_cast<unsigned char>(SpanishBookNameList.GetAt(149)->Name[0]), 0xC9);
}

TEST_F(BibleRefTest, EveryListedBookHasANameNumberAndCategories) {
    EnsureBibleBooks();
    for (int t = 1; t <= BibleBooks.GetSize(); t++) {
        std::set<int> seen;
        for (int p = 0; p < BibleBooksRow::kSlots; p++) {
            int book = BookAtPositionInTranslation(p, t);
            if (book == -1) {
                // The first -1 ends a translation's list. Position 100, one past the 100 books
                // that a registered row can keep (see BookListPieces), has to answer -1 too.
                // BookAtPosition counts translations from 0, hence t - 1.
                EXPECT_EQ(BookAtPosition(t - 1, 100), -1);
                break;
            }
            EXPECT_GE(book, 1);
            EXPECT_LE(book, 166);
            // A zero here would mean that a translation lists an unassigned number such as 103 or
            // 104, which has no title to show.
            EXPECT_NE(NameNumberOfBook(book), 0) << "translation " << t << " book " << book;
            const BookCategoryEntry* c = GetBookCategories(NameNumberOfBook(book));
            ASSERT_NE(c, nullptr);
            EXPECT_NE(c->GeneralCategory, 255) << book;
            // insert reports false in second when the book is already in the set, so a repeated
            // book within one translation fails here. The set is rebuilt for each translation,
            // since different translations do share books.
            EXPECT_TRUE(seen.insert(book).second) << "translation " << t << " repeats " << book;
        }
    }
    EXPECT_EQ(NameNumberOfBook(103), 0);
    EXPECT_EQ(NameNumberOfBook(104), 0);
    EXPECT_EQ(NameNumberOfBook(0), 0);
    EXPECT_EQ(NameNumberOfBook(167), 0);
    // The category table has 98 rows for name numbers 0 to 97, so 98 is the first one outside it.
    // Out-of-range numbers give null, which callers have to test before reading a category.
    EXPECT_EQ(GetBookCategories(98), nullptr);
    EXPECT_EQ(GetBookCategories(-1), nullptr);
}

// Several rows may carry the same translation number, as KJV and KJVEC both do with 1; that is how
// 52 rows serve 44 translations. The preferred flag picks one row among them.
TEST_F(BibleRefTest, TranslationRowsKeepLongerAbbreviationsFirst) {
    EnsureTranslationList();
    std::set<int> preferred;
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry* a = TranslationList.GetAt(i);
        EXPECT_EQ(a->Redefinable, 0);
        EXPECT_GE(a->Number, 1);
        EXPECT_LE(a->Number, 44);
        if (a->Preferred) {
            EXPECT_TRUE(preferred.insert(a->Number).second) << a->Number;
        }
        for (int j = i + 1; j < TranslationList.GetSize(); j++) {
            const cQString& b = TranslationList.GetAt(j)->Abbreviation;
            // No later row may extend an earlier one: the earlier would win.
            bool extends =
                b.GetLength() > a->Abbreviation.GetLength() &&
                b.CompareNoCase(a->Abbreviation.GetData(), a->Abbreviation.GetLength()) == 0;
            EXPECT_FALSE(extends) << a->Abbreviation.GetData() << " before " << b.GetData();
        }
    }
    // Numbers lie between 1 and 44 and none was inserted twice, so a size of 44 means that each
    // translation has exactly one preferred row.
    EXPECT_EQ(preferred.size(), 44u);
}

// Translation 0 means none is chosen, and the lookup then returns the first book number carrying
// the name. With a translation, the answer comes from its own book list, so name 43 gives 166 in
// translation 39. The result is 0 when the translation lacks the book, when its number is out of
// range, or when no book has the name.
TEST_F(BibleRefTest, BookNumberForName) {
    struct Case {
        int nameNumber, translation, book;
    } cases[] = {
        {43, 39, 166},              // John in RP2005
        {64, 2, 69},                // 3 John in NASB
        {19, 20, 151},              // Psalms in NVI
        {19, 0, 19},   {1, 35, 0},  // Genesis in SBLGNT
        {1, 45, 0},                 // no translation 45
        {1, -1, 0},                 // no negative translation
        {72, 0, 74},                // Wisdom: the first book number with the name
        {0, 0, 103},                // the unassigned books carry name number 0
        {97, 6, 97},                // Esther (Greek) in NRSV
        {66, 8, 70},                // Revelation in NLT
        {200, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BookNumberForName(c.nameNumber, c.translation), c.book)
            << c.nameNumber << " in " << c.translation;
    }
}

// Positions count from 0 and -1 means not listed, so a result of 0 is a valid find: book 67 opens
// translation 1, which puts book 1 at position 1. Running the same cases on both paths shows that
// building the cache changes no answer, including those for bad books and translations.
TEST_F(BibleRefTest, PositionsAgreeWithAndWithoutTheCache) {
    struct Case {
        int book, translation, position;
    } cases[] = {
        {1, 1, 1},   {67, 1, 0},  {68, 1, 67},  {0, 1, -1},   {167, 1, -1}, {1, 0, -1},
        {1, 45, -1}, {1, -3, -1}, {166, 39, 4}, {43, 39, -1}, {1, 35, -1},  {88, 6, 54},
    };
    for (bool cached : {false, true}) {
        if (cached) {
            MakeTranslationBookCache();
        } else {
            FreeTranslationBookCache();
        }
        for (const Case& c : cases) {
            EXPECT_EQ(PositionInTranslation(c.book, c.translation), c.position)
                << c.book << " in " << c.translation << (cached ? " cached" : " scanned");
            EXPECT_EQ(IsBookInTranslation(c.book, c.translation), c.position != -1);
        }
    }
    // The two lookups take their arguments in opposite order. BookAtPosition has the zero-based
    // translation row first and the position second; BookAtPositionInTranslation has the position
    // first and the one-based number second. Thus (0, 1) gives book 1 from the former and book 67
    // from the latter.
    EXPECT_EQ(BookAtPosition(0, 1), 1);
    EXPECT_EQ(BookAtPosition(0, 68), -1);
    EXPECT_EQ(BookAtPosition(0, 100), -1);
    EXPECT_EQ(BookAtPosition(0, 101), -1);
    EXPECT_EQ(BookAtPosition(0, -1), -1);
    EXPECT_EQ(BookAtPosition(-1, 0), -1);
    EXPECT_EQ(BookAtPosition(44, 0), -1);
    EXPECT_EQ(BookAtPositionInTranslation(0, 1), 67);
    EXPECT_EQ(BookAtPositionInTranslation(0, 0), -1);
    EXPECT_EQ(BookAtPositionInTranslation(0, 45), -1);
}

TEST_F(BibleRefTest, CacheAndScanAgreeOnEveryBookOfEveryTranslation) {
    EnsureBibleBooks();
    // Rows are translation number minus one. The 167 columns leave room for book 0, an invalid
    // number on which the two paths must agree as well. The scanned answers are stored before the
    // cache is built and serve as the reference.
    int expected[44][167];
    FreeTranslationBookCache();
    for (int t = 1; t <= 44; t++) {
        for (int b = 0; b <= 166; b++) expected[t - 1][b] = PositionInTranslation(b, t);
    }
    MakeTranslationBookCache();
    for (int t = 1; t <= 44; t++) {
        for (int b = 0; b <= 166; b++) {
            ASSERT_EQ(PositionInTranslation(b, t), expected[t - 1][b]) << b << " in " << t;
        }
    }
}

// Filling a cache from left to right and overwriting would leave 2, the last position of book 40,
// where a scan stops at 0. The cache has to keep the first position it meets.
TEST_F(BibleRefTest, ABookListedTwiceAnswersItsFirstPosition) {
    int t = RegisterBookTranslation("DUP", "Twice", "40,41,40,42");
    ASSERT_EQ(t, 45);
    for (bool cached : {false, true}) {
        if (cached) {
            MakeTranslationBookCache();
        } else {
            FreeTranslationBookCache();
        }
        EXPECT_EQ(PositionInTranslation(40, t), 0);
        EXPECT_EQ(PositionInTranslation(42, t), 3);
    }
}

TEST_F(BibleRefTest, OutOfRangeBooksInARowAreNotCached) {
    // Book slots hold any 16-bit value; only 1..166 have a cache byte.
    int t = RegisterBookTranslation("BIG", "Big numbers", "300,1,32767,2");
    ASSERT_EQ(t, 45);
    MakeTranslationBookCache();
    // The large numbers still take up positions 0 and 2, so books 1 and 2 stay at 1 and 3. Writing
    // cache bytes for 300 or 32767 would land outside the range that has them.
    EXPECT_EQ(PositionInTranslation(1, t), 1);
    EXPECT_EQ(PositionInTranslation(2, t), 3);
    EXPECT_EQ(BookAtPositionInTranslation(0, t), 300);
    EXPECT_EQ(BookNumberForName(1, t), 1);
}

// The position is both input and output: a match moves it just past the abbreviation, so "John
// (NIV)" from 6 ends at 9, and a failure leaves it as it was. A start at the end of the text,
// beyond it or below 0 simply fails. Case is ignored, and what follows is not looked at, as
// "rvr95ec" ends at 7.
TEST_F(BibleRefTest, MatchTranslationAbbrev) {
    struct Case {
        const char* text;
        int start;
        bool found;
        int number, end;
    } cases[] = {
        {"kjvec 3", 0, true, 1, 5},  {"KJV", 0, true, 1, 3},        {"NIrV", 0, true, 23, 4},
        {"xyz", 0, false, 0, 0},     {"John (NIV)", 6, true, 3, 9}, {"", 0, false, 0, 0},
        {"KJV", 3, false, 0, 3},     {"KJV", 4, false, 0, 4},       {"KJV", -1, false, 0, -1},
        {"rvr95ec", 0, true, 32, 7}, {"GWT", 0, true, 28, 3},       {"NAB", 0, true, 7, 3},
        {"NABRE", 0, true, 31, 5},
    };
    for (const Case& c : cases) {
        // Starting from -7 shows that a failed match really writes 0 to the number instead of
        // leaving the caller's value.
        int position = c.start, number = -7;
        EXPECT_EQ(MatchTranslationAbbrev(c.text, position, number), c.found) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(position, c.end) << c.text;
    }
    int position = 0, number = 0;
    EXPECT_FALSE(MatchTranslationAbbrev(nullptr, position, number));
}

// This lookup distinguishes case: "KJV" names a built-in row and is refused, while "kjv" counts as
// unknown. Unknown abbreviations and those already registered are both redefinable.
TEST_F(BibleRefTest, IsTranslationRedefinable) {
    EXPECT_FALSE(IsTranslationRedefinable("KJV"));
    EXPECT_FALSE(IsTranslationRedefinable("KJVEC"));
    EXPECT_TRUE(IsTranslationRedefinable("kjv"));
    EXPECT_TRUE(IsTranslationRedefinable("ABC"));
    ASSERT_EQ(RegisterBookTranslation("ABC", "A Bible", "1"), 45);
    EXPECT_TRUE(IsTranslationRedefinable("ABC"));
}

TEST_F(BibleRefTest, CountsAndTotalOrder) {
    EXPECT_EQ(CountBookNumbers(), 166);
    EXPECT_EQ(TotalOrderOfBook(1), 1);
    EXPECT_EQ(TotalOrderOfBook(40), 58);
    EXPECT_EQ(TotalOrderOfBook(67), 0);
    EXPECT_EQ(TotalOrderOfBook(103), 87);
    EXPECT_EQ(TotalOrderOfBook(166), 61);
    // Book 167 reads the end mark at index 166 and so gives -1. Numbers beyond that or below 1
    // give 0, as does book 67, so 0 alone does not tell a bad number from a real book.
    EXPECT_EQ(TotalOrderOfBook(167), -1);
    EXPECT_EQ(TotalOrderOfBook(168), 0);
    EXPECT_EQ(TotalOrderOfBook(0), 0);
    EXPECT_EQ(TotalOrderOfBook(-5), 0);
}

// Returns the list index of an abbreviation, or -1. The match is exact in case: once "abc" has
// replaced "ABC", looking for "ABC" finds nothing. An index holds just until the next
// registration, which may insert or remove rows.
int FindAbbrev(const char* abbreviation) {
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        if (TranslationList.GetAt(i)->Abbreviation == abbreviation) return i;
    }
    return -1;
}

TEST_F(BibleRefTest, RegisterAddsReplacesAndKeepsPrefixOrder) {
    EXPECT_EQ(RegisterBookTranslation("ABC", "A Bible", "1,2,3"), 45);
    EXPECT_EQ(BookAtPosition(44, 2), 3);
    EXPECT_EQ(BookAtPosition(44, 3), -1);
    EXPECT_EQ(TranslationList.GetSize(), 53);
    const TranslationEntry* row = TranslationList.GetAt(FindAbbrev("ABC"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Number, 45);
    EXPECT_EQ(row->Preferred, 1);
    EXPECT_EQ(row->Redefinable, 1);
    EXPECT_EQ(row->Name, "A Bible");
    EXPECT_EQ(PositionInTranslation(3, 45), 2);

    // Again (in another case): the row and its books are replaced, the number kept.
    EXPECT_EQ(RegisterBookTranslation("abc", "Another", "5,6"), 45);
    EXPECT_EQ(TranslationList.GetSize(), 53);
    EXPECT_EQ(BibleBooks.GetSize(), 45);
    EXPECT_EQ(FindAbbrev("ABC"), -1);
    EXPECT_EQ(BookAtPosition(44, 0), 5);
    EXPECT_EQ(PositionInTranslation(3, 45), -1);
    EXPECT_EQ(PositionInTranslation(6, 45), 1);

    // A longer abbreviation goes just before its prefix.
    EXPECT_EQ(RegisterBookTranslation("NIVX", "X", "1"), 46);
    // The resulting order is NIVEC, NIVX, NIV. If NIV came before NIVX, the match below would stop
    // at position 3 with translation 3 instead of reaching 4 with 46.
    EXPECT_EQ(FindAbbrev("NIVX") + 1, FindAbbrev("NIV"));
    EXPECT_EQ(FindAbbrev("NIVEC") + 1, FindAbbrev("NIVX"));
    int position = 0, number = 0;
    EXPECT_TRUE(MatchTranslationAbbrev("NIVX 3:16", position, number));
    EXPECT_EQ(number, 46);
    EXPECT_EQ(position, 4);
}

// Numbers above 44 are not permanent. BBB was given 46 and becomes 45 here, so a number kept from
// an earlier call can later point to another translation. The abbreviation's row and the book row
// must move together, which the lookups under 45 and 46 confirm.
TEST_F(BibleRefTest, ReplacingAnEarlierRegistrationRenumbersLaterOnes) {
    ASSERT_EQ(RegisterBookTranslation("AAA", "first", "1"), 45);
    ASSERT_EQ(RegisterBookTranslation("BBB", "second", "2"), 46);
    // AAA is replaced: its row and book row go, BBB moves down, AAA comes last.
    EXPECT_EQ(RegisterBookTranslation("AAA", "again", "3"), 46);
    EXPECT_EQ(TranslationList.GetAt(FindAbbrev("BBB"))->Number, 45);
    EXPECT_EQ(BookAtPositionInTranslation(0, 45), 2);
    EXPECT_EQ(BookAtPositionInTranslation(0, 46), 3);
    EXPECT_EQ(BookNumberForName(2, 45), 2);
}

// Registering a built-in abbreviation in any case returns its existing number and discards the new
// title and books. An empty or null abbreviation returns 0 and adds nothing.
TEST_F(BibleRefTest, BuiltInRowsAreNeverRemovedOrRenumbered) {
    struct Case {
        const char* abbreviation;
        int result;
    } cases[] = {{"KJV", 1}, {"kjv", 1},   {"Kjvec", 1}, {"NIV", 3},
                 {"niv", 3}, {"nirv", 23}, {"", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(RegisterBookTranslation(c.abbreviation, "T", "1,2"), c.result) << c.abbreviation;
        EXPECT_EQ(TranslationList.GetSize(), 52) << c.abbreviation;
        EXPECT_EQ(BibleBooks.GetSize(), 44) << c.abbreviation;
    }
    EXPECT_EQ(RegisterBookTranslation(nullptr, "T", "1"), 0);
    EXPECT_EQ(TranslationList.GetSize(), 52);
    // Had the list "1,2" been stored for translation 1, position 1 would hold book 2. It still
    // holds book 1, after book 67 at position 0.
    EXPECT_EQ(BookAtPositionInTranslation(1, 1), 1);
    EXPECT_EQ(BookAtPositionInTranslation(68, 1), -1);
}

// A row keeps the first 100 books and drops the rest. Within the limit, each comma-separated piece
// takes a position even if it is unusable, so later books do not shift: "x7" and the empty piece
// become 0, and "12abc" is read as 12 from its leading digits.
TEST_F(BibleRefTest, BookListPieces) {
    std::string list;
    for (int i = 1; i <= 120; i++) list += (i > 1 ? "," : "") + std::to_string(i);
    int t = RegisterBookTranslation("LONG", "Long", list.c_str());
    EXPECT_EQ(BookAtPositionInTranslation(99, t), 100);
    EXPECT_EQ(BookAtPositionInTranslation(100, t), -1);

    t = RegisterBookTranslation("ODD", "Odd", "x7,12abc,,40000,7");
    EXPECT_EQ(BookAtPositionInTranslation(0, t), 0);
    EXPECT_EQ(BookAtPositionInTranslation(1, t), 12);
    EXPECT_EQ(BookAtPositionInTranslation(2, t), 0);
    EXPECT_EQ(BookAtPositionInTranslation(3, t), 0);  // too large for a book slot
    EXPECT_EQ(BookAtPositionInTranslation(4, t), 7);
    EXPECT_EQ(BookAtPositionInTranslation(5, t), -1);
}

// The last argument chooses the output encoding: true for UTF-8, false for Latin-1. The two bytes
// C3 B3 become the single byte F3, while CE B1, a Greek letter that Latin-1 lacks, becomes one
// question mark.
TEST_F(BibleRefTest, RegisteredTitlesKeepTheirUTF8) {
    int t = RegisterBookTranslation("RVX", "Reina-Valera Actualizaci\xC3\xB3n \xCE\xB1", "1");
    const TranslationEntry& row = *TranslationList.GetAt(FindAbbrev("RVX"));
    ASSERT_EQ(row.Number, t);
    cQString utf8, latin1;
    AppendTranslationText(utf8, row, true, true);
    AppendTranslationText(latin1, row, true, false);
    EXPECT_EQ(utf8, "Reina-Valera Actualizaci\xC3\xB3n \xCE\xB1");
    EXPECT_EQ(latin1, "Reina-Valera Actualizaci\xF3n ?");

    const TranslationEntry& nvi = *TranslationList.GetAt(FindAbbrev("NVI"));
    // The text is appended, so the strings have to be emptied before they are used for a second
    // row.
    utf8.MakeEmpty();
    latin1.MakeEmpty();
    AppendTranslationText(utf8, nvi, true, true);
    AppendTranslationText(latin1, nvi, true, false);
    EXPECT_EQ(utf8, "Nuevo Versi\xC3\xB3n Internacional");
    EXPECT_EQ(latin1, "Nuevo Versi\xF3n Internacional");
}

TEST_F(BibleRefTest, ResetRestoresEverything) {
    RegisterBookTranslation("ABC", "A Bible", "1,2,3");
    // Removing a row by hand damages a table that registration does not touch, so the count of 274
    // below shows that the reset rebuilds the name lists as well.
    EnglishBookNameList.RemoveAt(0);
    ResetBibleRefTables();
    EXPECT_EQ(FindAbbrev("ABC"), -1);
    EXPECT_EQ(TranslationList.GetSize(), 52);
    EXPECT_EQ(BibleBooks.GetSize(), 44);
    EXPECT_EQ(EnglishBookNameList.GetSize(), 274);
    EXPECT_EQ(BookNumberForName(1, 45), 0);
    EXPECT_EQ(PositionInTranslation(1, 45), -1);
    EXPECT_EQ(PositionInTranslation(1, 1), 1);
    EXPECT_EQ(BookNameListsVersion(), 2u);
    EXPECT_EQ(TranslationListVersion(), 5u);
    EXPECT_EQ(BibleBooksVersion(), 4u);
    EXPECT_EQ(VerseMapVersion(), 2u);
    EXPECT_EQ(BookCategoriesVersion(), 1u);
    // After a reset a new registration takes 45 again.
    EXPECT_EQ(RegisterBookTranslation("XYZ", "X", "1"), 45);
}

}  // namespace

namespace {

// Looks for a row equal in all its bytes. memcmp would also compare padding, so this works as long
// as VerseMapEntry has none; a new field that introduces some could make equal rows look
// different.
bool HasRow(const VerseMapEntry& r) {
    for (int i = 0; i < VerseMap.GetSize(); i++) {
        if (std::memcmp(VerseMap.GetAt(i), &r, sizeof r) == 0) return true;
    }
    return false;
}

TEST_F(BibleRefTest, VerseMapOrderPairsAndTellingRows) {
    EnsureVerseMap();
    ASSERT_GT(VerseMap.GetSize(), 0);
    std::set<std::pair<int, int>> pairs;
    for (int i = 0; i < VerseMap.GetSize(); i++) {
        const VerseMapEntry& r = *VerseMap.GetAt(i);
        if (i > 0) {
            const VerseMapEntry& p = *VerseMap.GetAt(i - 1);
            // Rows must be grouped by source book with chapters never falling inside a group.
            // Verse order within a chapter is not required here.
            ASSERT_TRUE(p.FromBookNum < r.FromBookNum ||
                        (p.FromBookNum == r.FromBookNum && p.FromChapNum <= r.FromChapNum))
                << "row " << i;
        }
        EXPECT_GE(r.StartVerseNum, 1) << i;
        EXPECT_LE(r.StartVerseNum, r.EndVerseNum) << i;
        EXPECT_GE(r.ToVerseNum, 1) << i;
        EXPECT_TRUE(r.Relative >= -1 && r.Relative <= 1) << i;
        EXPECT_NE(r.FromBookNum, r.ToBookNum) << i;
        EXPECT_NE(NameNumberOfBook(r.FromBookNum), 0) << i;
        EXPECT_NE(NameNumberOfBook(r.ToBookNum), 0) << i;
        pairs.insert({r.FromBookNum, r.ToBookNum});
    }
    // A verse converted from one book to another must be convertible back, so each pair of books
    // needs at least one row in the opposite direction.
    for (const auto& [from, to] : pairs) {
        EXPECT_TRUE(pairs.count({to, from})) << from << " to " << to << " has no way back";
    }
    // The last value gives the direction in which target verses run. In the row from book 7,
    // chapter 20, verses 22 to 23 start at 23 and go by -1, so 22 becomes 23 and 23 becomes 22. A
    // value of 1 counts upwards: 32:1 in book 1 becomes 32:2 in book 112.
    const VerseMapEntry telling[] = {
        {1, 31, 55, 55, 112, 32, 1, 0},   {1, 32, 1, 250, 112, 32, 2, 1},
        {7, 20, 22, 23, 106, 20, 23, -1}, {106, 20, 22, 23, 7, 20, 23, -1},
        {75, 1, 28, 29, 96, 1, 30, 0},    {166, 22, 53, 53, 43, 7, 53, 0},
        {166, 23, 1, 250, 43, 8, 1, 1},   {43, 1, 1, 1, 166, 1, 1, 0},
        {91, 13, 1, 250, 79, 1, 1, 1},    {92, 6, 51, 250, 77, 6, 52, 1},
    };
    for (const VerseMapEntry& r : telling) {
        EXPECT_TRUE(HasRow(r)) << int(r.FromBookNum) << " " << int(r.FromChapNum) << " to "
                               << int(r.ToBookNum);
    }
    // Every book of every built-in translation that is a variant of another
    // book can be reached from it.
    for (int book = 69; book <= 166; book++) {
        // With translation 0 this gives the first book number of the same title. Book 166 has name
        // 43, so the pair 43 to 166 must exist, while book 74 is itself the first for its name and
        // is skipped. The test for name 0 matters for 104, which would otherwise be taken for a
        // variant of 103.
        int usual = BookNumberForName(NameNumberOfBook(book), 0);
        if (NameNumberOfBook(book) == 0 || usual == book || book == 88) continue;  // 88: Psalm 151
        EXPECT_TRUE(pairs.count({usual, book})) << usual << " to " << book;
    }
}

TEST_F(BibleRefTest, VerseMapByTargetIsStableByTargetBook) {
    EnsureVerseMap();
    ASSERT_EQ(VerseMapByTarget.GetSize(), VerseMap.GetSize());
    // The copy shares its rows with the table; equal targets keep table order.
    std::map<const VerseMapEntry*, int> index;
    for (int i = 0; i < VerseMap.GetSize(); i++) index[VerseMap.GetAt(i)] = i;
    for (int i = 0; i < VerseMapByTarget.GetSize(); i++) {
        ASSERT_TRUE(index.count(VerseMapByTarget.GetAt(i))) << i;
    }
    // Target books must not fall, and within one target the table index must strictly rise.
    // Together with the equal sizes and the membership check above, this means that each table row
    // occurs exactly once.
    for (int i = 1; i < VerseMapByTarget.GetSize(); i++) {
        const VerseMapEntry* a = VerseMapByTarget.GetAt(i - 1);
        const VerseMapEntry* b = VerseMapByTarget.GetAt(i);
        ASSERT_LE(a->ToBookNum, b->ToBookNum);
        if (a->ToBookNum == b->ToBookNum) {
            ASSERT_LT(index[a], index[b]);
        }
    }
    // Dropping the sorted list must not destroy the rows, since VerseMap still uses them; the
    // rebuild then has to reach the same size again.
    FreeVerseMapByTarget();
    EXPECT_TRUE(VerseMapByTarget.IsEmpty());
    BuildVerseMapByTarget();
    EXPECT_EQ(VerseMapByTarget.GetSize(), VerseMap.GetSize());
}

}  // namespace
