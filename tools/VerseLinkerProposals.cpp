// The Verse Linker's reference links and proposals: a reference that names its
// book becomes a link at once; chapter and verse numbers whose book (and
// chapter) come from the context become proposals, built with the lists of
// chapters, of chapters and verses and of verses read here.
//
// The list scanners are loops: a list of any length costs time in proportion
// to it, and they never recurse. Where a scan only has to say whether a list
// starts somewhere, its first item alone decides (a list that begins well is
// read to some end whatever follows), so that is all that is looked at.
// Rewriting (range words to "-", separators to ",") is collected as edits and
// applied once to a copy of the list.
#include <algorithm>
#include <cstring>

#include "bibleref/BibleReference.h"
#include "tools/VerseLinker.h"
#include "tools/VerseLinkerText.h"
#include "tools/VerseLinkerWordLists.h"

namespace vl = verselinker;

namespace {

// Finds references at the start of the rest of the line and turns them into links.
// LinkFullReference has m_reference parse the text, writes the link and sets the contexts; with
// checkOnly it only answers, and the list scanners use it that way so as not to take the number of
// a book for a verse. The scanners move a position past what they accept. ProposeChapterLink and
// ProposeVerseLink put the current context before the list, leave the result in proposal and
// foundText, and either write it at once or keep it for the caller's decision.
int DigitsEnd(const char* text, int length, int i) {
    while (i < length && vl::IsDigitByte(text[i])) ++i;
    return i;
}

// Decodes the whole character, so a letter of several bytes counts too. The end of the text is no
// letter.
bool IsLetterAt(const char* text, int length, int i) {
    if (i >= length) return false;
    int n;
    return cQString16::IsAlpha(vl::CharAt(text, length, i, n));
}

// A verse letter at i: one lower-case letter not followed by another letter.
int VerseLetterEnd(const char* text, int length, int i) {
    // In "16b" the b belongs to the verse; in "16ff" the first f is followed by a letter and i
    // comes back unchanged.
    if (i < length && text[i] >= 'a' && text[i] <= 'z' && !IsLetterAt(text, length, i + 1))
        return i + 1;
    return i;
}

// Digits at i followed by ':', '.' or ' ' and a digit: a chapter and verse,
// which a chapter list stops before.
bool IsChapterAndVerseAt(const char* text, int length, int i) {
    // True for "3:16", "3.16" and "3 16"; false for "3, 16" and "3: 16", where no digit directly
    // follows the mark.
    int end = DigitsEnd(text, length, i);
    if (end == i || end + 1 >= length) return false;
    char c = text[end];
    return (c == ':' || c == '.' || c == ' ') && vl::IsDigitByte(text[end + 1]);
}

// A range is bare when it names only a book.
bool IsBare(const BibleRange& r) {
    if (r.startChapter == -1 && r.startVerse == -1 && r.endVerse == -2) return true;
    // For a book of one chapter the start chapter is not looked at, so a range that carries one
    // can still be bare.
    if (IsSingleChapterBook(r.startBook) && r.startVerse == -1 && r.endVerse == -2) return true;
    return r.startBook == 88 && r.startChapter == 151 && r.startVerse == -1 && r.endBook == 88 &&
           r.endChapter == 151 && r.endVerse == -2;
}

}  // namespace

// ---- references naming their book --------------------------------------------------------

bool cVerseLinker::LinkFullReference(const char* text, int length, bool checkOnly) {
    // A check overwrites m_reference as well, so nothing in it may be relied on after a scanner
    // has run.
    cBibleReference& ref = *m_reference;
    ref.SetLanguage(language);
    int end = 0;
    ref.ParseRefList(text, end);
    if (end <= 0 || !ref.HasRanges()) return false;

    // A clean end: the text's, punctuation, after a space, or before "ff".
    for (;;) {
        // When the end is not clean, the last range is dropped and the end of the range before it
        // is tried. Each turn removes one range, so the loop ends with a clean end or an empty
        // list.
        if (end >= length || (end > 0 && text[end - 1] == ' ') ||
            (end + 1 < length && text[end] == 'f' && text[end + 1] == 'f'))
            break;
        int n;
        if (IsPunctChar(vl::CharAt(text, length, end, n))) break;
        BibleRange* last = ref.GetFirstRange();
        while (last && last->next) last = last->next;
        ref.RemoveRange(last);
        if (!ref.HasRanges()) return false;
        last = ref.GetFirstRange();
        while (last->next) last = last->next;
        end = last->textEnd;
    }

    // Bare book names before the first chapter are left as text; one after
    // it ends the reference.
    int leadingEnd = -1;
    // book and chapter follow the ranges as they are read, and their last values become the new
    // context. keptEnd is the end of the last range that goes into the link.
    int book = 0, chapter = -1;
    int keptEnd = 0;
    bool kept = false;
    for (BibleRange* r = ref.GetFirstRange(); r;) {
        if (!IsBare(*r)) {
            kept = true;
            book = r->startBook;
            chapter = r->startChapter;
            keptEnd = r->textEnd;
            r = r->next;
            continue;
        }
        if (kept) {
            // Removes r and what follows it, so the loop must not go on from r.
            ref.RemoveRangesFrom(r);
            break;
        }
        leadingEnd = r->textEnd;
        book = r->startBook;
        chapter = -1;
        // Read before r is taken out of the list.
        BibleRange* next = r->next;
        ref.RemoveRange(r);
        r = next;
    }
    if (!kept && leadingEnd < 0) {
        if (progressDelegate) {
            cQString message("I'm totally confused now. I thought this was a reference: '");
            message.Append(text, length);
            message += "'";
            progressDelegate->ShowMessage(message.GetData());
        }
        return false;
    }
    // A book name alone does not count as a reference for the scanners. In "3:16, 1 John 4:8" the
    // check at the 1 finds a chapter and verse, so the 1 is not read as a verse.
    if (checkOnly) return kept;

    // From here on text must be the rest of the line itself, because offsets measured in it are
    // applied to the rest.
    int consumed = 0;
    if (leadingEnd >= 0) {
        int i = std::clamp(leadingEnd, 0, length);
        while (i < length) {
            char b = text[i];
            // A tag or parenthesis after the book name is left in the rest instead of being copied
            // along with the punctuation.
            if (b == '<' || b == '(' || b == ')') break;
            int n;
            int c = vl::CharAt(text, length, i, n);
            if (!IsBlankChar(c) && !IsPunctChar(c)) break;
            i += n;
        }
        CopyRest(i);
        consumed = i;
    }
    if (kept) {
        // keptEnd counts from the start of text, but the first consumed bytes have already left
        // the rest: an end at 15 with 8 consumed drops 7 more. Blanks before the end stay out of
        // the link and are copied after it.
        int stop = std::clamp(keptEnd, consumed, length);
        while (stop > consumed && text[stop - 1] == ' ') --stop;
        ref.FormatRefList(kRefFullNames);
        Write("<ls_link format=bcv>");
        Write(ref.GetText());
        Write("</ls_link>");
        DropRest(stop - consumed);
    }
    CopyRest(vl::SkipBlanks(Rest(), RestLength(), 0));

    const cQString oldBook = GetBookContext();
    // Uses m_reference again to format the names for the context, which replaces the parsed
    // ranges; the link therefore has to be written before this.
    ref.SetSingleRef(PackVerse(book, chapter < 0 ? 1 : chapter, 1));
    ref.FormatRefList(kRefBookOnly | kRefFullNames);
    // The context is later put into proposals as it stands, so it is encoded here.
    const cQString newBook = EntityEncode(ref.GetText().GetData());
    SetBookContext(newBook.GetData());
    // A bare name of the same book keeps the chapter context. A different book clears it, since
    // the old chapter belonged to the other book.
    if (chapter >= 0) {
        ref.FormatRefList(kRefChapterOnly);
        SetChapterContext(ref.GetText().GetData());
    } else if (newBook.Compare(oldBook.GetData()) != 0) {
        SetChapterContext("");
    }
    return true;
}

// ---- list scanners ------------------------------------------------------------------------

bool cVerseLinker::ScanChapterList(const char* text, int length, int& position, int& value) {
    // Appends the list to proposal in its rewritten form and to foundText as it stands, and
    // returns the last number in value. With "to" as a range word and "," as a separator, "3 to 5,
    // 7" gives "3-5,7" and 7. On false nothing has been appended or moved.
    int i = position;
    if (i >= length || !vl::IsDigitByte(text[i]) || IsChapterAndVerseAt(text, length, i))
        return false;
    for (;;) {
        int end = DigitsEnd(text, length, i);
        proposal.Append(text + i, end - i);
        foundText.Append(text + i, end - i);
        value = 0;
        // Saturating, so that a very long row of digits cannot overflow.
        for (int k = i; k < end; ++k) value = vl::SaturatedTimesTenPlus(value, text[k] - '0');
        // mark is the end of the last number accepted. Blanks, range words and separators after it
        // are only tried out, and the list ends at mark unless a usable number follows them.
        int mark = end;
        i = vl::SkipBlanks(text, length, end);
        if (MatchRangeWord(text, length, i)) {
            i = vl::SkipBlanks(text, length, i);
            // In "3 to 5:2" the 5 starts a chapter and verse, so the list is just "3" and the
            // range word stays in the rest.
            if (i >= length || !vl::IsDigitByte(text[i]) || IsChapterAndVerseAt(text, length, i)) {
                position = mark;
                return true;
            }
            // foundText gets the gap exactly as written, blanks included, while proposal gets only
            // the hyphen.
            foundText.Append(text + mark, i - mark);
            proposal.Append("-", 1);
            end = DigitsEnd(text, length, i);
            proposal.Append(text + i, end - i);
            foundText.Append(text + i, end - i);
            value = 0;
            for (int k = i; k < end; ++k) value = vl::SaturatedTimesTenPlus(value, text[k] - '0');
            mark = end;
            i = vl::SkipBlanks(text, length, end);
        }
        if (MatchSeparator(text, length, i)) {
            i = vl::SkipBlanks(text, length, i);
            if (i < length && vl::IsDigitByte(text[i]) && !IsChapterAndVerseAt(text, length, i)) {
                foundText.Append(text + mark, i - mark);
                proposal.Append(",", 1);
                continue;
            }
        }
        position = mark;
        return true;
    }
}

// Needs digits, a colon and a digit without blanks. The check after the colon refuses "3:1 John
// 4:8", where the 1 belongs to the book name.
bool cVerseLinker::ChapterVerseItemAt(const char* text, int length, int position) {
    if (position >= length || !vl::IsDigitByte(text[position])) return false;
    int colon = DigitsEnd(text, length, position);
    if (colon + 1 >= length || text[colon] != ':' || !vl::IsDigitByte(text[colon + 1]))
        return false;
    return !LinkFullReference(text + colon + 1, length - colon - 1, true);
}

// Refuses a number that begins a full reference, one that is a chapter before a colon, and one
// that runs into a letter, as in "3rd".
bool cVerseLinker::VerseItemAt(const char* text, int length, int position) {
    if (position >= length || !vl::IsDigitByte(text[position])) return false;
    if (LinkFullReference(text + position, length - position, true)) return false;
    if (ChapterVerseItemAt(text, length, position)) return false;
    return !IsLetterAt(text, length, DigitsEnd(text, length, position));
}

bool cVerseLinker::ScanChapterVerseList(const char* text, int length, int& position,
                                        std::vector<sListEdit>* edits, bool& chapterAndVerse,
                                        cQString& chapterText) {
    // On false position, edits, chapterAndVerse and chapterText are untouched, so the caller can
    // go on to ScanVerseList with the same variables.
    return ScanList(eListKind::kChapterVerse, text, length, position, edits, chapterAndVerse,
                    chapterText);
}

bool cVerseLinker::ScanVerseList(const char* text, int length, int& position,
                                 std::vector<sListEdit>* edits, bool& chapterAndVerse,
                                 cQString& chapterText) {
    return ScanList(eListKind::kVerse, text, length, position, edits, chapterAndVerse, chapterText);
}

// One pass over the items of a list: chapter-and-verse items ("3:16-18") and
// verse items ("18"), joined by separators (a verse list follows) and by ';'
// (a chapter-and-verse list follows). The end is after the last item read.
bool cVerseLinker::ScanList(eListKind kind, const char* text, int length, int& position,
                            std::vector<sListEdit>* edits, bool& chapterAndVerse,
                            cQString& chapterText) {
    int i = position;
    // Each later item is tested before the loop goes on to it, so at the top of the loop there is
    // an item of the current kind at i. After this first test the scan cannot fail.
    if (kind == eListKind::kChapterVerse ? !ChapterVerseItemAt(text, length, i)
                                         : !VerseItemAt(text, length, i))
        return false;
    int mark;
    for (;;) {
        if (kind == eListKind::kChapterVerse) {
            int colon = DigitsEnd(text, length, i);
            // Replaced at every such item, so the last chapter remains: "3:16; 4:2" leaves 4.
            chapterText.MakeEmpty();
            chapterText.Append(text + i, colon - i);
            chapterAndVerse = true;
            mark = VerseLetterEnd(text, length, DigitsEnd(text, length, colon + 1));
            i = vl::SkipBlanks(text, length, mark);
            if (MatchRangeWord(text, length, i)) {
                int second = vl::SkipBlanks(text, length, i);
                // A second number that begins a reference of its own, as in "3:16 - 1 John 2:1",
                // is not the end of a range.
                if (second < length && vl::IsDigitByte(text[second]) &&
                    !LinkFullReference(text + second, length - second, true)) {
                    int end = DigitsEnd(text, length, second);
                    if (end + 1 < length && text[end] == ':' && vl::IsDigitByte(text[end + 1])) {
                        // A range into another chapter.
                        chapterText.MakeEmpty();
                        // In "3:16-4:2" the later chapter, 4, is the one that verses after it
                        // belong to.
                        chapterText.Append(text + second, end - second);
                        end = DigitsEnd(text, length, end + 1);
                    }
                    end = VerseLetterEnd(text, length, end);
                    // The edit covers everything between the two numbers, range word and blanks
                    // alike. Callers that only need the end of the list pass null for edits.
                    if (edits) edits->push_back({mark, second - mark, "-"});
                    mark = end;
                }
                // Goes back to mark, because a range word without a usable number has moved i past
                // itself.
                i = vl::SkipBlanks(text, length, mark);
            }
        } else {
            mark = DigitsEnd(text, length, i);
            i = vl::SkipBlanks(text, length, mark);
            if (MatchRangeWord(text, length, i)) {
                int second = vl::SkipBlanks(text, length, i);
                if (second < length && vl::IsDigitByte(text[second]) &&
                    !LinkFullReference(text + second, length - second, true) &&
                    !IsLetterAt(text, length, DigitsEnd(text, length, second))) {
                    if (edits) edits->push_back({mark, second - mark, "-"});
                    mark = DigitsEnd(text, length, second);
                }
                i = vl::SkipBlanks(text, length, mark);
            }
        }
        // After a separator only a verse may follow. In "3:16, 4:2" the 4 is a chapter, so the
        // list ends after 16 and the comma stays in the rest.
        if (MatchSeparator(text, length, i)) {
            int next = vl::SkipBlanks(text, length, i);
            if (VerseItemAt(text, length, next)) {
                if (edits) edits->push_back({mark, next - mark, ","});
                kind = eListKind::kVerse;
                i = next;
                continue;
            }
        }
        // MatchSeparator may have moved i although no verse followed, so the search for ';' starts
        // at mark again.
        i = vl::SkipBlanks(text, length, mark);
        // No edit is recorded for ';', so it stays in the rewritten list with its blanks.
        if (i < length && text[i] == ';') {
            int next = vl::SkipBlanks(text, length, i + 1);
            if (ChapterVerseItemAt(text, length, next)) {
                kind = eListKind::kChapterVerse;
                i = next;
                continue;
            }
        }
        position = mark;
        return true;
    }
}

// ---- proposals ----------------------------------------------------------------------------

void cVerseLinker::CheckContext(const cQString& context, const cQString& lastTag, const char* note,
                                const char* warning) {
    // In these modes the caller gets no message about the context. Otherwise an empty context
    // gives the warning, and one that differs from a last tag that is not empty gives the note.
    // Both also offer to restore the context.
    const bool unasked = quiet || vellexMode || preLink;
    const char* report = nullptr;
    if (!context.IsEmpty() || unasked) {
        if (!unasked && !lastTag.IsEmpty() && context.Compare(lastTag.GetData()) != 0)
            report = note;
    } else {
        report = warning;
    }
    if (!report) return;
    Status(report);
    if (uiDelegate) uiDelegate->EnableRestoreContext(true);
}

bool cVerseLinker::ProposeChapterLink(bool& written) {
    const char* p = Rest();
    const int n = RestLength();
    int wordEnd = -1;
    int count;
    // Candidates are tried in turn until one matches and is followed by a blank.
    const int* entries = WordCandidates(vl::kChapterList, p, n, 0, count);
    for (int k = 0; k < count && wordEnd < 0; ++k) {
        int end = WordMatchEnd(vl::kChapterList, entries[k], p, n, 0);
        if (end < 0) continue;
        // The word reaches the end of the rest, so no number can follow it.
        if (end >= n) return false;
        int blank;
        if (IsBlankChar(vl::CharAt(p, n, end, blank))) wordEnd = end;
    }
    if (wordEnd < 0) return false;
    const int listStart = vl::SkipBlanks(p, n, wordEnd);
    // Whether a chapter list starts here is decided by its first item.
    if (listStart >= n || !vl::IsDigitByte(p[listStart]) || IsChapterAndVerseAt(p, n, listStart))
        return false;
    // The chapter word goes to the output as it is, so proposal and foundText hold the numbers
    // only. p and n no longer describe the rest after this, which is why it is fetched again for
    // the scan.
    CopyRest(listStart);

    proposal = "<ls_link format=c>";
    const cQString book = GetBookContext();
    CheckContext(book, lastBookTag, "NOTE: Using book context; doesn't match last context tag.",
                 "WARNING: Book context is empty!");
    proposal += book;
    proposal += " ";
    // ScanChapterList appends, so old text has to go first.
    foundText.MakeEmpty();
    int position = 0;
    int last = 0;
    ScanChapterList(Rest(), RestLength(), position, last);
    proposal += "</ls_link>";
    DropRest(position);
    cQString chapter;
    chapter.FormatInteger(static_cast<int32_t>(last), 10);
    // The last chapter of the list becomes the context: after "3-5", verses that follow are taken
    // from chapter 5.
    SetChapterContext(chapter.GetData());

    // In these two cases the link is written without a decision, and written tells the caller that
    // nothing is pending.
    if (vellexMode || !openContextLines.IsEmpty()) {
        Write(proposal);
        proposal.MakeEmpty();
        foundText.MakeEmpty();
        written = true;
    }
    return true;
}

// The verse word is optional; without it the list has to begin at the start of the rest.
bool cVerseLinker::ProposeVerseLink(bool& written) {
    const char* p = Rest();
    const int n = RestLength();
    int start = 0;
    bool verseWord = false;
    int count;
    const int* entries = WordCandidates(vl::kVerseList, p, n, 0, count);
    for (int k = 0; k < count && !verseWord; ++k) {
        int end = WordMatchEnd(vl::kVerseList, entries[k], p, n, 0);
        if (end < 0) continue;
        if (end >= n) return false;
        int blank;
        int c = vl::CharAt(p, n, end, blank);
        if (IsBlankChar(c)) {
            verseWord = true;
            // One blank is taken after the word, and the number must come right after it.
            start = end + blank;
        }
    }
    if (start >= n || !vl::IsDigitByte(p[start])) return false;

    m_edits.clear();
    bool chapterAndVerse = false;
    cQString chapterText;
    int end = start;
    // The chapter-and-verse list is tried first; a verse list is read only if the first item has
    // no chapter.
    if (!ScanChapterVerseList(p, n, end, &m_edits, chapterAndVerse, chapterText) &&
        !ScanVerseList(p, n, end, &m_edits, chapterAndVerse, chapterText))
        return false;

    // The list rewritten: range words as "-", separators as ",".
    m_listText.MakeEmpty();
    int from = start;
    // Edits come in text order and do not overlap, so one pass is enough. In "16 to 18, 20",
    // counted from the first digit, the edits are four bytes at 2 and two bytes at 8, which gives
    // "16-18,20".
    for (const sListEdit& edit : m_edits) {
        m_listText.Append(p + from, edit.position - from);
        m_listText.Append(edit.text, 1);
        from = edit.position + edit.count;
    }
    m_listText.Append(p + from, end - from);

    proposal.MakeEmpty();
    foundText.MakeEmpty();
    if (verseWord) {
        // Unlike the chapter word, the verse word stays in proposal, before the link, and in
        // foundText, so that foundText is exactly the text consumed.
        proposal.Append(p, start);
        foundText.Append(p, start);
    }
    proposal += chapterAndVerse ? "<ls_link format=cv>" : "<ls_link format=v>";
    const cQString book = GetBookContext();
    CheckContext(book, lastBookTag, "NOTE: Using book context; doesn't match last context tag.",
                 "WARNING: Book context is empty!");
    proposal += book;
    proposal += " ";
    // A list with its own chapter sets the context. A plain verse list takes the chapter from it,
    // so "16-18" in chapter 3 of Genesis becomes "Genesis 3:16-18".
    if (chapterAndVerse) {
        SetChapterContext(chapterText.GetData());
    } else {
        const cQString chapter = GetChapterContext();
        CheckContext(chapter, lastChapterTag,
                     "NOTE: Using chapter context; doesn't match last context tag.",
                     "WARNING: No chapter context to use!");
        proposal += chapter;
        proposal += ":";
    }
    proposal.Append(m_listText.GetData(), m_listText.GetLength());
    proposal += "</ls_link>";
    // Taken while p still describes the rest, before the list is dropped from it.
    foundText.Append(p + start, end - start);
    DropRest(end);

    // In vellexMode a number without a verse word is left for a decision, unless openContextLines
    // has text.
    if ((verseWord && vellexMode) || !openContextLines.IsEmpty()) {
        Write(proposal);
        proposal.MakeEmpty();
        foundText.MakeEmpty();
        written = true;
    }
    // Offers RestoreMyLast once UseThis has stored a book or a chapter.
    if (!preLink && (!myLastBook.IsEmpty() || !myLastChapter.IsEmpty()) && uiDelegate)
        uiDelegate->EnableRestoreMine(true);
    return true;
}
