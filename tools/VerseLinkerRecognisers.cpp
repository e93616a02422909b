// The Verse Linker's skip recognisers, its word lists and the number, time,
// range-word and separator scanners: what only looks like a Bible reference
// (a number of things, a date, a time, a page, a work outside the Bible, a
// word that resembles a book name) is copied unchanged before the recognisers
// of VerseLinkerProposals.cpp look at it.
#include <climits>
#include <cstring>

#include "bibleref/BibleReference.h"
#include "html/ParseTag.h"
#include "tools/VerseLinker.h"
#include "tools/VerseLinkerText.h"
#include "tools/VerseLinkerWordLists.h"

namespace vl = verselinker;

// ---- the built-in recognisers -----------------------------------------------------------

namespace {

// Forwards each call to the method of the linker passed in and holds no state of its own, so one
// instance can serve any number of linkers.
class cBuiltInRecognisers final : public cVerseLinkerRecognisers {
public:
    void LoadWordLists(cVerseLinker& l, uint16_t languageId) override {
        l.LoadWordLists(languageId);
    }
    bool SkipFalseBook(cVerseLinker& l) override { return l.SkipFalseBook(); }
    bool SkipLargeNumber(cVerseLinker& l) override { return l.SkipLargeNumber(); }
    bool SkipDate(cVerseLinker& l) override { return l.SkipDate(); }
    bool SkipMeasure(cVerseLinker& l) override { return l.SkipMeasure(); }
    bool SkipOtherWork(cVerseLinker& l) override { return l.SkipOtherWork(); }
    bool SkipAttrNumber(cVerseLinker& l) override { return l.SkipAttrNumber(); }
    bool SkipPageNumber(cVerseLinker& l) override { return l.SkipPageNumber(); }
    bool SkipClockTime(cVerseLinker& l) override { return l.SkipClockTime(); }
    bool LinkFullReference(cVerseLinker& l) override {
        return l.LinkFullReference(l.Rest(), l.RestLength(), false);
    }
    bool ProposeChapterLink(cVerseLinker& l, bool& written) override {
        return l.ProposeChapterLink(written);
    }
    bool ProposeVerseLink(cVerseLinker& l, bool& written) override {
        return l.ProposeVerseLink(written);
    }
    bool SkipParenNumber(cVerseLinker& l) override { return l.SkipParenNumber(); }
};

}  // namespace

cVerseLinkerRecognisers& cVerseLinkerRecognisers::BuiltIn() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that store it.
    static cBuiltInRecognisers builtIn;
    return builtIn;
}

// ---- word lists -------------------------------------------------------------------------

namespace {

// How each list is compared, in member order.
constexpr int kFold = 1, kFoldText = 2;
// The positions follow the list enum, and 0 means an exact comparison. With kFoldText only the
// text is folded, so an entry of that list can match only if it is already written in folded form.
constexpr int kListCompare[vl::kWordListCount] = {0,         0,     kFold, kFold, kFold,
                                                  kFoldText, kFold, 0,     kFold, kFold};

// The index key of a character: its low byte for the codes entries' first
// bytes read as (below 0x80, or 0xFF80 and up); -1 for any other, which no
// entry's first character can equal.
int KeyOf(int code) {
    // A raw byte 0xE9 reads as 0xFFE9 and gets key 0xE9, while a decoded entity with the code 0xE9
    // gets -1. The two must stay apart because WordMatchEnd would not find them equal either.
    if (code < 0x80) return code;
    if (code >= 0xFF80) return code & 0xFF;
    return -1;
}

// Sign-extends the byte as CharAt does for plain text bytes. Without this, an entry byte from 0x80
// on would never equal the same byte in the text.
int EntryChar(char byte) {
    return static_cast<unsigned short>(static_cast<signed char>(byte));
}

}  // namespace

const cQString& cVerseLinker::WordEntry(int list, int entry) const {
    static const cQString empty;
    // This order must equal the list enum and the array in LoadWordLists, or an entry number from
    // the index would be looked up in the wrong list. The list number is not range-checked.
    const cQObjectArray<cQString>* lists[] = {
        &falseBookWords, &dateWords,      &measureWords, &pageWords,  &clockWords,
        &chapterWords,   &separatorWords, &rangeWords,   &verseWords, &otherWorks};
    const cQString* s = lists[list]->GetAt(entry);
    return s ? *s : empty;
}

// Replaces every list and rebuilds its index in the same pass. The index stores entry numbers, so
// changing a list without rebuilding would make WordCandidates point at other words.
void cVerseLinker::LoadWordLists(uint16_t languageId) {
    cQObjectArray<cQString>* lists[] = {
        &falseBookWords, &dateWords,      &measureWords, &pageWords,  &clockWords,
        &chapterWords,   &separatorWords, &rangeWords,   &verseWords, &otherWorks};
    // 1033 selects the English tables; every other language id gets the Spanish ones.
    const auto& tables = vl::kWordTables[languageId == 1033 ? 0 : 1];
    for (int k = 0; k < vl::kWordListCount; ++k) {
        cQObjectArray<cQString>& list = *lists[k];
        list.RemoveAll();
        for (int i = 0; i < tables[k].count; ++i) list.Add(cQString(tables[k].entries[i]));

        // Group the entries by their first character, keeping list order.
        sWordIndex& index = m_wordIndex[k];
        index.compare = kListCompare[k] == kFold       ? eCompare::kFold
                        : kListCompare[k] == kFoldText ? eCompare::kFoldText
                                                       : eCompare::kExact;
        // A counting sort: count the entries per key, turn the counts into start offsets, then
        // place the entry numbers. Each key's entries end up side by side in one array.
        int counts[256] = {};
        std::vector<int> keys(static_cast<size_t>(tables[k].count), -1);
        for (int i = 0; i < tables[k].count; ++i) {
            const cQString& entry = *list.GetAt(i);
            // An empty entry keeps key -1 and stays out of the index. WordMatchEnd would otherwise
            // report a match of no length, and SkipPageNumber reads the last character of a
            // matched word.
            if (entry.IsEmpty()) continue;
            int c = EntryChar(entry[0]);
            // Entries are folded here only when WordMatchEnd folds them too. If the two disagreed,
            // an entry would be filed under a key that its matching text never looks up.
            if (index.compare == eCompare::kFold) c = cQString16::FoldCase(c);
            keys[static_cast<size_t>(i)] = KeyOf(c);
            if (keys[static_cast<size_t>(i)] >= 0) ++counts[keys[static_cast<size_t>(i)]];
        }
        index.start[0] = 0;
        // Key b owns the places from start[b] up to start[b + 1]. With three entries under 'a',
        // two under 'b' and none before them, start is 0 at 'a', 3 at 'b' and 5 at 'c'.
        for (int b = 0; b < 256; ++b) index.start[b + 1] = index.start[b] + counts[b];
        index.order.assign(static_cast<size_t>(index.start[256]), 0);
        int next[256];
        // The placing loop advances these copies, so index.start keeps the offsets that
        // WordCandidates needs later.
        std::memcpy(next, index.start, sizeof next);
        for (int i = 0; i < tables[k].count; ++i) {
            int key = keys[static_cast<size_t>(i)];
            // Entries are placed in ascending number, so candidates come back in list order. That
            // matters where the first fit wins: an entry that is the beginning of a longer one
            // hides it if it stands earlier in the list.
            if (key >= 0) index.order[static_cast<size_t>(next[key]++)] = i;
        }
    }
}

const int* cVerseLinker::WordCandidates(int list, const char* text, int length, int position,
                                        int& count) const {
    // Set before any return, so callers can loop over count without testing the pointer for null.
    // The pointer leads into the index itself and must not be kept across a LoadWordLists call.
    count = 0;
    if (position >= length) return nullptr;
    const sWordIndex& index = m_wordIndex[list];
    int n;
    int c = vl::CharAt(text, length, position, n);
    // The text is folded for both folding modes, as in WordMatchEnd, so that the key looked up is
    // the one the entry was filed under.
    if (index.compare != eCompare::kExact) c = cQString16::FoldCase(c);
    int key = KeyOf(c);
    if (key < 0) return nullptr;
    count = index.start[key + 1] - index.start[key];
    return count ? index.order.data() + index.start[key] : nullptr;
}

int cVerseLinker::WordMatchEnd(int list, int entry, const char* text, int length,
                               int position) const {
    // Answers the position after the word, or -1. It does not test what follows, so callers that
    // need a whole word must check IsWordBoundary themselves.
    const cQString& word = WordEntry(list, entry);
    const eCompare compare = m_wordIndex[list].compare;
    int i = position;
    for (int k = 0; k < word.GetLength(); ++k) {
        if (i >= length) return -1;
        int n;
        int t = vl::CharAt(text, length, i, n);
        int e = EntryChar(word[k]);
        if (compare != eCompare::kExact) t = cQString16::FoldCase(t);
        if (compare == eCompare::kFold) e = cQString16::FoldCase(e);
        if (t != e) return -1;
        // Advances by the bytes of the text character, not of the entry: an entity counts as one
        // character, so the match may be longer in bytes than the word.
        i += n;
    }
    return i;
}

// ---- scanners -----------------------------------------------------------------------------

namespace {

// The digits of a number at i with their thousands separators (taken after a
// digit before three more) and decimal point (after a digit before another;
// none when point is 0); value counts the digits before the point. Answers
// the end; digits tells whether there were any.
int ReadDigits(const char* text, int length, int i, char thousands, char point, bool& digits,
               bool& decimal, int& value) {
    digits = decimal = false;
    value = 0;
    while (i < length) {
        char c = text[i];
        if (vl::IsDigitByte(c)) {
            // 12,500.5 gives 12500 with decimal set: the comma is passed because three digits
            // follow, and the 5 after the point is passed without being counted.
            if (!decimal) value = vl::SaturatedTimesTenPlus(value, c - '0');
            digits = true;
        } else if (c == thousands && digits && i + 3 < length && vl::IsDigitByte(text[i + 1]) &&
                   vl::IsDigitByte(text[i + 2]) && vl::IsDigitByte(text[i + 3])) {
        } else if (point && c == point && digits && i + 1 < length &&
                   vl::IsDigitByte(text[i + 1])) {
            decimal = true;
        } else {
            break;
        }
        ++i;
    }
    return i;
}

// After a number's digits at i: the blanks, a fraction character (codes 188
// to 190) and the blanks after it. -1 when there is neither a digit nor a
// fraction character.
int AfterDigits(const char* text, int length, int i, bool digits) {
    // Without digits nothing is skipped first, so a fraction standing alone must begin exactly at
    // i.
    if (digits) i = vl::SkipBlanks(text, length, i);
    bool fraction = false;
    if (i < length) {
        int n;
        int c = vl::CharAt(text, length, i, n);
        // Only an entity can give these codes, since a raw byte from 0x80 on reads as 0xFF80 or
        // more.
        if (c >= 188 && c <= 190) {
            fraction = true;
            i += n;
        }
    }
    if (!digits && !fraction) return -1;
    return vl::SkipBlanks(text, length, i);
}

}  // namespace

// On success position stands after the number and its trailing blanks. On failure position is
// unchanged, but decimal and value are reset. Leading blanks are not skipped, so callers do that
// first.
bool cVerseLinker::ScanNumber(const char* text, int length, int& position, bool& decimal,
                              int& value) const {
    bool digits;
    // In language 10 the two marks change places: 1.500,5 is read there as 1500 with a decimal
    // part.
    int i = ReadDigits(text, length, position, language == 10 ? '.' : ',',
                       language == 10 ? ',' : '.', digits, decimal, value);
    i = AfterDigits(text, length, i, digits);
    if (i < 0) {
        decimal = false;
        value = 0;
        return false;
    }
    // For 1 3/4 the digits give 1, the blank is passed, and FractionEnd takes 3/4. For a plain 3/4
    // the digits give 3 and FractionEnd takes /4. The value stays that of the first digits, and
    // decimal stays false.
    if (!decimal) {
        int end = vl::FractionEnd(text, length, i);
        if (end > i) i = vl::SkipBlanks(text, length, end);
    }
    position = i;
    return true;
}

bool cVerseLinker::ScanTime(const char* text, int length, int& position) const {
    // Works on a copy, so position moves only when the whole time is accepted. The hour's first
    // digit must stand exactly at position.
    int i = position;
    if (i >= length || !vl::IsDigitByte(text[i])) return false;
    int hour = 0, hourDigits = 0;
    while (i < length && vl::IsDigitByte(text[i])) {
        hour = vl::SaturatedTimesTenPlus(hour, text[i] - '0');
        ++hourDigits;
        ++i;
    }
    if (length - i < 3 || text[i] != ':' || !vl::IsDigitByte(text[i + 1]) ||
        !vl::IsDigitByte(text[i + 2]))
        return false;
    ++i;
    int minutes = 0, minuteDigits = 0;
    while (i < length && vl::IsDigitByte(text[i])) {
        minutes = vl::SaturatedTimesTenPlus(minutes, text[i] - '0');
        ++minuteDigits;
        ++i;
    }
    // Accepts the twelve-hour clock only: 9:30 and 12:05 pass, while 0:30, 13:05, 9:75 and 9:300
    // fail. The digit counts also turn away padded forms such as 009:30.
    if (hour < 1 || hour > 12 || hourDigits > 2 || minutes >= 60 || minuteDigits > 2) return false;
    position = vl::SkipBlanks(text, length, i);
    return true;
}

bool cVerseLinker::MatchRangeWord(const char* text, int length, int& position) const {
    int count;
    // The first entry in list order that fits wins, with no word boundary needed after it. The
    // comparison is exact, so case matters. Position stays put when nothing fits.
    const int* entries = WordCandidates(vl::kRangeList, text, length, position, count);
    for (int k = 0; k < count; ++k) {
        int end = WordMatchEnd(vl::kRangeList, entries[k], text, length, position);
        if (end >= 0) {
            position = end;
            return true;
        }
    }
    return false;
}

bool cVerseLinker::MatchSeparator(const char* text, int length, int& position) const {
    int count;
    // Works like MatchRangeWord, except that this list is compared with case folded.
    const int* entries = WordCandidates(vl::kSeparatorList, text, length, position, count);
    for (int k = 0; k < count; ++k) {
        int end = WordMatchEnd(vl::kSeparatorList, entries[k], text, length, position);
        if (end >= 0) {
            position = end;
            return true;
        }
    }
    return false;
}

// Finds what may join two numbers or two times. SkipMeasure also allows "by", for sizes such as 3
// by 4; SkipClockTime does not.
bool cVerseLinker::MatchJoiner(const char* text, int length, int& position, bool by) const {
    if (MatchRangeWord(text, length, position) || MatchSeparator(text, length, position))
        return true;
    if (length - position < 3) return false;
    if (std::memcmp(text + position, "or ", 3) != 0 &&
        !(by && std::memcmp(text + position, "by ", 3) == 0))
        return false;
    // ScanNumber and ScanTime expect their first digit at the position itself, so the blanks after
    // the word are passed here.
    position = vl::SkipBlanks(text, length, position + 3);
    return true;
}

// ---- skip recognisers ---------------------------------------------------------------------

bool cVerseLinker::SkipFalseBook() {
    // The word must start at the very beginning of the rest, with no blanks before it, and in the
    // same case as the list entry.
    const char* p = Rest();
    const int n = RestLength();
    int count;
    const int* entries = WordCandidates(vl::kFalseBookList, p, n, 0, count);
    for (int k = 0; k < count; ++k) {
        int end = WordMatchEnd(vl::kFalseBookList, entries[k], p, n, 0);
        // Without the boundary test an entry would also fit the beginning of a longer word.
        if (end >= 0 && vl::IsWordBoundary(p, n, end)) {
            CopyRest(end);
            return true;
        }
    }
    // Only "Mt. " is copied, and only before a letter: in Mt. Sinai the name stays for the next
    // step, while Mt. 5:3 is not taken here.
    if (n > 4 && std::memcmp(p, "Mt. ", 4) == 0 && cQString::IsAlpha(p[4])) {
        CopyRest(4);
        return true;
    }
    if (n > 3 && std::memcmp(p, "MT ", 3) == 0 && vl::IsDigitByte(p[3])) {
        int position = 3;
        // The parse uses the shared m_reference, so the linker's language must be set on it first.
        m_reference->SetLanguage(language);
        m_reference->ParseRefList(p, position);
        if (position > 3 && m_reference->HasRanges()) {
            // Copies just "MT " and leaves the numbers behind it in the rest.
            CopyRest(3);
            return true;
        }
    }
    return false;
}

bool cVerseLinker::SkipLargeNumber() {
    const char* p = Rest();
    const int n = RestLength();
    int i = vl::SkipBlanks(p, n, 0);
    if (i >= n) return false;
    bool decimal;
    int value;
    if (!ScanNumber(p, n, i, decimal, value)) return false;
    // A number with a decimal part is skipped whatever its size; only whole numbers have to pass
    // the limits below.
    if (!decimal) {
        const bool colon = i < n && p[i] == ':';
        // 177 is skipped wherever it stands and 176 is not. Before a colon the limit is lower:
        // 152:3 is skipped, 151:3 is not.
        if (!((value >= 152 && colon) || value > 176)) {
            // Only a triple a:b:c: no verse is numbered so.
            if (!colon) return false;
            // For 1:2:3 the second scan reads 2 and finds a colon and a digit after it, so the
            // text is skipped. For 1:2 it finds no second colon and answers false. The scan runs
            // on j, so i moves only on acceptance.
            int j = i + 1;
            bool secondDecimal;
            int second;
            if (!ScanNumber(p, n, j, secondDecimal, second)) return false;
            if (!secondDecimal && !(j + 1 < n && p[j] == ':' && vl::IsDigitByte(p[j + 1])))
                return false;
            i = j;
        }
    }
    // Everything that alternates with it: punctuation and numbers.
    for (;;) {
        // A '<' is kept out of the punctuation so that the run stops before a tag.
        if (i < n && p[i] != '<') {
            int length;
            int c = vl::CharAt(p, n, i, length);
            if (IsPunctChar(c)) {
                i += length;
                continue;
            }
        }
        bool d;
        int v;
        // ScanNumber passes blanks after a number but not before one, so a blank after punctuation
        // ends the run: in 1998; 5 the 5 stays in the rest.
        if (!ScanNumber(p, n, i, d, v)) break;
    }
    CopyRest(vl::SkipBlanks(p, n, i));
    return true;
}

bool cVerseLinker::SkipDate() {
    const char* p = Rest();
    const int n = RestLength();
    int i = vl::SkipBlanks(p, n, 0);
    bool dateWord = false;
    // Tries the date list at i, before the year and again after it. On a fit it moves i past the
    // word and sets dateWord; otherwise it changes nothing. No word boundary is required.
    auto passDateWord = [&] {
        int count;
        const int* entries = WordCandidates(vl::kDateList, p, n, i, count);
        for (int k = 0; k < count; ++k) {
            int end = WordMatchEnd(vl::kDateList, entries[k], p, n, i);
            if (end >= 0) {
                i = end;
                dateWord = true;
                return;
            }
        }
    };
    if (n - i >= 3 && std::memcmp(p + i, "c. ", 3) == 0) {
        i += 3;
        dateWord = true;
    }
    passDateWord();
    // Blanks and closing tags may stand between the word and the year.
    for (;;) {
        i = vl::SkipBlanks(p, n, i);
        if (i + 1 < n && p[i] == '<' && p[i + 1] == '/') {
            const void* gt = std::memchr(p + i, '>', static_cast<size_t>(n - i));
            // A closing tag without its '>' ends the search; the '<' then fails the digit test
            // below and the method answers false.
            if (!gt) break;
            i = static_cast<int>(static_cast<const char*>(gt) - p) + 1;
            continue;
        }
        break;
    }
    if (i >= n || !vl::IsDigitByte(p[i])) return false;
    int yearDigits = 0, year = 0;
    bool dash = false;
    while (i < n) {
        if (vl::IsDigitByte(p[i])) {
            // Only the digits before the dash make the year: 1998-99 counts as 1998 with four
            // digits. A second dash ends the scan.
            if (!dash) {
                year = vl::SaturatedTimesTenPlus(year, p[i] - '0');
                ++yearDigits;
            }
        } else if (p[i] == '-' && !dash) {
            dash = true;
        } else {
            break;
        }
        ++i;
    }
    i = vl::SkipBlanks(p, n, i);
    // The word may follow the year instead, but it is looked for only if none came before.
    if (!dateWord) {
        passDateWord();
        i = vl::SkipBlanks(p, n, i);
    }
    // Without a date word the number must look like a year by itself: 12 and 119 are refused
    // because they could be a chapter or verse, 586 and 1998 are taken. With a date word even 70
    // is enough.
    if (!dateWord && (yearDigits <= 2 || (yearDigits == 3 && year >= 1 && year <= 176)))
        return false;
    CopyRest(i);
    return true;
}

bool cVerseLinker::SkipMeasure() {
    const char* p = Rest();
    const int n = RestLength();
    int i = vl::SkipBlanks(p, n, 0);
    if (i >= n) return false;
    if (language == 1033) {
        // Thessalonians, not ordinal numbers.
        for (int skip : {0, 1}) {
            // The first pass tests 1Th and the second 1 Th. If a blank, punctuation or the end of
            // the text follows, it is the book. Measure words are compared with case folded, so an
            // entry "th" would fit it too.
            int at = i;
            if (n - at < 3 + skip || (p[at] != '1' && p[at] != '2')) continue;
            if (skip && p[at + 1] != ' ') continue;
            if (p[at + 1 + skip] != 'T' || p[at + 2 + skip] != 'h') continue;
            int end = at + 3 + skip;
            if (end >= n) return false;
            int length;
            int c = vl::CharAt(p, n, end, length);
            if (IsBlankChar(c) || IsPunctChar(c)) return false;
        }
    }
    bool amount = false;
    // A dollar sign, or "year" below, already makes the number an amount, so no measure word is
    // needed after it.
    if (p[i] == '$') {
        ++i;
        amount = true;
    }
    if (n - i >= 4 && std::memcmp(p + i, "year", 4) == 0) {
        i = vl::SkipBlanks(p, n, i + 4);
        amount = true;
    }
    bool decimal = false, number = false;
    int value;
    if (ScanNumber(p, n, i, decimal, value)) {
        number = true;
        const int after = i;
        int j = i;
        bool secondDecimal;
        if (MatchJoiner(p, n, j, true)) {
            if (ScanNumber(p, n, j, secondDecimal, value)) {
                // The second number decides whether the pair counts as decimal: 2 or 2.5 passes
                // without a measure word, 2.5 or 3 needs one.
                decimal = secondDecimal;
                i = j;
            } else {
                i = after;
            }
        } else if (j < n && (p[j] == 'x' || p[j] == '+') && j + 1 < n &&
                   (IsBlankChar(static_cast<unsigned char>(p[j + 1])) ||
                    vl::IsDigitByte(p[j + 1]))) {
            // An 'x' or '+' counts only before a blank or a digit, so a word beginning with x is
            // not taken for a sign. With a number after it, as in 3 x 4, the whole is an amount at
            // once.
            j = vl::SkipBlanks(p, n, j + 1);
            if (ScanNumber(p, n, j, secondDecimal, value)) {
                decimal = secondDecimal;
                amount = true;
                i = j;
            } else {
                i = after;
            }
        }
        // Looked for only while nothing else has made this an amount, so a measure word after $5
        // is not copied along. ScanNumber has passed the blanks, so i stands at the word.
        if (!amount) {
            int count;
            const int* entries = WordCandidates(vl::kMeasureList, p, n, i, count);
            for (int k = 0; k < count; ++k) {
                int end = WordMatchEnd(vl::kMeasureList, entries[k], p, n, i);
                if (end >= 0 && vl::IsWordBoundary(p, n, end)) {
                    i = end;
                    amount = true;
                    break;
                }
            }
        }
    }
    // A decimal number is enough by itself, since 2.5 needs no unit to be told from a verse. A
    // whole number needs one of the signs or words above.
    if (!amount && !decimal) return false;
    CopyRest(vl::SkipBlanks(p, n, i));
    // After a "$" or "year" with no number behind it the answer is false although that text has
    // been copied, so a caller must read Rest() again rather than reuse an earlier pointer.
    return number;
}

bool cVerseLinker::SkipOtherWork() {
    const char* p = Rest();
    const int n = RestLength();
    int i = vl::SkipBlanks(p, n, 0);
    if (i >= n) return false;
    int count;
    const int* entries = WordCandidates(vl::kOtherWorkList, p, n, i, count);
    for (int k = 0; k < count; ++k) {
        int end = WordMatchEnd(vl::kOtherWorkList, entries[k], p, n, i);
        if (end < 0 || !vl::IsWordBoundary(p, n, end)) continue;
        i = vl::SkipBlanks(p, n, end);
        // The numbers after the work's name are copied with it; left in the rest, a 3:16 there
        // could be linked as a Bible verse. If neither scan fits, only the name and its blanks are
        // copied.
        if (i < n && vl::IsDigitByte(p[i])) {
            int j = i;
            bool chapterAndVerse = false;
            cQString chapter;
            if (ScanChapterVerseList(p, n, j, nullptr, chapterAndVerse, chapter) ||
                ScanVerseList(p, n, j, nullptr, chapterAndVerse, chapter))
                i = vl::SkipBlanks(p, n, j);
        }
        CopyRest(i);
        return true;
    }
    return false;
}

bool cVerseLinker::SkipAttrNumber() {
    const char* p = Rest();
    const int n = RestLength();
    bool digits, decimal;
    int value;
    // The comma is the thousands separator here in every language, and a point of 0 turns decimals
    // off: 2.5 before the tag stops at the point and is not recognised.
    int i = ReadDigits(p, n, vl::SkipBlanks(p, n, 0), ',', 0, digits, decimal, value);
    i = AfterDigits(p, n, i, digits);
    if (i < 0) return false;
    i = vl::SkipBlanks(p, n, vl::FractionEnd(p, n, i));
    // The pattern's nine bytes include the blank after the tag name, so a tag whose name merely
    // begins with ls_attr does not fit.
    if (n - i < 9 || !vl::StartsWithNoCase(p + i, n - i, "<ls_attr ")) return false;
    int end = FindHTMLTagEnd(p + i, n - i);
    if (end < 0) return false;
    // The end found is the '>' itself or the '/' of a "/>", so one or two bytes remain to be
    // passed. The number and its tag are copied together.
    i += end + (p[i + end] == '/' ? 2 : 1);
    CopyRest(vl::SkipBlanks(p, n, i));
    return true;
}

bool cVerseLinker::SkipPageNumber() {
    const char* p = Rest();
    const int n = RestLength();
    int i = vl::SkipBlanks(p, n, 0);
    int count;
    const int* entries = WordCandidates(vl::kPageList, p, n, i, count);
    for (int k = 0; k < count; ++k) {
        int end = WordMatchEnd(vl::kPageList, entries[k], p, n, i);
        if (end < 0) continue;
        const cQString& word = WordEntry(vl::kPageList, entries[k]);
        bool blank = end < n && (p[end] == ' ' || p[end] == '\t');
        // A word such as p. may touch its number, as in p.12, but one without a final point needs
        // a space or tab after it.
        if (!blank && word[word.GetLength() - 1] != '.') continue;
        int j = vl::SkipBlanks(p, n, end);
        // The first page word that fits settles the matter: without a digit after it, later
        // entries are not tried.
        if (j >= n || !vl::IsDigitByte(p[j])) return false;
        bool dash = false;
        // One dash is allowed for a range: 12-14 is taken whole, while 12-14-16 stops before the
        // second dash.
        while (j < n && (vl::IsDigitByte(p[j]) || (p[j] == '-' && !dash))) {
            if (p[j] == '-') dash = true;
            ++j;
        }
        CopyRest(j);
        return true;
    }
    return false;
}

bool cVerseLinker::SkipClockTime() {
    const char* p = Rest();
    const int n = RestLength();
    // The shortest rest accepted is seven bytes, as in 9:30 am, and it must begin with the hour,
    // since blanks are not skipped.
    if (n <= 6 || !vl::IsDigitByte(p[0])) return false;
    int i = 0;
    if (!ScanTime(p, n, i)) return false;
    {
        const int after = i;
        int j = i;
        if (MatchJoiner(p, n, j, false)) {
            // A second time is optional, as in 9:30 or 10:00 am. If what follows the joiner is no
            // time, the scan goes back to just after the first one.
            i = ScanTime(p, n, j) ? j : after;
        }
    }
    int count;
    // A clock word must follow. Without it 9:30 could just as well be chapter and verse, so the
    // answer is false and nothing is copied.
    const int* entries = WordCandidates(vl::kClockList, p, n, i, count);
    for (int k = 0; k < count; ++k) {
        int end = WordMatchEnd(vl::kClockList, entries[k], p, n, i);
        if (end >= 0 && vl::IsWordBoundary(p, n, end)) {
            CopyRest(end);
            return true;
        }
    }
    return false;
}

bool cVerseLinker::SkipParenNumber() {
    const char* p = Rest();
    const int n = RestLength();
    int i = vl::SkipBlanks(p, n, 0);
    if (i >= n || p[i] != '(') return false;
    int j = i + 1;
    while (j < n && vl::IsDigitByte(p[j])) ++j;
    // Needs at least one digit and the closing parenthesis right after the digits: (12) is copied,
    // while () and (12:3) are not.
    if (j == i + 1 || j >= n || p[j] != ')') return false;
    CopyRest(j + 1);
    return true;
}
