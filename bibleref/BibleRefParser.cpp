// The reference parser: English or Spanish reference text (UTF-8, with
// character entities in book names) into ranges.
//
// The automatic linker and the Verse Linker try a parse at every word of a
// book, so finding a book name is the hot path: the name rows are indexed by
// their folded first character (rebuilt whenever the lists change), their
// names are kept folded, and the text is decoded at most once per attempt,
// lazily, as far as the longest comparison needs.
//
// Lists ("3:16, 18", "3; 4", "Gen, Exod") are read with loops, so a list of
// any length needs no deep recursion.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bibleref/BibleRefTableAccess.h"
#include "bibleref/BibleReference.h"
#include "classlib/Entities.h"

namespace ba = bibleref_access;

namespace {

// ---- characters ---------------------------------------------------------------------

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

void SkipBlanks(const char* text, int& p) {
    while (text[p] == ' ') ++p;
}

uint32_t FoldCode(uint32_t code) {
    return code <= 0xFFFF ? cQString16::FoldCase(static_cast<unsigned short>(code)) : code;
}

bool IsLetterCode(uint32_t code) {
    return code != 0 && code <= 0xFFFF && cQString16::IsAlpha(static_cast<int>(code));
}

// One character at byte p: an entity reference that runs to its ';', else one
// lenient UTF-8 sequence (a byte that starts no valid sequence is that
// Latin-1 character). Answers the bytes it takes, 0 at the terminator.
int DecodeCharAt(const char* text, int p, uint32_t& code) {
    const unsigned char c = static_cast<unsigned char>(text[p]);
    if (c == 0) {
        code = 0;
        return 0;
    }
    if (c == '&') {
        // Entity names are short; a ';' further away ends no reference here.
        constexpr int kLongestReference = 32;
        int s = p + 1;
        while (s - p <= kLongestReference && text[s] && text[s] != ';') ++s;
        if (text[s] == ';' && s > p + 1) {
            const unsigned v = EntityNameToCodePoint(text + p + 1, s - p - 1, true);
            if (v != 0) {
                code = v;
                return s - p + 1;
            }
        }
        code = c;
        return 1;
    }
    if (c < 0x80) {
        code = c;
        return 1;
    }
    unsigned v;
    const int n = cQString::DecodeUTF8Char(reinterpret_cast<const unsigned char*>(text + p), &v);
    code = v;
    return n;
}

// The characters of the text from one position, decoded on demand and kept,
// so that every name row compares against the same decoded prefix.
class cDecodedText {
public:
    cDecodedText(const char* text, int start) : m_text(text), m_start(start) {}

    // Character i folded, 0 past the end of the text.
    uint32_t Folded(int i) {
        if (i >= m_count && !Ensure(i)) return 0;
        return i < kInline ? m_folded[i] : m_more[i - kInline].folded;
    }
    // Character i as written, 0 past the end.
    uint32_t Raw(int i) {
        if (i >= m_count && !Ensure(i)) return 0;
        return i < kInline ? m_codes[i] : m_more[i - kInline].code;
    }
    // Byte offset just after character i (which must have been decoded); the
    // start for i below 0.
    int EndOf(int i) const {
        if (i < 0) return m_start;
        return i < kInline ? m_ends[i] : m_more[i - kInline].end;
    }

private:
    static constexpr int kInline = 40;
    struct sChar {
        uint32_t code, folded;
        int end;
    };

    bool Ensure(int i) {
        while (m_count <= i) {
            if (m_ended) return false;
            const int from = m_count == 0 ? m_start : EndOf(m_count - 1);
            uint32_t code;
            const int n = DecodeCharAt(m_text, from, code);
            if (n == 0) {
                m_ended = true;
                return false;
            }
            if (m_count < kInline) {
                m_codes[m_count] = code;
                m_folded[m_count] = FoldCode(code);
                m_ends[m_count] = from + n;
            } else {
                m_more.push_back({code, FoldCode(code), from + n});  // names from loaded tables
            }
            ++m_count;
        }
        return true;
    }

    const char* m_text;
    int m_start;
    int m_count = 0;
    bool m_ended = false;
    uint32_t m_codes[kInline];
    uint32_t m_folded[kInline];
    int m_ends[kInline];
    std::vector<sChar> m_more;
};

// ---- the name index -----------------------------------------------------------------

struct sIndexedRow {
    int nameNumber;
    int minChars;
    int offset;  // into sNameIndex::chars
    int length;
};

// The rows that can match a text, found by its first two folded characters.
// A scan of the list would try, for the first character c, the rows whose
// name begins with c that stand before the first row beginning with a
// greater character; of those, a row can match only when its second
// character equals the text's or when one character is enough (MinChars 1).
// The index keeps exactly those rows, in list order, per pair of characters.
struct sNameIndex {
    bool built = false;
    uint64_t stamp = 0;
    std::vector<sIndexedRow> rows;      // list order
    std::vector<unsigned short> chars;  // every name folded, one after another
    // For a first character c with rows, firstSlot[c] >= 0 and the rows for
    // second character slot s (0 = the text ends, 1-255, 256 = above 255)
    // are pairRows[pairStart[firstSlot[c] * 258 + s] ...
    // pairStart[firstSlot[c] * 258 + s + 1]).
    int firstSlot[256];
    std::vector<int> pairStart;
    std::vector<int> pairRows;
    // The names' folded prefixes as far as they are ASCII, as a trie (node 0
    // is the empty prefix): trieNext[node * trieWidth + symbolOf[c]] is the
    // child for c (0: none), trieMinChars the least MinChars of the rows
    // through a node.
    unsigned char symbolOf[128];
    // For an ASCII byte of a text: the symbol of its folded form (0: none,
    // kNotAscii: it folds beyond ASCII) and whether it is a letter.
    static constexpr unsigned char kNotAscii = 255;
    unsigned char textSymbol[128];
    bool textLetter[128];
    int trieWidth = 1;
    std::vector<uint16_t> trieNext;
    std::vector<int> trieMinChars;
    bool trieUsable = false;  // false: every text may match
};

void BuildTrie(sNameIndex& index) {
    std::fill(std::begin(index.symbolOf), std::end(index.symbolOf), 0);
    int symbols = 0;
    for (unsigned short c : index.chars)
        if (c < 128 && index.symbolOf[c] == 0)
            index.symbolOf[c] = static_cast<unsigned char>(++symbols);
    for (int c = 0; c < 128; ++c) {
        const uint32_t folded = FoldCode(static_cast<uint32_t>(c));
        index.textSymbol[c] = folded < 128 ? index.symbolOf[folded] : sNameIndex::kNotAscii;
        index.textLetter[c] = IsLetterCode(static_cast<uint32_t>(c));
    }
    const int width = index.trieWidth = symbols + 1;
    index.trieNext.assign(static_cast<size_t>(width), 0);
    index.trieMinChars.assign(1, 0);
    index.trieUsable = true;
    for (const sIndexedRow& row : index.rows) {
        int node = 0;
        for (int i = 0; i < row.length; ++i) {
            const unsigned short c = index.chars[row.offset + i];
            if (c >= 128) break;  // plain ASCII text never goes on here
            const size_t slot = static_cast<size_t>(node) * width + index.symbolOf[c];
            if (index.trieNext[slot] == 0) {
                const size_t count = index.trieMinChars.size();
                if (count > 0xFFFF) {
                    index.trieUsable = false;  // tables loaded beyond all need
                    return;
                }
                index.trieNext[slot] = static_cast<uint16_t>(count);
                index.trieMinChars.push_back(row.minChars);
                index.trieNext.resize(index.trieNext.size() + width, 0);
            }
            node = index.trieNext[slot];
            index.trieMinChars[node] = std::min(index.trieMinChars[node], row.minChars);
        }
    }
}

int SecondSlot(uint32_t folded) {
    return folded > 255 ? 256 : static_cast<int>(folded);
}

sNameIndex& IndexFor(int language) {
    static sNameIndex english, spanish;
    sNameIndex& index = language == 10 ? spanish : english;
    // The stamp moves with every fill, reset and load, so an index built
    // under the current stamp stands on filled lists.
    if (index.built && index.stamp == ba::NameListsStamp()) return index;
    const int count = ba::NameRowCount(language);  // fills the lists
    const uint64_t stamp = ba::NameListsStamp();

    index.rows.clear();
    index.chars.clear();
    index.pairStart.clear();
    index.pairRows.clear();
    std::vector<int> firsts;
    for (int i = 0; i < count; ++i) {
        ba::NameRow row;
        sIndexedRow indexed{0, 0, static_cast<int>(index.chars.size()), 0};
        if (ba::GetNameRow(language, i, row) && row.name) {
            indexed.nameNumber = row.nameNumber;
            indexed.minChars = row.minChars;
            for (const char* s = row.name; *s; ++s)
                index.chars.push_back(cQString16::FoldCase(static_cast<unsigned char>(*s)));
            indexed.length = static_cast<int>(index.chars.size()) - indexed.offset;
        }
        firsts.push_back(indexed.length ? index.chars[indexed.offset] : 0);
        index.rows.push_back(indexed);
    }
    int slots = 0;
    std::vector<int> candidates;
    for (int c = 0; c < 256; ++c) {
        index.firstSlot[c] = -1;
        candidates.clear();
        for (int i = 0; i < count; ++i) {
            if (firsts[i] > c) break;
            if (firsts[i] == c && index.rows[i].length > 0) candidates.push_back(i);
        }
        if (candidates.empty()) continue;
        index.firstSlot[c] = slots++;
        for (int second = 0; second <= 256; ++second) {
            index.pairStart.push_back(static_cast<int>(index.pairRows.size()));
            for (int i : candidates) {
                const sIndexedRow& row = index.rows[i];
                const bool same = second != 0 && row.length >= 2 &&
                                  SecondSlot(index.chars[row.offset + 1]) == second &&
                                  second != 256;
                if (same || row.minChars <= 1) index.pairRows.push_back(i);
            }
        }
        index.pairStart.push_back(static_cast<int>(index.pairRows.size()));
    }
    BuildTrie(index);
    index.built = true;
    index.stamp = stamp;
    return index;
}

// ---- numbers and chapter forms ------------------------------------------------------

// A run of digits at p whose value fits in a byte; longer runs are no number.
bool ReadNumber(const char* text, int& p, int& value) {
    if (!IsDigitChar(text[p])) return false;
    int q = p, v = 0;
    while (IsDigitChar(text[q])) {
        if (v <= 255) v = v * 10 + (text[q] - '0');
        ++q;
    }
    if (v > 255) return false;
    value = v;
    p = q;
    return true;
}

// The verse letter after a verse number: a lower-case ASCII letter that is not
// the first of "ff".
unsigned char ReadVerseLetter(const char* text, int& p) {
    const char c = text[p];
    if (c < 'a' || c > 'z') return 0;
    if (c == 'f' && text[p + 1] == 'f') return 0;
    ++p;
    return static_cast<unsigned char>(c);
}

int SirachWordLength(const char* text, int p) {
    static const char* const kWords[] = {"Prologue", "Prlg", "Forward", "Fwd"};
    for (const char* word : kWords) {
        const int n = static_cast<int>(std::strlen(word));
        if (cQString::CompareChars(text + p, word, true, n) == 0) return n;
    }
    return 0;
}

int EstherLetterChapter(const char* text, int p) {
    const char c = text[p];
    if (c >= 'A' && c <= 'F') return 12 + (c - 'A');
    if (c >= 'a' && c <= 'f') return 12 + (c - 'a');
    return -1;
}

int JohnAppendixChapter(const char* text, int p) {
    if (cQString::CompareChars(text + p, "A7", true, 2) == 0) return 22;
    if (cQString::CompareChars(text + p, "A8", true, 2) == 0) return 23;
    return -1;
}

// Which special chapter forms a step accepts beside digits.
enum eChapterForms { kSirachEsther, kAllForms };

// Reads a chapter at p for the book: a special form of its name number, else
// a number. False (p unchanged) when neither stands there.
bool ReadChapter(int book, const char* text, int& p, int& chapter, eChapterForms forms) {
    const int nameNumber = ba::NameNumberOfBook(book);
    if (nameNumber == 73) {
        if (const int n = SirachWordLength(text, p)) {
            p += n;
            chapter = 0;
            return true;
        }
    } else if (nameNumber == 17) {
        const int c = EstherLetterChapter(text, p);
        if (c >= 0) {
            ++p;
            chapter = c;
            return true;
        }
    } else if (nameNumber == 43 && forms == kAllForms) {
        const int c = JohnAppendixChapter(text, p);
        if (c >= 0) {
            p += 2;
            chapter = c;
            return true;
        }
    }
    return ReadNumber(text, p, chapter);
}

bool ChapterStartAt(int book, const char* text, int p, eChapterForms forms) {
    int chapter;
    return ReadChapter(book, text, p, chapter, forms);
}

// The range's text ends at p (kept as written when its start is known); p
// moves past the blanks after it.
void EndRangeText(BibleRange* r, const char* text, int& p) {
    r->textEnd = p;
    if (r->textStart >= 0) r->SetAsWritten(text, r->textStart, p);
    SkipBlanks(text, p);
}

// After a chapter and its blanks: a '.' or ':' and the blanks after it, or a
// digit directly. False when neither follows.
bool TakeChapterVerseSeparator(const char* text, int& p) {
    if (text[p] == '.' || text[p] == ':') {
        ++p;
        SkipBlanks(text, p);
        return true;
    }
    return IsDigitChar(text[p]);
}

}  // namespace

// ---- DashLength ---------------------------------------------------------------------

int DashLength(const char* text, int position) {
    if (!text || position < 0) return 0;
    const unsigned char c = static_cast<unsigned char>(text[position]);
    if (c == '-') return 1;
    if (c < 0xC0) return 0;
    unsigned v;
    const int n =
        cQString::DecodeUTF8Char(reinterpret_cast<const unsigned char*>(text + position), &v);
    if (n < 2) return 0;
    if ((v >= 0x2010 && v <= 0x2015) || v == 0x2E3A || v == 0x2E3B || v == 0xFE58 || v == 0xFE63 ||
        v == 0xFF0D)
        return n;
    return 0;
}

// ---- ParseBookName ------------------------------------------------------------------

bool cBibleReference::ParseBookName(const char* text, int& position, int& nameNumber) const {
    if (!text || position < 0) return false;
    // Within one ParseRefList the same position is asked for again (a whole
    // book after the chapter forms failed): answer it from the last look-up.
    if (m_nameMemo.active && m_nameMemo.text == text && m_nameMemo.position == position) {
        if (!m_nameMemo.found) return false;
        position = m_nameMemo.end;
        nameNumber = m_nameMemo.nameNumber;
        return true;
    }
    const int start = position;
    const bool found = FindBookName(text, position, nameNumber);
    if (m_nameMemo.active) {
        m_nameMemo.text = text;
        m_nameMemo.position = start;
        m_nameMemo.found = found;
        m_nameMemo.end = position;
        m_nameMemo.nameNumber = nameNumber;
    }
    return found;
}

bool cBibleReference::FindBookName(const char* text, int& position, int& nameNumber) const {
    cDecodedText decoded(text, position);
    const uint32_t first = decoded.Folded(0);
    if (first == 0 || first > 255) return false;
    const sNameIndex& index = IndexFor(GetNameLanguage());
    const int slot = index.firstSlot[first];
    if (slot < 0) return false;
    const int pair = slot * 258 + SecondSlot(decoded.Folded(1));

    const unsigned short* chars = index.chars.data();
    int best = -1, bestCount = 0, bestEnd = position;
    for (int k = index.pairStart[pair]; k < index.pairStart[pair + 1]; ++k) {
        const sIndexedRow& row = index.rows[index.pairRows[k]];
        const unsigned short* name = chars + row.offset;
        int n = 1;
        bool textEnded = false;
        while (n < row.length) {
            const uint32_t c = decoded.Folded(n);
            if (c == 0) {
                textEnded = true;
                break;
            }
            if (c != name[n]) break;
            ++n;
        }
        // A match that ends at the end of the text or of the name gives back a
        // space it ended on.
        if ((textEnded || n == row.length) && n > 1 && name[n - 1] == ' ') --n;
        if (n < row.minChars || n <= bestCount) continue;
        if (IsLetterCode(decoded.Raw(n))) continue;  // the text goes on with a letter
        const int end = decoded.EndOf(n - 1);
        const int bytes = end - position;
        if (bytes == 4 && cQString::CompareChars(text + position, "levi", true, 4) == 0) continue;
        if (bytes == 9 && cQString::CompareChars(text + position, "wisdom of", true, 9) == 0)
            continue;
        best = index.pairRows[k];
        bestCount = n;
        bestEnd = end;
    }
    if (best < 0) return false;
    position = bestEnd;
    nameNumber = index.rows[best].nameNumber;
    return true;
}

// ---- CouldStartReference ------------------------------------------------------------

// Most words are rejected here, by the names' trie, without decoding: while
// the text is plain ASCII each byte is one character. FindBookName matches a
// row over n characters only when those are a prefix of the row's name
// (folded), n is at least the row's MinChars and the character after them is
// no letter; a space it gives back leaves a shorter such prefix. So a match
// needs a trie node at some depth n with MinChars at most n and no letter
// after it. Past the plain ASCII the answer is left to FindBookName.
bool cBibleReference::NamePrefixMayMatch(const char* text) const {
    const sNameIndex& index = IndexFor(GetNameLanguage());
    if (!index.trieUsable) return true;
    int node = 0;
    for (int n = 0;; ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        if (c >= 0x80 || c == '&') return true;
        if (n > 0 && index.trieMinChars[node] <= n && !index.textLetter[c]) return true;
        if (c == 0) return false;
        const unsigned char symbol = index.textSymbol[c];
        if (symbol == sNameIndex::kNotAscii) return true;
        if (symbol == 0) return false;
        node = index.trieNext[static_cast<size_t>(node) * index.trieWidth + symbol];
        if (node == 0) return false;
    }
}

// ParseOneRef's first range needs a book name the translation has; with no
// chapter after it, it can only be the book list's, whose first item is a
// book alone unless a dash follows it.
bool cBibleReference::CouldStartReference(const char* text, int position) const {
    if (!text || position < 0) return false;
    SkipBlanks(text, position);
    if (!NamePrefixMayMatch(text + position)) return false;
    int nameNumber = 0;
    if (!FindBookName(text, position, nameNumber)) return false;
    const int book = ba::BookNumberForName(nameNumber, TranslationNumber());
    if (book == 0) return false;
    SkipBlanks(text, position);
    return ChapterStartAt(book, text, position, kAllForms) || DashLength(text, position) > 0;
}

// Every chapter ReadChapter reads starts with a digit, an Esther letter or a
// Sirach word, and a list whose first range has no chapter needs a dash. An
// Esther letter is one character: a letter or digit after it leaves the
// range's end where the end rule drops it.
bool cBibleReference::MayHoldReference(const char* text, int length, char skip) {
    if (!text) return false;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (skip != 0 && text[i] == skip) {
            for (++i; i < length && text[i] != skip;) ++i;
            continue;
        }
        if (IsDigitChar(text[i]) || c == '-') return true;
        if (c >= 0x80) {
            if ((c == 0xE2 || c == 0xEF) && DashLength(text, i) > 0) return true;
            continue;
        }
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        if (lower >= 'a' && lower <= 'f' && i > 0 && text[i - 1] == ' ') {
            const auto next = static_cast<unsigned char>(i + 1 < length ? text[i + 1] : 0);
            const bool goesOn = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                                IsDigitChar(static_cast<char>(next));
            if (!goesOn) return true;
        }
        if ((lower == 'p' || lower == 'f') && SirachWordLength(text, i) > 0) return true;
    }
    return false;
}

// ---- ParseRefList -------------------------------------------------------------------

int cBibleReference::ParseRefList(const char* text, int& position) {
    ResetContent();
    if (!text) return 1;
    if (position < 0) return 1;

    sNameMemoScope memo(m_nameMemo);
    const int start = position;
    SkipBlanks(text, position);
    if (ParseOneRef(text, position) != 0) {
        ClearRanges();
        position = start;
        return 1;
    }
    while (text[position] == ';') {
        const int semicolon = position;
        ++position;
        SkipBlanks(text, position);
        if (ParseOneRef(text, position) != 0) {
            position = semicolon;
            break;
        }
    }

    // A one-chapter book named with a chapter other than 1 and a verse ends
    // the list before that range.
    for (BibleRange* r = m_firstRange; r; r = r->next) {
        const bool badStart =
            IsSingleChapterBook(r->startBook) && r->startVerse != -1 && r->startChapter != 1;
        const bool badEnd =
            IsSingleChapterBook(r->endBook) && r->endVerse != -2 && r->endChapter != 1;
        if (!badStart && !badEnd) continue;
        RemoveRangesFrom(r);
        if (m_lastRange) {
            position = m_lastRange->textEnd;
            NormalizeRanges();
        } else {
            position = start;
        }
        return 1;
    }
    NormalizeRanges();
    return text[position] == 0 ? 0 : 1;
}

// ---- ParseOneRef --------------------------------------------------------------------

int cBibleReference::ParseOneRef(const char* text, int& position) {
    const int start = position;
    int nameNumber = 0;
    int book = 0;
    if (ParseBookName(text, position, nameNumber)) {
        book = ba::BookNumberForName(nameNumber, TranslationNumber());
        // A name that the translation lacks counts as no name at all.
        if (book == 0) position = start;
    }

    int i;
    if (book != 0) {
        SkipBlanks(text, position);
        i = position;
    } else if (m_lastRange) {
        book = m_lastRange->endBook;
        i = position;
    } else {
        position = start;
        return ParseBookList(text, position) == 0 ? 0 : -1;
    }

    if (ChapterStartAt(book, text, i, kAllForms)) {
        // Chapter and verses.
        int p = i, chapter = 0;
        ReadChapter(book, text, p, chapter, kAllForms);
        SkipBlanks(text, p);
        if (TakeChapterVerseSeparator(text, p)) {
            BibleRange* previous = m_lastRange;
            BibleRange* r = AddRangeAt(text, start);
            r->startBook = r->endBook = book;
            r->startChapter = r->endChapter = chapter;
            position = p;
            if (ParseVerseList(text, position) == 0) return 0;
            RemoveTail(previous);
        }
    }

    // Whole chapters.
    position = i;
    {
        BibleRange* previous = m_lastRange;
        BibleRange* r = AddRangeAt(text, start);
        r->startBook = r->endBook = book;
        if (ParseChapterList(text, position) == 0) return 0;
        position = i;
        RemoveTail(previous);
    }

    // Whole books.
    position = start;
    return ParseBookList(text, position) == 0 ? 0 : -1;
}

// ---- ParseVerseList -----------------------------------------------------------------

int cBibleReference::ParseVerseList(const char* text, int& position) {
    bool first = true;
    int comma = -1;
    BibleRange* previous = nullptr;  // the range before the one a ',' added
    for (;;) {
        BibleRange* r = m_lastRange;
        int verse = 0;
        int p = position;
        if (!r || !ReadNumber(text, p, verse)) {
            if (first) return kRefNoVerseNumber;
            RemoveTail(previous);
            position = comma;
            return kRefParseOK;
        }
        const unsigned char letter = ReadVerseLetter(text, p);
        EndRangeText(r, text, p);
        r->startVerse = r->endVerse = verse;
        r->startLetter = r->endLetter = letter;
        position = p;

        if (const int dash = DashLength(text, position)) {
            const int dashAt = position;
            int q = position + dash;
            SkipBlanks(text, q);
            bool done = false;

            // a. Into another book: "Gen 1:1-Exod 2:3".
            int b = q, nameNumber = 0;
            if (ParseBookName(text, b, nameNumber)) {
                const int otherBook = ba::BookNumberForName(nameNumber, TranslationNumber());
                if (otherBook != 0) {
                    SkipBlanks(text, b);
                    int chapter = 0, endVerse = 0;
                    if (ReadChapter(otherBook, text, b, chapter, kSirachEsther)) {
                        SkipBlanks(text, b);
                        if (TakeChapterVerseSeparator(text, b) && ReadNumber(text, b, endVerse)) {
                            r->endLetter = ReadVerseLetter(text, b);
                            EndRangeText(r, text, b);
                            r->endBook = otherBook;
                            r->endChapter = chapter;
                            r->endVerse = endVerse;
                            position = b;
                            done = true;
                        }
                    }
                }
            }
            // b. Into another chapter of the book: "3:16-4:2".
            if (!done) {
                int c = q, chapter = 0, endVerse = 0;
                if (ReadChapter(r->startBook, text, c, chapter, kAllForms)) {
                    SkipBlanks(text, c);
                    if (TakeChapterVerseSeparator(text, c) && ReadNumber(text, c, endVerse)) {
                        r->endLetter = ReadVerseLetter(text, c);
                        EndRangeText(r, text, c);
                        r->endChapter = chapter;
                        r->endVerse = endVerse;
                        position = c;
                        done = true;
                    }
                }
            }
            // c. Within the chapter: "3:16-18".
            if (!done) {
                int c = q, endVerse = 0;
                if (ReadNumber(text, c, endVerse)) {
                    r->endLetter = ReadVerseLetter(text, c);
                    EndRangeText(r, text, c);
                    r->endVerse = endVerse;
                    position = c;
                } else {
                    position = dashAt;
                }
            }
        }

        if (text[position] != ',') return kRefParseOK;
        comma = position;
        ++position;
        SkipBlanks(text, position);
        previous = m_lastRange;
        BibleRange* added = AddRangeAt(text, position);
        added->startBook = added->endBook = previous->endBook;
        added->startChapter = added->endChapter = previous->endChapter;
        first = false;
    }
}

// ---- ParseChapterList ---------------------------------------------------------------

int cBibleReference::ParseChapterList(const char* text, int& position) {
    bool first = true;
    int comma = -1;
    BibleRange* previous = nullptr;
    for (;;) {
        BibleRange* r = m_lastRange;
        int chapter = 0;
        int p = position;
        if (!r || !ReadChapter(r->startBook, text, p, chapter, kSirachEsther)) {
            if (first) return kRefNoChapterNumber;
            RemoveTail(previous);
            position = comma;
            return kRefParseOK;
        }
        EndRangeText(r, text, p);
        r->startChapter = r->endChapter = chapter;
        position = p;

        if (const int dash = DashLength(text, position)) {
            const int dashAt = position;
            int q = position + dash;
            SkipBlanks(text, q);
            int b = q, nameNumber = 0, otherBook = 0;
            if (ParseBookName(text, b, nameNumber))
                otherBook = ba::BookNumberForName(nameNumber, TranslationNumber());
            int endChapter = 0;
            if (otherBook != 0) {
                SkipBlanks(text, b);
                if (ReadChapter(otherBook, text, b, endChapter, kSirachEsther)) {
                    EndRangeText(r, text, b);
                    r->endBook = otherBook;
                    r->endChapter = endChapter;
                    position = b;
                } else {
                    position = dashAt;
                }
            } else if (ReadChapter(r->startBook, text, q, endChapter, kSirachEsther)) {
                EndRangeText(r, text, q);
                r->endChapter = endChapter;
                position = q;
            } else {
                position = dashAt;
            }
        }

        if (text[position] != ',') return kRefParseOK;
        comma = position;
        ++position;
        SkipBlanks(text, position);
        previous = m_lastRange;
        BibleRange* added = AddRangeAt(text, position);
        added->startBook = added->endBook = previous->endBook;
        first = false;
    }
}

// ---- ParseBookList ------------------------------------------------------------------

int cBibleReference::ParseBookList(const char* text, int& position) {
    bool first = true;
    int resume = position;  // where the list ends when the next item fails
    for (;;) {
        const int s = position;
        int nameNumber = 0, book = 0;
        if (ParseBookName(text, position, nameNumber))
            book = ba::BookNumberForName(nameNumber, TranslationNumber());
        if (book == 0) {
            if (first) {
                position = s;
                return kRefNoBookName;
            }
            position = resume;
            return kRefParseOK;
        }
        BibleRange* r = AddRangeAt(text, s);
        r->startBook = r->endBook = book;
        EndRangeText(r, text, position);
        int d = position;
        if (const int dash = DashLength(text, position)) {
            int p = position + dash;
            SkipBlanks(text, p);
            int otherName = 0, otherBook = 0;
            int e = p;
            if (ParseBookName(text, e, otherName))
                otherBook = ba::BookNumberForName(otherName, TranslationNumber());
            if (otherBook != 0) {
                EndRangeText(r, text, e);
                r->endBook = otherBook;
                d = e;
            }
            position = d;
        }

        if (text[position] != ',') return kRefParseOK;
        ++position;
        SkipBlanks(text, position);
        resume = d;
        first = false;
    }
}
