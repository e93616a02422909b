// The reference object's view of the process-wide Bible reference tables: one
// place that reads the rows and lookups it needs, with every book, name
// number and row index range-checked, so the parser, formatter and mapping
// never index a table with a number that came from outside.
#pragma once

#include <cstdint>

#include "classlib/QString.h"

namespace bibleref_access {

// One book-name row: Name is Latin-1.
struct NameRow {
    const char* name = nullptr;
    int minChars = 0;
    int nameNumber = 0;
    bool prefShort = false;
    bool prefLong = false;
};

// The list that a language id selects (10 Spanish, else English), filled on
// first use.
int NameRowCount(int language);
bool GetNameRow(int language, int index, NameRow& row);
// Changes whenever either name list may have changed (fill, reset, load).
uint64_t NameListsStamp();

// Name number of a book number, 0 outside 1 to the table's count.
int NameNumberOfBook(int book);
int BookNumberForName(int nameNumber, int translation);
int PositionInTranslation(int book, int translation);
int BookAtPositionInTranslation(int position, int translation);
bool MatchTranslationAbbrev(const char* text, int& position, int& number);
// Appends, as UTF-8, the abbreviation or the name of the preferred row of a
// translation number; false (nothing appended) when there is none.
bool AppendPreferredTranslation(cQString& out, int number, bool name);

// A VerseMap row.
struct VerseMapRow {
    int fromBook, fromChapter, startVerse, endVerse, toBook, toChapter, toVerse, relative;
};
// Rows ordered by (FromBookNum, FromChapNum), filled on first use.
int VerseMapCount();
VerseMapRow VerseMapAt(int index);
// The same rows ordered (stably) by ToBookNum.
int VerseMapByTargetCount();
VerseMapRow VerseMapByTargetAt(int index);

// Categories of a name number; 255 for every value outside the table.
void BookCategories(int nameNumber, int& general, int& correct, int& catholic);

}  // namespace bibleref_access
