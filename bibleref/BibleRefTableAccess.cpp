/*
 * Accessors that sit between callers and the global reference tables, copying what they find into
 * plain structs or reference parameters. Verse-map calls fill the map before reading it, while
 * name rows and abbreviations come from the list that the language or translation number selects.
 * An index without a row yields false or a row of -1 and 0 values instead of a null pointer.
 * Several functions only forward to a global function of the same name.
 */
#include "bibleref/BibleRefTableAccess.h"

#include "bibleref/BibleRef.h"

namespace bibleref_access {

int NameRowCount(int language) {
    return BookNameListForLanguage(language).GetSize();
}

bool GetNameRow(int language, int index, NameRow& row) {
    const BookNameEntry* entry =
        static_cast<const cBibleRefRows<BookNameEntry>&>(BookNameListForLanguage(language))
            .GetAt(index);
    if (!entry) return false;
    // Only the pointer is copied, so row.name still refers to the table's own text.
    row.name = entry->Name;
    row.minChars = entry->MinChars;
    row.nameNumber = entry->NameNumber;
    row.prefShort = (entry->Flags & kBookNamePrefShort) != 0;
    row.prefLong = (entry->Flags & kBookNamePrefLong) != 0;
    return true;
}

uint64_t NameListsStamp() {
    // Both counts only grow, so their sum changes with any change of a list.
    return EnglishBookNameList.GetChangeCount() + SpanishBookNameList.GetChangeCount();
}

int NameNumberOfBook(int book) {
    // The leading :: is essential: without it the name would resolve to this wrapper, which would
    // call itself forever.
    return ::NameNumberOfBook(book);
}

int BookNumberForName(int nameNumber, int translation) {
    return ::BookNumberForName(nameNumber, translation);
}

int PositionInTranslation(int book, int translation) {
    return ::PositionInTranslation(book, translation);
}

int BookAtPositionInTranslation(int position, int translation) {
    return ::BookAtPositionInTranslation(position, translation);
}

bool MatchTranslationAbbrev(const char* text, int& position, int& number) {
    return ::MatchTranslationAbbrev(text, position, number);
}

bool AppendPreferredTranslation(cQString& out, int number, bool name) {
    EnsureTranslationList();
    for (int i = 0; i < TranslationList.GetSize(); ++i) {
        const TranslationEntry* row =
            static_cast<const cBibleRefRows<TranslationEntry>&>(TranslationList).GetAt(i);
        // The first preferred row in list order wins; rows that match the number but are not
        // preferred are passed over.
        if (!row || row->Number != number || !row->Preferred) continue;
        AppendTranslationText(out, *row, name, true);
        return true;
    }
    return false;
}

namespace {

VerseMapRow Convert(const VerseMapEntry* e) {
    // Stands in for an absent row: -1 in the book and chapter fields keeps it from matching a real
    // reference.
    if (!e) return VerseMapRow{-1, -1, 0, -1, -1, -1, 0, 0};
    return VerseMapRow{e->FromBookNum, e->FromChapNum, e->StartVerseNum, e->EndVerseNum,
                       e->ToBookNum,   e->ToChapNum,   e->ToVerseNum,    e->Relative};
}

}  // namespace

int VerseMapCount() {
    EnsureVerseMap();
    return VerseMap.GetSize();
}

VerseMapRow VerseMapAt(int index) {
    EnsureVerseMap();
    return Convert(static_cast<const cBibleRefRows<VerseMapEntry>&>(VerseMap).GetAt(index));
}

int VerseMapByTargetCount() {
    EnsureVerseMap();
    // The by-target index is derived from VerseMap, so the map has to be filled first.
    BuildVerseMapByTarget();
    return VerseMapByTarget.GetSize();
}

// Does not build the index itself, so VerseMapByTargetCount has to be called beforehand.
VerseMapRow VerseMapByTargetAt(int index) {
    return Convert(static_cast<const cBibleRefRows<VerseMapEntry>&>(VerseMapByTarget).GetAt(index));
}

void BookCategories(int nameNumber, int& general, int& correct, int& catholic) {
    const BookCategoryEntry* entry = GetBookCategories(nameNumber);
    general = entry ? entry->GeneralCategory : 255;
    correct = entry ? entry->CorrectCategory : 255;
    catholic = entry ? entry->CatholicCategory : 255;
}

}  // namespace bibleref_access
