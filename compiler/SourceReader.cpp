#include "compiler/SourceReader.h"

#include <sys/types.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bookformat/BkTOCStg.h"
#include "classlib/Entities.h"
#include "classlib/FontEncoding.h"
#include "classlib/Unicode.h"

namespace {

// An entity's ';' stands at most this many bytes after its '&'.
constexpr int kLongestReference = 32;

// The ASCII letters and digits, which a word walks over without a second
// look, and the ASCII punctuation.
struct cAsciiClasses {
    bool word[128] = {};
    bool punct[128] = {};
    constexpr cAsciiClasses() {
        for (int c = '0'; c <= '9'; ++c) word[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) word[c] = true;
        for (int c = 'a'; c <= 'z'; ++c) word[c] = true;
        for (int c = 0x21; c <= 0x7E; ++c) punct[c] = !word[c];
    }
};
constexpr cAsciiClasses kAscii{};

bool IsAsciiWordByte(unsigned char b) {
    return b < 0x80 && kAscii.word[b];
}

// The 16-bit classes of a decoded character; one beyond the BMP has the class
// of its first unit, a surrogate, which is in none of them.
bool IsPunctChar(uint32_t c) {
    return c <= 0xFFFF && cQString16::IsPunct(static_cast<int>(c));
}
bool IsControlChar(uint32_t c) {
    return c <= 0xFFFF && cQString16::IsControl(static_cast<int>(c));
}
bool IsLetterChar(uint32_t c) {
    return c <= 0xFFFF && cQString16::IsAlpha(static_cast<int>(c));
}
bool IsDigitChar(uint32_t c) {
    return c >= '0' && c <= '9';
}
bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// One lenient UTF-8 sequence of s[0, available), as the string class decodes
// it with the end of the text as terminator.
int DecodeSequence(const unsigned char* s, int available, uint32_t& value) {
    const unsigned lead = s[0];
    if (lead < 0xC0 || lead >= 0xF8) {
        value = lead;
        return 1;
    }
    const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t v = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (int k = 1; k < length; ++k) {
        if (k >= available || (s[k] & 0xC0) != 0x80) {
            value = lead;
            return 1;
        }
        v = v << 6 | (s[k] & 0x3Fu);
    }
    value = v;
    return length;
}

// The capitalisation class of a text fed unit by unit: the text compared with
// its lower-case form, with that form's first unit upper-cased, with its
// upper-case form and with the lower-case form whose first unit and every unit
// after a '-' are upper-cased.
class cCapsState {
public:
    void Add(unsigned short u) {
        bool isLower, isUpper, capital, marked;
        if (u < 0x80) {
            // No other ASCII character has a case form but itself.
            const bool upperLetter = u >= 'A' && u <= 'Z', lowerLetter = u >= 'a' && u <= 'z';
            isLower = !upperLetter;
            isUpper = !lowerLetter;
            capital = !lowerLetter;
            marked = upperLetter;
        } else {
            unsigned short upper = 0, lower = 0;
            const bool classified = cQString16::ClassifyChar(u, &upper, &lower, nullptr);
            const unsigned short lo = lower ? lower : u;
            const unsigned short up = upper ? upper : u;
            isLower = u == lo;
            isUpper = u == up;
            // u as its lower-case form upper-cased again
            capital = isLower ? isUpper : u == cQString16::ToUpper(lo);
            marked = classified && u == upper;
        }
        if (marked) {
            if (m_count < 32) {
                m_mask |= 0x80000000u >> m_count;
            } else {
                m_maskOverflow = true;
            }
        }
        m_allLower = m_allLower && isLower;
        m_allUpper = m_allUpper && isUpper;
        m_firstCap = m_firstCap && (m_count == 0 ? capital : isLower);
        m_hyphenCap = m_hyphenCap && (m_count == 0 || m_previous == '-' ? capital : isLower);
        m_previous = u;
        ++m_count;
    }
    // Units fed so far.
    int Count() const { return m_count; }
    int Class() const {
        if (m_count == 0 || m_allLower) return kCapsNone;
        if (m_firstCap) return kCapsFirst;
        if (m_allUpper) return kCapsAll;
        if (m_hyphenCap) return kCapsHyphenated;
        return kCapsMixed;
    }
    int32_t Mask() const { return m_maskOverflow ? -1 : static_cast<int32_t>(m_mask); }

private:
    int m_count = 0;
    unsigned short m_previous = 0;
    bool m_allLower = true;
    bool m_allUpper = true;
    bool m_firstCap = true;
    bool m_hyphenCap = true;
    bool m_maskOverflow = false;
    uint32_t m_mask = 0;
};

// Feeds the UTF-16 units of the UTF-8 bytes s[0, n) (decoded with s[n] taken
// as the terminator) to a classifier.
void FeedBytes(cCapsState& caps, const char* s, int n) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    for (int i = 0; i < n;) {
        uint32_t value;
        i += DecodeSequence(u + i, n - i, value);
        unsigned short units[2];
        for (int k = 0, m = cQString16::EncodeUTF16Units(value, units); k < m; ++k)
            caps.Add(units[k]);
    }
}

// Byte offset where the word starting at text[start] ends (start: no word).
int WordEnd(const char* text, int length, int start, int languageId) {
    // Most words are ASCII letters and digits ended by a blank before a plain
    // byte or by a byte that ends a word outright: the loop below would stop
    // there too. An apostrophe, comma or hyphen may go on, an '&' may start
    // an entity and a byte above ASCII may be a combining acute after the
    // blank, so those take the loop.
    {
        int j = start;
        while (j < length && IsAsciiWordByte(static_cast<unsigned char>(text[j]))) ++j;
        if (j > start) {
            if (j == length) return j;
            const auto b = static_cast<unsigned char>(text[j]);
            if (b == ' ') {
                const auto next = static_cast<unsigned char>(j + 1 < length ? text[j + 1] : 0);
                if (next < 0x80 && next != '&') return j;
            } else if (b < 0x80 && b != '\'' && b != ',' && b != '-' && b != '&' &&
                       (b == '\t' || IsPunctChar(b) || IsControlChar(b))) {
                return j;
            }
        }
    }
    const bool english = languageId == 1033;
    uint32_t first = 0, previous = 0;
    int previousStart = start;  // where the last character taken in starts
    bool apostropheTaken = false;
    int lastSplit = -1;
    // The classifier of the text before a hyphen is brought up to date only
    // when a hyphen asks, so a word without one never pays for it.
    cCapsState caps;
    int fed = start;
    const auto feedTo = [&](int end) {
        if (end > fed) {
            FeedBytes(caps, text + fed, end - fed);
            fed = end;
        }
    };
    int i = start;
    while (i < length) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (IsAsciiWordByte(b)) {
            if (i == start) first = b;
            int j = i + 1;
            while (j < length && IsAsciiWordByte(static_cast<unsigned char>(text[j]))) ++j;
            previous = static_cast<unsigned char>(text[j - 1]);
            previousStart = j - 1;
            i = j;
            continue;
        }
        uint32_t c;
        int n = NextCharOrEntity(text, length, i, c);
        int charStart = i;
        bool ends;
        if (c == ' ') {
            // A blank before a combining acute is taken into the word with it.
            uint32_t next = 0;
            const int m = NextCharOrEntity(text, length, i + n, next);
            ends = !(m > 0 && next == 0x0301);
            if (!ends) {
                charStart = i + n;
                c = next;
                n += m;
            }
        } else if (c == '\'') {
            uint32_t next = 0;
            ends = !(english && i > start && !apostropheTaken &&
                     NextCharOrEntity(text, length, i + n, next) > 0 && IsLetterChar(next));
            if (!ends) apostropheTaken = true;
        } else if (c == ',') {
            // A group of three digits stays in a number.
            ends = true;
            if (i > start && IsDigitChar(first) && IsDigitChar(previous)) {
                int j = i + n, digits = 0;
                for (; digits < 3; ++digits) {
                    uint32_t d = 0;
                    const int m = NextCharOrEntity(text, length, j, d);
                    if (m == 0 || !IsDigitChar(d)) break;
                    j += m;
                }
                ends = digits < 3;
            }
        } else if (c == '-') {
            ends = true;
            uint32_t next = 0;
            if (english && i > start && IsLetterChar(previous) &&
                NextCharOrEntity(text, length, i + n, next) > 0 && IsLetterChar(next)) {
                // The capitals' mask holds 32 units: the text before the hyphen
                // less its last byte must fit unless it has no mixed capitals.
                feedTo(previousStart);
                cCapsState part = caps;
                FeedBytes(part, text + previousStart, i - 1 - previousStart);
                if (part.Class() != kCapsMixed || part.Count() < 32) {
                    ends = false;
                    lastSplit = i;
                } else {
                    return lastSplit >= 0 && part.Count() > 32 ? lastSplit : i;
                }
            }
        } else {
            ends = c == '\t' || IsPunctChar(c) || IsControlChar(c);
        }
        if (ends) break;
        if (i == start) first = c;
        previous = c;
        previousStart = charStart;
        i += n;
    }
    if (i > start && lastSplit >= 0) {
        feedTo(i);
        if (caps.Class() == kCapsMixed && caps.Count() > 32) return lastSplit;
    }
    return i;
}

void AppendLocation(cQString& line, const char* location) {
    if (location && *location) {
        line += ' ';
        line += location;
    }
    line += '\n';
}

void WriteLine(std::FILE* log, const cQString& line) {
    std::fwrite(line.GetData(), 1, static_cast<size_t>(line.GetLength()), log);
}

// The message without its line feeds, then the location and one line feed.
void AppendAsLine(cQString& line, const cQString& message, const char* location) {
    for (int i = 0, n = message.GetLength(); i < n; ++i)
        if (message.GetData()[i] != '\n') line += message.GetData()[i];
    AppendLocation(line, location);
}

bool HasBuiltInConversion(int languageId) {
    return languageId == kFontLanguageHebrew || languageId == kFontLanguageGreek;
}

// Converts units to the language's legacy font; a failure sets fontProblem and
// logs the text, an unknown language and every run that cannot be shown. A
// punctuation run writes every line with the location, a word only its first.
void CheckFont(const unsigned short* units, int n, int languageId, bool punctuation,
               bool& fontProblem, std::FILE* log, const char* location, cWordBuffers& b) {
    if (!FontMayFail(languageId)) return;
    if (ToLegacyFontEncoding(languageId, units, n, b.glyphs)) return;
    fontProblem = true;
    if (!log) return;
    cQString& line = b.message;
    line.MakeEmpty();
    cQString message;
    FontMappingMessage(units, n, languageId, message);
    AppendAsLine(line, message, location);
    if (!HasBuiltInConversion(languageId) && !GetFontEncoding(languageId)) {
        line += "Unrecognized language (";
        cQString id;
        id.FormatInteger(static_cast<int32_t>(languageId));
        line += id;
        line += ')';
        if (punctuation) {
            AppendLocation(line, location);
        } else {
            line += '\n';
        }
    }
    FindUnmappableRuns(languageId, units, n, b.starts, b.lengths);
    for (int r = 0; r <= b.starts.GetUpperBound(); ++r) {
        const int start = b.starts.GetAt(r), count = b.lengths.GetAt(r);
        if (start < 0 || count <= 0 || start + count > n) continue;
        line += ">>> Position ";
        cQString position;
        position.FormatInteger(static_cast<int32_t>(start));
        line += position;
        line += ": ";
        FontMappingMessage(units + start, count, languageId, message);
        if (punctuation) {
            AppendAsLine(line, message, location);
        } else {
            line += message;
        }
    }
    WriteLine(log, line);
}

void UnitsFromAscii(const char* s, int n, cQString16& out) {
    out.MakeEmpty();
    out.Reserve(n + 1);
    unsigned short piece[64];
    for (int i = 0; i < n;) {
        int k = 0;
        for (; k < 64 && i < n; ++k, ++i) piece[k] = static_cast<unsigned char>(s[i]);
        out.AppendRaw(piece, k, -1);
    }
}

// The word at text[position]: its byte length (0: none); word gets it
// decomposed with its marks reordered, and so does b.word as UTF-16 unless it
// is ASCII (b.ascii), when the three forms are the bytes themselves.
int TakeWord(const char* text, int length, int position, cQString& word, int languageId,
             bool& fontProblem, std::FILE* log, bool skipFontCheck, const char* location,
             cWordBuffers& b) {
    word.MakeEmpty();
    const int n = WordLengthAt(text, length, position, languageId);
    if (n <= 0) return 0;
    const char* w = text + position;
    b.ascii = true;
    for (int i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(w[i]) >= 0x80) {
            b.ascii = false;
            break;
        }
    }
    if (b.ascii) {
        // Nothing below U+0300 decomposes in a word or moves as a mark.
        word.AppendRaw(w, n, -1);
        if (!skipFontCheck && FontMayFail(languageId)) {
            UnitsFromAscii(w, n, b.word);
            CheckFont(b.word.GetData(), b.word.GetLength(), languageId, false, fontProblem, log,
                      location, b);
        }
        return n;
    }
    b.raw.MakeEmpty();
    b.raw.AppendRaw(w, n, -1);
    b.units.SetFromUTF8(b.raw.GetData());
    DecomposeAndReorder(b.units.GetData(), b.units.GetLength(),
                        static_cast<unsigned short>(languageId), b.word);
    word.SetFromUTF16(b.word.GetData());
    if (!skipFontCheck)
        CheckFont(b.word.GetData(), b.word.GetLength(), languageId, false, fontProblem, log,
                  location, b);
    return n;
}

cWordBuffers& SharedBuffers() {
    thread_local cWordBuffers buffers;
    return buffers;
}

bool HasCasedLanguage(int languageId) {
    return languageId == 10 || languageId == 535 || languageId == 551 || languageId == 1033 ||
           (languageId & 0xFC00) == 0x8000;
}

}  // namespace

bool FontMayFail(int languageId) {
    if (HasBuiltInConversion(languageId)) return true;
    const cFontEncoding* encoding = GetFontEncoding(languageId);
    return !encoding || !encoding->PassesAll();
}

// ---- character helpers ---------------------------------------------------------------

int NextCharOrEntity(const char* text, int length, int position, uint32_t& character) {
    character = 0;
    if (!text || position < 0 || position >= length) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (s[position] == '&') {
        int semicolon = position + 1;
        while (semicolon < length && semicolon - position <= kLongestReference &&
               s[semicolon] != ';')
            ++semicolon;
        if (semicolon < length && s[semicolon] == ';' &&
            semicolon - position <= kLongestReference) {
            const char* name = text + position + 1;
            const int nameLength = semicolon - position - 1;
            const unsigned code = EntityNameToCodePoint(name, nameLength, true);
            if (code != 0 && IsWholeEntityName(name, nameLength)) {
                character = code;
                return semicolon - position + 1;
            }
        }
    }
    return DecodeSequence(s + position, length - position, character);
}

int CapitalizationClass(const unsigned short* word, int length, int32_t& mask) {
    mask = 0;
    if (!word || length <= 0) return kCapsNone;
    cCapsState caps;
    for (int i = 0; i < length; ++i) caps.Add(word[i]);
    const int c = caps.Class();
    if (c == kCapsMixed) mask = caps.Mask();
    return c;
}

int LeadingPunctuationLength(const char* text, int length, int position) {
    if (!text || position < 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    int i = position;
    while (i < length) {
        if (s[i] < 0x80) {
            if (!kAscii.punct[s[i]]) break;
            ++i;
            continue;
        }
        uint32_t c;
        const int n = DecodeSequence(s + i, length - i, c);
        if (!IsPunctChar(c)) break;
        i += n;
    }
    return i - position;
}

cQString LeadingPunctuation(const cQString& text) {
    cQString run;
    run.AppendRaw(text.GetData(), LeadingPunctuationLength(text.GetData(), text.GetLength(), 0),
                  -1);
    return run;
}

void FontMappingMessage(const unsigned short* text, int length, int languageId, cQString& out) {
    out.MakeEmpty();
    out += "Couldn't map '";
    char reference[16];
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < length; ++i) {
            const unsigned u = text[i];
            if (u <= '~') {
                out += static_cast<char>(u);
            } else {
                std::snprintf(reference, sizeof reference, pass == 0 ? "&#%u;" : "&#x%04X;", u);
                out += reference;
            }
        }
        if (pass == 0) out += "' ('";
    }
    out += "') into a target font for language ";
    cQString id;
    id.FormatInteger(static_cast<int32_t>(languageId));
    out += id;
    out += '\n';
}

// ---- words -------------------------------------------------------------------------

bool NextWordOfText(const cQString& text, int& position, cQString& word, int languageId,
                    bool& fontProblem, std::FILE* log, bool skipFontCheck, const char* location) {
    const int n = TakeWord(text.GetData(), text.GetLength(), position, word, languageId,
                           fontProblem, log, skipFontCheck, location, SharedBuffers());
    position += n;
    return n > 0;
}

int WordLengthAt(const char* text, int length, int position, int languageId) {
    if (!text || position < 0 || position >= length) return 0;
    return WordEnd(text, length, position, languageId) - position;
}

bool NextWordOfText(cQString& text, cQString& word, int languageId, bool& fontProblem,
                    std::FILE* log, bool skipFontCheck, const char* location) {
    int position = 0;
    if (!NextWordOfText(text, position, word, languageId, fontProblem, log, skipFontCheck,
                        location))
        return false;
    text.Delete(0, position);
    return true;
}

// ---- references ----------------------------------------------------------------------

int ParseLeadingReference(const char* text, int length, const char* translationAbbrev,
                          int languageId, cBibleReference& reference) {
    reference.ClearRanges();
    reference.SetTranslation(0);
    if (translationAbbrev && *translationAbbrev)
        reference.SetTranslationByAbbrev(translationAbbrev);
    return ParseLeadingReference(text, length, static_cast<int>(reference.GetTranslation()),
                                 languageId, reference);
}

int ParseLeadingReference(const char* text, int length, int translation, int languageId,
                          cBibleReference& reference) {
    reference.ClearRanges();
    if (static_cast<int>(reference.GetTranslation()) != translation)
        reference.SetTranslation(translation);
    reference.SetLanguage(languageId);
    if (!text || length <= 0) return 0;
    int end = 0;
    reference.ParseRefList(text, end);
    const auto none = [&reference] {
        reference.ClearRanges();
        return 0;
    };
    const auto lastRange = [&reference] {
        BibleRange* last = reference.GetFirstRange();
        while (last->next) last = last->next;
        return last;
    };
    if (end <= 0 || !reference.HasRanges()) return none();

    // The end must be the end of the text, come before punctuation or follow a
    // space; ranges are dropped from the end until it does.
    const auto acceptable = [&](int p) {
        return p >= length || cQString::IsPunct(static_cast<unsigned char>(text[p])) ||
               text[p - 1] == ' ';
    };
    while (!acceptable(end)) {
        reference.RemoveRange(lastRange());
        if (!reference.HasRanges()) return none();
        end = lastRange()->textEnd;
        if (end <= 0 || end > length) return none();
    }

    // Cut before a book name alone, a one-chapter book without a verse and
    // Psalm 151 without a verse.
    BibleRange* cut = nullptr;
    for (BibleRange* r = reference.GetFirstRange(); r && !cut; r = r->next) {
        const bool bookAlone = r->startChapter == -1 && r->startVerse == -1 &&
                               r->endChapter == -2 && r->endVerse == -2;
        const bool chapterAlone =
            IsSingleChapterBook(r->startBook) && r->startVerse == -1 && r->endVerse == -2;
        const bool psalm151 = r->startBook == 88 && r->startChapter == 151 && r->startVerse == -1 &&
                              r->endBook == 88 && r->endChapter == 151 && r->endVerse == -2;
        if (bookAlone || chapterAlone || psalm151) cut = r;
    }
    if (cut == reference.GetFirstRange()) return none();
    if (cut) reference.RemoveRangesFrom(cut);
    end = lastRange()->textEnd;
    if (end <= 0 || end > length) return none();
    reference.FormatRefList(0);
    return end;
}

// ---- the reader ----------------------------------------------------------------------

cSourceReader::cSourceReader() {
    SetupFontsWhereMissing();
}

cSourceReader::cSourceReader(const char* path) {
    SetupFontsWhereMissing();
    Open(path);
}

cSourceReader::~cSourceReader() {
    CloseFile();
    std::free(m_line);
}

void cSourceReader::CloseFile() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool cSourceReader::Open(const char* path) {
    // An open file is closed first rather than leaked.
    CloseFile();
    m_current.MakeEmpty();
    m_position = 0;
    m_pushed.MakeEmpty();
    m_pushedPosition = 0;
    m_linksEnabled = 1;
    m_bareAfterPunctuation = false;
    SetupFontsWhereMissing();
    m_path = path ? path : "";
    if (!path) return false;
    m_file = std::fopen(path, "r");
    return m_file != nullptr;
}

bool cSourceReader::Reopen(const char* path) {
    CloseFile();
    return Open(path);
}

int cSourceReader::PushText(const char* text, int length) {
    if (m_pushedPosition < m_pushed.GetLength()) return 1;
    m_pushed.Swap(m_current);
    m_pushedPosition = m_position;
    m_current.MakeEmpty();
    if (text && length > 0) m_current.AppendRaw(text, length, -1);
    m_position = 0;
    return 0;
}

int cSourceReader::PushText(const cQString& text) {
    return PushText(text.GetData(), text.GetLength());
}

bool cSourceReader::ReadLine() {
    const ssize_t got = getline(&m_line, &m_lineCapacity, m_file);
    // A line the strings cannot hold ends the text like the end of the file.
    if (got < 0 || got > INT_MAX / 2) return false;
    int n = static_cast<int>(got);
    while (n > 0 && (m_line[n - 1] == '\n' || m_line[n - 1] == '\r')) --n;
    int start = 0;
    while (start < n &&
           (IsBlankOrTab(m_line[start]) || m_line[start] == '\n' || m_line[start] == '\r'))
        ++start;
    m_current.MakeEmpty();
    m_current.AppendRaw(m_line + start, n - start, -1);
    m_position = 0;
    return true;
}

void cSourceReader::WordToken(SourceToken& token, int languageId) {
    token.kind = kTokenWord;
    if (!HasCasedLanguage(languageId)) {
        token.capitalizationClass = kCapsNone;
        return;
    }
    int32_t mask = 0;
    if (m_word.ascii) {
        cCapsState caps;
        char* s = token.text.GetData();
        for (int i = 0, n = token.text.GetLength(); i < n; ++i) {
            caps.Add(static_cast<unsigned char>(s[i]));
            if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] + 0x20);
        }
        token.capitalizationClass = caps.Class();
        if (token.capitalizationClass == kCapsMixed) mask = caps.Mask();
    } else {
        token.capitalizationClass = CapitalizationClass(m_word.word, mask);
        m_word.word.MakeLower();
        token.text.SetFromUTF16(m_word.word.GetData());
    }
    token.capitalizationMask = mask;
}

namespace {

// The punctuation token of one blank, for white space that no other token
// carries.
int BlankToken(SourceToken& token) {
    token.kind = kTokenPunctuation;
    token.text = " ";
    token.blankFlags = 0;
    return token.kind;
}

}  // namespace

int cSourceReader::NextToken(SourceToken& token, const char* translationAbbrev,
                             bool referencesWanted, int languageId, bool& fontProblem,
                             std::FILE* log, cQString* errorText, const char* location) {
    token.kind = kTokenEnd;
    token.text.MakeEmpty();
    token.capitalizationMask = 0;
    token.specialKind = 0;
    token.blankFlags = -1;
    token.capitalizationClass = -1;
    if (token.reference.HasRanges()) token.reference.ClearRanges();

    // 1. Take up the next text; leading blanks leave a blank pending.
    const bool bareAfterPunctuation = m_bareAfterPunctuation;
    m_bareAfterPunctuation = false;
    bool pending = false;
    for (;;) {
        if (m_position >= m_current.GetLength()) {
            if (m_pushedPosition < m_pushed.GetLength()) {
                m_current.Swap(m_pushed);
                m_position = m_pushedPosition;
                m_pushed.MakeEmpty();
                m_pushedPosition = 0;
            } else if (m_file) {
                if (!ReadLine()) {
                    CloseFile();
                    return token.kind;
                }
                pending = true;
                continue;
            } else {
                if (pending) BlankToken(token);
                return token.kind;
            }
        }
        const char* s = m_current.GetData();
        const int n = m_current.GetLength();
        int p = m_position;
        while (p < n && IsBlankOrTab(s[p])) ++p;
        if (p > m_position) pending = true;
        m_position = p;
        if (p < n) break;
    }
    // An ls_attr text stands right behind the punctuation it annotates, so a
    // blank after it is the punctuation's blank after, which the punctuation
    // token no longer can carry: it becomes a blank token of its own, behind
    // the attribute tokens, where a word's blank would stand.
    if (pending && bareAfterPunctuation) return BlankToken(token);
    const char* s = m_current.GetData();
    const int length = m_current.GetLength();
    const char* rest = s + m_position;
    const int restLength = length - m_position;

    // 2. A Bible reference.
    if (referencesWanted && m_linksEnabled > 0 &&
        (languageId == 10 || languageId == 1033 || languageId == 535)) {
        const int n =
            ParseLeadingReference(rest, restLength, translationAbbrev, languageId, token.reference);
        if (n > 0) {
            token.kind = kTokenSpecial;
            token.specialKind = kSpecialReference;
            token.text.AppendRaw(rest, n, -1);
            m_position += n;
            return token.kind;
        }
    }

    // 3. A word.
    const int word = TakeWord(s, length, m_position, token.text, languageId, fontProblem, log,
                              false, location, m_word);
    if (word > 0) {
        m_position += word;
        WordToken(token, languageId);
        return token.kind;
    }

    // 4. An ls_attr text the parser merged into the text.
    if (rest[0] == '\x01') {
        const void* close = std::memchr(rest + 1, '\x01', static_cast<size_t>(restLength - 1));
        if (close) {
            const int n = static_cast<int>(static_cast<const char*>(close) - rest);
            token.kind = kTokenSpecial;
            token.specialKind = kSpecialAttribute;
            token.text.AppendRaw(rest + 1, n - 1, -1);
            m_position += n + 1;
            m_bareAfterPunctuation = bareAfterPunctuation;
        } else {
            token.kind = kTokenUnknown;
            token.text.AppendRaw(rest + 1, restLength - 1, -1);
            m_position = length;
        }
        return token.kind;
    }

    // 5. Punctuation, with the blanks around it.
    const int run = LeadingPunctuationLength(s, length, m_position);
    if (run > 0) {
        token.kind = kTokenPunctuation;
        token.text.AppendRaw(rest, run, -1);
        m_position += run;
        bool follows = false;
        if (m_position >= length) {
            follows = m_file != nullptr;
        } else if (IsBlankOrTab(s[m_position])) {
            follows = true;
            ++m_position;
        }
        token.blankFlags = (follows ? kBlankFollows : 0) | (pending ? kBlankPrecedes : 0);
        m_bareAfterPunctuation = !follows;
        m_word.raw.MakeEmpty();
        m_word.raw.AppendRaw(rest, run, -1);
        m_word.units.SetFromUTF8(m_word.raw.GetData());
        CheckFont(m_word.units.GetData(), m_word.units.GetLength(), languageId, true, fontProblem,
                  log, location, m_word);
        return token.kind;
    }

    // 6. A byte that starts nothing: a control character, one byte at a time.
    token.kind = kTokenUnknown;
    token.text.AppendRaw(rest, 1, -1);
    ++m_position;
    std::fputs("[UNKNOWN2]\n", stdout);
    if (errorText) *errorText = "Unknown Token (2)";
    return token.kind;
}

// ---- book links ----------------------------------------------------------------------

int ParseBookLink(cQString& text, int start, cBkTOCStg* toc) {
    const int length = text.GetLength();
    if (!toc || start < 0 || start >= length) return -1;
    const char* s = text.GetData();
    const auto startsWith = [&](int at, const char* form) {
        const int n = static_cast<int>(std::strlen(form));
        return length - at >= n && std::memcmp(s + at, form, static_cast<size_t>(n)) == 0;
    };
    static const char kPrefix[] = "book:\\\\";
    bool tagForm;
    if (startsWith(start, "<a href=book:\\\\") || startsWith(start, "<a href=\"book:\\\\")) {
        tagForm = true;
    } else if (startsWith(start, kPrefix)) {
        tagForm = false;
    } else {
        return -1;
    }

    // 1. The value, up to a '>' outside quotes.
    const int valueStart = tagForm ? start + 8 : start;
    const bool quoted = s[valueStart] == '"';
    bool inQuotes = false;
    int lastQuote = -1;
    int i = valueStart;
    for (; i < length; ++i) {
        if (s[i] == '"') {
            inQuotes = !inQuotes;
            lastQuote = i;
        } else if (s[i] == '>' && !inQuotes) {
            break;
        }
    }
    if (tagForm && i >= length) return -1;
    if (quoted && lastQuote <= valueStart) return -1;
    const int valueEnd = quoted ? lastQuote + 1 : i;  // what the entry number replaces
    const int contentEnd = quoted ? lastQuote : i;
    cQString value;
    for (int k = valueStart; k < contentEnd; ++k)
        if (s[k] != '"') value += s[k];
    if (value.GetLength() < 7 || std::memcmp(value.GetData(), kPrefix, 7) != 0) return -1;

    // 2. The path, entities decoded.
    if (value.GetLength() == 7) return -1;
    cQString16 wide(value.GetData() + 7);
    DecodeEntities(wide, true);
    const cQString path(wide);

    // 3. One title per level.
    std::vector<cQString> titles;
    cBkTOCStg::SplitTitlePath(path.GetData(), titles);
    const int entry = toc->FindByTitles(titles.data(), static_cast<int>(titles.size()));
    if (entry < 0) return 1;

    // 4. The value, quotes and all, becomes the entry's number.
    cQString number;
    number.FormatInteger(static_cast<int32_t>(entry));
    text.ReplaceAt(valueStart, number.GetData(), valueEnd - valueStart);
    return 0;
}
