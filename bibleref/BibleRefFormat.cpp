// The formatter (ranges back into text under a flag word, with anchors and
// translation names), the compact binary form that books store, and the
// reading of "bible:" links.
//
// Book and translation names are stored as Latin-1; the formatter converts
// them, so its text is always UTF-8 and can go into any page, log or source.
#include <cstring>

#include "bibleref/BibleRefTableAccess.h"
#include "bibleref/BibleReference.h"

namespace ba = bibleref_access;

namespace {

// The highest built-in book number. A number above it gets no name from this formatter and prints
// as ERROR, even if a loaded table has more entries.
constexpr int kLastBookNumber = 166;

bool IsKnownBook(int book) {
    return book >= 1 && book <= kLastBookNumber;
}

// Appends with geometric growth: the string itself grows exactly, and a long
// list is written piece by piece.
void Put(cQString& s, const char* text, int count) {
    // PutLatin1 relies on this: two accented letters in a row give an empty run between them,
    // which must append nothing.
    if (count <= 0) return;
    const int need = s.GetLength() + count + 1;
    if (need > s.GetCapacity()) {
        // The larger of the two sizes is taken because doubling alone fails for a capacity of 0
        // and for a piece longer than the doubled buffer.
        const int doubled = s.GetCapacity() * 2;
        s.Reserve(need > doubled ? need : doubled);
    }
    s.Append(text, count);
}

void Put(cQString& s, const char* text) {
    Put(s, text, static_cast<int>(std::strlen(text)));
}

void PutChar(cQString& s, char c) {
    Put(s, &c, 1);
}

void PutDecimal(cQString& s, int value) {
    char buffer[16];
    int n = 0;
    // Widening before the negation keeps the smallest int valid, since its positive value does not
    // fit an int.
    unsigned v = value < 0 ? static_cast<unsigned>(-static_cast<long long>(value))
                           : static_cast<unsigned>(value);
    // Digits come out lowest first and are reversed below. The test stands at the end so that 0
    // still writes one digit.
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0) buffer[n++] = '-';
    char out[16];
    for (int i = 0; i < n; ++i) out[i] = buffer[n - 1 - i];
    Put(s, out, n);
}

// Writes the low byte only, so the negative range markers come out as bytes: -1 as FF, -2 as FE.
// Book 166 gives A6.
void PutHexByte(cQString& s, int value) {
    static const char kHex[] = "0123456789ABCDEF";
    const char pair[2] = {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
    Put(s, pair, 2);
}

// Latin-1 bytes as UTF-8.
void PutLatin1(cQString& s, const char* text, int count) {
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) continue;
        Put(s, text + start, i - start);
        // Every byte from 0x80 up takes exactly two bytes in UTF-8. For example 0xE9 becomes 0xC3
        // 0xA9: the top two bits go into the first byte, the low six into the second.
        const char pair[2] = {static_cast<char>(0xC0 | (c >> 6)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        Put(s, pair, 2);
        start = i + 1;
    }
    Put(s, text + start, count - start);
}

void PutLatin1(cQString& s, const char* text) {
    PutLatin1(s, text, static_cast<int>(std::strlen(text)));
}

// The spoken form of a full name: a leading "1 " to "4 " spelled out and
// every " (Greek)" removed (Latin-1 in, Latin-1 out).
cQString SpokenName(const char* name) {
    static const char* const kOrdinals[] = {"First ", "Second ", "Third ", "Fourth "};
    cQString spoken;
    const char* rest = name;
    // The space is required, so a digit followed directly by a letter stays as it is. "1 Samuel"
    // becomes "First Samuel". The second character is read only after a digit was found, so an
    // empty name is not read past its end.
    if (name[0] >= '1' && name[0] <= '4' && name[1] == ' ') {
        spoken = kOrdinals[name[0] - '1'];
        rest = name + 2;
    }
    spoken += rest;
    spoken.Replace(" (Greek)", "");
    return spoken;
}

}  // namespace

// ---- book and translation names -----------------------------------------------------

namespace {

// The display rows of each name number, found once per change of the lists
// (a long list formats one name per range).
struct sDisplayRows {
    // Needed beside the stamp, because a stamp of 0 could also be a real one before the first
    // fill.
    bool built = false;
    uint64_t stamp = 0;
    // Row indexes into the name list of the language, by name number; -1 where no row carries the
    // flag. 256 slots cover each value of the byte that holds a name number.
    int shortRow[256];
    int longRow[256];
};

// Answers a static cache for the language, refilled in place when the stamp of the lists has
// moved. The reference stays usable, but its contents change with the next refill, so take the
// index from it at once.
const sDisplayRows& DisplayRowsFor(int language) {
    static sDisplayRows english, spanish;
    sDisplayRows& rows = language == 10 ? spanish : english;
    const int count = ba::NameRowCount(language);
    const uint64_t stamp = ba::NameListsStamp();
    if (rows.built && rows.stamp == stamp) return rows;
    for (int i = 0; i < 256; ++i) rows.shortRow[i] = rows.longRow[i] = -1;
    // Walking backwards lets the row with the lowest index win when several rows of one name
    // number carry the same preference flag.
    for (int i = count - 1; i >= 0; --i) {
        ba::NameRow row;
        if (!ba::GetNameRow(language, i, row) || !row.name) continue;
        if (row.nameNumber < 0 || row.nameNumber > 255) continue;
        if (row.prefShort) rows.shortRow[row.nameNumber] = i;
        if (row.prefLong) rows.longRow[row.nameNumber] = i;
    }
    rows.built = true;
    rows.stamp = stamp;
    return rows;
}

}  // namespace

// Appends to text and never clears it. A name number without a display row appends "ERROR" and
// answers false, so the caller's text shows the gap instead of closing over it.
bool cBibleReference::BookNameForNumber(cQString& text, int nameNumber, uint32_t flags) const {
    const int language = GetNameLanguage();
    const bool full = (flags & kRefFullNames) != 0;
    const sDisplayRows& display = DisplayRowsFor(language);
    const int index = nameNumber >= 0 && nameNumber <= 255
                          ? (full ? display.longRow : display.shortRow)[nameNumber]
                          : -1;
    ba::NameRow row;
    if (index < 0 || !ba::GetNameRow(language, index, row) || !row.name) {
        Put(text, "ERROR");
        return false;
    }
    if (full) {
        // The spoken form exists for full names only. FormatRefList therefore switches full names
        // on whenever it is asked for spoken text.
        if (flags & kRefSpoken) {
            const cQString spoken = SpokenName(row.name);
            PutLatin1(text, spoken.GetData(), spoken.GetLength());
        } else {
            PutLatin1(text, row.name);
        }
    } else {
        // The short form is the start of the preferred row, cut at its minimum match length: a row
        // "Genesis" with a minimum of 3 would print "Gen". A minimum longer than the name prints
        // the whole name.
        int n = static_cast<int>(std::strlen(row.name));
        if (row.minChars >= 0 && row.minChars < n) n = row.minChars;
        // The cut is made on the Latin-1 text, where a character is one byte. Cutting after the
        // conversion could split a two-byte character.
        PutLatin1(text, row.name, n);
    }
    return true;
}

bool cBibleReference::BookNameForBookNumber(int book, uint32_t flags) {
    if (!IsKnownBook(book)) {
        Put(m_text, "ERROR");
        return false;
    }
    return BookNameForNumber(m_text, ba::NameNumberOfBook(book), flags);
}

void cBibleReference::AppendTranslationName(int translation, uint32_t flags) {
    // Collected apart from m_text so that the parentheses go around a name that was found, while a
    // failed lookup writes its own "(ERROR)" whatever the parentheses flag says.
    cQString shown;
    if (!ba::AppendPreferredTranslation(shown, translation, (flags & kRefTranslationName) != 0)) {
        Put(m_text, "(ERROR)");
        return;
    }
    if (flags & kRefTranslationParens) PutChar(m_text, '(');
    Put(m_text, shown.GetData(), shown.GetLength());
    if (flags & kRefTranslationParens) PutChar(m_text, ')');
}

// Steps through the spellings of a name other than its full display row. Start with a negative
// index and pass the same variable again: after a hit at row 12 the next call begins at row 13.
// When none is left, the answer is empty and index keeps its value.
cQString cBibleReference::GetAlternateBookName(int nameNumber, bool asUTF8, int& index) const {
    const int language = GetNameLanguage();
    const int count = ba::NameRowCount(language);
    cQString result;
    for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
        ba::NameRow row;
        if (!ba::GetNameRow(language, i, row) || !row.name) continue;
        if (row.nameNumber != nameNumber || row.prefLong) continue;
        index = i;
        if (asUTF8) {
            PutLatin1(result, row.name);
        } else {
            result = row.name;
        }
        return result;
    }
    return result;
}

const char* cBibleReference::FirstBookName(int& index) const {
    index = -1;
    return NextBookName(index);
}

// Looks at the start book of the first range only, and unlike GetAlternateBookName includes the
// full display row. The answer is the row's own Latin-1 text, not a copy, so use it before the
// name lists change. Null means no range, an unknown book or no further row.
const char* cBibleReference::NextBookName(int& index) const {
    if (!m_firstRange || !IsKnownBook(m_firstRange->startBook)) return nullptr;
    const int nameNumber = ba::NameNumberOfBook(m_firstRange->startBook);
    const int language = GetNameLanguage();
    const int count = ba::NameRowCount(language);
    for (int i = index < 0 ? 0 : index + 1; i < count; ++i) {
        ba::NameRow row;
        if (ba::GetNameRow(language, i, row) && row.name && row.nameNumber == nameNumber) {
            index = i;
            return row.name;
        }
    }
    return nullptr;
}

// ---- chapter and verse labels -------------------------------------------------------

void FormatChapterLabel(cQString* text, int* chapterOut, int book, int chapter, uint32_t flags) {
    // The out value stays 0 unless a decimal number is printed, so lettered, named and omitted
    // chapters all answer 0. Either output may be null.
    if (chapterOut) *chapterOut = 0;
    const char* label = nullptr;
    char letter[2] = {0, 0};
    if ((book == 96 || book == 101) && chapter == 0) {
        label = (flags & kRefFullNames) ? "Prologue" : "Prlg";
    } else if ((book == 75 || book == 159) && chapter == 0) {
        label = (flags & kRefFullNames) ? "Forward" : "Fwd";
    } else if (book == 90 && chapter >= 12 && chapter <= 17) {
        // Chapters 12 to 17 of this book print as letters: 12 gives A, 17 gives F.
        letter[0] = static_cast<char>('A' + chapter - 12);
        label = letter;
    } else if (IsSingleChapterBook(book) && !(flags & (kRefOneChapterNumbers | kRefChapterOnly))) {
        return;
    }
    if (label) {
        if (text) Put(*text, label);
        return;
    }
    if (text) PutDecimal(*text, chapter);
    if (chapterOut) *chapterOut = chapter;
}

namespace {

// The printed verse and letter of a stored verse, undoing the renumbering of
// lettered verses; letter -1 means "write the stored letter".
void PrintedVerse(int book, int chapter, int verse, int& printed, int& letter) {
    // This result stands wherever no case below applies. The cases replace it for chapters where
    // one printed verse is stored as several.
    printed = StoredToPrintedVerse(book, chapter, verse);
    letter = -1;
    // Setting a letter here overrides the stored one, and 0 means that no letter prints. Branches
    // that assign only the verse leave letter at -1, so the stored letter still shows.
    auto set = [&](int v, int l) {
        printed = v;
        letter = l;
    };
    switch (book) {
        case 94:
            if (chapter == 68) {
                // Stored 12 to 18 print as 12a, 12b, 13a, 13b, 14a, 14b, 14c. Seven stored verses
                // cover three printed ones, so later verses drop by 4: 19 prints as 15.
                static const int kVerse[] = {12, 12, 13, 13, 14, 14, 14};
                static const char kLetter[] = "abababc";
                if (verse >= 12 && verse <= 18) {
                    set(kVerse[verse - 12], kLetter[verse - 12]);
                } else if (verse >= 19) {
                    printed = verse - 4;
                }
            } else if (chapter == 90) {
                // Stored 5 is the third part of printed verse 4, so from there on verses drop by
                // 1: 6 prints as 5.
                if (verse == 5) {
                    set(4, 'c');
                } else if (verse >= 6) {
                    printed = verse - 1;
                }
            }
            break;
        case 96:
            if (chapter == 43) {
                if (verse == 17) {
                    set(17, 'a');
                } else if (verse == 18) {
                    set(17, 'b');
                } else if (verse >= 19) {
                    printed = verse - 1;
                }
            } else if (chapter == 28) {
                // Stored 24 to 27 print as 24a, 24b, 25a, 25b, and 28 prints as 26.
                static const int kVerse[] = {24, 24, 25, 25};
                static const char kLetter[] = "abab";
                if (verse >= 24 && verse <= 27) {
                    set(kVerse[verse - 24], kLetter[verse - 24]);
                } else if (verse >= 28) {
                    printed = verse - 2;
                }
            }
            break;
        case 148:
            if (chapter == 14) {
                if (verse == 26) {
                    set(25, 'b');
                } else if (verse >= 27) {
                    printed = verse - 1;
                }
            }
            break;
        case 159:
            if (chapter == 41) {
                // Stored 14 to 26.
                static const int kVerse[] = {14, 15, 14, 16, 16, 17, 18, 19, 21, 20, 21, 20, 22};
                // Read with the verses above, stored 14 to 26 print as 14b, 15, 14a, 16a, 16b, 17,
                // 18, 19, 21, 20a, 21c, 20b, 22. The printed order jumps, so it needs a table and
                // no offset would do. Both arrays must keep 13 entries. From 27 on the offset is
                // 4: 27 prints as 23.
                static const char kLetter[] = {'b', 0, 'a', 'a', 'b', 0, 0, 0, 0, 'a', 'c', 'b', 0};
                if (verse >= 14 && verse <= 26) {
                    set(kVerse[verse - 14], kLetter[verse - 14]);
                } else if (verse >= 27) {
                    printed = verse - 4;
                }
            } else if (chapter == 47) {
                // Stored 9 and 10 print plain, 11 and 12 are their second halves 9b and 10b, and
                // 13 then prints as 11.
                if (verse == 9 || verse == 10) {
                    set(verse, 0);
                } else if (verse == 11 || verse == 12) {
                    set(verse - 2, 'b');
                } else if (verse >= 13) {
                    printed = verse - 2;
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace

void FormatVerseLabel(cQString* text, int* verseOut, int book, int chapter, int verse, int letter) {
    int printed, printedLetter;
    PrintedVerse(book, chapter, verse, printed, printedLetter);
    if (printedLetter < 0) printedLetter = letter & 0xFF;
    if (text) {
        PutDecimal(*text, printed);
        // A stored letter byte is read as a Latin-1 character, so one from a
        // hostile record still leaves the text UTF-8.
        const char stored = static_cast<char>(printedLetter);
        if (printedLetter) PutLatin1(*text, &stored, 1);
    }
    // Answers the printed number without its letter, so the two halves of a split verse give the
    // same value.
    if (verseOut) *verseOut = printed;
}

void cBibleReference::FormatChapterLabelInto(int book, int chapter, uint32_t flags) {
    FormatChapterLabel(&m_text, nullptr, book, chapter, flags);
}

void cBibleReference::FormatVerseLabelInto(int book, int chapter, int verse, int letter) {
    FormatVerseLabel(&m_text, nullptr, book, chapter, verse, letter);
}

// ---- FormatRefList ------------------------------------------------------------------

void cBibleReference::FormatRefItem(int book, int chapter, int verse, int letter, int& lastBook,
                                    int& lastChapter, int& lastVerse, int& level, uint32_t flags) {
    // Writes only what differs from the item before, as held in the last values. After Gen 1:1,
    // verse 5 of the same chapter writes "5" and verse 3 of chapter 2 writes "2:3". A caller that
    // wants a part repeated first sets the matching last value to one that no item has.
    const int c = chapter == -1 ? 1 : chapter;
    const int v = verse == -1 ? 1 : verse;
    // Tested on the raw value, because c has already turned an unset chapter into 1. A whole book
    // thus prints no chapter, though chapter 1 is remembered for it.
    const bool chapterSet = chapter >= 0;
    const bool verseSet = verse >= 0;
    enum { kChapter, kVerse, kDone } step;

    if (book == lastBook) {
        if (c == lastChapter) {
            step = verseSet ? kVerse : kDone;
        } else {
            step = chapterSet ? kChapter : kDone;
        }
    } else {
        if (!(flags & kRefHideBookMask)) BookNameForBookNumber(book, flags);
        // The level is the deepest part reached: 1 book, 2 chapter, 3 verse. It rises even if a
        // flag hides the text of that part, so FormatRefList still separates the items correctly.
        level = 1;
        step = chapterSet ? kChapter : kDone;
        if (step == kChapter && !(flags & kRefHideBookSpaceMask)) PutChar(m_text, ' ');
    }
    if (step == kChapter) {
        if (!(flags & kRefHideChapterMask)) FormatChapterLabel(&m_text, nullptr, book, c, flags);
        level = 2;
        step = verseSet ? kVerse : kDone;
        // A one-chapter book whose chapter is left out also gets no separator, so verse 5 of Jude
        // prints as "Jude 5". With kRefOneChapterNumbers it prints as "Jude 1:5".
        if (step == kVerse && !(flags & kRefHideSeparatorMask) &&
            !(IsSingleChapterBook(book) && !(flags & kRefOneChapterNumbers))) {
            // The dot wins when both separator flags are set, which can happen because spoken text
            // adds the space flag to the caller's own.
            PutChar(m_text, (flags & kRefDotSeparator)     ? '.'
                            : (flags & kRefSpaceSeparator) ? ' '
                                                           : ':');
        }
    }
    if (step == kVerse) {
        if (!(flags & kRefHideVerseMask)) FormatVerseLabel(&m_text, nullptr, book, c, v, letter);
        level = 3;
    }
    lastBook = book;
    lastChapter = c;
    lastVerse = v;
}

namespace {

// This form has no marker for a missing part, so an unset chapter or verse links to 1. Translation
// 1 with the whole of book 1 gives "#01010101" after the scheme.
void PutSingleLink(cQString& s, uint32_t translation, const BibleRange& r) {
    Put(s, "bible:#");
    PutHexByte(s, static_cast<int>(translation));
    PutHexByte(s, r.startBook);
    PutHexByte(s, r.startChapter < 0 ? 1 : r.startChapter);
    PutHexByte(s, r.startVerse < 0 ? 1 : r.startVerse);
}

// Unset parts keep their markers here: a start part of -1 is written as FF and an end part of -2
// as FE, the bytes that DecodeBinaryReference turns back into -1 and -2.
void PutRangeLink(cQString& s, uint32_t translation, const BibleRange& r) {
    Put(s, "bible:-");
    PutHexByte(s, static_cast<int>(translation));
    PutHexByte(s, r.startBook);
    PutHexByte(s, r.startChapter);
    PutHexByte(s, r.startVerse);
    PutHexByte(s, r.endBook);
    PutHexByte(s, r.endChapter);
    PutHexByte(s, r.endVerse);
}

void PutString(cQString& s, const cQString* text) {
    if (text) Put(s, text->GetData(), text->GetLength());
}

// How the parser can read a range back. A verse of a one-chapter book written
// without its chapter ("Jude 5") is read as a chapter number and turned into a
// verse afterwards, so it takes no letter, and a range from it ends at a
// chapter of another book ("Phm 2-Heb 2"); written with its chapter ("Jude
// 1:5") it is read as a verse, and its range ends at a verse.
enum class eReading { kEither, kChapters, kVerses };

eReading ReadingOf(const BibleRange& r) {
    // Without a start verse only a real chapter forces a reading. A whole book, or any part of a
    // one-chapter book without a verse, fits both.
    if (r.startVerse < 0) {
        return r.startChapter >= 0 && !IsSingleChapterBook(r.startBook) ? eReading::kChapters
                                                                        : eReading::kEither;
    }
    // A letter can only follow a verse read as such, so it forces the verse reading even inside a
    // one-chapter book.
    if (!IsSingleChapterBook(r.startBook) || r.startLetter || r.endLetter) return eReading::kVerses;
    if (IsSingleChapterBook(r.endBook)) return eReading::kEither;
    // Here the range runs from a one-chapter book into a longer one, and its end decides: Phm 2 to
    // Heb 2 needs the chapter reading, Phm 2 to Heb 2:3 the verse reading.
    if (r.endVerse >= 0) return eReading::kVerses;
    return r.endChapter >= 0 ? eReading::kChapters : eReading::kEither;
}

}  // namespace

void cBibleReference::FormatRefList(uint32_t flags) {
    // The text is kept while the flags stay the same. m_textIsList guards against reusing m_text
    // after FormatRange has put a single range there.
    if (static_cast<int32_t>(flags) == m_lastFormatFlags && m_textIsList) return;
    m_text.MakeEmpty();
    m_textIsList = true;
    if (!m_firstRange) return;
    // Stored before spoken text adds its own flags below, so that the next call compares like with
    // like.
    m_lastFormatFlags = static_cast<int32_t>(flags);

    const char* listSeparator = ",";
    const char* rangeSeparator = "-";
    if (flags & kRefSpoken) {
        flags |= kRefFullNames | kRefSpaceSeparator;
        listSeparator = " and ";
        rangeSeparator = " to ";
    }
    const bool anchors = (flags & (kRefAnchor | kRefSourceAnchor)) != 0;
    // Start values that no item can have: parts are 0 or more, or -2 for an open end, and unset
    // ones were turned into 1. The first item therefore writes all its parts.
    int lastBook = -1, lastChapter = -3, lastVerse = -4, level = 0;

    // One-chapter books print no chapter. Then a whole one-chapter book is
    // listed as a whole book, so that its name is written again after another
    // item of the same book, where its chapter would print nothing; and in a
    // text meant to read back, an item whose ranges the parser must read as
    // verses writes their one-chapter books with the chapter, and a range that
    // needs the other reading than its item starts an item of its own.
    const bool omitsOneChapter = !(flags & (kRefOneChapterNumbers | kRefChapterOnly));
    const bool readsBack =
        omitsOneChapter &&
        !(flags & (kRefSpoken | kRefBookOnly | kRefVerseOnly | kRefNoVerse | kRefNoBook));
    bool asVerses = false;

    bool previousAsWritten = false;
    for (const BibleRange* r = m_firstRange; r; r = r->next) {
        const bool wholeOneChapterBook =
            omitsOneChapter && r->startVerse < 0 && IsSingleChapterBook(r->startBook);
        // How deep this range goes, on the same scale as level: 3 verse, 2 chapter, 1 book.
        const int depth = r->startVerse >= 0                             ? 3
                          : r->startChapter >= 0 && !wholeOneChapterBook ? 2
                                                                         : 1;
        const eReading reading = readsBack ? ReadingOf(*r) : eReading::kEither;
        bool startsItem = true;
        // A range written as in the source already ends with its separator.
        if (r != m_firstRange && !previousAsWritten) {
            // A comma is used only between items of equal depth in the same chapter or, for whole
            // chapters, the same book. Gen 1:1 and 1:3 give "Gen 1:1,3", while Gen 1:1 and 2:4
            // give "Gen 1:1; 2:4".
            bool continues =
                depth == level &&
                ((depth == 3 && r->startBook == lastBook && r->startChapter == lastChapter) ||
                 (depth == 2 && r->startBook == lastBook));
            const bool otherReading = continues && reading != eReading::kEither &&
                                      (reading == eReading::kVerses) != asVerses;
            if (otherReading) continues = false;
            startsItem = !continues;
            Put(m_text, continues ? listSeparator : "; ");
            // Going deeper must repeat the part above. Verse 5 of chapter 1 after the whole
            // chapter gives "Gen 1; 1:5"; without the reset it would print "Gen 1; 5", which reads
            // as chapter 5. A chapter after a whole book repeats the book name for the same
            // reason.
            if (level < depth) {
                if (depth == 3) {
                    lastChapter = -3;
                } else {
                    lastBook = -1;
                }
            } else if (depth < level) {
                // Going back up repeats the part as well: the whole of chapter 1 after Gen 1:5
                // gives "Gen 1:5; 1", and the whole book gives "Gen 1:5; Gen". Without the reset
                // FormatRefItem would see nothing new and write nothing.
                if (depth == 2) {
                    lastChapter = -3;
                } else {
                    lastBook = -1;
                }
            } else if (depth == 3) {
                lastVerse = -4;
                // Makes the chapter appear again for the changed reading, for example "Jude 5;
                // 1:7a".
                if (otherReading) lastChapter = -3;
            } else if (depth == 2) {
                // Lets a repeated chapter print again. An unchanged chapter without a verse would
                // leave an empty item after the comma.
                lastChapter = -3;
            } else {
                lastBook = -1;
            }
        }
        // Set only where an item starts, so that all ranges joined to it by commas are written in
        // one way.
        if (startsItem) asVerses = reading == eReading::kVerses;
        const uint32_t itemFlags = asVerses ? flags | kRefOneChapterNumbers : flags;

        previousAsWritten = false;
        const bool single = !IsMultiVerseRange(r);
        bool closeSource = false;
        int linkTextStart = -1;
        if (anchors) {
            Put(m_text, "<a href=\"");
            if (single) {
                PutSingleLink(m_text, m_translation, *r);
            } else {
                PutRangeLink(m_text, m_translation, *r);
            }
            Put(m_text, "\">");
            if (flags & kRefSourceAnchor) {
                // The source's own spelling becomes the link text, and the text after it,
                // separator included, follows outside the link. The next range must therefore add
                // no separator.
                if (r->asWritten) {
                    PutString(m_text, r->asWritten);
                    Put(m_text, "</a>");
                    PutString(m_text, r->textAfter);
                    previousAsWritten = true;
                    continue;
                }
                closeSource = true;
            }
        } else if (flags & kRefLegacyLink) {
            Put(m_text, "<LINK BIBLE=");
            if (IsKnownBook(r->startBook)) {
                // The name is written directly, not through FormatRefItem, so flags that hide the
                // book in the visible text leave the link target complete.
                BookNameForNumber(m_text, ba::NameNumberOfBook(r->startBook), flags);
            } else {
                Put(m_text, "ERROR");
            }
            PutChar(m_text, ' ');
            PutDecimal(m_text, r->startChapter < 0 ? 1 : r->startChapter);
            PutChar(m_text, ':');
            PutDecimal(m_text, r->startVerse < 0 ? 1 : r->startVerse);
            PutChar(m_text, '>');
        } else if (flags & kRefTextLink) {
            // This link needs the formatted text twice, as target and as visible text. Its start
            // is noted here, and the text is cut out and wrapped once the range is finished.
            linkTextStart = m_text.GetLength();
        }

        FormatRefItem(r->startBook, r->startChapter, r->startVerse, r->startLetter, lastBook,
                      lastChapter, lastVerse, level, itemFlags);
        if (!single) {
            // The last values now hold the start just written, so only an end that differs adds
            // anything: 1:1 to 1:5 appends "-5". An end chapter or verse of -2 counts as saying
            // nothing.
            const bool saysMore =
                r->endBook != lastBook || (r->endChapter != -2 && r->endChapter != lastChapter) ||
                (r->endVerse != -2 && r->endVerse != lastVerse) || r->endLetter != r->startLetter;
            if (saysMore) {
                Put(m_text, rangeSeparator);
                FormatRefItem(r->endBook, r->endChapter, r->endVerse, r->endLetter, lastBook,
                              lastChapter, lastVerse, level, itemFlags);
            }
        }

        if ((flags & kRefAnchor) || closeSource) {
            Put(m_text, "</a>");
            if (closeSource) PutString(m_text, r->textAfter);
        } else if (!anchors && (flags & kRefLegacyLink)) {
            Put(m_text, "</LINK>");
        } else if (linkTextStart >= 0) {
            // The copy must be taken before the truncation removes the text from m_text.
            const cQString taken = m_text.Mid(linkTextStart);
            m_text.Truncate(linkTextStart);
            Put(m_text, "<a href=\"bible:");
            Put(m_text, taken.GetData(), taken.GetLength());
            Put(m_text, "\">");
            Put(m_text, taken.GetData(), taken.GetLength());
            Put(m_text, "</a>");
        }
    }

    if (flags & (kRefTranslationAbbrev | kRefTranslationParens | kRefTranslationName)) {
        const int n = m_text.GetLength();
        // Text taken from the source may already end in a space, so a second one is avoided.
        if (n == 0 || m_text.GetAt(n - 1) != ' ') PutChar(m_text, ' ');
        AppendTranslationName(static_cast<int>(m_translation), flags);
    }
}

// Formats one range under the flags of the last list, through a temporary object, so the ranges
// here stay untouched. A null range gives empty text. The answer refers to m_text, which the next
// formatting call overwrites.
const cQString& cBibleReference::FormatRange(const BibleRange* range) {
    const uint32_t flags = m_lastFormatFlags < 0 ? 0 : static_cast<uint32_t>(m_lastFormatFlags);
    cBibleReference one;
    one.m_translation = m_translation;
    one.m_language = m_language;
    if (range) one.AddRange()->CopyFrom(*range);
    one.FormatRefList(flags);
    m_text.Swap(one.m_text);
    // Forces the next FormatRefList to build the list again, even with the same flags.
    m_textIsList = false;
    return m_text;
}

// ---- binary form --------------------------------------------------------------------

namespace {

constexpr unsigned char kVerseEscape = 253;

// A verse is escaped when it carries a letter or its byte would read as a
// marker (253 escape, 254 open, 255 none).
bool VerseNeedsEscape(int verse, unsigned char letter) {
    // Unset parts are negative and go out bare as the markers 255 and 254. A real verse 254 would
    // look the same, so it is escaped.
    if (letter) return true;
    return verse >= 0 && (verse & 0xFF) >= kVerseEscape;
}

// Must agree byte for byte with PutBook, PutVerse and the loop in EncodeBinaryReference, which
// checks the capacity once and then writes without further tests. Book 130, chapter 1, verse 5
// alone counts 4 bytes: 7F 82 01 05.
int RangeSize(const BibleRange& r) {
    int size = 3;
    if ((r.startBook & 0xFF) > 126) size += 1;
    if (VerseNeedsEscape(r.startVerse, r.startLetter)) size += 2;
    if (cBibleReference::IsMultiVerseRange(&r)) {
        // The end part is book, chapter and verse. Its book carries no flag bit, so it fits one
        // byte even above 126.
        size += 3;
        if (VerseNeedsEscape(r.endVerse, r.endLetter)) size += 2;
    }
    return size;
}

unsigned char Low(int value) {
    return static_cast<unsigned char>(value & 0xFF);
}

// The first byte of a range: its book, with the high bit when an end part
// follows; a book above 126 takes a second byte after 0x7F.
unsigned char* PutBook(unsigned char* p, unsigned char book, bool endPart) {
    const unsigned char more = endPart ? 0x80 : 0;
    // The limit is 126 and not 127, because 0x7F in the low seven bits announces the second byte.
    if (book > 126) {
        *p++ = 0x7F | more;
        *p++ = book;
    } else {
        *p++ = book | more;
    }
    return p;
}

unsigned char* PutVerse(unsigned char* p, int verse, unsigned char letter) {
    if (VerseNeedsEscape(verse, letter)) {
        *p++ = kVerseEscape;
        *p++ = Low(verse);
        *p++ = letter;
    } else {
        *p++ = Low(verse);
    }
    return p;
}

}  // namespace

int cBibleReference::BinaryReferenceSize() const {
    // The smallest form is two bytes, the length and the head, for an object without ranges.
    long long size = 2;
    for (const BibleRange* r = m_firstRange; r; r = r->next) size += RangeSize(*r);
    // A single length byte holds the size less 1, so 256 is the largest short form. Beyond that
    // come a 0 and four length bytes, which is four more: 257 becomes 261.
    if (size > 256) size += 4;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

void cBibleReference::EncodeBinaryReference(unsigned char* buffer, int& capacity,
                                            uint32_t displayFlags) const {
    const int size = BinaryReferenceSize();
    // Too small or missing a buffer writes nothing and puts the needed size into capacity. On
    // success capacity is left alone, so the number of bytes written comes from
    // BinaryReferenceSize.
    if (!buffer || capacity < size) {
        capacity = size;
        return;
    }
    unsigned char* p = buffer;
    if (size <= 256) {
        *p++ = static_cast<unsigned char>(size - 1);
    } else {
        // The long length counts only what follows the five header bytes: a size of 261 stores
        // 256.
        const uint32_t n = static_cast<uint32_t>(size - 5);
        *p++ = 0;
        *p++ = static_cast<unsigned char>(n >> 24);
        *p++ = static_cast<unsigned char>(n >> 16);
        *p++ = static_cast<unsigned char>(n >> 8);
        *p++ = static_cast<unsigned char>(n);
    }
    // The translation gets the low six bits, up to 63, and the two bits above hold the display
    // form. Only flags exactly equal to kRefNoBook or kRefVerseOnly are recorded; any other
    // combination is stored as plain.
    unsigned char head = static_cast<unsigned char>(m_translation & 0x3F);
    if (displayFlags == kRefNoBook) {
        head |= 0x80;
    } else if (displayFlags == kRefVerseOnly) {
        head |= 0xC0;
    }
    *p++ = head;
    for (const BibleRange* r = m_firstRange; r; r = r->next) {
        const bool endPart = IsMultiVerseRange(r);
        p = PutBook(p, Low(r->startBook), endPart);
        *p++ = Low(r->startChapter);
        p = PutVerse(p, r->startVerse, r->startLetter);
        if (endPart) {
            *p++ = Low(r->endBook);
            *p++ = Low(r->endChapter);
            p = PutVerse(p, r->endVerse, r->endLetter);
        }
    }
}

bool cBibleReference::DecodeBinaryReference(const unsigned char* bytes, int available) {
    // Cleared before any check, so a refused input leaves an empty reference and not the previous
    // one.
    m_translation = 0;
    m_flags = 0;
    ResetContent();
    if (!bytes || available < 1) return false;

    const unsigned first = bytes[0];
    // Totals of 2 to 4 bytes have no room for a head and a three-byte range. They count as valid
    // but empty if the bytes are there, and the translation stays 0.
    if (first >= 1 && first <= 3) return static_cast<int>(first) + 1 <= available;
    long long end;
    int p;
    if (first != 0) {
        end = first + 1;
        p = 1;
    } else {
        if (available < 5) return false;
        // Summed in 64 bits so that a length with its top bit set stays a large positive number,
        // which the check against available then refuses.
        end = 5 + ((static_cast<long long>(bytes[1]) << 24) | (bytes[2] << 16) | (bytes[3] << 8) |
                   bytes[4]);
        p = 5;
    }
    if (end > available) return false;
    if (p >= end) return true;

    const unsigned head = bytes[p++];
    uint32_t displayFlags = 0;
    // Tested from the top down, since every head from 0xC0 up would also pass the test for 0x80.
    if (head >= 0xC0) {
        displayFlags = kRefVerseOnly;
    } else if (head >= 0x80) {
        displayFlags = kRefNoBook;
    }
    m_flags = displayFlags;
    m_translation = head & 0x3F;

    // Every read below stays before end, which lies within the bytes given.
    // A verse byte: after the escape, the verse and its letter; the marker
    // (255 at a start, 254 at an end) reads as `missing`.
    auto readVerse = [&](int marker, int missing, int& verse, unsigned char& letter) {
        verse = bytes[p++];
        letter = 0;
        // An escape without two bytes behind it is read as verse 253. An escaped value skips the
        // marker test, so an escaped 255 remains verse 255.
        if (verse == kVerseEscape && end - p >= 2) {
            verse = bytes[p];
            letter = bytes[p + 1];
            p += 2;
        } else if (verse == marker) {
            verse = missing;
        }
    };
    // Three bytes are the least a range takes; one or two left over are ignored.
    while (end - p >= 3) {
        const unsigned b = bytes[p++];
        int book = static_cast<int>(b & 0x7F);
        if (book == 0x7F) book = bytes[p++];
        // The second book byte may have used up what the chapter and verse need. The check comes
        // before AddRange, so no half-filled range is left behind.
        if (end - p < 2) break;
        const int chapter = bytes[p++];
        BibleRange* r = AddRange();
        r->startBook = book;
        r->startChapter = chapter == 255 ? -1 : chapter;
        readVerse(255, -1, r->startVerse, r->startLetter);
        // An end part that is announced but cut short is dropped, and the range becomes a single
        // reference whose end repeats its start.
        if ((b & 0x80) && end - p >= 3) {
            r->endBook = bytes[p++];
            const int endChapter = bytes[p++];
            r->endChapter = endChapter == 254 ? -2 : endChapter;
            readVerse(254, -2, r->endVerse, r->endLetter);
        } else {
            r->endBook = r->startBook;
            r->endChapter = r->startChapter;
            r->endVerse = r->startVerse;
            r->endLetter = r->startLetter;
        }
    }
    FormatRefList(displayFlags);
    return true;
}

// ---- links --------------------------------------------------------------------------

bool cBibleReference::SetTranslationByAbbrev(const char* text) {
    if (!text) return false;
    // Only the start of the text has to match, as the position after the match is not looked at.
    // Null or unmatched text answers false and keeps the current translation.
    int position = 0, number = 0;
    if (!ba::MatchTranslationAbbrev(text, position, number)) return false;
    return SetTranslation(number);
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// count two-digit hexadecimal values at text; false when one is missing.
bool ReadHexBytes(const char* text, int count, int* values) {
    for (int i = 0; i < count; ++i) {
        // The high digit is checked before the low one is read, so the terminator of a short
        // string stops the reading. Characters after the last value are not looked at.
        const int high = HexDigit(text[2 * i]);
        if (high < 0) return false;
        const int low = HexDigit(text[2 * i + 1]);
        if (low < 0) return false;
        values[i] = high * 16 + low;
    }
    return true;
}

}  // namespace

// Accepts the link with or without its scheme, in the hexadecimal forms or as plain reference
// text, which is also the fallback when a hexadecimal digit is missing. The answer tells only
// whether a range came out.
bool cBibleReference::ParseBibleHref(const char* href, const char* translationAbbrev) {
    if (!href) href = "";
    if (std::strncmp(href, "bible:", 6) == 0) href += 6;
    int v[7];
    // The longest form takes 13 bytes: length, head, two for the start book, its chapter, three
    // for an escaped verse, then end book, end chapter and three more for the verse.
    unsigned char form[16];
    int size = 0;
    // The hexadecimal links become the binary form the encoder would write
    // for them (verses at or above the escape byte escaped), then decode.
    auto putVerse = [&](int verse, bool atEnd) {
        // Each marker counts at its own end only: FF as a start verse means unset, while FE there
        // is a verse and goes out as 253, 254, 0.
        const bool marker = atEnd ? verse == 254 : verse == 255;
        if (verse >= kVerseEscape && !marker) {
            form[size++] = kVerseEscape;
            form[size++] = static_cast<unsigned char>(verse);
            form[size++] = 0;
        } else {
            form[size++] = static_cast<unsigned char>(verse);
        }
    };
    // "#" and four values: translation, book, chapter, verse; "-" and seven:
    // the same, then the end's book, chapter and verse.
    const bool range = href[0] == '-';
    if ((href[0] == '#' || range) && ReadHexBytes(href + 1, range ? 7 : 4, v)) {
        form[size++] = 0;  // length, set below
        form[size++] = static_cast<unsigned char>(v[0]);
        size =
            static_cast<int>(PutBook(form + size, static_cast<unsigned char>(v[1]), range) - form);
        form[size++] = static_cast<unsigned char>(v[2]);
        putVerse(v[3], false);
        if (range) {
            form[size++] = static_cast<unsigned char>(v[4]);
            form[size++] = static_cast<unsigned char>(v[5]);
            putVerse(v[6], true);
        }
        // A "#" link with a book up to 126 and a plain verse fills 5 bytes, so the length byte is
        // 4, just above the values that the decoder takes as empty.
        form[0] = static_cast<unsigned char>(size - 1);
        DecodeBinaryReference(form, size);
        // Comes after the decoding, which sets the translation from the link. A matching
        // abbreviation thus overrides the link's own number.
        SetTranslationByAbbrev(translationAbbrev);
    } else {
        // Set before the parse, unlike above, so that the translation is in force while the text
        // is read.
        SetTranslationByAbbrev(translationAbbrev);
        int position = 0;
        ParseRefList(href, position);
    }
    return HasRanges();
}
