// The built-in Bible reference database: the process-wide tables through
// which the engine turns book names into book numbers, knows which books a
// translation holds and in which order, maps verses between versifications and
// classifies books.
//
// Number spaces: a book number (1..166 built in) is one book as a translation
// versifies it; a name number (1..97) is one book name shared by all its
// versifications; a translation number is 1..44 built in, higher for one that
// a book registers, 0 for none.
//
// Every table fills lazily from the built-in constants: every lookup calls the
// Ensure of the table it reads, and code that reads rows in place (the
// reference parser and formatter) calls the Ensure first. The tables change
// only through ResetBibleRefTables, RegisterBookTranslation and the CSV
// loaders (BibleRefLoaders.h).
//
// Threads: nothing locks the tables, and even a lookup may write them (the
// lazy fill, the cache of book positions in a translation, the index of the
// name rows). So every use, through these functions or through
// cBibleReference (parsing, formatting, mapping, navigation) and what is
// built on it (the verse sync's FindReference, the CSV export and loaders),
// comes from one thread at a time. A build exports the tables, resets them
// and registers its book's translation on its own thread, so a Verse Linker
// step or a dump must not run meanwhile: a caller that runs such tools on
// different threads runs them one after the other.
#pragma once

#include <cstdint>

#include "classlib/QIntArray.h"
#include "classlib/QString.h"

// Flag bits of BookNameEntry::Flags.
enum : unsigned char {
    kBookNamePrefShort = 0x01,          // row used for the short display form
    kBookNamePrefLong = 0x02,           // row used for the full display form
    kBookNamePrefFoundersShort = 0x04,  // English only: written by the export, used nowhere else
};

// One spelling of a book name. Name is Latin-1; built-in rows point at the
// program's constant text, rows loaded from CSV own theirs (OwnsName 1).
// Text must match at least MinChars leading characters of Name.
struct BookNameEntry {
    const char* Name;
    unsigned char MinChars;
    unsigned char NameNumber;
    unsigned char Flags;
    unsigned char OwnsName;
};

// One abbreviation of a translation. Built-in and loaded rows hold Latin-1
// texts; a row registered by a book holds the book's UTF-8 texts and has
// TextIsUTF8 set (use AppendTranslationText to write either form).
struct TranslationEntry {
    cQString Abbreviation;
    cQString Name;
    unsigned char Number;
    unsigned char Preferred;    // 1: the row used when the translation is written out
    unsigned char Redefinable;  // 0 built in or loaded, 1 registered by a book
    unsigned char TextIsUTF8;
};

// The book numbers of one translation in reading order, -1 after the last
// book; slot 100 always holds -1.
struct BibleBooksRow {
    static constexpr int kSlots = 101;
    int16_t Books[kSlots];
};

// Verse v of (FromBookNum, FromChapNum) with StartVerseNum <= v <= EndVerseNum
// maps to ToBookNum ToChapNum, verse (v - StartVerseNum) * Relative +
// ToVerseNum. EndVerseNum 250 means to the end of the chapter; Relative is +1
// (one for one), 0 (every verse of the span onto ToVerseNum) or -1 (the span
// reversed, used to swap two verses).
struct VerseMapEntry {
    unsigned char FromBookNum;
    unsigned char FromChapNum;
    unsigned char StartVerseNum;
    unsigned char EndVerseNum;
    unsigned char ToBookNum;
    unsigned char ToChapNum;
    unsigned char ToVerseNum;
    signed char Relative;
};

// Category values: 1 Old Testament, 2 New Testament, 3 Apocrypha, 0 other
// (front and back matter, glossary), 255 no book. Correct and Catholic
// subdivide: 10 Pentateuch, 11 History, 12 Poetry and Wisdom, 13 Major
// Prophets, 14 Minor Prophets, 20 Gospels, 21 Acts, 22 Pauline Epistles,
// 23 General Epistles, 24 Revelation.
struct BookCategoryEntry {
    unsigned char GeneralCategory;
    unsigned char CorrectCategory;
    unsigned char CatholicCategory;
};

// An ordered array of row pointers (a cQInt64Array). An owning table deletes
// its rows when they are removed; the non-owning one (VerseMapByTarget) only
// refers to rows another table owns. GetAt answers null out of range.
template <typename Row>
class cBibleRefRows {
public:
    constexpr explicit cBibleRefRows(bool owns = true) : m_owns(owns) {}
    cBibleRefRows(const cBibleRefRows&) = delete;
    cBibleRefRows& operator=(const cBibleRefRows&) = delete;
    ~cBibleRefRows() { RemoveAll(); }

    int GetSize() const { return m_rows.GetSize(); }
    bool IsEmpty() const { return m_rows.GetSize() == 0; }
    const Row* GetAt(int index) const { return FromValue(m_rows.GetAt(index)); }
    Row* GetAt(int index) { return FromValue(m_rows.GetAt(index)); }

    // The table takes the row (an owning table deletes it later).
    void Add(Row* row) {
        ++m_changes;
        m_rows.Add(ToValue(row));
    }
    void InsertAt(int index, Row* row) {
        ++m_changes;
        m_rows.InsertAt(index, ToValue(row));
    }
    void RemoveAt(int index);
    void RemoveAll();
    // Room for n rows in one allocation.
    void Reserve(int n) {
        if (n > m_rows.GetCapacity()) m_rows.SetSize(n);
    }
    // Exchanges the rows of two tables of the same ownership.
    void SwapRows(cBibleRefRows& other);
    // Grows with every change of the rows, so a reader can keep what it
    // derives from them (the parser's name index) until the rows change.
    uint64_t GetChangeCount() const { return m_changes; }

private:
    static int64_t ToValue(Row* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }
    static Row* FromValue(int64_t v) { return reinterpret_cast<Row*>(static_cast<intptr_t>(v)); }

    cQInt64Array m_rows;
    bool m_owns;
    uint64_t m_changes = 0;
};

// Releases one row of an owning table (loaded names own their text).
void FreeBibleRefRow(BookNameEntry* row);
void FreeBibleRefRow(TranslationEntry* row);
void FreeBibleRefRow(BibleBooksRow* row);
void FreeBibleRefRow(VerseMapEntry* row);
void FreeBibleRefRow(BookCategoryEntry* row);

template <typename Row>
void cBibleRefRows<Row>::RemoveAt(int index) {
    if (index < 0 || index >= GetSize()) return;
    ++m_changes;
    if (m_owns) FreeBibleRefRow(GetAt(index));
    m_rows.RemoveAt(index);
}

template <typename Row>
void cBibleRefRows<Row>::RemoveAll() {
    ++m_changes;
    if (m_owns) {
        for (int i = 0; i < GetSize(); i++) FreeBibleRefRow(GetAt(i));
    }
    m_rows.RemoveAll();
}

template <typename Row>
void cBibleRefRows<Row>::SwapRows(cBibleRefRows& other) {
    ++m_changes;
    ++other.m_changes;
    cQInt64Array held(m_rows);
    m_rows = other.m_rows;
    other.m_rows = held;
}

// ---- the process-wide tables ----------------------------------------------
// Read them in place after the matching Ensure; change them only through the
// operations below and the loaders.
extern cBibleRefRows<BookNameEntry> EnglishBookNameList;  // sorted by folded first character
extern cBibleRefRows<BookNameEntry> SpanishBookNameList;
extern cBibleRefRows<TranslationEntry> TranslationList;  // longer abbreviations before prefixes
extern cBibleRefRows<BibleBooksRow> BibleBooks;          // row t - 1 serves translation t
extern cBibleRefRows<VerseMapEntry> VerseMap;            // by FromBookNum, then FromChapNum
extern cBibleRefRows<VerseMapEntry> VerseMapByTarget;    // the same rows, stable by ToBookNum
extern cBibleRefRows<BookCategoryEntry> NameNumberToBookCategories;  // index = name number

// The list for a language id: 10 Spanish, anything else English (filled).
cBibleRefRows<BookNameEntry>& BookNameListForLanguage(int languageId);

// BookNumToNameNum: entry book - 1, terminated by 255. TotalOrderOnBookNumber:
// entry book - 1, terminated by -1. Either may be a loaded replacement.
const unsigned char* GetBookNumToNameNum();
const int32_t* GetTotalOrderOnBookNumber();
// Name number of a book; 0 for a book outside 1..CountBookNumbers().
int NameNumberOfBook(int book);
// Categories of a name number; null outside the table.
const BookCategoryEntry* GetBookCategories(int nameNumber);

// ---- filling and lifecycle ------------------------------------------------
void EnsureBookNameLists();
void EnsureTranslationList();
void EnsureBibleBooks();
void EnsureBookCategories();
void EnsureVerseMap();  // also rebuilds VerseMapByTarget when it fills
void BuildVerseMapByTarget();
void FreeVerseMapByTarget();
// Every table back to its built-in rows and versions; a registered
// translation is gone and the translation book cache is made anew.
void ResetBibleRefTables();

// Adds (or replaces) the translation a book defines: its abbreviation, its
// title (UTF-8 text of the source) and its book list (decimal book numbers
// separated by ","; the first 100 count). Answers the translation's number.
// An abbreviation spelled, in any case, like a built-in or loaded row changes
// nothing and answers that row's number; an empty one answers 0.
int RegisterBookTranslation(const char* abbreviation, const char* title, const char* bookList);

// Position lookups read a byte block of one 167-byte row per translation
// when it exists; every change of BibleBooks makes it anew.
void MakeTranslationBookCache();
void FreeTranslationBookCache();

// Current versions (the table filled first where it has an Ensure).
uint32_t BookNameListsVersion();
uint32_t BookNumToNameNumVersion();
uint32_t TranslationListVersion();
uint32_t BibleBooksVersion();
uint32_t BookCategoriesVersion();
uint32_t VerseMapVersion();
uint32_t TotalOrderVersion();

// ---- lookups ----------------------------------------------------------------
// Book number of a name in a translation's versification; 0 when none.
// Translation 0: the first book number carrying the name number.
int BookNumberForName(int nameNumber, int translation);
// Book at a 0-based position of BibleBooks row `row`; -1 when there is none.
int16_t BookAtPosition(int row, int position);
int BookAtPositionInTranslation(int position, int translation);
// 0-based position of a book (1..166) in a translation; -1 when absent. A book
// listed twice answers its first position.
int PositionInTranslation(int book, int translation);
bool IsBookInTranslation(int book, int translation);
// Matches the first TranslationList row whose abbreviation equals, ignoring
// case, the text at position; advances position past it and sets number.
// False with number 0 when none matches.
bool MatchTranslationAbbrev(const char* text, int& position, int& number);
// False when a row has exactly this abbreviation (with case) and is not
// redefinable; true otherwise.
bool IsTranslationRedefinable(const char* abbreviation);
int CountBookNumbers();
// Canonical sort key of a book; the terminator (-1) for the book after the
// last, 0 outside.
int TotalOrderOfBook(int book);

// Appends a translation row's abbreviation or name in UTF-8 or Latin-1,
// converting only when the stored form differs.
void AppendTranslationText(cQString& out, const TranslationEntry& row, bool name, bool asUTF8);
