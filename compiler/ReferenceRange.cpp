// Verse-range keys and the range checker that counts or posts them.
#include "bibleref/BibleRef.h"
#include "compiler/VerseRangeKey.h"
#include "compiler/VolumeForge.h"

namespace {

// Only the low byte is written, always as two digits, so every field of a key has a fixed width:
// 10 gives 0a, 255 gives ff.
void AppendHexPair(cQString& key, int value) {
    static const char kDigits[] = "0123456789abcdef";
    const unsigned v = static_cast<unsigned>(value) & 0xFF;
    key += kDigits[v >> 4];
    key += kDigits[v & 0xF];
}

// The highest chapter and verse a range may start at, and the open end.
constexpr int kMaxChapter = 151;
constexpr int kMaxVerse = 176;
constexpr int kOpen = 255;

}  // namespace

// A single verse gives six hex digits and a multi-verse range twelve, start before end: name
// number 1, 2:3 to 2:10, gives 01020301020a. The key stays empty for a null range or a start that
// does not unpack; if only the end fails, the six start digits remain.
void VerseRangeKey(cQString& key, const BibleRange* range) {
    key.MakeEmpty();
    int nameNumber = 0, chapter = 0, verse = 0;
    if (!range || !UnpackRef(PackRangeStart(range), nameNumber, chapter, verse)) return;
    AppendHexPair(key, nameNumber);
    AppendHexPair(key, chapter);
    AppendHexPair(key, verse);
    if (!cBibleReference::IsMultiVerseRange(range)) return;
    if (!UnpackRef(PackRangeEnd(range), nameNumber, chapter, verse)) return;
    // An open end is stored as -2, whose low byte arrives as 254.
    AppendHexPair(key, nameNumber);
    AppendHexPair(key, chapter == 254 ? kOpen : chapter);
    AppendHexPair(key, verse == 254 ? kOpen : verse);
}

// Without a concordance the keys are counted into the list; with one, each key is looked up in the
// final list and its row posted for the section. Both uses must cut ranges into the same keys, or
// the lookup misses. False means a null list or a range that could not be walked, and keys handled
// before that point stay counted or posted.
bool cVolumeForge::CheckReferenceRange(cBibleReference& reference, cWordList* list,
                                       cConcordance* concordance, int section) {
    if (!list) return false;
    // The reference as text, made only for a message.
    bool formatted = false;
    const auto text = [&]() -> const char* {
        if (!formatted) {
            reference.FormatRefList(0);
            formatted = true;
        }
        return reference.GetText().GetData();
    };
    const int translation = static_cast<int>(reference.GetTranslation());
    const int books = CountBookNumbers();
    cQString key;
    cQString16 key16;
    BibleRange piece;
    const auto post = [&](int book, int chapter, int verse, int endBook, int endChapter,
                          int endVerse) {
        piece.startBook = book;
        piece.startChapter = chapter;
        piece.startVerse = verse;
        piece.endBook = endBook;
        piece.endChapter = endChapter;
        piece.endVerse = endVerse;
        VerseRangeKey(key, &piece);
        if (key.IsEmpty()) return;
        key16.SetFromUTF8(key.GetData());
        if (!concordance) {
            list->CountWord(key16, 0, 0);
            return;
        }
        const int row = list->GetFinalList().Find(key16);
        // A missing key is reported and skipped; it does not make the whole check return false.
        if (row < 0) {
            ReportF("Verse reference (%s) not found in verse reference list!\n", key.GetData());
            return;
        }
        concordance->Add(row, section);
    };

    for (const BibleRange* r = reference.GetFirstRange(); r; r = r->next) {
        int book = r->startBook;
        // An unset start (-1) becomes 1 and an open end (-2) becomes 255, so the comparisons below
        // see an open end as later than any valid start.
        int chapter = r->startChapter == -1 ? 1 : r->startChapter;
        int verse = r->startVerse == -1 ? 1 : r->startVerse;
        int endBook = r->endBook;
        int endChapter = r->endChapter == -2 ? kOpen : r->endChapter;
        int endVerse = r->endVerse == -2 ? kOpen : r->endVerse;

        const bool booksReversed =
            translation != 0 &&
            PositionInTranslation(book, translation) > PositionInTranslation(endBook, translation);
        if (booksReversed || (book == endBook && (endChapter < chapter ||
                                                  (endChapter == chapter && endVerse < verse)))) {
            ReportF("Error in Bible reference range: Start verse comes after end verse! (%s)\n",
                    text());
            // A reversed range is reported but still used, its end pulled up to its start. Book,
            // chapter and verse go in this order because each test relies on the one before: 5:10
            // to 3:4 first becomes 5:10 to 5:4, then 5:10 to 5:10.
            if (booksReversed) endBook = book;
            if (book == endBook && endChapter < chapter) endChapter = chapter;
            if (book == endBook && endChapter == chapter && endVerse < verse) endVerse = verse;
        }

        // End chapters 152 to 254 are refused, while 255 passes as the open end. Chapter 0 is
        // accepted, verse 0 is not.
        if (book < 1 || book > books || endBook < 1 || endBook > books || chapter < 0 ||
            chapter > kMaxChapter || verse < 1 || verse > kMaxVerse || endChapter < 0 ||
            (endChapter > kMaxChapter && endChapter < kOpen) || endChapter > kOpen ||
            endVerse < 1 || endVerse > kOpen) {
            ReportF(
                "Error in Bible reference range: book, chapter or verse appears invalid. (%s)\n",
                text());
            return false;
        }

        // One key per chapter from the start to the end. A book has at most
        // 255 chapters, and a translation at most its books, so the walk ends.
        for (;;) {
            if (book == endBook && chapter >= endChapter) {
                post(book, chapter, verse, endBook, endChapter, endVerse);
                break;
            }
            if (book == endBook) {
                // Stepping by chapter needs a real last chapter, so an open end chapter stops
                // here, before anything is posted for the end book.
                if (endChapter == kOpen) {
                    ReportF(
                        "Whole-book syncs/links are not supported. Use 1:1-lastchap:lastvs. "
                        "(%s)\n",
                        text());
                    return false;
                }
                // Within the end book, 1:30 to 3:5 posts 1:30 to its open end, 2:1 to its open
                // end, then 3:1 to 3:5.
                post(book, chapter, verse, book, chapter, -2);
                ++chapter;
                verse = 1;
                continue;
            }
            // When the range goes on into another book, the rest of this one is a single key with
            // open chapter and verse, not one key per chapter.
            post(book, chapter, verse, book, -2, -2);
            cBibleReference next(PackVerse(book, 1, 1));
            // The following book depends on the translation's order, so the reference's own
            // translation must be set before NextBook is called.
            if (translation != 0) next.SetTranslation(translation);
            if (next.NextBook() != 0 || !next.GetFirstRange()) {
                ReportF(
                    "Error in Bible reference range: no book follows book %d in the "
                    "reference's translation. (%s)\n",
                    book, text());
                return false;
            }
            const BibleRange* first = next.GetFirstRange();
            book = first->startBook;
            chapter = first->startChapter;
            verse = first->startVerse;
        }
    }
    return true;
}
