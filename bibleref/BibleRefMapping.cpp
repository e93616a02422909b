// Versification: moving a reference into another translation through the
// VerseMap rows and their special cases, the references equivalent to a
// verse in other versifications, and stepping through books, chapters and
// verses of a translation.
#include <vector>

#include "bibleref/BibleRefTableAccess.h"
#include "bibleref/BibleReference.h"

namespace ba = bibleref_access;

namespace {

// The meaning of target depends on the mode: in mode 0 it is a translation, and a row qualifies
// when that translation has the row's toBook; otherwise it is a book number that toBook must
// equal.
bool IsCandidate(const ba::VerseMapRow& row, int mode, int target) {
    if (mode == 0) return ba::PositionInTranslation(row.toBook, target) != -1;
    return row.toBook == target;
}

// Halving search of the rows ordered by (FromBookNum, FromChapNum). found is
// the first row of (book, chapter) or -1; probed is the smallest probed row of
// the book or -1 when none was probed.
void FindFirstRow(int book, int chapter, int& found, int& probed) {
    found = -1;
    probed = -1;
    int lo = 0, hi = ba::VerseMapCount();
    // The halving relies on the row order. It ends having probed the rows on both sides of the
    // place where (book, chapter) would stand, so a book with rows always leaves probed set, and
    // -1 proves that the book has none.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const ba::VerseMapRow row = ba::VerseMapAt(mid);
        if (row.fromBook == book) {
            if (probed < 0 || mid < probed) probed = mid;
            if (row.fromChapter == chapter) {
                int first = mid;
                // Several rows can share one book and chapter, and the halving may land on any of
                // them, so it walks back to the first. probed is not moved along and can lie after
                // found.
                while (first > 0) {
                    const ba::VerseMapRow before = ba::VerseMapAt(first - 1);
                    if (before.fromBook != book || before.fromChapter != chapter) break;
                    --first;
                }
                found = first;
                return;
            }
            if (chapter <= row.fromChapter) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        } else if (book <= row.fromBook) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
}

bool IsDanielAddition(int chapter, int verse) {
    return chapter == 3 && verse >= 24 && verse <= 90;
}

}  // namespace

// Used when a row leads to newBook but no verse span covers the reference. Only the book can
// change; chapter and verse stay as they are. Where newBook does not hold the passage, a
// substitute book is set, which mode 1 answers with false because it wants exactly newBook. After
// false in mode 1, book may therefore already be overwritten and must not be used.
bool AdjustMappedBook(int mode, int newBook, int& book, int& chapter, int& verse) {
    const bool fallback = mode != 1;
    if (newBook == 77 && book == 92) {
        // Baruch whose chapter 6 is the Letter of Jeremiah.
        if (chapter == 6) {
            book = 77;
            return true;
        }
        book = 76;
        return fallback;
    }
    if (book == 91) {
        // Daniel with its Greek additions.
        const bool addition = IsDanielAddition(chapter, verse);
        // These two books take everything except 3:24-90; for those verses the answer is false and
        // book stays untouched.
        if (newBook == 27 || newBook == 136) {
            if (addition) return false;
            book = newBook;
            return true;
        }
        // The reverse of the case above: book 78 takes only 3:24-90. So 3:25 goes to 78, while 4:1
        // goes to 27 and counts as a success only outside mode 1.
        if (newBook == 78) {
            if (addition) {
                book = 78;
                return true;
            }
            book = 27;
            return fallback;
        }
        // Each of these books matches a single chapter, 13 for book 79 and 14 for book 80. Other
        // chapters fall through to the next test, which refuses the additions and substitutes book
        // 27 for the rest.
        if ((newBook == 79 && chapter == 13) || (newBook == 80 && chapter == 14)) {
            book = newBook;
            return true;
        }
        if (newBook == 79 || newBook == 80) {
            if (addition) return false;
            book = 27;
            return fallback;
        }
        book = newBook;
        return true;
    }
    book = newBook;
    return true;
}

// Tries ever weaker evidence: the reference already fits, a row covers the verse, a row covers the
// chapter, and last any row of the book. book, chapter and verse are both input and result. Modes
// other than 0 and 1 fail at once.
bool MapVerseToTranslation(int mode, int target, int& book, int& chapter, int& verse) {
    if (mode == 0) {
        if (ba::PositionInTranslation(book, target) != -1) return true;
    } else if (mode == 1) {
        if (book == target) return true;
    } else {
        return false;
    }
    const int count = ba::VerseMapCount();
    if (count == 0) return false;

    int found, probed;
    FindFirstRow(book, chapter, found, probed);
    if (found >= 0) {
        int lastCandidate = -1;
        for (int i = found; i < count; ++i) {
            const ba::VerseMapRow row = ba::VerseMapAt(i);
            if (row.fromBook != book || row.fromChapter != chapter) break;
            if (!IsCandidate(row, mode, target)) continue;
            // Remembered in case no span holds the verse; the last qualifying row of the chapter
            // then supplies the book.
            lastCandidate = i;
            if (row.startVerse <= verse && verse <= row.endVerse) {
                book = row.toBook;
                chapter = row.toChapter;
                // relative is the step in the target per source verse. With startVerse 5, toVerse
                // 10 and verse 7, a relative of 1 gives 12, -1 gives 8, and 0 puts the whole span
                // on verse 10.
                verse = (verse - row.startVerse) * row.relative + row.toVerse;
                return true;
            }
        }
        if (lastCandidate >= 0)
            return AdjustMappedBook(mode, ba::VerseMapAt(lastCandidate).toBook, book, chapter,
                                    verse);
    }
    if (probed < 0) return false;
    // The chapter has no usable row, so other chapters of the book decide the target. Rows from
    // probed backwards are tried before those after it, and the first candidate settles the result
    // even if AdjustMappedBook refuses it.
    for (int i = probed; i >= 0; --i) {
        const ba::VerseMapRow row = ba::VerseMapAt(i);
        if (row.fromBook != book) break;
        if (IsCandidate(row, mode, target))
            return AdjustMappedBook(mode, row.toBook, book, chapter, verse);
    }
    for (int i = probed + 1; i < count; ++i) {
        const ba::VerseMapRow row = ba::VerseMapAt(i);
        if (row.fromBook != book) break;
        if (IsCandidate(row, mode, target))
            return AdjustMappedBook(mode, row.toBook, book, chapter, verse);
    }
    return false;
}

// Stores the translation and moves into it each range end whose book it lacks. The new number
// stays set even when mapping fails, and ranges handled before the failure stay converted. Zero or
// a negative number clears the translation and leaves the ranges alone.
bool cBibleReference::SetTranslation(int translation) {
    m_translation = translation > 0 ? static_cast<uint32_t>(translation) : 0;
    m_lastFormatFlags = -1;
    if (translation <= 0) return true;
    bool ok = true;
    for (BibleRange* r = m_firstRange; r; r = r->next) {
        // Must be worked out before the start is mapped, since afterwards start and end would
        // differ even for a single verse.
        const bool single = r->startBook == r->endBook && r->startChapter == r->endChapter &&
                            r->startVerse == r->endVerse;
        // Once ok is false no further range is mapped, but the loop still runs on to the last
        // range.
        if (ok && ba::PositionInTranslation(r->startBook, translation) == -1)
            ok =
                MapVerseToTranslation(0, translation, r->startBook, r->startChapter, r->startVerse);
        // A single verse copies its mapped start, so both ends stay equal without a second
        // mapping.
        if (single) {
            r->endBook = r->startBook;
            r->endChapter = r->startChapter;
            r->endVerse = r->startVerse;
        } else if (ok && ba::PositionInTranslation(r->endBook, translation) == -1) {
            ok = MapVerseToTranslation(0, translation, r->endBook, r->endChapter, r->endVerse);
        }
    }
    return ok;
}

// ---- equivalent references ----------------------------------------------------------

namespace {

void AddPair(cQInt32Array& starts, cQInt32Array& ends, uint32_t start, uint32_t end) {
    starts.Add(static_cast<int32_t>(start));
    ends.Add(static_cast<int32_t>(end));
}

// Only a pair with both ends equal to this verse counts as a duplicate; a longer range that starts
// on it does not.
void AddUniquePair(cQInt32Array& starts, cQInt32Array& ends, uint32_t packed) {
    const int n = starts.GetSize();
    for (int i = 0; i < n; ++i)
        if (starts.GetAt(i) == static_cast<int32_t>(packed) &&
            ends.GetAt(i) == static_cast<int32_t>(packed))
            return;
    AddPair(starts, ends, packed, packed);
}

}  // namespace

// Looks only at the start of the first range; its end and later ranges play no part. The first
// pair is the verse itself, followed by the verses that rows covering it lead to, then one guess
// for each remaining target book.
void cBibleReference::GetEquivalentReferences(cQInt32Array& starts, cQInt32Array& ends) const {
    starts.RemoveAll();
    ends.RemoveAll();
    if (!m_firstRange) return;
    const uint32_t p =
        PackVerse(m_firstRange->startBook, m_firstRange->startChapter, m_firstRange->startVerse);
    // The packed form holds the book above bit 16 and one byte each for chapter and verse:
    // 0x010203 is book 1, chapter 2, verse 3.
    const int b = static_cast<int>(p >> 16), c = static_cast<int>((p >> 8) & 0xFF),
              v = static_cast<int>(p & 0xFF);
    AddPair(starts, ends, p, p);
    // Target books already dealt with. Starting with the book itself keeps rows that stay inside
    // it from adding a same-numbered guess below.
    std::vector<int> seen{b};
    auto wasSeen = [&](int book) {
        for (int s : seen)
            if (s == book) return true;
        return false;
    };

    const int count = ba::VerseMapCount();
    if (count == 0) return;
    int found, probed;
    FindFirstRow(b, c, found, probed);
    if (probed < 0) return;
    if (found >= 0) {
        for (int i = found; i < count; ++i) {
            const ba::VerseMapRow row = ba::VerseMapAt(i);
            if (row.fromBook != b || row.fromChapter != c) break;
            // Every covering row adds its verse, unlike MapVerseToTranslation, which stops at the
            // first.
            if (row.startVerse <= v && v <= row.endVerse) {
                AddUniquePair(starts, ends,
                              PackVerse(row.toBook, row.toChapter,
                                        row.toVerse + row.relative * (v - row.startVerse)));
                if (!wasSeen(row.toBook)) seen.push_back(row.toBook);
            }
        }
    }
    int first = probed;
    while (first > 0 && ba::VerseMapAt(first - 1).fromBook == b) --first;
    // All rows of the book are visited, whatever their chapter, to find target books without an
    // exact answer. Those get the same chapter and verse if AdjustMappedBook accepts the book.
    for (int i = first; i < count; ++i) {
        const ba::VerseMapRow row = ba::VerseMapAt(i);
        if (row.fromBook != b) break;
        if (wasSeen(row.toBook)) continue;
        seen.push_back(row.toBook);
        int book = b, chapter = c, verse = v;
        // Mode 1 turns away substitutes, so a pair is added only when the verse really belongs in
        // row.toBook. Packing c and v is right because AdjustMappedBook leaves chapter and verse
        // alone.
        if (AdjustMappedBook(1, row.toBook, book, chapter, verse))
            AddUniquePair(starts, ends, PackVerse(book, c, v));
    }
}

// Answers which verses of other books lead to this one, using the rows ordered by toBook. As in
// the forward direction, only the start of the first range counts, and it becomes the first pair.
void cBibleReference::GetReverseEquivalentReferences(cQInt32Array& starts,
                                                     cQInt32Array& ends) const {
    starts.RemoveAll();
    ends.RemoveAll();
    if (!m_firstRange) return;
    const uint32_t p =
        PackVerse(m_firstRange->startBook, m_firstRange->startChapter, m_firstRange->startVerse);
    const int b = static_cast<int>(p >> 16), c = static_cast<int>((p >> 8) & 0xFF),
              v = static_cast<int>(p & 0xFF);
    AddPair(starts, ends, p, p);

    const int count = ba::VerseMapByTargetCount();
    // Finds the first row whose toBook is not below b; the loop after it ends at the first row of
    // another book.
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ba::VerseMapByTargetAt(mid).toBook < b) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    std::vector<int> seen;
    for (int i = lo; i < count; ++i) {
        const ba::VerseMapRow row = ba::VerseMapByTargetAt(i);
        if (row.toBook != b) break;
        bool known = false;
        for (int s : seen) known = known || s == row.fromBook;
        if (!known) {
            seen.push_back(row.fromBook);
            // Once per source book, the same chapter and verse are mapped forward and kept only if
            // they arrive exactly at this verse. This catches books whose numbering agrees here
            // although no row spells it out.
            int book = row.fromBook, chapter = c, verse = v;
            if (MapVerseToTranslation(1, b, book, chapter, verse) && book == b && chapter == c &&
                verse == v)
                AddPair(starts, ends, PackVerse(row.fromBook, c, v), PackVerse(row.fromBook, c, v));
        }
        if (row.toChapter != c) continue;
        // The target verses of the row, from its source span. Source verses 5-8 going to verse 10
        // give a span of 3: relative 1 reaches 10-13, -1 reaches 7-10, and 0 only 10.
        const int span = row.endVerse - row.startVerse;
        const bool inSpan = row.relative >= 0
                                ? row.toVerse <= v && v <= row.toVerse + span * row.relative
                                : row.toVerse - span <= v && v <= row.toVerse;
        if (!inSpan) continue;
        if (row.relative != 0) {
            // Undoes the forward formula; for a step of 1 or -1 multiplying equals dividing. With
            // startVerse 5 and toVerse 10, target verse 12 at relative 1 gives 7, and target verse
            // 8 at relative -1 also gives 7.
            const uint32_t from = PackVerse(row.fromBook, row.fromChapter,
                                            (v - row.toVerse) * row.relative + row.startVerse);
            AddPair(starts, ends, from, from);
        } else {
            // With relative 0 the whole source span falls on this one verse, so the answer is the
            // full range; this is the one place where start and end can differ.
            AddPair(starts, ends, PackVerse(row.fromBook, row.fromChapter, row.startVerse),
                    PackVerse(row.fromBook, row.fromChapter, row.endVerse));
        }
    }
}

// ---- navigation ---------------------------------------------------------------------

namespace {

void FirstVerseOfBook(int book, int& chapter, int& verse) {
    // The default for all branches; only book 97 replaces it.
    verse = 1;
    if (book == 97) {
        chapter = 11;
        verse = 2;
    } else if (book == 90) {
        chapter = 12;
    } else if (ba::NameNumberOfBook(book) == 73) {
        // Chapter 0 is what the parser reads for the prologue words of name number 73.
        chapter = 0;
    } else if (book == 77) {
        chapter = 6;
    } else if (book == 88) {
        chapter = 151;
    } else {
        chapter = 1;
    }
}

int FirstVerseOfChapter(int book, int chapter) {
    if (book == 166 && chapter == 22) return 53;
    if (book == 97 && chapter == 5) return 3;
    return 1;
}

}  // namespace

// The reference becomes one verse in the same translation.
void cBibleReference::MoveTo(int book, int chapter, int verse) {
    // Read before SetSingleRef replaces the reference, then applied again. SetTranslation may in
    // turn map the verse to another book if the translation lacks this one; its result is not
    // passed on.
    const uint32_t translation = m_translation;
    SetSingleRef(PackVerse(book, chapter, verse));
    SetTranslation(static_cast<int>(translation));
}

// To the first verse of the book `delta` places away in the translation's
// reading order (translation 1 when the reference has none).
int cBibleReference::StepBook(int delta) {
    if (!m_firstRange) return 1;
    const int translation = m_translation == 0 ? 1 : TranslationNumber();
    const int position = ba::PositionInTranslation(m_firstRange->startBook, translation);
    if (position < 0) return 1;
    const int book = ba::BookAtPositionInTranslation(position + delta, translation);
    // Covers a step beyond either end of the reading order; the reference is still unchanged at
    // this point.
    if (book <= 0) return 1;
    int chapter, verse;
    FirstVerseOfBook(book, chapter, verse);
    MoveTo(book, chapter, verse);
    return 0;
}

int cBibleReference::NextBook() {
    return StepBook(1);
}

int cBibleReference::PreviousBook() {
    return StepBook(-1);
}

int cBibleReference::NextChapter() {
    if (!m_firstRange) return 1;
    const int chapter = m_firstRange->startChapter;
    // 255 would read as "no chapter" in the packed form.
    if (chapter < 0 || chapter + 1 >= 255) return 1;
    const int book = m_firstRange->startBook;
    // The book's real number of chapters is not consulted, so the caller has to know where the
    // book ends. Chapter 253 still moves to 254, the highest allowed.
    MoveTo(book, chapter + 1, FirstVerseOfChapter(book, chapter + 1));
    return 0;
}

int cBibleReference::PreviousChapter() {
    if (!m_firstRange) return 1;
    const int book = m_firstRange->startBook;
    const int chapter = m_firstRange->startChapter;
    const bool sirach = ba::NameNumberOfBook(book) == 73;
    if (chapter < 0) return 1;
    if (chapter == 0 && sirach) return 1;
    // Chapter 1 is the front end of ordinary books. Name number 73 may go on to chapter 0, and the
    // other three have first chapters of their own, tested next to match FirstVerseOfBook.
    if (chapter == 1 && !(sirach || book == 77 || book == 88 || book == 90)) return 1;
    if ((chapter == 6 && book == 77) || (chapter == 12 && book == 90) ||
        (chapter == 151 && book == 88))
        return 1;
    const int previous = chapter - 1;
    MoveTo(book, previous, previous == 5 && book == 97 ? 3 : 1);
    return 0;
}

int cBibleReference::NextVerse() {
    if (!m_firstRange) return 1;
    const int verse = m_firstRange->startVerse;
    // Verse 254 is the last one reachable, and a negative verse, as in a whole-chapter reference,
    // has no next. The step stays in the chapter without checking its length.
    if (verse < 0 || verse + 1 >= 255) return 1;
    MoveTo(m_firstRange->startBook, m_firstRange->startChapter, verse + 1);
    return 0;
}

int cBibleReference::PreviousVerse() {
    if (!m_firstRange) return 1;
    const int verse = m_firstRange->startVerse;
    // Stops at verse 1 instead of crossing into the previous chapter.
    if (verse < 0 || verse == 1) return 1;
    MoveTo(m_firstRange->startBook, m_firstRange->startChapter, verse - 1);
    return 0;
}

// Needs no existing range, unlike the stepping methods, because MoveTo sets a complete reference;
// the translation is kept.
int cBibleReference::MoveToFrontMatter() {
    MoveTo(67, 1, 1);
    return 0;
}

int cBibleReference::MoveToBackMatter() {
    MoveTo(68, 1, 1);
    return 0;
}
