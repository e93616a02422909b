/*
 * Keeps the lookup tables that tie book numbers to names, translations, categories and verse
 * mappings, and answers queries on them. A row table is filled with built-in rows when a lookup
 * finds it empty, so rows loaded beforehand stay; the two plain arrays start on built-in data and
 * can be swapped. Translation number n stands for row n - 1 of BibleBooks, and
 * RegisterBookTranslation keeps that link when it adds or replaces a translation. Positions of
 * books come from a byte cache over BibleBooks, which has to be freed and made again whenever
 * those rows change.
 */
#include "bibleref/BibleRef.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bibleref/BibleRefData.h"
#include "bibleref/BibleRefState.h"
#include "classlib/QObjectArray.h"

// The tables are constant-initialised, so they exist before any other static
// initialiser can reach them and are destroyed at exit.
constinit cBibleRefRows<BookNameEntry> EnglishBookNameList;
constinit cBibleRefRows<BookNameEntry> SpanishBookNameList;
constinit cBibleRefRows<TranslationEntry> TranslationList;
constinit cBibleRefRows<BibleBooksRow> BibleBooks;
constinit cBibleRefRows<VerseMapEntry> VerseMap;
// Holds the same row pointers as VerseMap, in ToBookNum order, so it has to be emptied before the
// rows of VerseMap are freed.
constinit cBibleRefRows<VerseMapEntry> VerseMapByTarget(false);
constinit cBibleRefRows<BookCategoryEntry> NameNumberToBookCategories;

namespace {

// Versions reported while a table holds its built-in rows; the setters and Replace functions put
// the version of loaded data in their place.
constexpr uint32_t kNameListsBuiltInVersion = 2;
constexpr uint32_t kBookNumToNameNumBuiltInVersion = 2;
constexpr uint32_t kTranslationListBuiltInVersion = 5;
constexpr uint32_t kBibleBooksBuiltInVersion = 4;
constexpr uint32_t kVerseMapBuiltInVersion = 2;
constexpr uint32_t kBookCategoriesBuiltInVersion = 1;
constexpr uint32_t kTotalOrderBuiltInVersion = 1;

constexpr int kCacheRowBytes = 167;  // byte 0: row built; bytes 1..166: positions
// Book b has its position in byte b of a cache row, with no subtraction, so a row needs 1 + 166
// bytes. A change here has to go with kCacheRowBytes.
constexpr int kCachedBooks = 166;
constexpr int kMaxBookListPieces = 100;
// Numbers are also row indexes plus one, so this limits how many BibleBooks rows registration may
// lead to.
constexpr int kMaxTranslationNumber = 255;  // TranslationEntry::Number is a byte

uint32_t g_nameListsVersion = 0;
uint32_t g_englishVersion = 0;
uint32_t g_spanishVersion = 0;
uint32_t g_translationListVersion = 0;
uint32_t g_bibleBooksVersion = 0;
uint32_t g_verseMapVersion = 0;
uint32_t g_bookCategoriesVersion = 0;

// BookNumToNameNum or TotalOrderOnBookNumber: the built-in array or a loaded
// replacement (made with new[], freed when replaced, reset or at exit), the
// number of entries before its terminator and its version.
template <typename Entry>
struct cPlainArray {
    // Being constexpr, this allows the constinit objects below. The entries point at the built-in
    // array from the start, so readers need no filling step.
    constexpr cPlainArray(const Entry* builtInEntries, uint32_t builtInVersion, Entry end)
        : builtIn(builtInEntries),
          builtInVersion(builtInVersion),
          terminator(end),
          entries(builtInEntries),
          version(builtInVersion) {}
    // A copy would hold the same loaded array, and both destructors would delete it.
    cPlainArray(const cPlainArray&) = delete;
    cPlainArray& operator=(const cPlainArray&) = delete;
    ~cPlainArray() { FreeLoaded(); }

    // Takes ownership of loaded, which must not be the array already held, because that one is
    // freed first. The count stops at the terminator or at n: with terminator 255, {5, 9, 255, 7}
    // and n = 4 give a count of 2.
    void Replace(const Entry* loaded, int n, uint32_t loadedVersion) {
        FreeLoaded();
        entries = loaded;
        count = 0;
        while (count < n && loaded[count] != terminator) count++;
        version = loadedVersion;
    }
    void Reset() {
        FreeLoaded();
        entries = builtIn;
        count = kBuiltInBookCount;
        version = builtInVersion;
    }
    // Comparing with builtIn tells whether the array is owned. Pointing entries back at builtIn
    // makes a second call harmless, but count and version keep their old values, so Replace and
    // Reset set them afterwards.
    void FreeLoaded() {
        if (entries != builtIn) delete[] entries;
        entries = builtIn;
    }

    const Entry* const builtIn;
    const uint32_t builtInVersion;
    const Entry terminator;
    const Entry* entries;
    int count = kBuiltInBookCount;
    uint32_t version;
};

constinit cPlainArray<unsigned char> g_bookNumToNameNum(kBookNumToNameNum,
                                                        kBookNumToNameNumBuiltInVersion, 255);
constinit cPlainArray<int32_t> g_totalOrder(kTotalOrderOnBookNumber, kTotalOrderBuiltInVersion, -1);

unsigned char* g_translationBookCache = nullptr;
// The number of BibleBooks rows when the cache was made. PositionInTranslation scans the row
// itself for a translation beyond it.
int g_translationBookCacheRows = 0;

// The cache is freed at exit.
struct cTranslationBookCacheOwner {
    ~cTranslationBookCacheOwner() { delete[] g_translationBookCache; }
} g_translationBookCacheOwner;

// Fills an empty table with copies of built-in rows.
template <typename Row>
void FillRows(cBibleRefRows<Row>& table, const Row* rows, int count) {
    table.Reserve(count);
    for (int i = 0; i < count; i++) table.Add(new Row(rows[i]));
}

bool SameIgnoringCase(const cQString& a, const char* b) {
    return cQString::CompareChars(a.GetData(), b, true) == 0;
}

// The leading decimal digits of a book-list piece; 0 when it starts with no
// digit or the value does not fit a book slot.
int16_t BookListValue(const cQString& piece) {
    // Trailing text is ignored and leading text is not: "12a" gives 12, "a12" gives 0.
    if (!cQString::IsDigit(piece.GetAt(0))) return 0;
    int64_t value = 0;
    for (int i = 0; i < piece.GetLength() && cQString::IsDigit(piece.GetAt(i)); i++) {
        value = value * 10 + (piece.GetAt(i) - '0');
        // Tested after each digit, so value stays small however long the piece is. "32768" passes
        // 3276, reaches 32768, exceeds 32767 and gives 0.
        if (value > INT16_MAX) return 0;
    }
    return static_cast<int16_t>(value);
}

// Positions count from 0 and the first match wins; the list ends at -1 or after kSlots entries. In
// {1, 2, 5, -1} book 5 is at position 2.
int ScanPosition(const BibleBooksRow& row, int book) {
    for (int p = 0; p < BibleBooksRow::kSlots && row.Books[p] != -1; p++) {
        if (row.Books[p] == book) return p;
    }
    return -1;
}

}  // namespace

void FreeBibleRefRow(BookNameEntry* row) {
    // Name is deleted only when the row owns it; otherwise it points to storage that is not the
    // row's to free.
    if (row != nullptr && row->OwnsName) delete[] row->Name;
    delete row;
}
void FreeBibleRefRow(TranslationEntry* row) {
    delete row;
}
void FreeBibleRefRow(BibleBooksRow* row) {
    delete row;
}
void FreeBibleRefRow(VerseMapEntry* row) {
    delete row;
}
void FreeBibleRefRow(BookCategoryEntry* row) {
    delete row;
}

// ---- filling ------------------------------------------------------------------

void EnsureBookNameLists() {
    // The two lists are checked apart, so a loaded list is kept while the other gets its built-in
    // rows.
    if (!EnglishBookNameList.IsEmpty() && !SpanishBookNameList.IsEmpty()) return;
    if (EnglishBookNameList.IsEmpty()) {
        FillRows(EnglishBookNameList, kEnglishBookNames, kEnglishBookNameCount);
        g_englishVersion = kNameListsBuiltInVersion;
    }
    if (SpanishBookNameList.IsEmpty()) {
        FillRows(SpanishBookNameList, kSpanishBookNames, kSpanishBookNameCount);
        g_spanishVersion = kNameListsBuiltInVersion;
    }
    g_nameListsVersion = kNameListsBuiltInVersion;
}

void EnsureTranslationList() {
    if (!TranslationList.IsEmpty()) return;
    TranslationList.Reserve(kTranslationRowCount);
    for (const TranslationConstant& c : kTranslations) {
        auto* row = new TranslationEntry;
        row->Abbreviation = c.Abbreviation;
        row->Name = c.Name;
        row->Number = c.Number;
        row->Preferred = c.Preferred;
        // Marks the row as one that RegisterBookTranslation returns unchanged instead of
        // replacing. TextIsUTF8 = 0 makes AppendTranslationText treat its text as Latin-1.
        row->Redefinable = 0;
        row->TextIsUTF8 = 0;
        TranslationList.Add(row);
    }
    g_translationListVersion = kTranslationListBuiltInVersion;
}

void EnsureBibleBooks() {
    if (!BibleBooks.IsEmpty()) return;
    BibleBooks.Reserve(kBibleBooksRowCount);
    for (const int16_t* books : kBibleBooksRows) {
        auto* row = new BibleBooksRow;
        int n = 0;
        // Stopping at kSlots - 1 leaves at least one slot for the closing -1. A source of {1, 2,
        // -1} copies two books, and the fill below sets every slot from index 2 on to -1.
        for (; n < BibleBooksRow::kSlots - 1 && books[n] != -1; n++) row->Books[n] = books[n];
        std::fill(row->Books + n, row->Books + BibleBooksRow::kSlots, int16_t(-1));
        BibleBooks.Add(row);
    }
    g_bibleBooksVersion = kBibleBooksBuiltInVersion;
}

void EnsureBookCategories() {
    if (!NameNumberToBookCategories.IsEmpty()) return;
    FillRows(NameNumberToBookCategories, kBookCategories, kBookCategoryCount);
    g_bookCategoriesVersion = kBookCategoriesBuiltInVersion;
}

void EnsureVerseMap() {
    if (!VerseMap.IsEmpty()) return;
    FillRows(VerseMap, kVerseMapRows, kVerseMapRowCount);
    g_verseMapVersion = kVerseMapBuiltInVersion;
    // The index has to be emptied first: BuildVerseMapByTarget returns at once when it holds
    // anything, and would leave pointers to earlier rows.
    FreeVerseMapByTarget();
    BuildVerseMapByTarget();
}

void BuildVerseMapByTarget() {
    if (!VerseMapByTarget.IsEmpty() || VerseMap.IsEmpty()) return;
    // Inserting each row before the first row with a greater ToBookNum is a
    // stable sort by ToBookNum.
    std::vector<VerseMapEntry*> rows;
    rows.reserve(VerseMap.GetSize());
    for (int i = 0; i < VerseMap.GetSize(); i++) rows.push_back(VerseMap.GetAt(i));
    // Rows with equal ToBookNum keep their VerseMap order: A3, B1, C3, D1 become B1, D1, A3, C3.
    std::stable_sort(rows.begin(), rows.end(), [](const VerseMapEntry* a, const VerseMapEntry* b) {
        return a->ToBookNum < b->ToBookNum;
    });
    VerseMapByTarget.Reserve(static_cast<int>(rows.size()));
    for (VerseMapEntry* row : rows) VerseMapByTarget.Add(row);
    // Set whatever rows VerseMap holds, so the version of a loaded map has to be set after this
    // call.
    g_verseMapVersion = kVerseMapBuiltInVersion;
}

void FreeVerseMapByTarget() {
    VerseMapByTarget.RemoveAll();
}

// Does nothing while a cache exists. After a change to BibleBooks, FreeTranslationBookCache has to
// come first, or the old positions stay in use.
void MakeTranslationBookCache() {
    if (g_translationBookCache != nullptr) return;
    EnsureBibleBooks();
    g_translationBookCacheRows = BibleBooks.GetSize();
    size_t bytes = static_cast<size_t>(g_translationBookCacheRows) * kCacheRowBytes;
    g_translationBookCache = new unsigned char[bytes > 0 ? bytes : 1];
    // 0xFF serves twice: in byte 0 it says the row is not built yet, and in a book's byte it reads
    // as -1, not in this translation.
    std::memset(g_translationBookCache, 0xFF, bytes);
}

void FreeTranslationBookCache() {
    delete[] g_translationBookCache;
    g_translationBookCache = nullptr;
    g_translationBookCacheRows = 0;
}

// Empties everything before filling, because the Ensure functions leave a table with rows alone.
// Row pointers and loaded arrays obtained earlier are no longer valid afterwards.
void ResetBibleRefTables() {
    g_nameListsVersion = g_englishVersion = g_spanishVersion = 0;
    EnglishBookNameList.RemoveAll();
    SpanishBookNameList.RemoveAll();

    g_bookNumToNameNum.Reset();
    g_totalOrder.Reset();

    g_translationListVersion = g_bibleBooksVersion = 0;
    g_bookCategoriesVersion = g_verseMapVersion = 0;
    TranslationList.RemoveAll();
    BibleBooks.RemoveAll();
    NameNumberToBookCategories.RemoveAll();
    FreeVerseMapByTarget();  // before the rows it refers to go
    VerseMap.RemoveAll();

    FreeTranslationBookCache();
    // This already fills BibleBooks, since the cache is sized by its rows; the later
    // EnsureBibleBooks call then finds nothing to do.
    MakeTranslationBookCache();

    EnsureBookNameLists();
    EnsureTranslationList();
    EnsureBibleBooks();
    EnsureBookCategories();
    EnsureVerseMap();
}

// ---- registration ---------------------------------------------------------------

int RegisterBookTranslation(const char* abbreviation, const char* title, const char* bookList) {
    // The result is the translation's number, from 1 up, or 0 when nothing could be registered.
    // Title and bookList may be null.
    if (abbreviation == nullptr || abbreviation[0] == '\0') return 0;
    EnsureTranslationList();
    EnsureBibleBooks();
    const int length = static_cast<int>(std::strlen(abbreviation));

    // A row spelled like this one (in any case) that a book did not register
    // stays as it is: the book uses that translation.
    int matchedIndex = -1;
    // The walk goes on after a redefinable match, because a later row that is not redefinable
    // still decides the result. In that case the title and book list passed in are not used.
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry* row = TranslationList.GetAt(i);
        if (row->Abbreviation.GetLength() == length &&
            SameIgnoringCase(row->Abbreviation, abbreviation)) {
            if (!row->Redefinable) return row->Number;
            if (matchedIndex < 0) matchedIndex = i;
        }
    }
    // MatchTranslationAbbrev takes the first row that matches the text's
    // leading characters; only a match of the whole abbreviation replaces.
    int position = 0, matchedNumber = 0;
    // With "AB" standing before "ABC", a lookup of "ABC" stops at position 2 instead of 3, so
    // nothing is replaced.
    bool replaces = MatchTranslationAbbrev(abbreviation, position, matchedNumber) &&
                    position == length && matchedIndex >= 0;

    int rowsAfterRemoval = BibleBooks.GetSize();
    if (replaces && matchedNumber >= 1 && matchedNumber <= BibleBooks.GetSize()) rowsAfterRemoval--;
    // Checked before any table is touched, so a refusal leaves them as they were. With 255 rows a
    // new translation would need number 256 and is refused, while a replacement gives 254 + 1 =
    // 255 and fits.
    if (rowsAfterRemoval + 1 > kMaxTranslationNumber) return 0;

    std::vector<TranslationEntry*> followers;  // rows that shared the replaced number
    if (replaces) {
        // Removing book row n - 1 moves all later rows down by one, so each greater number drops
        // by one too. With 7 rows and n = 5, numbers 6 and 7 become 5 and 6, and the replacement
        // gets 7.
        const int n = matchedNumber;
        bool bookRowRemoved = false;
        for (int i = 0; i < TranslationList.GetSize();) {
            TranslationEntry* row = TranslationList.GetAt(i);
            if (row->Number == n) {
                if (!SameIgnoringCase(row->Abbreviation, abbreviation)) {
                    // Another abbreviation for the replaced translation is kept, and waits at 0
                    // until the new number is known.
                    row->Number = 0;
                    followers.push_back(row);
                } else {
                    TranslationList.RemoveAt(i);
                    // Several rows can have this spelling and number, but they share one book row.
                    // Removing again would take the books of another translation.
                    if (!bookRowRemoved) BibleBooks.RemoveAt(n - 1);
                    bookRowRemoved = true;
                    // The next row has moved into index i, so i must not advance.
                    continue;
                }
            } else if (row->Number > n) {
                row->Number--;
            }
            i++;
        }
    }

    // Taken after the removal and before the new book row is added, so it equals that row's index
    // plus one.
    const int number = BibleBooks.GetSize() + 1;
    // The kept abbreviations now lead to the new book list.
    for (TranslationEntry* row : followers) row->Number = static_cast<unsigned char>(number);

    // A longer abbreviation stands before every abbreviation that is its prefix.
    int insertAt = TranslationList.GetSize();
    // MatchTranslationAbbrev takes the first row that fits, so order decides. If "AB" stood before
    // "ABC", the text "ABC" would match "AB" and leave the "C" unread. Where no shorter prefix
    // exists, the row goes to the end.
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const cQString& other = TranslationList.GetAt(i)->Abbreviation;
        if (other.GetLength() < length &&
            cQString::CompareChars(other.GetData(), abbreviation, true, other.GetLength()) == 0) {
            insertAt = i;
            break;
        }
    }
    auto* entry = new TranslationEntry;
    entry->Abbreviation = abbreviation;
    entry->Name = title != nullptr ? title : "";
    entry->Number = static_cast<unsigned char>(number);
    entry->Preferred = 1;
    // Lets a later registration of the same abbreviation replace this row.
    entry->Redefinable = 1;
    entry->TextIsUTF8 = 1;
    TranslationList.InsertAt(insertAt, entry);

    auto* books = new BibleBooksRow;
    // Every slot starts as -1, so the list ends right after the last piece without a separate
    // terminator.
    std::fill(books->Books, books->Books + BibleBooksRow::kSlots, int16_t(-1));
    if (bookList != nullptr) {
        cQObjectArray<cQString> pieces;
        SplitString(cQString(bookList), ",", pieces);
        for (int j = 0; j < pieces.GetSize() && j < kMaxBookListPieces; j++) {
            // A piece that is no number becomes 0, which names no book but does not end the list:
            // "1,x,3" gives 1, 0, 3, and book 3 keeps position 2. Pieces from the 101st on are
            // ignored.
            books->Books[j] = BookListValue(*pieces.GetAt(j));
        }
    }
    // Has to go at the end, because number was computed as the index of this row plus one.
    BibleBooks.Add(books);

    // Rows may have moved and there may be one more, so both the cached positions and the cache's
    // row count are out of date.
    FreeTranslationBookCache();
    MakeTranslationBookCache();
    return number;
}

// ---- versions -----------------------------------------------------------------

uint32_t BookNameListsVersion() {
    // Filling first matters, because the version of an empty list is still 0 or about to be
    // overwritten by the fill.
    EnsureBookNameLists();
    return g_nameListsVersion;
}
uint32_t BookNumToNameNumVersion() {
    return g_bookNumToNameNum.version;
}
uint32_t TranslationListVersion() {
    EnsureTranslationList();
    return g_translationListVersion;
}
uint32_t BibleBooksVersion() {
    EnsureBibleBooks();
    return g_bibleBooksVersion;
}
uint32_t BookCategoriesVersion() {
    EnsureBookCategories();
    return g_bookCategoriesVersion;
}
uint32_t VerseMapVersion() {
    EnsureVerseMap();
    return g_verseMapVersion;
}
uint32_t TotalOrderVersion() {
    return g_totalOrder.version;
}

uint32_t BookNameListVersionOf(int languageId) {
    EnsureBookNameLists();
    // Language 10 selects Spanish, and every other id falls back to English.
    return languageId == 10 ? g_spanishVersion : g_englishVersion;
}
void SetBookNameListVersion(int languageId, uint32_t version) {
    (languageId == 10 ? g_spanishVersion : g_englishVersion) = version;
    // The common version follows whichever list was set last.
    g_nameListsVersion = version;
}
// Call this once the loaded rows are in place. While the table is empty, the next
// EnsureTranslationList fills it and puts the built-in version back; the setters for the other row
// tables depend on the same order.
void SetTranslationListVersion(uint32_t version) {
    g_translationListVersion = version;
}
void SetBibleBooksVersion(uint32_t version) {
    g_bibleBooksVersion = version;
}
void SetBookCategoriesVersion(uint32_t version) {
    g_bookCategoriesVersion = version;
}
void SetVerseMapVersion(uint32_t version) {
    g_verseMapVersion = version;
}

// The array passes to the table, which frees it with delete[], so it has to come from new[] and
// the caller must not free it. The same holds for the total order below.
void ReplaceBookNumToNameNum(unsigned char* entries, int count, uint32_t version) {
    g_bookNumToNameNum.Replace(entries, count, version);
}

void ReplaceTotalOrderOnBookNumber(int32_t* entries, int count, uint32_t version) {
    g_totalOrder.Replace(entries, count, version);
}

// ---- lookups --------------------------------------------------------------------

cBibleRefRows<BookNameEntry>& BookNameListForLanguage(int languageId) {
    EnsureBookNameLists();
    return languageId == 10 ? SpanishBookNameList : EnglishBookNameList;
}

// The pointer is good until the next replacement or reset, which may free the array.
const unsigned char* GetBookNumToNameNum() {
    return g_bookNumToNameNum.entries;
}
const int32_t* GetTotalOrderOnBookNumber() {
    return g_totalOrder.entries;
}

int NameNumberOfBook(int book) {
    // Books count from 1, so book 1 is entry 0. A number out of range gives 0.
    return book >= 1 && book <= g_bookNumToNameNum.count ? g_bookNumToNameNum.entries[book - 1] : 0;
}

const BookCategoryEntry* GetBookCategories(int nameNumber) {
    EnsureBookCategories();
    // The name number is the row index itself, unlike a translation number, from which 1 is
    // subtracted.
    return NameNumberToBookCategories.GetAt(nameNumber);
}

int CountBookNumbers() {
    return g_bookNumToNameNum.count;
}

int BookNumberForName(int nameNumber, int translation) {
    // Translation 0 searches the whole numbering and gives the lowest book with that name number.
    // Any other translation gives the first match in its own book order, and 0 means not found in
    // both cases.
    if (translation == 0) {
        for (int b = 1; b <= CountBookNumbers(); b++) {
            if (NameNumberOfBook(b) == nameNumber) return b;
        }
        return 0;
    }
    if (translation < 0) return 0;
    EnsureBibleBooks();
    const BibleBooksRow* row = BibleBooks.GetAt(translation - 1);
    if (row == nullptr) return 0;
    for (int p = 0; p < BibleBooksRow::kSlots && row->Books[p] != -1; p++) {
        int book = row->Books[p];
        // The range test is needed because NameNumberOfBook gives 0 for an unknown book: a slot of
        // 500 would otherwise match name number 0 when there are fewer books.
        if (book >= 1 && book <= CountBookNumbers() && NameNumberOfBook(book) == nameNumber) {
            return book;
        }
    }
    return 0;
}

// Row and position both count from 0. An index out of range gives -1, the same value as an unused
// slot.
int16_t BookAtPosition(int row, int position) {
    EnsureBibleBooks();
    if (row < 0 || row >= BibleBooks.GetSize() || position < 0 ||
        position >= BibleBooksRow::kSlots) {
        return -1;
    }
    return BibleBooks.GetAt(row)->Books[position];
}

int BookAtPositionInTranslation(int position, int translation) {
    EnsureBibleBooks();
    // Here translations count from 1, so 0 is refused before it could turn into row -1.
    if (translation <= 0 || translation > BibleBooks.GetSize()) return -1;
    return BookAtPosition(translation - 1, position);
}

int PositionInTranslation(int book, int translation) {
    if (book < 1 || book > kCachedBooks || translation <= 0) return -1;
    EnsureBibleBooks();
    if (translation > BibleBooks.GetSize()) return -1;
    const BibleBooksRow& row = *BibleBooks.GetAt(translation - 1);
    // The scan gives the same answer when there is no cache or when it was made for fewer rows.
    if (g_translationBookCache == nullptr || translation > g_translationBookCacheRows) {
        return ScanPosition(row, book);
    }
    unsigned char* cache =
        g_translationBookCache + static_cast<size_t>(translation - 1) * kCacheRowBytes;
    // A cache row is built on the first query for its translation; later queries read a single
    // byte.
    if (cache[0] == 0xFF) {
        cache[0] = 0;
        // Last position first, so a book listed twice keeps its first position
        // as the scan finds it.
        int last = 0;
        while (last < BibleBooksRow::kSlots && row.Books[last] != -1) last++;
        // For {7, 3, 7} the walk writes 2 for book 7, then 1 for book 3, then 0 over the 2, so
        // book 7 ends at position 0.
        for (int p = last - 1; p >= 0; p--) {
            int b = row.Books[p];
            // Slots can hold 0 or numbers above 166. Writing those would overwrite the built mark
            // in byte 0 or run into the next translation's row.
            if (b >= 1 && b <= kCachedBooks) cache[b] = static_cast<unsigned char>(p);
        }
    }
    // The signed read turns an untouched 0xFF into -1. It also means that positions have to stay
    // below 128, since greater ones would come out negative.
    return static_cast<signed char>(cache[book]);
}

bool IsBookInTranslation(int book, int translation) {
    return PositionInTranslation(book, translation) != -1;
}

// On a match, position moves past the abbreviation and number is set; on failure position is
// unchanged and number is 0.
bool MatchTranslationAbbrev(const char* text, int& position, int& number) {
    number = 0;
    if (text == nullptr || position < 0) return false;
    const char* at = text;
    // Stepping one character at a time finds the end of the text before a too large position can
    // lead past it.
    for (int i = 0; i < position; i++) {
        if (*at == '\0') return false;
        at++;
    }
    EnsureTranslationList();
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry* row = TranslationList.GetAt(i);
        const int n = row->Abbreviation.GetLength();
        if (n == 0) continue;  // an empty abbreviation matches nothing
        // Only the abbreviation's own length is compared, so text may follow it: "ABC 3" matches
        // "ABC" and leaves position 3 further on.
        if (cQString::CompareChars(at, row->Abbreviation.GetData(), true, n) == 0) {
            position += n;
            number = row->Number;
            return true;
        }
    }
    return false;
}

bool IsTranslationRedefinable(const char* abbreviation) {
    // A null or unlisted abbreviation counts as redefinable, since no row stands in its way.
    if (abbreviation == nullptr) return true;
    EnsureTranslationList();
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry* row = TranslationList.GetAt(i);
        if (row->Abbreviation == abbreviation) return row->Redefinable != 0;
    }
    return true;
}

int TotalOrderOfBook(int book) {
    return book >= 1 && book <= g_totalOrder.count + 1 ? g_totalOrder.entries[book - 1] : 0;
}

void AppendTranslationText(cQString& out, const TranslationEntry& row, bool name, bool asUTF8) {
    const cQString& text = name ? row.Name : row.Abbreviation;
    // When the stored and the wanted encoding agree, the text is appended as it is.
    if (asUTF8 == (row.TextIsUTF8 != 0)) {
        out += text;
        return;
    }
    cQString converted;
    if (asUTF8) {
        converted.SetFromLatin1(text.GetData());
    } else {
        // UTF-8 down to Latin-1: characters beyond Latin-1 become '?'.
        cQString16 wide;
        wide.SetFromUTF8(text.GetData());
        // Each wide character gives one byte, so this length is enough.
        converted.Reserve(wide.GetLength());
        for (int i = 0; i < wide.GetLength(); i++) {
            int c = wide.GetAt(i);
            // U+00E9 becomes the single byte 0xE9, while U+0141, which is 321 and above 255,
            // becomes '?'.
            converted += static_cast<char>(c <= 0xFF ? c : '?');
        }
    }
    out += converted;
}
