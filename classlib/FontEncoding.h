// Font encodings per language id: the font the reader shows a language in, an
// alternate font name, the right-to-left flag, and the rules that turn the
// language's Unicode text into the font's 8-bit codes. The build only wants
// to know whether a word can be shown, so the conversions answer a bool and
// the runs that fail; the 8-bit text itself is a by-product.
//
// The registry of encodings is process-wide: SetupFonts fills it at the start
// of a build (and whenever a tokenizer is made) and everything else reads it
// without locks. Filling is idempotent: registering what is already there
// writes nothing, so repeated set-ups never disturb readers.
//
// Hebrew (13) and Greek (535) go through built-in conversions for the legacy
// fonts "Corvanth Hebrew" and "Corvanth Greek"; every other language through
// its registered table. The text is expected decomposed with its marks
// reordered (DecomposeAndReorder) as the tokenizer hands it over.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/QIntArray.h"
#include "classlib/QString.h"

// One row of a sequence table: a 0-terminated UTF-16 sequence and the
// 0-terminated list of codes it becomes. A table ends with an empty sequence.
struct sFontSequence {
    const unsigned short* sequence;
    const unsigned short* codes;
};

class cFontEncoding {
public:
    cFontEncoding() = default;
    ~cFontEncoding() = default;
    cFontEncoding(const cFontEncoding&) = delete;
    cFontEncoding& operator=(const cFontEncoding&) = delete;

    // The tables are not copied: they must outlive the encoding.
    void SetSequenceTable(const sFontSequence* table);
    // Pairs (first, last) of characters copied unchanged, ended by (0, 0).
    void SetPassRanges(const unsigned short* ranges);
    void SetFontName(const char* name) { m_fontName = name; }
    void SetAltFontName(const char* name) { m_altFontName = name; }
    void SetRightToLeft(bool rightToLeft) { m_rightToLeft = rightToLeft; }

    void GetFontName(cQString& out) const { out = m_fontName.GetData(); }
    void GetAltFontName(cQString& out) const { out = m_altFontName.GetData(); }
    bool IsRightToLeft() const { return m_rightToLeft; }
    const sFontSequence* GetSequenceTable() const { return m_sequences; }
    const unsigned short* GetPassRanges() const { return m_passRanges; }

    // Every character but 0 lies in a pass range and no table is needed.
    bool PassesAll() const { return m_passesAll; }
    // The character lies in a pass range.
    bool Passes(unsigned short c) const {
        if (!m_passRanges) return false;
        for (const unsigned short* r = m_passRanges; r[0] || r[1]; r += 2)
            if (c >= r[0] && c <= r[1]) return true;
        return false;
    }
    // How many characters from text[i] one step of the encoding covers (0:
    // none); *codes is null for a passed character, else the row's codes.
    int MatchAt(const unsigned short* text, int length, int i, const unsigned short** codes) const {
        if (Passes(text[i])) {
            *codes = nullptr;
            return 1;
        }
        return MatchSequence(text, length, i, codes);
    }

private:
    int MatchSequence(const unsigned short* text, int length, int i,
                      const unsigned short** codes) const;

    const sFontSequence* m_sequences = nullptr;
    const unsigned short* m_passRanges = nullptr;
    cQString m_fontName;
    cQString m_altFontName;
    bool m_rightToLeft = false;
    bool m_passesAll = false;
    // (first character << 16 | row) of every row, sorted: the rows that can
    // match at a character, still in table order.
    std::vector<uint32_t> m_index;
    std::vector<int> m_lengths;
};

inline constexpr int kFontLanguageHebrew = 13;
inline constexpr int kFontLanguageGreek = 535;

// The id's entry gets the encoding (kept by pointer); a new id is appended.
void RegisterFontEncoding(cFontEncoding* encoding, int languageId);
// The registered encoding; null when the id has none.
const cFontEncoding* GetFontEncoding(int languageId);
void GetFontNameForLanguage(cQString& out, int languageId);
void GetAltFontNameForLanguage(cQString& out, int languageId);
bool IsRightToLeftLanguage(int languageId);

// Registers the built-in encodings; the second form then replaces the plain
// encodings of the transliterated languages and Latin by the transliteration
// table.
void SetupFonts();
void SetupFontsWithTransliteration();
// Registers a built-in encoding only for an id that has none yet, so code that
// needs the fonts (a tokenizer being made) never undoes a build's choice.
void SetupFontsWhereMissing();

// The text through the language's registered encoding. False when the id has
// none or some character is not covered (the rest is still converted).
bool EncodeForFont(int languageId, const unsigned short* text, int length, cQString& out);
bool EncodeForFont(int languageId, const cQString16& text, cQString& out);
bool EncodeForFont(int languageId, const cQString& utf8, cQString& out);

// The runs of characters (start and length in UTF-16 units) that the
// registered encoding does not cover; adjacent characters form one run.
void FindUnencodableRuns(int languageId, const unsigned short* text, int length,
                         cQInt32Array& starts, cQInt32Array& lengths);
void FindUnencodableRuns(int languageId, const cQString16& text, cQInt32Array& starts,
                         cQInt32Array& lengths);
void FindUnencodableRuns(int languageId, const cQString& utf8, cQInt32Array& starts,
                         cQInt32Array& lengths);

// Hebrew and Greek through the built-in conversions, any other id through
// EncodeForFont.
bool ToLegacyFontEncoding(int languageId, const unsigned short* text, int length, cQString& out);
bool ToLegacyFontEncoding(int languageId, const cQString16& text, cQString& out);
bool ToLegacyFontEncoding(int languageId, const cQString& utf8, cQString& out);

// Hebrew and Greek: every cluster (a base and its marks) that cannot be
// converted, and every combining mark without a base, is a run of its own;
// any other id: FindUnencodableRuns.
void FindUnmappableRuns(int languageId, const unsigned short* text, int length,
                        cQInt32Array& starts, cQInt32Array& lengths);
void FindUnmappableRuns(int languageId, const cQString16& text, cQInt32Array& starts,
                        cQInt32Array& lengths);
void FindUnmappableRuns(int languageId, const cQString& utf8, cQInt32Array& starts,
                        cQInt32Array& lengths);

// The transliteration table (207 rows, Windows-1252 codes) and its pass
// ranges, for tests and for callers that build their own encodings.
const sFontSequence* TransliterationSequenceTable();
const unsigned short* TransliterationPassRanges();
