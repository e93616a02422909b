/*
 * Cuts a word down to its stem in a fixed series of steps that all work on one buffer, m_word.
 * Stem first tries the whole-word exceptions; then Prelude marks some y's as consonants,
 * MarkRegions sets the offsets m_p1 and m_p2, and the steps look up their longest matching suffix
 * and change it where the regions or the letters before it allow. The regions are measured once,
 * before Step1a, and later steps count on the spelling earlier ones leave, so the order matters.
 * Postlude undoes the marking of y.
 */
#include "compiler/EarlyEnglishStemmer.h"

#include <cstring>

namespace {

// A suffix of a step's table and what the step does with it: a replacement
// (empty: deletion) or a rule of the step's own.
struct sSuffix {
    const char* text;
    int length;
    const char* replacement;
    // The numbers have meaning only within one step: kPlural and kEed are both 1. A 0 makes Step1a
    // leave the word alone, while Step2, Step3 and Step4 apply such an entry once its region test
    // passes.
    int rule;
};

// The length comes from the array type, less the terminating zero, so "sses" gets 4 at compile
// time.
template <int N>
constexpr sSuffix Suffix(const char (&text)[N], const char* replacement = "", int rule = 0) {
    return {text, N - 1, replacement, rule};
}

// The longest suffix of the table that the word ends with, or null. Most
// words end in a letter that ends no suffix of the table, so that is looked
// at first.
template <size_t N>
const sSuffix* Longest(const std::string& word, const sSuffix (&table)[N]) {
    const int n = static_cast<int>(word.size());
    if (n == 0) return nullptr;
    const char last = word[static_cast<size_t>(n - 1)];
    const sSuffix* best = nullptr;
    for (const sSuffix& s : table) {
        // A candidate has to be longer than the best so far, so the order of a table does not
        // matter: for "relational" the entry "tional" is found first and "ational" then takes its
        // place. Entries must not be empty, because their last letter is read.
        if (s.text[s.length - 1] != last || s.length > n || (best && s.length <= best->length))
            continue;
        // The suffixes are short: a plain loop from the end beats a call.
        const char* w = word.data() + n - s.length;
        // The last letter is already known to match, so comparing starts one before it. For a
        // one-letter suffix k starts at -1 and the match is complete at once.
        int k = s.length - 2;
        while (k >= 0 && w[k] == s.text[k]) --k;
        if (k < 0) best = &s;
    }
    return best;
}

bool Equals(const std::string& word, const char* text, size_t length) {
    return word.size() == length && std::memcmp(word.data(), text, length) == 0;
}

// Small y is a vowel here and capital Y is not; Prelude relies on this difference when it marks a
// y as a consonant.
bool IsVowel(unsigned char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}
// The letters that end no short syllable.
bool IsVowelWXY(unsigned char c) {
    return IsVowel(c) || c == 'w' || c == 'x' || c == 'Y';
}
// The test for 0 is needed because strchr also finds the terminating zero, and Step2 passes 0 when
// nothing stands before the suffix.
bool IsValidLiEnding(unsigned char c) {
    return c != 0 && std::strchr("cdeghkmnrt", c) != nullptr;
}

struct sWord {
    const char* text;
    size_t length;
};
template <size_t N>
constexpr sWord W(const char (&text)[N]) {
    return {text, N - 1};
}

struct sException {
    sWord word;
    const char* stem;  // null: the word stays as it is
};
// Stem skips the table for longer words, so this must be at least the length of the longest entry,
// such as "gently".
constexpr size_t kLongestException = 6;
constexpr sException kWholeWords[] = {
    {W("skis"), "ski"},    {W("skies"), "sky"},   {W("dying"), "die"},    {W("lying"), "lie"},
    {W("tying"), "tie"},   {W("idly"), "idl"},    {W("gently"), "gentl"}, {W("ugly"), "ugli"},
    {W("early"), "earli"}, {W("only"), "onli"},   {W("singly"), "singl"}, {W("sky"), nullptr},
    {W("news"), nullptr},  {W("howe"), nullptr},  {W("atlas"), nullptr},  {W("cosmos"), nullptr},
    {W("bias"), nullptr},  {W("andes"), nullptr},
};
// Words kept as they are after Step 1a.
constexpr sWord kKeptAfterStep1a[] = {W("inning"),  W("outing"),  W("canning"), W("herring"),
                                      W("earring"), W("proceed"), W("exceed"),  W("succeed")};
// These prefixes push R1, and with it R2, further back. For "generous" R1 starts at 5 and R2 at 8,
// so Step4 keeps "ous"; by the general rule R2 would start at 5 and the stem would be "gener".
constexpr const char* kRegionPrefixes[] = {"gener", "commun", "arsen"};

constexpr int kPlural = 1, kIesOrIed = 2, kSses = 3;
// "ss" and "us" do nothing themselves. They are listed so that, being longer, they win over "s"
// and keep words such as "grass" and "virus" whole.
constexpr sSuffix kStep1a[] = {
    Suffix("sses", "", kSses),
    Suffix("ied", "", kIesOrIed),
    Suffix("ies", "", kIesOrIed),
    Suffix("s", "", kPlural),
    Suffix("ss"),
    Suffix("us"),
};

constexpr int kEed = 1, kEd = 2;
constexpr sSuffix kStep1b[] = {
    Suffix("eed", "", kEed), Suffix("eedly", "", kEed), Suffix("ed", "", kEd),
    Suffix("edly", "", kEd), Suffix("ing", "", kEd),    Suffix("ingly", "", kEd),
    Suffix("eth", "", kEd),  Suffix("est", "", kEd),
};

constexpr int kGainsE = 1, kUndouble = 2;
constexpr sSuffix kStep1bEnd[] = {
    Suffix("at", "", kGainsE),   Suffix("bl", "", kGainsE),   Suffix("iz", "", kGainsE),
    Suffix("bb", "", kUndouble), Suffix("dd", "", kUndouble), Suffix("ff", "", kUndouble),
    Suffix("gg", "", kUndouble), Suffix("mm", "", kUndouble), Suffix("nn", "", kUndouble),
    Suffix("pp", "", kUndouble), Suffix("rr", "", kUndouble), Suffix("tt", "", kUndouble),
};

constexpr int kOgi = 1, kLi = 2;
// Endings are spelled with i where the word had a final y, since Step1c has run by now:
// "frequency" arrives as "frequenci" and becomes "frequence".
constexpr sSuffix kStep2[] = {
    Suffix("tional", "tion"), Suffix("enci", "ence"),   Suffix("anci", "ance"),
    Suffix("abli", "able"),   Suffix("entli", "ent"),   Suffix("izer", "ize"),
    Suffix("ization", "ize"), Suffix("ational", "ate"), Suffix("ation", "ate"),
    Suffix("ator", "ate"),    Suffix("alism", "al"),    Suffix("aliti", "al"),
    Suffix("alli", "al"),     Suffix("fulness", "ful"), Suffix("ousli", "ous"),
    Suffix("ousness", "ous"), Suffix("iveness", "ive"), Suffix("iviti", "ive"),
    Suffix("biliti", "ble"),  Suffix("bli", "ble"),     Suffix("ogi", "og", kOgi),
    Suffix("fulli", "ful"),   Suffix("lessli", "less"), Suffix("li", "", kLi),
};

constexpr int kInR2 = 1;
constexpr sSuffix kStep3[] = {
    Suffix("tional", "tion"),
    Suffix("ational", "ate"),
    Suffix("alize", "al"),
    Suffix("icate", "ic"),
    Suffix("iciti", "ic"),
    Suffix("ical", "ic"),
    Suffix("ful"),
    Suffix("ness"),
    Suffix("ative", "", kInR2),
};

constexpr int kIon = 1;
constexpr sSuffix kStep4[] = {
    Suffix("al"),   Suffix("ance"), Suffix("ence"),          Suffix("er"),    Suffix("ic"),
    Suffix("able"), Suffix("ible"), Suffix("ant"),           Suffix("ement"), Suffix("ment"),
    Suffix("ent"),  Suffix("ism"),  Suffix("ate"),           Suffix("iti"),   Suffix("ous"),
    Suffix("ive"),  Suffix("ize"),  Suffix("ion", "", kIon),
};

}  // namespace

const std::string& cEarlyEnglishStemmer::Stem(const unsigned char* word, int length) {
    m_word.clear();
    if (!word || length <= 0) return m_word;
    m_word.assign(reinterpret_cast<const char*>(word), static_cast<size_t>(length));

    // Matched against the bytes as they came in, before any step. Entries with a null stem need
    // the early return: "sky" would otherwise become "ski" in Step1c. The tables and IsVowel know
    // small letters, so the word is expected in lower case.
    if (m_word.size() <= kLongestException) {
        for (const sException& e : kWholeWords) {
            if (Equals(m_word, e.word.text, e.word.length)) {
                if (e.stem) m_word = e.stem;
                return m_word;
            }
        }
    }
    // Counts characters and not bytes, so in UTF-8 a two-letter word with an accented letter is
    // returned unchanged although it has three bytes.
    if (!HasChars(0, static_cast<int>(m_word.size()), 3)) return m_word;

    Prelude();
    MarkRegions();
    Step1a();
    // Tested after Step1a so that "innings", by now "inning", is kept too. Postlude runs on both
    // paths.
    if (!Exception2()) {
        Step1b();
        Step1c();
        Step2();
        Step3();
        Step4();
        Step5();
    }
    Postlude();
    return m_word;
}

// ---- characters ----------------------------------------------------------------------

// Where the character at position ends. In UTF-8 a character is a lead byte
// with all its continuation bytes; any other byte stands alone.
int cEarlyEnglishStemmer::CharAfter(int position) const {
    const int n = static_cast<int>(m_word.size());
    if (!m_utf8) return position + 1;
    const auto lead = static_cast<unsigned char>(m_word[static_cast<size_t>(position)]);
    if (lead < 0xC0 || lead >= 0xF8) return position + 1;
    const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the word counts as single bytes, so the returned offset
    // never passes the end. The caller must give a position inside the word.
    if (position + length > n) return position + 1;
    for (int k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(m_word[static_cast<size_t>(position + k)]) & 0xC0) != 0x80)
            return position + 1;
    return position + length;
}

// Where the character that ends at position starts (position > 0); the same
// characters as CharAfter finds.
int cEarlyEnglishStemmer::CharBefore(int position) const {
    if (!m_utf8) return position - 1;
    const auto byteAt = [this](int i) {
        return static_cast<unsigned char>(m_word[static_cast<size_t>(i)]);
    };
    if ((byteAt(position - 1) & 0xC0) != 0x80) return position - 1;
    for (int k = 2; k <= 4 && position - k >= 0; ++k) {
        const unsigned char lead = byteAt(position - k);
        if ((lead & 0xC0) == 0x80) continue;
        const int length = lead >= 0xC0 && lead < 0xE0   ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF8 ? 4
                                                         : 0;
        // The lead byte found must announce exactly the k bytes seen. After 0xE2 0x82 with the
        // third byte missing, the length is 3 but k is 2, so the last byte stands alone, just as
        // CharAfter steps over it.
        return length == k ? position - k : position - 1;
    }
    return position - 1;
}

// Whether [from, to) holds at least count characters.
bool cEarlyEnglishStemmer::HasChars(int from, int to, int count) const {
    for (int p = from; count > 0; --count) {
        if (p >= to) return false;
        p = CharAfter(p);
    }
    return true;
}

bool cEarlyEnglishStemmer::EndsWith(const char* suffix, int length) const {
    const int n = static_cast<int>(m_word.size());
    return n >= length &&
           std::memcmp(m_word.data() + n - length, suffix, static_cast<size_t>(length)) == 0;
}

// A vowel somewhere before position (vowels are single bytes in both
// encodings, so the bytes can be searched directly).
bool cEarlyEnglishStemmer::VowelBefore(int position) const {
    for (int i = 0; i < position; ++i)
        if (IsVowel(static_cast<unsigned char>(m_word[static_cast<size_t>(i)]))) return true;
    return false;
}

// The word before position ends in a short syllable: a non-vowel (not w, x or
// Y), a vowel and a non-vowel, or a vowel and a non-vowel at its start.
bool cEarlyEnglishStemmer::ShortSyllableBefore(int position) const {
    if (position <= 0) return false;
    const auto byteAt = [this](int i) {
        return static_cast<unsigned char>(m_word[static_cast<size_t>(i)]);
    };
    const int last = CharBefore(position);
    const bool lastOneByte = IsOneByte(last, position);
    if (last <= 0 || !IsVowel(byteAt(last - 1))) return false;
    const int vowel = last - 1;
    // The vowel needs a non-vowel before it: "hop" passes with h, o and p, while "bow" fails
    // because of its w. A character of several bytes counts as a non-vowel, whichever it is.
    if (!(lastOneByte && IsVowelWXY(byteAt(last))) && vowel > 0) {
        const int before = CharBefore(vowel);
        if (!(IsOneByte(before, vowel) && IsVowel(byteAt(before)))) return true;
    }
    // With the vowel at the very start, w, x and Y are allowed as the last letter, so "ow" passes
    // here.
    return vowel == 0 && !(lastOneByte && IsVowel(byteAt(last)));
}

// m_p1 and m_p2 are left as they are and may then lie past the end of the word. That does no harm
// as long as they are compared with offsets and not used as an index.
void cEarlyEnglishStemmer::ReplaceEnd(int start, const char* replacement) {
    m_word.resize(static_cast<size_t>(start));
    m_word += replacement;
}

// ---- the steps -----------------------------------------------------------------------

void cEarlyEnglishStemmer::Prelude() {
    m_yFound = false;
    if (!m_word.empty() && m_word[0] == '\'') m_word.erase(0, 1);
    if (!m_word.empty() && m_word[0] == 'y') {
        m_word[0] = 'Y';
        m_yFound = true;
    }
    // Works from left to right on the word as already changed: in "ayy" the first y becomes Y,
    // which is no vowel, so the second stays y.
    for (size_t i = 0; i + 1 < m_word.size(); ++i) {
        if (IsVowel(static_cast<unsigned char>(m_word[i])) && m_word[i + 1] == 'y') {
            m_word[i + 1] = 'Y';
            m_yFound = true;
        }
    }
}

// R1 starts after the first non-vowel that follows a vowel (or after one of
// the prefixes), R2 after the next such non-vowel; both are the word's end
// when there is none.
void cEarlyEnglishStemmer::MarkRegions() {
    const int n = static_cast<int>(m_word.size());
    m_p1 = m_p2 = n;
    // Returns the offset just after the non-vowel, or -1 if the word ends first. In "beautiful"
    // the first call passes "eau" and t and gives 5, the second passes i and f and gives 7,
    // leaving "iful" as R1 and "ul" as R2.
    const auto pastVowelAndNonVowel = [this, n](int from) {
        int i = from;
        while (i < n && !IsVowel(static_cast<unsigned char>(m_word[static_cast<size_t>(i)]))) ++i;
        if (i >= n) return -1;
        ++i;
        while (i < n && IsVowel(static_cast<unsigned char>(m_word[static_cast<size_t>(i)]))) ++i;
        return i >= n ? -1 : CharAfter(i);
    };
    int c = -1;
    for (const char* prefix : kRegionPrefixes) {
        const size_t k = std::strlen(prefix);
        if (m_word.compare(0, k, prefix) == 0) {
            c = static_cast<int>(k);
            break;
        }
    }
    if (c < 0) c = pastVowelAndNonVowel(0);
    if (c < 0) return;
    m_p1 = c;
    c = pastVowelAndNonVowel(c);
    if (c >= 0) m_p2 = c;
}

void cEarlyEnglishStemmer::Step1a() {
    // The longest ending goes first; if the lone apostrophe were tested first, "'s'" would leave
    // "'s" behind. The suffix table is then applied to what remains.
    if (EndsWith("'s'", 3)) {
        m_word.resize(m_word.size() - 3);
    } else if (EndsWith("'s", 2)) {
        m_word.resize(m_word.size() - 2);
    } else if (EndsWith("'", 1)) {
        m_word.resize(m_word.size() - 1);
    }
    const sSuffix* s = Longest(m_word, kStep1a);
    if (!s) return;
    const int start = static_cast<int>(m_word.size()) - s->length;
    switch (s->rule) {
        case kSses:
            ReplaceEnd(start, "ss");
            break;
        case kIesOrIed: {
            // "ies" and "ied" become "i" after two characters or more, else "ie".
            int p = start;
            // Steps back up to two characters, testing first that there is one, since CharBefore
            // needs a position above 0. "cries" has c and r before the suffix and gives "cri";
            // "ties" has just t and gives "tie".
            bool two = true;
            for (int k = 0; k < 2 && two; ++k) {
                if (p <= 0) {
                    two = false;
                } else {
                    p = CharBefore(p);
                }
            }
            ReplaceEnd(start, two ? "i" : "ie");
            break;
        }
        // A vowel right before the s is not enough: "gas" stays, while "gaps" becomes "gap".
        case kPlural:
            // An s goes when a vowel stands before the character before it.
            if (start > 0 && VowelBefore(CharBefore(start)))
                m_word.resize(static_cast<size_t>(start));
            break;
        default:
            break;
    }
}

bool cEarlyEnglishStemmer::Exception2() const {
    // A quick filter that must cover the lengths in kKeptAfterStep1a, now 6 and 7; a word of
    // another length added there would never be found.
    if (m_word.size() < 6 || m_word.size() > 7) return false;
    for (const sWord& w : kKeptAfterStep1a)
        if (Equals(m_word, w.text, w.length)) return true;
    return false;
}

void cEarlyEnglishStemmer::Step1b() {
    const sSuffix* s = Longest(m_word, kStep1b);
    if (!s) return;
    const int start = static_cast<int>(m_word.size()) - s->length;
    if (s->rule == kEed) {
        // "agreed" has R1 at 2 and the suffix at 3, so it becomes "agree". "feed" has R1 at its
        // end and stays; the return below keeps it from being treated as a word in "ed".
        if (m_p1 <= start) ReplaceEnd(start, "ee");
        return;
    }
    // What is left must hold a vowel, which keeps "sing" and "best" whole.
    if (!VowelBefore(start)) return;
    m_word.resize(static_cast<size_t>(start));
    // Repairs the bare stem. "hopping" leaves "hopp" and loses a p; "hoping" leaves "hop", a short
    // syllable that ends right where R1 starts, and gains an e. "loveth" becomes "love" in the
    // same way.
    const sSuffix* end = Longest(m_word, kStep1bEnd);
    if (end && end->rule == kGainsE) {
        m_word += 'e';
    } else if (end && end->rule == kUndouble) {
        m_word.pop_back();
    } else if (start == m_p1 && ShortSyllableBefore(start)) {
        m_word += 'e';
    }
}

void cEarlyEnglishStemmer::Step1c() {
    const int n = static_cast<int>(m_word.size());
    if (n == 0 || (m_word.back() != 'y' && m_word.back() != 'Y')) return;
    const int y = n - 1;
    if (y <= 0) return;
    const int before = CharBefore(y);
    if (IsOneByte(before, y) &&
        IsVowel(static_cast<unsigned char>(m_word[static_cast<size_t>(before)])))
        return;
    // A y that follows just one character stays: "by's", cut to "by" in Step1a, is kept, while
    // "cry" becomes "cri".
    if (before <= 0) return;
    m_word[static_cast<size_t>(y)] = 'i';
}

void cEarlyEnglishStemmer::Step2() {
    const sSuffix* s = Longest(m_word, kStep2);
    if (!s) return;
    const int start = static_cast<int>(m_word.size()) - s->length;
    // The longest suffix alone is considered. If it fails one of these tests the step ends, and no
    // shorter suffix is tried.
    if (m_p1 > start) return;
    const unsigned char before =
        start > 0 ? static_cast<unsigned char>(m_word[static_cast<size_t>(start - 1)]) : 0;
    if (s->rule == kOgi && before != 'l') return;
    if (s->rule == kLi && !IsValidLiEnding(before)) return;
    ReplaceEnd(start, s->replacement);
}

void cEarlyEnglishStemmer::Step3() {
    const sSuffix* s = Longest(m_word, kStep3);
    if (!s) return;
    const int start = static_cast<int>(m_word.size()) - s->length;
    if (m_p1 > start) return;
    if (s->rule == kInR2 && m_p2 > start) return;
    ReplaceEnd(start, s->replacement);
}

void cEarlyEnglishStemmer::Step4() {
    const sSuffix* s = Longest(m_word, kStep4);
    if (!s) return;
    const int start = static_cast<int>(m_word.size()) - s->length;
    if (m_p2 > start) return;
    if (s->rule == kIon) {
        const char before = start > 0 ? m_word[static_cast<size_t>(start - 1)] : 0;
        // "ion" goes only after s or t, as in "adoption", which becomes "adopt".
        if (before != 's' && before != 't') return;
    }
    m_word.resize(static_cast<size_t>(start));
}

void cEarlyEnglishStemmer::Step5() {
    if (m_word.empty()) return;
    const int start = static_cast<int>(m_word.size()) - 1;
    if (m_word.back() == 'e') {
        // In R2 the e goes at once; in R1 it goes unless a short syllable comes before it. So
        // "table" becomes "tabl", but "hope" keeps its e because of "hop".
        if (m_p2 <= start || (m_p1 <= start && !ShortSyllableBefore(start))) m_word.pop_back();
    } else if (m_word.back() == 'l') {
        // The last l must lie in R2: "controll" has R2 at 7, the offset of its last l, and becomes
        // "control".
        if (m_p2 <= start && start > 0 && m_word[static_cast<size_t>(start - 1)] == 'l')
            m_word.pop_back();
    }
}

void cEarlyEnglishStemmer::Postlude() {
    if (!m_yFound) return;
    for (char& c : m_word)
        if (c == 'Y') c = 'y';
}
