// The reference object: construction, the range list, the packed form, the
// book categories and the renumbering that normalises parsed ranges.
#include "bibleref/BibleReference.h"

#include "bibleref/BibleRefTableAccess.h"

namespace ba = bibleref_access;

// ---- BibleRange ---------------------------------------------------------------------

BibleRange::~BibleRange() {
    // A range owns its two strings but not its successor: next is left alone, and the list that
    // holds the range frees the others.
    delete asWritten;
    delete textAfter;
}

// Copies the strings deeply and leaves next untouched, so the target keeps its place in its own
// list. The self check matters because the old strings are deleted before the source's are read.
void BibleRange::CopyFrom(const BibleRange& other) {
    if (&other == this) return;
    startBook = other.startBook;
    startChapter = other.startChapter;
    startVerse = other.startVerse;
    startLetter = other.startLetter;
    endBook = other.endBook;
    endChapter = other.endChapter;
    endVerse = other.endVerse;
    endLetter = other.endLetter;
    textStart = other.textStart;
    textEnd = other.textEnd;
    delete asWritten;
    asWritten = other.asWritten ? new cQString(*other.asWritten) : nullptr;
    delete textAfter;
    textAfter = other.textAfter ? new cQString(*other.textAfter) : nullptr;
}

namespace {

// Stores the half-open slice from..to, reusing a string that already exists. A null text or an
// empty or reversed slice leaves an empty string, not a null pointer.
void SetSlice(cQString*& slot, const char* text, int from, int to) {
    if (!slot) slot = new cQString;
    slot->MakeEmpty();
    if (text && to > from) slot->Append(text + from, to - from);
}

}  // namespace

void BibleRange::SetAsWritten(const char* text, int from, int to) {
    SetSlice(asWritten, text, from, to);
}

void BibleRange::SetTextAfter(const char* text, int from, int to) {
    SetSlice(textAfter, text, from, to);
}

// Goes back to null, meaning no separator was recorded, which differs from the empty string that
// SetTextAfter stores for an empty slice.
void BibleRange::ClearTextAfter() {
    delete textAfter;
    textAfter = nullptr;
}

// ---- construction -------------------------------------------------------------------

cBibleReference::cBibleReference() = default;

cBibleReference::cBibleReference(const char* text) {
    SetText(text);
}

// A packed value of 0 adds no range, so the text is then formatted from an empty list.
cBibleReference::cBibleReference(uint32_t packed) {
    SetRangeFromPacked(packed);
    FormatRefList(0);
}

cBibleReference::cBibleReference(const BibleRange& range) {
    AddRange()->CopyFrom(range);
    FormatRefList(0);
}

cBibleReference::cBibleReference(const cBibleReference& other)
    : m_translation(other.m_translation),
      m_lastFormatFlags(other.m_lastFormatFlags),
      m_language(other.m_language),
      m_flags(other.m_flags),
      m_text(other.m_text),
      m_textIsList(other.m_textIsList) {
    CopyRangesFrom(other);
}

cBibleReference& cBibleReference::operator=(const cBibleReference& other) {
    // Without this check, clearing the ranges below would also destroy the source.
    if (&other == this) return *this;
    m_translation = other.m_translation;
    m_text = other.m_text;
    m_lastFormatFlags = other.m_lastFormatFlags;
    m_flags = other.m_flags;
    m_textIsList = other.m_textIsList;
    // CopyRangesFrom appends, so the old ranges have to go first.
    ClearRanges();
    CopyRangesFrom(other);
    return *this;
}

cBibleReference::~cBibleReference() {
    ClearRanges();
}

// Appends deep copies behind the present tail. It does not touch m_lastFormatFlags, so a caller
// that extends an existing list resets that itself, as AppendRangesOf does.
void cBibleReference::CopyRangesFrom(const cBibleReference& other) {
    for (const BibleRange* r = other.m_firstRange; r; r = r->next) {
        BibleRange* copy = new BibleRange;
        copy->CopyFrom(*r);
        if (m_lastRange) {
            m_lastRange->next = copy;
        } else {
            m_firstRange = copy;
        }
        m_lastRange = copy;
    }
}

// Clears ranges and text but keeps the translation, language and flags; callers that want those
// reset do so themselves.
void cBibleReference::ResetContent() {
    ClearRanges();
    m_text.MakeEmpty();
    m_lastFormatFlags = -1;
    m_textIsList = true;
}

void cBibleReference::SetText(const cQString& text) {
    SetText(text.GetData());
}

void cBibleReference::SetText(const char* text) {
    ResetContent();
    m_flags = 0;
    int position = 0;
    // All or nothing: the parser must return 0 and stop exactly at the terminating zero. A valid
    // reference followed by unparsed characters leaves the object empty, not holding the part that
    // was understood.
    if (ParseRefList(text, position) == 0 && text && text[position] == 0) {
        FormatRefList(0);
    } else {
        ResetContent();
    }
}

// ---- reading ------------------------------------------------------------------------

int cBibleReference::CountRanges() const {
    int n = 0;
    for (const BibleRange* r = m_firstRange; r; r = r->next) ++n;
    return n;
}

// Compares the raw fields, so an open range counts as several verses: a whole chapter has
// startVerse -1 and endVerse -2, which differ.
bool cBibleReference::IsMultiVerseRange(const BibleRange* r) {
    if (!r) return false;
    return r->startBook != r->endBook || r->startChapter != r->endChapter ||
           r->startVerse != r->endVerse || r->startLetter != r->endLetter;
}

bool cBibleReference::IsMultiVerse() const {
    if (!m_firstRange) return false;
    return m_firstRange->next != nullptr || IsMultiVerseRange(m_firstRange);
}

uint32_t cBibleReference::GetPackedStart() const {
    return m_firstRange ? PackRangeStart(m_firstRange) : 0;
}

uint32_t cBibleReference::GetPackedEnd() const {
    return m_firstRange ? PackRangeEnd(m_firstRange) : 0;
}

// Goes through the packed form, so an open start gets its default chapter and verse, and the verse
// comes back in printed numbering. A range stored as book 106, 20:22 therefore reports verse 23.
bool cBibleReference::GetStartVerse(int& nameNumber, int& chapter, int& verse) const {
    if (!m_firstRange) return false;
    return UnpackRef(PackRangeStart(m_firstRange), nameNumber, chapter, verse);
}

int cBibleReference::GetGeneralCategory() const {
    if (!m_firstRange) return 255;
    int general, correct, catholic;
    ba::BookCategories(ba::NameNumberOfBook(m_firstRange->startBook), general, correct, catholic);
    return general;
}

// Category 0 is the only match; an empty reference gives 255 and so answers false.
bool cBibleReference::IsNonScriptureBook() const {
    return GetGeneralCategory() == 0;
}

int cBibleReference::GetCanonCategory() const {
    if (!m_firstRange) return 255;
    int general, correct, catholic;
    ba::BookCategories(ba::NameNumberOfBook(m_firstRange->startBook), general, correct, catholic);
    // Translations 7 and 31 use the Catholic column, so the same book can fall into a different
    // category, and IsApocryphalBook can answer differently, once the translation changes.
    return m_translation == 7 || m_translation == 31 ? catholic : correct;
}

bool cBibleReference::IsApocryphalBook() const {
    return GetCanonCategory() == 3;
}

// ---- editing the list ---------------------------------------------------------------

BibleRange* cBibleReference::AddRange() {
    // The list owns the new range; the returned pointer stays valid until that range is removed or
    // the list is cleared.
    BibleRange* r = new BibleRange;
    if (m_lastRange) {
        m_lastRange->next = r;
    } else {
        m_firstRange = r;
    }
    m_lastRange = r;
    m_lastFormatFlags = -1;
    return r;
}

// The parser's way of adding a range: the range before it learns the text
// that separates the two.
BibleRange* cBibleReference::AddRangeAt(const char* text, int textStart) {
    // Taken before AddRange moves the tail. If the previous range ends at 8 and the new one starts
    // at 10, the two characters at 8 and 9 become its separator; a negative textEnd means no
    // position is known and nothing is recorded.
    BibleRange* previous = m_lastRange;
    if (previous && previous->textEnd >= 0 && previous->textEnd <= textStart)
        previous->SetTextAfter(text, previous->textEnd, textStart);
    BibleRange* r = AddRange();
    r->textStart = textStart;
    return r;
}

// Drops the tail range, whose predecessor the caller knows (the parser always
// removes the range it has just added); the predecessor forgets the text that
// AddRangeAt gave it as the separator before the dropped range.
void cBibleReference::RemoveTail(BibleRange* previous) {
    delete m_lastRange;
    // The caller must pass the direct predecessor, or null when the tail was the only range, since
    // nothing here searches for it.
    m_lastRange = previous;
    if (previous) {
        previous->next = nullptr;
        previous->ClearTextAfter();
    } else {
        m_firstRange = nullptr;
    }
    m_lastFormatFlags = -1;
}

void cBibleReference::ClearRanges() {
    // Iterative, so a list of any length is freed without deep recursion.
    BibleRange* r = m_firstRange;
    while (r) {
        BibleRange* next = r->next;
        delete r;
        r = next;
    }
    m_firstRange = m_lastRange = nullptr;
    m_lastFormatFlags = -1;
}

// Searches by pointer identity, so a range that is not in this list is ignored. The predecessor
// keeps its textAfter, unlike in RemoveTail.
void cBibleReference::RemoveRange(BibleRange* range) {
    if (!range) return;
    BibleRange* previous = nullptr;
    for (BibleRange* r = m_firstRange; r; previous = r, r = r->next) {
        if (r != range) continue;
        if (previous) {
            previous->next = r->next;
        } else {
            m_firstRange = r->next;
        }
        if (m_lastRange == r) m_lastRange = previous;
        delete r;
        m_lastFormatFlags = -1;
        return;
    }
}

// Removes the given range and all that follow it. The list is cut and its tail reset before
// anything is freed; a range not found in the list changes nothing.
void cBibleReference::RemoveRangesFrom(BibleRange* range) {
    if (!range) return;
    BibleRange* previous = nullptr;
    BibleRange* r = m_firstRange;
    while (r && r != range) {
        previous = r;
        r = r->next;
    }
    if (!r) return;
    if (previous) {
        previous->next = nullptr;
    } else {
        m_firstRange = nullptr;
    }
    m_lastRange = previous;
    while (r) {
        BibleRange* next = r->next;
        delete r;
        r = next;
    }
    m_lastFormatFlags = -1;
}

void cBibleReference::AppendRangesOf(const cBibleReference& other) {
    if (&other == this) {
        // Appending a list to itself directly would never end, because the loop would keep
        // reaching the copies it had just added. The temporary copy fixes the number of ranges
        // beforehand.
        cBibleReference copy(other);
        CopyRangesFrom(copy);
    } else {
        CopyRangesFrom(other);
    }
    m_lastFormatFlags = -1;
}

// Keeps the first range only and makes its end equal to its start, letter included. An open
// chapter or verse becomes 1, so a range covering chapter 3 collapses to 3:1.
void cBibleReference::CollapseToFirstVerse() {
    if (!m_firstRange) return;
    if (m_firstRange->next) RemoveRangesFrom(m_firstRange->next);
    BibleRange* r = m_firstRange;
    if (r->startChapter < 0) r->startChapter = 1;
    if (r->startVerse < 0) r->startVerse = 1;
    r->endBook = r->startBook;
    r->endChapter = r->startChapter;
    r->endVerse = r->startVerse;
    r->endLetter = r->startLetter;
    m_lastFormatFlags = -1;
}

// Appends a range and does not clear the list. The bytes from high to low are book, chapter and
// verse, and 255 means open: 0x0103FF gives book 1, chapter 3, with verses from -1 to -2, the
// whole chapter.
void cBibleReference::SetRangeFromPacked(uint32_t packed) {
    if (packed == 0) return;
    const int book = static_cast<int>((packed >> 16) & 0xFF);
    const int chapter = static_cast<int>((packed >> 8) & 0xFF);
    const int verse = static_cast<int>(packed & 0xFF);
    BibleRange* r = AddRange();
    r->startBook = r->endBook = book;
    // Open values differ by side, -1 at the start and -2 at the end; NormalizeRanges tests for
    // exactly these.
    r->startChapter = chapter == 255 ? -1 : chapter;
    r->endChapter = chapter == 255 ? -2 : chapter;
    r->startVerse = verse == 255 ? -1 : verse;
    r->endVerse = verse == 255 ? -2 : verse;
}

void cBibleReference::SetSingleRef(uint32_t packed) {
    m_translation = 0;
    m_flags = 0;
    // Has to precede SetRangeFromPacked, which would otherwise add to the old ranges.
    ResetContent();
    SetRangeFromPacked(packed);
    FormatRefList(0);
}

// ---- packed form --------------------------------------------------------------------

uint32_t PackRangeStart(const BibleRange* range) {
    if (!range) return 0;
    const int book = range->startBook;
    const int nameNumber = ba::NameNumberOfBook(book);
    // Remembered before chapter is filled in, because the verse default below depends on whether
    // the chapter was given. An open start becomes a concrete verse: book 1 without chapter and
    // verse packs as 1:1, or 0x010101. Letters are not part of the packed form.
    const bool noChapter = range->startChapter < 0;
    int chapter = range->startChapter;
    int verse = range->startVerse;
    if (noChapter) {
        if (book == 90) {
            chapter = 12;
        } else if (book == 97) {
            chapter = 11;
        } else if (nameNumber == 73) {
            chapter = 0;
        } else if (book == 77) {
            chapter = 6;
        } else {
            chapter = 1;
        }
    }
    if (verse < 0) {
        // Book 97 without a chapter starts at 11:2, while its chapter 5 given without a verse
        // starts at verse 3. A verse that was given is never replaced.
        if (book == 97 && noChapter) {
            verse = 2;
        } else if (book == 97 && chapter == 5) {
            verse = 3;
        } else if (book == 166 && chapter == 22) {
            verse = 53;
        } else {
            verse = 1;
        }
    }
    return PackVerse(book, chapter, verse);
}

// Unlike the start, the end gets no defaults: an open -2 is masked to 254 in its byte.
uint32_t PackRangeEnd(const BibleRange* range) {
    if (!range) return 0;
    return PackVerse(range->endBook, range->endChapter, range->endVerse);
}

// Each part keeps its low 8 bits only, so -1 becomes 255 and values above 255 wrap around. Callers
// have to pass numbers that fit in a byte.
uint32_t PackVerse(int book, int chapter, int verse) {
    return (static_cast<uint32_t>(book) & 0xFF) << 16 |
           (static_cast<uint32_t>(chapter) & 0xFF) << 8 | (static_cast<uint32_t>(verse) & 0xFF);
}

namespace {

int Swap(int verse, int a, int b) {
    return verse == a ? b : verse == b ? a : verse;
}

}  // namespace

// 106: Judges 20:22 and 23 swapped; 107: 2 Samuel 14:8-14 stored at 11-17 and
// 15-17 at 8-10; 108: Acts 27:11 and 12 swapped; 109: 1 Peter 2:2 and 3 swapped.
int StoredToPrintedVerse(int book, int chapter, int verse) {
    if (book == 106 && chapter == 20) return Swap(verse, 22, 23);
    if (book == 107 && chapter == 14) {
        // Undoes the rotation in two blocks: stored 8 prints as 15, and stored 11 prints as 8.
        if (verse >= 8 && verse <= 10) return verse + 7;
        if (verse >= 11 && verse <= 17) return verse - 3;
    }
    if (book == 108 && chapter == 27) return Swap(verse, 11, 12);
    if (book == 109 && chapter == 2) return Swap(verse, 2, 3);
    return verse;
}

int PrintedToStoredVerse(int book, int chapter, int verse) {
    // The rotation is not its own inverse, so it needs its own branch: printed 8 is stored as 11
    // and printed 15 as 8, whereas applying StoredToPrintedVerse twice would turn 8 into 15 and
    // then 12.
    if (book == 107 && chapter == 14) {
        if (verse >= 8 && verse <= 14) return verse + 3;
        if (verse >= 15 && verse <= 17) return verse - 7;
        return verse;
    }
    return StoredToPrintedVerse(book, chapter, verse);  // the swaps undo themselves
}

// Returns the name number, not the book number, and the verse as printed. For 0 it returns false
// and leaves the outputs unchanged.
bool UnpackRef(uint32_t packed, int& nameNumber, int& chapter, int& verse) {
    if (packed == 0) return false;
    const int book = static_cast<int>((packed >> 16) & 0xFF);
    nameNumber = ba::NameNumberOfBook(book);
    chapter = static_cast<int>((packed >> 8) & 0xFF);
    verse = StoredToPrintedVerse(book, chapter, static_cast<int>(packed & 0xFF));
    return true;
}

uint32_t PackForTranslation(int translation, int nameNumber, int chapter, int verse) {
    // The book number is resolved first because the verse conversion depends on it: the same name
    // can map to a renumbered book in one translation and not in another.
    const int book = ba::BookNumberForName(nameNumber, translation);
    return PackVerse(book, chapter, PrintedToStoredVerse(book, chapter, verse));
}

// Membership decides how NormalizeRanges reads a lone number after the book: as a verse for these,
// as a chapter for others.
bool IsSingleChapterBook(int book) {
    static const int kBooks[] = {31, 57, 63, 64, 65, 67, 68, 69, 78, 79, 80, 84};
    for (int b : kBooks)
        if (b == book) return true;
    return false;
}

// ---- normalisation ------------------------------------------------------------------

namespace {

// The verse numbering of variant versifications whose printed verses carry
// letters (Psalms as NAB numbers them, Sirach, Daniel ...): a parsed verse and
// letter become the stored verse.
void RenumberLetteredVerse(int book, int chapter, int& verse, unsigned char& letter) {
    // The tests below read these copies, since verse and letter are overwritten along the way.
    const int v = verse;
    const unsigned char l = letter;
    const bool noneOrA = l == 0 || l == 'a';
    switch (book) {
        case 94:
            if (chapter == 90) {
                // Any letter on verse 4, even a, selects stored verse 5, so the later verses move
                // up by one: printed 5 is stored as 6.
                if (v == 4 && l != 0) {
                    verse = 5;
                    letter = 0;
                } else if (v >= 5) {
                    verse = v + 1;
                    letter = 0;
                }
            } else if (chapter == 68) {
                // Printed 12 and 13 each cover two stored verses and 14 covers three: 12b is 13,
                // 13a is 14, 13b is 15, and 14 with a, b or c is 16, 17 or 18. From 15 on the
                // offset is therefore 4, so 15 becomes 19.
                if (v == 12) {
                    if (!noneOrA) verse = 13;
                } else if (v == 13) {
                    verse = noneOrA ? 14 : 15;
                } else if (v == 14) {
                    verse = noneOrA ? 16 : l == 'b' ? 17 : 18;
                } else if (v >= 15) {
                    verse = v + 4;
                }
                if (v >= 12) letter = 0;
            }
            break;
        case 96:
            if (chapter == 43) {
                // Verse 17 is split in two, so 17b becomes 18 and printed 18 becomes 19. Letters
                // on verses from 18 on are kept.
                if (v == 17) {
                    if (!noneOrA) verse = 18;
                    letter = 0;
                } else if (v >= 18) {
                    verse = v + 1;
                }
            } else if (chapter == 28) {
                // Two split verses in a row: 24b becomes 25, 25 or 25a becomes 26, 25b becomes 27,
                // and from 26 on the offset is 2.
                if (v == 24) {
                    if (!noneOrA) verse = 25;
                    letter = 0;
                } else if (v == 25) {
                    verse = noneOrA ? 26 : 27;
                    letter = 0;
                } else if (v >= 26) {
                    verse = v + 2;
                }
            }
            break;
        case 106:
        case 107:
        case 108:
        case 109:
            // Here only the order of verses differs, so the letter stays with its verse.
            verse = PrintedToStoredVerse(book, chapter, v);
            break;
        case 148:
            if (chapter == 14) {
                // Any letter on 25 means stored verse 26, which pushes printed 26 to 27.
                if (v == 25 && l != 0) {
                    verse = 26;
                    letter = 0;
                } else if (v >= 26) {
                    verse = v + 1;
                    letter = 0;
                }
            }
            break;
        case 159:
            if (chapter == 47) {
                // 9b becomes 11 and 10b becomes 12, so printed 11 has to start at 13. Without the
                // letter b, 9 and 10 stay as they are.
                if ((v == 9 || v == 10) && l == 'b') {
                    verse = v + 2;
                    letter = 0;
                } else if (v >= 11) {
                    verse = v + 2;
                }
            } else if (chapter == 41) {
                // The printed order departs from the stored one here, so verses are mapped singly:
                // 14a becomes 16, 20 becomes 23 but 20b becomes 25, and 21 becomes 22 but 21c
                // becomes 24. The flag records whether the letter was used up by the mapping and
                // must be cleared; for 15, and for 22 and above, it is kept.
                bool listed = true;
                if (v == 14) {
                    verse = l == 'a' ? 16 : 14;
                } else if (v == 16) {
                    verse = l == 'b' ? 18 : 17;
                } else if (v >= 17 && v <= 19) {
                    verse = v + 2;
                } else if (v == 20) {
                    verse = l == 'b' ? 25 : 23;
                } else if (v == 21) {
                    verse = l == 'c' ? 24 : 22;
                } else if (v == 22) {
                    listed = false;
                    verse = 26;
                } else {
                    // 23 and above follow the printed numbering back (stored
                    // 27 prints as 23), so every printed verse reads back.
                    listed = false;
                    if (v >= 23) verse = v + 4;
                }
                if (listed) letter = 0;
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Meant to run once on freshly parsed ranges: the renumbering is not repeatable, as book 94, 90:5
// becomes 90:6 and a second pass would make it 90:7.
void cBibleReference::NormalizeRanges() {
    for (BibleRange* r = m_firstRange; r; r = r->next) {
        // In a single-chapter book a lone number was read as a chapter. Book 65 with startChapter
        // 5 and startVerse -1 becomes 1:5; with no number at all the -1 moves into the verse,
        // which stays open.
        if (IsSingleChapterBook(r->startBook) && r->startVerse == -1) {
            r->startVerse = r->startChapter;
            r->startChapter = 1;
        }
        // The end carries -2 as its open mark, so it is tested separately, and an open end stays
        // open in the same way.
        if (IsSingleChapterBook(r->endBook) && r->endVerse == -2) {
            r->endVerse = r->endChapter;
            r->endChapter = 1;
        }
        RenumberLetteredVerse(r->startBook, r->startChapter, r->startVerse, r->startLetter);
        RenumberLetteredVerse(r->endBook, r->endChapter, r->endVerse, r->endLetter);
        // Chapter 151 of book 19 is kept under its own book number, 88; the chapter stays 151.
        // Start and end are checked separately, so a range can begin in 19 and end in 88.
        if (r->startBook == 19 && r->startChapter == 151) r->startBook = 88;
        if (r->endBook == 19 && r->endChapter == 151) r->endBook = 88;
    }
    m_lastFormatFlags = -1;
}
