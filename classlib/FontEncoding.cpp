/*
 * Turns Unicode text into the single-byte glyph codes of legacy fonts and reports the stretches
 * that have no such code. Hebrew and Greek go through hand-written rules that gather a base
 * character with its marks and pick a base glyph and a mark glyph; other languages go through a
 * cFontEncoding, looked up by language id in a process-wide registry and driven by a sequence
 * table and pass ranges. One of the Setup functions, or RegisterFontEncoding, has to fill that
 * registry before the table-driven path can find an encoding. UTF-8 input is decoded to UTF-16
 * units first, except on a fast path for encodings that pass everything. The work happens in
 * per-thread buffers, and the finished bytes or runs are copied to the caller's objects at the
 * end.
 */
#include "classlib/FontEncoding.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

using Unit = unsigned short;

// ---- per-thread scratch buffers -------------------------------------------------
// The tokenizer checks every word of a build, so the conversions reuse these
// instead of allocating per call.

thread_local std::vector<Unit> tDecoded;
// Holds the glyph bytes while one text is being converted. A second cByteSink on this vector would
// write over the first, which is why the reordering step has a vector of its own.
thread_local std::vector<char> tGlyphs;
thread_local std::vector<char> tReordered;
// Offsets in tGlyphs at which the steps of a right-to-left text begin, in text order.
thread_local std::vector<int> tSegments;
// Pairs of start and length, counted in UTF-16 units. The finders fill it and StoreRuns copies it
// out.
thread_local std::vector<std::pair<int, int>> tRuns;

// The UTF-16 units of UTF-8 text, decoded as cQString16 does (leniently, up to
// the first 0 byte). At most one unit per byte, so the buffer never overflows
// and one pass does, where SetFromUTF8 counts first to allocate exactly.
const Unit* DecodeUTF8(const cQString& utf8, int& length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.GetData());
    std::vector<Unit>& decoded = tDecoded;
    // Never shrinks, so a run of words resizes it only a few times.
    const size_t needed = static_cast<size_t>(utf8.GetLength()) + 1;
    // The extra unit is for the terminating 0 written after the loop.
    if (decoded.size() < needed) decoded.resize(needed);
    Unit* out = decoded.data();
    int n = 0;
    while (*p) {
        if (*p < 0x80) {
            out[n++] = *p++;
            continue;
        }
        unsigned int value = 0;
        p += cQString16::DecodeUTF8Char(p, &value);
        // A character beyond 0xFFFF becomes two units, so n can advance by two here; its UTF-8
        // form has four bytes, which keeps the buffer large enough.
        n += cQString16::EncodeUTF16Units(value, out + n);
    }
    out[n] = 0;
    length = n;
    // The result points into tDecoded, so it holds only until the next DecodeUTF8 on the same
    // thread. Callers use it up before they return.
    return out;
}

// Appends bytes to a scratch vector through a local pointer, so the loops
// keep it in registers instead of reloading thread-local state per byte.
class cByteSink {
public:
    // Writing starts at offset 0 over whatever the last text left behind. The vector's size serves
    // as capacity, and the minimum of 64 also gives Grow a nonzero number to double.
    explicit cByteSink(std::vector<char>& buffer) : m_buffer(buffer) {
        if (m_buffer.size() < 64) m_buffer.resize(64);
        m_data = m_buffer.data();
        m_capacity = m_buffer.size();
    }
    void Put(int byte) {
        if (m_used == m_capacity) Grow();
        m_data[m_used++] = static_cast<char>(byte);
    }
    size_t Size() const { return m_used; }
    char* Data() { return m_data; }
    void Reverse() { std::reverse(m_data, m_data + m_used); }
    void CopyTo(cQString& out) const {
        out.MakeEmpty();
        if (m_used > 0) out.Append(m_data, static_cast<int>(m_used));
    }

private:
    // resize may move the storage, so the cached pointer and capacity have to be read again; a
    // stale m_data would write into freed memory.
    void Grow() {
        m_buffer.resize(m_capacity * 2);
        m_data = m_buffer.data();
        m_capacity = m_buffer.size();
    }

    std::vector<char>& m_buffer;
    char* m_data;
    size_t m_capacity;
    // Bytes written for the current text. The vector's own size says nothing about this, as it
    // keeps the room of earlier, longer texts.
    size_t m_used = 0;
};

// Copies tRuns into two parallel arrays: entry k of starts and entry k of lengths describe the
// same run, in text order. Both are emptied first, so a text without runs yields two empty arrays
// and not the previous result.
void StoreRuns(cQInt32Array& starts, cQInt32Array& lengths) {
    starts.RemoveAll();
    lengths.RemoveAll();
    if (tRuns.empty()) return;
    const int n = static_cast<int>(tRuns.size());
    starts.SetSize(n);
    lengths.SetSize(n);
    for (const auto& run : tRuns) {
        starts.Add(run.first);
        lengths.Add(run.second);
    }
}

// Which UTF-16 units are combining marks, read once from the classifier: the
// clusters test every character, and a bit test beats a table search.
class cMarkBitmap {
public:
    // One bit per unit, 64 to a word: 0x0301 is 769, so it sits in word 12 (769 >> 6) at bit 1
    // (769 & 63). Units below 0x300 are left at zero.
    cMarkBitmap() {
        for (unsigned c = 0x300; c <= 0xFFFF; ++c)
            if (cQString16::IsCombiningMark(static_cast<int>(c)))
                m_bits[c >> 6] |= 1ull << (c & 63);
    }
    bool Test(Unit c) const { return (m_bits[c >> 6] >> (c & 63)) & 1; }

private:
    uint64_t m_bits[0x10000 / 64] = {};
};

// The bitmap is built on the first call, and the language makes sure that happens once even when
// several threads arrive together. The comparison spares plain Latin text the memory access.
bool IsMark(Unit c) {
    static const cMarkBitmap marks;
    return c >= 0x300 && marks.Test(c);
}

// ---- registry -------------------------------------------------------------------

struct sRegistry {
    // Parallel arrays: the encoding for ids[i] is encodings[i], a cFontEncoding pointer stored as
    // a 64-bit integer. Just the writers take the mutex; GetFontEncoding reads without it, so the
    // order in which entries are added matters.
    cQInt64Array ids;
    cQInt64Array encodings;
    std::mutex writers;
    sRegistry() {
        // Room for every built-in id, so the arrays never move under a reader.
        ids.SetSize(16);
        encodings.SetSize(16);
    }
};

// A local static is constructed at first use, so registration works even from the initializer of
// another global object.
sRegistry& Registry() {
    static sRegistry registry;
    return registry;
}

// Owns the built-in encodings for the life of the program, as the registry keeps bare pointers to
// them. Hebrew and Greek get no table or ranges here because ToLegacyFontEncoding converts them by
// code.
struct sBuiltInEncodings {
    cFontEncoding hebrew, transliterated, greek, latin, plain, transliteration;
    sBuiltInEncodings() {
        // Pairs of first and last unit, closed by a pair of zeros. It is static because
        // SetPassRanges stores the pointer and does not copy the ranges.
        static const Unit kAll[] = {0x0001, 0xFFFF, 0, 0};
        hebrew.SetFontName("Corvanth Hebrew");
        hebrew.SetAltFontName("Corvanth Hebrew");
        hebrew.SetRightToLeft(true);
        transliterated.SetFontName("Tahoma");
        transliterated.SetAltFontName("Tahoma");
        transliterated.SetPassRanges(kAll);
        greek.SetFontName("Corvanth Greek");
        greek.SetAltFontName("Corvanth Greek");
        latin.SetFontName("Tahoma");
        latin.SetAltFontName("Tahoma");
        latin.SetPassRanges(kAll);
        plain.SetAltFontName("Verdana");
        plain.SetPassRanges(kAll);
        transliteration.SetFontName("Tahoma");
        transliteration.SetAltFontName("Tahoma");
        transliteration.SetPassRanges(TransliterationPassRanges());
        transliteration.SetSequenceTable(TransliterationSequenceTable());
    }
};

sBuiltInEncodings& BuiltIns() {
    static sBuiltInEncodings encodings;
    return encodings;
}

// These ids share one encoding at a time: RegisterBuiltIns gives them the pass-through one, and
// SetupFontsWithTransliteration then replaces it with the sequence table.
constexpr int kTransliteratedIds[] = {32781, 33303, 33356, 33281};

// ---- Hebrew and Greek clusters ---------------------------------------------------

// The marks of one cluster. No cluster with more than a handful of marks can
// convert (each rule consumes at most two), so past kCapacity the cluster
// simply fails.
struct sMarks {
    static constexpr int kCapacity = 8;
    Unit marks[kCapacity];
    int count = 0;
    // Marks past the capacity are dropped, so this flag has to be checked along with Empty;
    // otherwise a cluster could look fully converted after losing some of its marks.
    bool overflow = false;

    void Add(Unit c) {
        if (count < kCapacity) {
            marks[count++] = c;
        } else {
            overflow = true;
        }
    }
    bool Has(Unit c) const {
        for (int i = 0; i < count; ++i)
            if (marks[i] == c) return true;
        return false;
    }
    // Removes one occurrence by moving the last mark into its place, so the order of the marks is
    // not kept: taking the first of dagesh, holam, sheva leaves sheva, holam. The rules therefore
    // ask which marks are present and not in what order. A mark typed twice leaves its second copy
    // behind, which makes the cluster fail.
    bool Take(Unit c) {
        for (int i = 0; i < count; ++i) {
            if (marks[i] == c) {
                marks[i] = marks[--count];
                return true;
            }
        }
        return false;
    }
    bool Empty() const { return count == 0; }
};

// A value of -1 means that nothing is to be written for that half of the cluster.
struct sGlyphs {
    int base = -1;
    int mark = -1;
};

// Hebrew letters and points.
enum : Unit {
    kSheva = 0x05B0,
    kHatafSegol = 0x05B1,
    kHatafPatah = 0x05B2,
    kHatafQamats = 0x05B3,
    kHiriq = 0x05B4,
    kTsere = 0x05B5,
    kSegol = 0x05B6,
    kPatah = 0x05B7,
    kQamats = 0x05B8,
    kHolam = 0x05B9,
    kQubuts = 0x05BB,
    kDagesh = 0x05BC,
    kMeteg = 0x05BD,
    kRafe = 0x05BF,
    kShinDot = 0x05C1,
    kSinDot = 0x05C2,
    kUpperDot = 0x05C4,
    kCircumflexBelow = 0x032D,
    kAlef = 0x05D0,
    kBet = 0x05D1,
    kDalet = 0x05D3,
    kVav = 0x05D5,
    kLamed = 0x05DC,
    kTsadi = 0x05E6,
    kShin = 0x05E9,
    kTav = 0x05EA,
    kDottedCircle = 0x25CC,
};

// Glyphs of א..ת, plain and with dagesh (0: the letter has no dagesh glyph).
const unsigned char kHebrewPlain[27] = {')', 'b', 'g', 'd', 'h', 'w', 'z', 'x', '+',
                                        'y', 'K', 'k', 'l', 'M', 'm', 'N', 'n', 's',
                                        '(', 'P', 'p', 'C', 'c', 'q', 'r', '#', 't'};
const unsigned char kHebrewDagesh[27] = {182, 161, 165, 163, 166, 178, 181, 0,   164,
                                         180, 186, 168, 169, 0,   170, 0,   171, 176,
                                         0,   183, 172, 0,   179, 174, 175, 162, 177};

// Chooses between the two versions of each mark glyph in HebrewMarkGlyph. It depends on the base
// letter alone, whatever dagesh or dot that letter carries.
bool IsNarrowHebrew(Unit c) {
    switch (c) {
        case 0x05D2:
        case 0x05D3:
        case 0x05D5:
        case 0x05D6:
        case 0x05D9:
        case 0x05DF:
        case 0x05E0:
        case 0x05E5:
        case 0x05E8:
            return true;
        default:
            return false;
    }
}

// Picks the glyph for the base and takes out of m the marks that this glyph already shows; what
// remains is left to HebrewMarkGlyph. The combined forms are tried before the simpler ones. Shin
// with dagesh and shin dot gives the single glyph 192, whereas testing dagesh first would give 162
// and leave the dot over for a separate mark glyph.
int HebrewBaseGlyph(Unit base, sMarks& m) {
    if ((base >= kAlef && base <= kTav) || base == kDottedCircle) {
        const bool dagesh = m.Has(kDagesh);
        const bool holam = m.Has(kHolam);
        const bool shinDot = m.Has(kShinDot);
        // The dotted circle accepts marks like a letter but has no row in the tables, so -1 keeps
        // it from indexing them.
        const int letter = base == kDottedCircle ? -1 : base - kAlef;
        // GatherMarks has already turned a sin dot into holam, so this case also serves sin with
        // dagesh.
        if (base == kShin && dagesh && holam) {
            m.Take(kDagesh), m.Take(kHolam);
            return 193;
        }
        if (base == kShin && dagesh && shinDot) {
            m.Take(kDagesh), m.Take(kShinDot);
            return 192;
        }
        if (base == kBet && dagesh && holam) {
            m.Take(kDagesh), m.Take(kHolam);
            return 218;
        }
        // A letter whose table entry is 0 falls through with its dagesh still in m.
        // HebrewMarkGlyph has no rule for dagesh, so such a cluster ends as a failure, though the
        // plain letter is still written.
        if (letter >= 0 && dagesh && kHebrewDagesh[letter]) {
            m.Take(kDagesh);
            return kHebrewDagesh[letter];
        }
        if (holam && (base == kLamed || base == kTsadi || base == kDalet)) {
            m.Take(kHolam);
            return base == kLamed ? 194 : (base == kTsadi ? 217 : 216);
        }
        if (base == kVav && m.Take(kUpperDot)) return 210;
        if (base == kShin && m.Take(kHolam)) return 191;
        if (base == kShin && m.Take(kShinDot)) return 190;
        return letter >= 0 ? kHebrewPlain[letter] : 222;
    }
    switch (base) {
        case ' ':
            return 32;
        case 0x00B7:
            return 221;
        case 0x05BE:
            return '-';
        case 0x05C0:
            return '!';
        case 0x05C3:
            return '.';
        default:
            return -1;  // no glyph, but no failure either
    }
}

// Answers one glyph for the marks the base glyph did not absorb, taking one or two of them from m.
// The first rule that matches decides, and marks still left afterwards make the caller report a
// failure. Rules for pairs must therefore come before the rule for either mark alone.
int HebrewMarkGlyph(sMarks& m, bool narrow) {
    auto pick = [narrow](int normal, int second) { return narrow ? second : normal; };
    if (m.Take(kCircumflexBelow)) {
        if (m.Take(kHiriq)) return pick(204, 203);
        if (m.Take(kTsere)) return pick(209, 208);
        if (m.Take(kSegol)) return pick(202, 215);
        if (m.Take(kPatah)) return pick(207, 206);
        if (m.Take(kQamats)) return pick(189, 205);
        return pick('H', 'G');
    }
    // Sheva with patah shares the glyphs of hataf patah. Were the vowels tested first, patah would
    // be taken alone and the sheva would be left over.
    if (m.Take(kSheva)) return m.Take(kPatah) ? pick('j', 'J') : pick(';', ':');
    if (m.Take(kHatafSegol)) return pick('v', 'V');
    if (m.Take(kHatafPatah)) return pick('j', 'J');
    if (m.Take(kHatafQamats)) return pick('/', '?');
    // Vowels that have a combined glyph with meteg: {vowel, normal, narrow,
    // with meteg normal, with meteg narrow}.
    static const int kVowels[][5] = {
        {kHiriq, 'i', 'I', 212, 211}, {kTsere, '\'', '"', 220, 219}, {kSegol, 'e', 'E', 198, 197},
        {kPatah, 'a', 'A', 201, 200}, {kQamats, 'f', 'F', 196, 195},
    };
    for (const auto& v : kVowels) {
        // Patah with meteg gives 201 under bet and 200 under the narrow gimel; without meteg the
        // same letters get 'a' and 'A'.
        if (m.Take(static_cast<Unit>(v[0])))
            return m.Take(kMeteg) ? pick(v[3], v[4]) : pick(v[1], v[2]);
    }
    if (m.Take(kHolam)) return pick('&', 'O');
    if (m.Take(kQubuts)) return m.Take(kMeteg) ? pick(214, 213) : pick('u', 'U');
    if (m.Take(kMeteg)) return pick('\\', '|');
    if (m.Take(kRafe)) return pick('{', '}');
    if (m.Take(kShinDot)) return pick(199, '$');
    if (m.Take(kUpperDot)) return pick('O', 199);
    return -1;
}

// The base has to go first, since it removes the marks its glyph covers. Success means that no
// mark is left: bet with dagesh and patah takes dagesh into 161, then patah into 'a', and m is
// empty. The glyphs found are filled in even on failure, so the caller can still write them.
bool ConvertHebrewCluster(Unit base, sMarks& m, sGlyphs& g) {
    g.base = HebrewBaseGlyph(base, m);
    g.mark = -1;
    if (!m.Empty()) g.mark = HebrewMarkGlyph(m, IsNarrowHebrew(base));
    return !m.overflow && m.Empty();
}

// Selects the alternate mark glyphs in GreekMarkGlyph for these bases.
bool IsGreekSecondForm(Unit c) {
    switch (c) {
        case 0x0399:
        case 0x03B1:
        case 0x03B2:
        case 0x03B3:
        case 0x03C0:
        case 0x03C2:
        case 0x03C6:
        case 0x03C7:
        case 0x03C8:
        case 0x03C9:
        case 0x03D2:
        case 0x03DB:
            return true;
        default:
            return false;
    }
}

enum : Unit {
    kGrave = 0x0300,
    kAcute = 0x0301,
    kTilde = 0x0303,
    kMacron = 0x0304,
    kOverline = 0x0305,
    kDiaeresis = 0x0308,
    kInvertedBreve = 0x0311,
    kPsili = 0x0313,
    kDasia = 0x0314,
    kDotBelow = 0x0323,
    kPerispomeni = 0x0342,
    kKoronis = 0x0343,
    kDialytikaTonos = 0x0344,
    kIotaSubscript = 0x0345,
};

// Works like HebrewBaseGlyph: a mark that is part of the chosen glyph is taken from m. An answer
// of -1 makes the whole cluster fail, where the Hebrew converter lets it pass.
int GreekBaseGlyph(Unit base, sMarks& m) {
    // The '?' fills the place of 0x03A2, which the range test below excludes. At the same index in
    // lower case stands the final sigma, 0x03C2, which is answered before the table is read.
    static const char kLetters[] = "ABGDEZHQIKLMNCOPR?STUFXYW";  // U+0391..U+03A9
    if (base >= 0x0391 && base <= 0x03A9 && base != 0x03A2) {
        if (m.Has(kIotaSubscript)) {
            const int glyph = base == 0x0391   ? 178
                              : base == 0x0397 ? 179
                              : base == 0x03A9 ? 180
                              : base == 0x0395 ? 181
                              : base == 0x039F ? 182
                                               : -1;
            // Five vowels have a glyph that includes the iota subscript. On any other letter the
            // mark stays in m, and GreekMarkGlyph can write it as '|' if no other mark is present.
            if (glyph >= 0) {
                m.Take(kIotaSubscript);
                return glyph;
            }
        }
        return kLetters[base - 0x0391];
    }
    if (base >= 0x03B1 && base <= 0x03C9) {
        if (m.Has(kIotaSubscript)) {
            const int glyph = base == 0x03B1   ? 166
                              : base == 0x03B7 ? 168
                              : base == 0x03C9 ? 169
                              : base == 0x03B5 ? 171
                              : base == 0x03BF ? 172
                                               : -1;
            if (glyph >= 0) {
                m.Take(kIotaSubscript);
                return glyph;
            }
        }
        if (base == 0x03C2) return 'j';
        // Setting bit 0x20 makes the ASCII capital lower case: gamma, 0x03B3, has index 2, so 'G'
        // becomes 'g'.
        return kLetters[base - 0x03B1] | 0x20;
    }
    switch (base) {
        case 0x02BD:
            return m.Take(kAcute) ? 164 : 162;
        case 0x02BC:
            return m.Take(kAcute) ? 165 : 161;
        case 0x02CA:
            return 163;
        case 0x037E:
            return ';';
        // The ano teleia decomposes to the middle dot, so both are the colon.
        case 0x0387:
        case 0x00B7:
            return ':';
        case 0x03D2:
            return 170;
        case 0x03DB:
            return 'v';
        case 0x03E1:
            return '`';
        case ' ':
        case '*':
        case ',':
        case '-':
        case '.':
        case ';':
            return base;
        default:
            return -1;
    }
}

// Tries the accents first, each together with a diaeresis or breathing, and the lone breathings
// later. Alpha with psili and acute thus becomes '!' and eta with the same marks '1'; testing
// psili first would leave the acute unconsumed and fail the cluster.
int GreekMarkGlyph(sMarks& m, bool second) {
    auto pick = [second](int normal, int alternate) { return second ? alternate : normal; };
    if (m.Take(kGrave)) {
        if (m.Take(kDiaeresis)) return pick('6', '^');
        if (m.Take(kPsili)) return pick('2', 64);
        if (m.Take(kDasia)) return pick('4', '$');
        return pick('\\', '_');
    }
    if (m.Take(kAcute)) {
        if (m.Take(kDiaeresis)) return pick('5', '%');
        if (m.Take(kPsili)) return pick('1', '!');
        if (m.Take(kDasia)) return pick('3', '#');
        if (m.Take(kKoronis)) return pick('1', '!');
        return pick('/', '&');
    }
    // Either mark stands for the circumflex. The || stops at the first one found, so a cluster
    // that carries both keeps the second and fails.
    if (m.Take(kTilde) || m.Take(kPerispomeni)) {
        if (m.Take(kPsili)) return pick(175, 178);
        if (m.Take(kDasia)) return pick(176, 174);
        return pick(167, 177);
    }
    if (m.Take(kMacron) || m.Take(kOverline)) return pick('<', '>');
    if (m.Take(kDiaeresis)) return pick('+', '"');
    if (m.Take(kInvertedBreve)) {
        if (m.Take(kPsili)) return pick(']', '}');
        if (m.Take(kDasia)) return pick('[', '{');
        return pick('=', '~');
    }
    if (m.Take(kPsili) || m.Take(kKoronis)) return pick('0', ')');
    if (m.Take(kDasia)) return pick('9', '(');
    if (m.Take(kDotBelow)) return '?';
    // This single unit combines diaeresis and acute, so it gets the same glyphs as the two
    // separate marks above.
    if (m.Take(kDialytikaTonos)) return pick('5', '%');
    if (m.Take(kIotaSubscript)) return '|';
    return -1;
}

bool ConvertGreekCluster(Unit base, sMarks& m, sGlyphs& g) {
    g.base = GreekBaseGlyph(base, m);
    g.mark = -1;
    // A base without a glyph fails here even when it has no marks, and its marks are not looked
    // at, so nothing at all is written for the cluster.
    if (g.base < 0) return false;
    if (!m.Empty()) g.mark = GreekMarkGlyph(m, IsGreekSecondForm(base));
    return !m.overflow && m.Empty();
}

using ClusterConverter = bool (*)(Unit, sMarks&, sGlyphs&);

// Gathers the marks that follow text[i]; answers the index after them.
int GatherMarks(const Unit* text, int length, int i, bool hebrew, sMarks& m) {
    while (i < length && IsMark(text[i])) {
        const Unit c = text[i++];
        // The sin dot shares the rules of holam: shin with a sin dot reaches the shin and holam
        // case and becomes 191.
        m.Add(hebrew && c == kSinDot ? static_cast<Unit>(kHolam) : c);
    }
    return i;
}

// Converts cluster by cluster and carries on after a failure, so out receives all glyphs that were
// found even when the answer is false. FindBuiltInRuns walks the text in the same way, and a
// change to one loop has to be made in the other, or the runs will no longer match the answer
// given here.
bool ConvertBuiltIn(int languageId, const Unit* text, int length, cQString& out) {
    const bool hebrew = languageId == kFontLanguageHebrew;
    const ClusterConverter convert = hebrew ? ConvertHebrewCluster : ConvertGreekCluster;
    cByteSink glyphs(tGlyphs);
    bool ok = true;
    for (int i = 0; i < length;) {
        if (IsMark(text[i])) {
            ok = false;  // a mark without a base
            ++i;
            continue;
        }
        sMarks m;
        const Unit base = text[i];
        i = GatherMarks(text, length, i + 1, hebrew, m);
        sGlyphs g;
        if (!convert(base, m, g)) ok = false;
        // Hebrew is written back to front: each cluster goes mark glyph first
        // here, and the whole text is reversed below.
        if (hebrew && g.mark >= 0) glyphs.Put(g.mark);
        if (g.base >= 0) glyphs.Put(g.base);
        if (!hebrew && g.mark >= 0) glyphs.Put(g.mark);
    }
    // Alef with patah followed by bet is stored as 'a', ')', 'b' and reversed to 'b', ')', 'a':
    // the later letter comes first, and each mark again follows its letter.
    if (hebrew) glyphs.Reverse();
    glyphs.CopyTo(out);
    return ok;
}

// Runs the converters just for their verdict and ignores the glyphs. Each failing cluster is a run
// of its own, base and marks together, and neighbouring runs are not joined as they are in
// FindUnencodableRuns.
void FindBuiltInRuns(int languageId, const Unit* text, int length) {
    const bool hebrew = languageId == kFontLanguageHebrew;
    const ClusterConverter convert = hebrew ? ConvertHebrewCluster : ConvertGreekCluster;
    std::vector<std::pair<int, int>>& runs = tRuns;
    runs.clear();
    for (int i = 0; i < length;) {
        if (IsMark(text[i])) {
            // Marks after a base are gathered with it, so this happens only at the start of a
            // text. Two leading marks give the runs (0, 1) and (1, 1).
            runs.emplace_back(i, 1);
            ++i;
            continue;
        }
        sMarks m;
        const int start = i;
        i = GatherMarks(text, length, i + 1, hebrew, m);
        sGlyphs g;
        if (!convert(text[start], m, g)) runs.emplace_back(start, i - start);
    }
}

}  // namespace

// ---- cFontEncoding -------------------------------------------------------------------

void cFontEncoding::SetSequenceTable(const sFontSequence* table) {
    // Only the pointer is stored, so the table has to outlive this object. It ends at a row whose
    // sequence is null or empty.
    m_sequences = table;
    m_index.clear();
    m_lengths.clear();
    if (!table) return;
    for (int row = 0; table[row].sequence && table[row].sequence[0]; ++row) {
        // The first unit goes in the high half and the row number in the low half: a sequence in
        // row 5 that starts with 0x0061 becomes 0x00610005. Row numbers therefore have to fit in
        // 16 bits.
        m_index.push_back(static_cast<uint32_t>(table[row].sequence[0]) << 16 |
                          static_cast<uint32_t>(row));
        m_lengths.push_back(cQString16::StrLen(table[row].sequence));
    }
    // Sorting brings together the rows that share a first unit and, through the low half, keeps
    // them in table order, on which MatchSequence relies.
    std::sort(m_index.begin(), m_index.end());
}

void cFontEncoding::SetPassRanges(const unsigned short* ranges) {
    m_passRanges = ranges;
    m_passesAll = false;
    if (!ranges) return;
    // Covered when the ranges, in any order, leave no gap in 1..0xFFFF.
    unsigned next = 1;
    // Here next is the lowest unit not yet covered, and passes repeat until one adds nothing. With
    // 0x80..0xFFFF listed before 1..0x7F, the first pass moves next to 0x80 and the second to
    // 0x10000.
    for (bool grew = true; grew && next <= 0xFFFF;) {
        grew = false;
        for (const unsigned short* r = ranges; r[0] || r[1]; r += 2) {
            // The second test lets a range count only if it moves next forward, so the loop always
            // ends.
            if (r[0] <= next && r[1] >= next) {
                // The sum is an unsigned int, so a range ending at 0xFFFF gives 0x10000 and does
                // not wrap to 0.
                next = r[1] + 1u;
                grew = true;
            }
        }
    }
    m_passesAll = next > 0xFFFF;
}

// Answers how many units the matching row consumes, or 0 for none, and sets codes only on a match.
// The first matching row in table order wins, not the longest, so a longer sequence has to stand
// before a shorter one that begins it.
int cFontEncoding::MatchSequence(const unsigned short* text, int length, int i,
                                 const unsigned short** codes) const {
    const unsigned short c = text[i];
    const uint32_t key = static_cast<uint32_t>(c) << 16;
    // The key has row 0 in its low half, so the search lands on the earliest row that starts with
    // c.
    for (auto it = std::lower_bound(m_index.begin(), m_index.end(), key);
         it != m_index.end() && (*it >> 16) == c; ++it) {
        const int row = static_cast<int>(*it & 0xFFFF);
        const int n = m_lengths[row];
        // Too long for the rest of the text; a later row with the same first unit may still fit.
        if (n > length - i) continue;
        const unsigned short* s = m_sequences[row].sequence;
        // The index lookup has already matched the first unit.
        int k = 1;
        while (k < n && s[k] == text[i + k]) ++k;
        if (k == n) {
            *codes = m_sequences[row].codes;
            return n;
        }
    }
    return 0;
}

// ---- registry ----------------------------------------------------------------------

void RegisterFontEncoding(cFontEncoding* encoding, int languageId) {
    sRegistry& r = Registry();
    // Held across both the search and the insertion, so two threads registering the same id cannot
    // add it twice.
    std::lock_guard<std::mutex> lock(r.writers);
    const int64_t pointer = static_cast<int64_t>(reinterpret_cast<intptr_t>(encoding));
    const int index = r.ids.Find(languageId);
    if (index >= 0) {
        if (r.encodings.GetAt(index) != pointer) r.encodings.SetAtGrow(index, pointer);
        return;
    }
    // The pointer goes in first: a reader that finds the id finds its encoding.
    r.encodings.Add(pointer);
    r.ids.Add(languageId);
}

const cFontEncoding* GetFontEncoding(int languageId) {
    const sRegistry& r = Registry();
    // The count comes from ids, the array that is extended last, so the scan does not reach an id
    // whose encoding has yet to be added.
    const int n = r.ids.GetSize();
    const int64_t* ids = r.ids.GetData();
    for (int i = 0; i < n; ++i)
        if (ids[i] == languageId)
            return reinterpret_cast<const cFontEncoding*>(
                static_cast<intptr_t>(r.encodings.GetAt(i)));
    return nullptr;
}

void GetFontNameForLanguage(cQString& out, int languageId) {
    if (const cFontEncoding* e = GetFontEncoding(languageId)) {
        e->GetFontName(out);
    } else {
        out.MakeEmpty();
    }
}

void GetAltFontNameForLanguage(cQString& out, int languageId) {
    if (const cFontEncoding* e = GetFontEncoding(languageId)) {
        e->GetAltFontName(out);
    } else {
        out.MakeEmpty();
    }
}

bool IsRightToLeftLanguage(int languageId) {
    const cFontEncoding* e = GetFontEncoding(languageId);
    // An id without an encoding counts as left to right.
    return e && e->IsRightToLeft();
}

namespace {

// The built-in encodings in their order of registration, each for the ids
// that take it; onlyWhereMissing leaves an id that has one alone.
void RegisterBuiltIns(bool onlyWhereMissing) {
    sBuiltInEncodings& b = BuiltIns();
    const auto put = [onlyWhereMissing](cFontEncoding* encoding, int id) {
        // With onlyWhereMissing false an existing registration is replaced, including one made by
        // the caller.
        if (!onlyWhereMissing || !GetFontEncoding(id)) RegisterFontEncoding(encoding, id);
    };
    put(&b.hebrew, kFontLanguageHebrew);
    for (int id : kTransliteratedIds) put(&b.transliterated, id);
    put(&b.greek, kFontLanguageGreek);
    put(&b.latin, 551);
    put(&b.plain, 1033);
    put(&b.plain, 10);
}

}  // namespace

void SetupFonts() {
    RegisterBuiltIns(false);
}

void SetupFontsWhereMissing() {
    RegisterBuiltIns(true);
}

void SetupFontsWithTransliteration() {
    // Has to come first, because it sets the same ids without looking at what they have; called
    // afterwards, it would put the pass-through encodings back.
    SetupFonts();
    sBuiltInEncodings& b = BuiltIns();
    for (int id : kTransliteratedIds) RegisterFontEncoding(&b.transliteration, id);
    RegisterFontEncoding(&b.transliteration, 551);
}

// ---- table encodings ----------------------------------------------------------------

bool EncodeForFont(int languageId, const unsigned short* text, int length, cQString& out) {
    out.MakeEmpty();
    const cFontEncoding* e = GetFontEncoding(languageId);
    if (!e) return false;
    if (!text || length <= 0) return true;
    const bool backToFront = e->IsRightToLeft();
    cByteSink glyphs(tGlyphs);
    std::vector<int>& segments = tSegments;
    segments.clear();
    bool ok = true;
    for (int i = 0; i < length;) {
        const unsigned short* codes = nullptr;
        const int n = e->MatchAt(text, length, i, &codes);
        if (n == 0) {
            ok = false;
            ++i;
            continue;
        }
        // Records where this step's bytes begin. A step may write several codes, so the bytes
        // cannot simply be reversed at the end as ConvertBuiltIn does.
        if (backToFront) segments.push_back(static_cast<int>(glyphs.Size()));
        if (codes) {
            for (; *codes; ++codes) glyphs.Put(*codes);
        } else {
            // A match without codes means that the unit stands for itself; Put keeps its low byte.
            glyphs.Put(text[i]);
        }
        i += n;
    }
    if (backToFront && segments.size() > 1) {
        // Each step's codes went in front of the earlier ones, in their own order.
        cByteSink reordered(tReordered);
        size_t end = glyphs.Size();
        // Copies the steps from last to first, each one forwards. With offsets 0, 2, 3 and five
        // bytes in all, the bytes go out in the order 3, 4, 2, 0, 1.
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            for (size_t k = static_cast<size_t>(*it); k < end; ++k) reordered.Put(glyphs.Data()[k]);
            end = static_cast<size_t>(*it);
        }
        reordered.CopyTo(out);
    } else {
        glyphs.CopyTo(out);
    }
    return ok;
}

bool EncodeForFont(int languageId, const cQString16& text, cQString& out) {
    return EncodeForFont(languageId, text.GetData(), text.GetLength(), out);
}

// Decodes and encodes in a single loop when the encoding passes everything from left to right;
// other encodings take the general route through DecodeUTF8. Both routes have to give the same
// bytes and the same answer.
bool EncodeForFont(int languageId, const cQString& utf8, cQString& out) {
    const cFontEncoding* e = GetFontEncoding(languageId);
    if (e && e->PassesAll() && !e->IsRightToLeft()) {
        // The common case of every word of a Latin-script build: each unit's
        // low byte, straight from the UTF-8.
        cByteSink glyphs(tGlyphs);
        bool ok = true;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.GetData()); *p;) {
            if (*p < 0x80) {
                glyphs.Put(*p++);
                continue;
            }
            unsigned int value = 0;
            p += cQString16::DecodeUTF8Char(p, &value);
            // Two places suffice, as a character is at most a surrogate pair.
            Unit units[2];
            for (int k = 0, n = cQString16::EncodeUTF16Units(value, units); k < n; ++k) {
                if (units[k] == 0) {
                    ok = false;  // an over-long 0, which no range passes
                } else {
                    // The two UTF-8 bytes C3 A9 decode to 0x00E9 and are written as the one byte
                    // E9; 0x20AC is cut down to AC.
                    glyphs.Put(units[k] & 0xFF);
                }
            }
        }
        glyphs.CopyTo(out);
        return ok;
    }
    int n = 0;
    const Unit* text = DecodeUTF8(utf8, n);
    return EncodeForFont(languageId, text, n, out);
}

// Steps through the text exactly as EncodeForFont does, so the units reported are those it leaves
// out. A language without an encoding gives no runs, although EncodeForFont answers false for it,
// so empty arrays alone do not prove that a text can be encoded.
void FindUnencodableRuns(int languageId, const unsigned short* text, int length,
                         cQInt32Array& starts, cQInt32Array& lengths) {
    tRuns.clear();
    const cFontEncoding* e = GetFontEncoding(languageId);
    if (e && text) {
        for (int i = 0; i < length;) {
            const unsigned short* codes = nullptr;
            const int n = e->MatchAt(text, length, i, &codes);
            if (n > 0) {
                i += n;
                continue;
            }
            // A bad unit right behind the last run extends it: with a run (3, 2) and i at 5, the
            // run becomes (3, 3).
            if (!tRuns.empty() && tRuns.back().first + tRuns.back().second == i) {
                ++tRuns.back().second;
            } else {
                tRuns.emplace_back(i, 1);
            }
            ++i;
        }
    }
    StoreRuns(starts, lengths);
}

void FindUnencodableRuns(int languageId, const cQString16& text, cQInt32Array& starts,
                         cQInt32Array& lengths) {
    FindUnencodableRuns(languageId, text.GetData(), text.GetLength(), starts, lengths);
}

// The runs count UTF-16 units of the decoded text, not bytes of the UTF-8, so they cannot be used
// directly as offsets into utf8.
void FindUnencodableRuns(int languageId, const cQString& utf8, cQInt32Array& starts,
                         cQInt32Array& lengths) {
    int n = 0;
    const Unit* text = DecodeUTF8(utf8, n);
    FindUnencodableRuns(languageId, text, n, starts, lengths);
}

// ---- legacy conversions --------------------------------------------------------------

bool ToLegacyFontEncoding(int languageId, const unsigned short* text, int length, cQString& out) {
    // These two languages never consult the registry, so they convert even before any Setup
    // function has run.
    if (languageId == kFontLanguageHebrew || languageId == kFontLanguageGreek) {
        // Null text or a negative length is treated as empty, which leaves out empty and answers
        // true.
        if (!text || length < 0) length = 0;
        return ConvertBuiltIn(languageId, text, length, out);
    }
    return EncodeForFont(languageId, text, length, out);
}

bool ToLegacyFontEncoding(int languageId, const cQString16& text, cQString& out) {
    return ToLegacyFontEncoding(languageId, text.GetData(), text.GetLength(), out);
}

bool ToLegacyFontEncoding(int languageId, const cQString& utf8, cQString& out) {
    // Tested before decoding, so that other languages reach the UTF-8 overload of EncodeForFont
    // and its fast path.
    if (languageId != kFontLanguageHebrew && languageId != kFontLanguageGreek)
        return EncodeForFont(languageId, utf8, out);
    int n = 0;
    const Unit* text = DecodeUTF8(utf8, n);
    return ToLegacyFontEncoding(languageId, text, n, out);
}

// Companion to ToLegacyFontEncoding with the same choice of route. For Hebrew and Greek a run is
// one whole failing cluster; for other languages it is a joined stretch of single units.
void FindUnmappableRuns(int languageId, const unsigned short* text, int length,
                        cQInt32Array& starts, cQInt32Array& lengths) {
    if (languageId != kFontLanguageHebrew && languageId != kFontLanguageGreek) {
        FindUnencodableRuns(languageId, text, length, starts, lengths);
        return;
    }
    if (!text || length < 0) length = 0;
    FindBuiltInRuns(languageId, text, length);
    StoreRuns(starts, lengths);
}

void FindUnmappableRuns(int languageId, const cQString16& text, cQInt32Array& starts,
                        cQInt32Array& lengths) {
    FindUnmappableRuns(languageId, text.GetData(), text.GetLength(), starts, lengths);
}

// Positions again refer to the decoded UTF-16 units, whichever route the language takes.
void FindUnmappableRuns(int languageId, const cQString& utf8, cQInt32Array& starts,
                        cQInt32Array& lengths) {
    int n = 0;
    const Unit* text = DecodeUTF8(utf8, n);
    FindUnmappableRuns(languageId, text, n, starts, lengths);
}
