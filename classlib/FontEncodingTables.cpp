// The transliteration table: Latin letters with the marks of scholarly
// transliteration, decomposed and in mark order, to Windows-1252 codes. For
// each letter a two-mark row comes before the one-mark row that is its prefix,
// and the bare letter comes last, so the first matching row is the longest.
#include "classlib/FontEncoding.h"

namespace {

// Holds the characters in place: a base, up to two marks and a closing 0, then one code and its
// closing 0. The rows handed out are pointers into these arrays, so the array of rows has to live
// as long as the table built from it.
struct sTranslitRow {
    unsigned short sequence[4];
    unsigned short codes[2];
};

// A bare character without marks; the zeros it writes are the terminators a reader stops at.
// R('A', 'A') becomes {0x41, 0, 0, 0} and {0x41, 0}.
#define R(base, code)      \
    {                      \
        {base, 0, 0, 0}, { \
            code, 0        \
        }                  \
    }
// A base with one mark: R1('A', 0x300, 0xC0) matches the two units 0x41 0x300 and yields the
// single code 0xC0.
#define R1(base, mark, code)  \
    {                         \
        {base, mark, 0, 0}, { \
            code, 0           \
        }                     \
    }
// The longest form that fits, since the fourth unit must stay 0 to end the sequence. The marks are
// matched in the order given. 0x301, 0x304 and 0x308 share one combining class, so canonical
// reordering does not swap them; that is why such a pair has a row for each order, as with 'a'
// 0x301 0x304 and 'a' 0x304 0x301, both giving 0xE1.
#define R2(base, mark1, mark2, code) \
    {                                \
        {base, mark1, mark2, 0}, {   \
            code, 0                  \
        }                            \
    }

// clang-format off
const sTranslitRow kTranslitRows[] = {
    R1('A', 0x300, 0xC0), R1('A', 0x301, 0xC1), R1('A', 0x302, 0xC2), R1('A', 0x303, 0xC3),
    R1('A', 0x304, 'A'), R1('A', 0x306, 'A'), R1('A', 0x308, 0xC4), R1('A', 0x30A, 0xC5), R('A', 'A'),
    R1('C', 0x323, 'C'), R1('C', 0x327, 0xC7), R('C', 'C'),
    R1('D', 0x331, 'D'), R('D', 'D'),
    R1('E', 0x300, 0xC8), R2('E', 0x301, 0x304, 0xC9), R1('E', 0x301, 0xC9), R1('E', 0x302, 0xCA),
    R2('E', 0x304, 0x301, 0xC9), R1('E', 0x304, 'E'), R1('E', 0x306, 'E'), R1('E', 0x308, 0xCB), R('E', 'E'),
    R1('H', 0x323, 'H'), R1('H', 0x32C, 'H'), R1('H', 0x32E, 'H'), R('H', 'H'),
    R1('I', 0x300, 0xCC), R1('I', 0x301, 0xCD), R1('I', 0x302, 0xCE), R1('I', 0x304, 'I'),
    R1('I', 0x308, 0xCF), R('I', 'I'),
    R1('N', 0x303, 0xD1), R('N', 'N'),
    R1('O', 0x300, 0xD2), R2('O', 0x301, 0x304, 0xD3), R1('O', 0x301, 0xD3), R1('O', 0x302, 0xD4),
    R1('O', 0x303, 0xD5), R2('O', 0x304, 0x301, 0xD3), R1('O', 0x304, 'O'), R1('O', 0x308, 0xD6), R('O', 'O'),
    R1('S', 0x306, 0x8A), R1('S', 0x30C, 0x8A), R1('S', 0x323, 'S'), R1('S', 0x331, 'S'), R('S', 'S'),
    R1('T', 0x323, 'T'), R1('T', 0x331, 'T'), R('T', 'T'),
    R1('U', 0x300, 0xD9), R1('U', 0x301, 0xDA), R1('U', 0x302, 0xDB), R1('U', 0x308, 0xDC),
    R1('U', 0x30C, 'U'), R1('U', 0x323, 'U'), R('U', 'U'),
    R1('Y', 0x301, 0xDD), R1('Y', 0x308, 0x9F), R('Y', 'Y'),
    R1('Z', 0x306, 0x8E), R1('Z', 0x30C, 0x8E), R1('Z', 0x323, 'Z'), R('Z', 'Z'),
    R1('a', 0x300, 0xE0), R2('a', 0x301, 0x304, 0xE1), R1('a', 0x301, 0xE1), R1('a', 0x302, 0xE2),
    R1('a', 0x303, 0xE3), R2('a', 0x304, 0x301, 0xE1), R1('a', 0x304, 'a'), R1('a', 0x306, 'a'),
    R1('a', 0x307, 0xE5), R1('a', 0x308, 0xE4), R1('a', 0x30A, 0xE5), R1('a', 0x30C, 'a'),
    R1('a', 0x323, 'a'), R('a', 'a'),
    R1('b', 0x301, 'b'), R1('b', 0x331, 'b'), R1('b', 0x323, 'b'), R('b', 'b'),
    R1('c', 0x323, 'c'), R1('c', 0x327, 0xE7), R('c', 'c'),
    R1('d', 0x304, 'd'), R1('d', 0x323, 'd'), R1('d', 0x331, 'd'), R('d', 'd'),
    R1('e', 0x300, 0xE8), R2('e', 0x301, 0x304, 0xE9), R1('e', 0x301, 0xE9), R1('e', 0x302, 0xEA),
    R2('e', 0x304, 0x301, 0xE9), R1('e', 0x304, 'e'), R1('e', 0x306, 'e'), R1('e', 0x308, 0xEB),
    R1('e', 0x30C, 'e'), R1('e', 0x331, 'e'), R('e', 'e'),
    R1('f', 0x304, 'f'), R('f', 'f'),
    R1('g', 0x304, 'g'), R1('g', 0x307, 'g'), R1('g', 0x30C, 'g'), R1('g', 0x331, 'g'), R('g', 'g'),
    R1('h', 0x304, 'h'), R1('h', 0x30C, 'h'), R1('h', 0x323, 'h'), R1('h', 0x32C, 'h'),
    R1('h', 0x32E, 'h'), R1('h', 0x331, 'h'), R('h', 'h'),
    R1('i', 0x300, 0xEC), R2('i', 0x301, 0x308, 0xED), R1('i', 0x301, 0xED), R1('i', 0x302, 0xEE),
    R1('i', 0x304, 'i'), R1('i', 0x306, 'i'), R2('i', 0x308, 0x301, 0xED), R1('i', 0x308, 0xEF), R('i', 'i'),
    R1('j', 0x304, 'j'), R('j', 'j'),
    R1('k', 0x302, 'k'), R1('k', 0x304, 'k'), R1('k', 0x323, 'k'), R1('k', 0x331, 'k'), R('k', 'k'),
    R1('l', 0x302, 'l'), R1('l', 0x304, 'l'), R1('l', 0x331, 'l'), R('l', 'l'),
    R1('m', 0x302, 'm'), R1('m', 0x304, 'm'), R('m', 'm'),
    R1('n', 0x301, 'n'), R1('n', 0x302, 'n'), R1('n', 0x303, 0xF1), R1('n', 0x304, 'n'),
    R1('n', 0x307, 'n'), R('n', 'n'),
    R1('o', 0x300, 0xF2), R2('o', 0x301, 0x304, 0xF3), R1('o', 0x301, 0xF3), R1('o', 0x302, 0xF4),
    R1('o', 0x303, 0xF5), R2('o', 0x304, 0x301, 0xF3), R1('o', 0x304, 'o'), R1('o', 0x306, 'o'),
    R1('o', 0x308, 0xF6), R('o', 'o'),
    R1('p', 0x304, 'p'), R1('p', 0x323, 'p'), R1('p', 0x331, 'p'), R('p', 'p'),
    R1('q', 0x323, 'q'), R('q', 'q'),
    R1('r', 0x302, 'r'), R1('r', 0x304, 'r'), R1('r', 0x331, 'r'), R('r', 'r'),
    R1('s', 0x301, 's'), R1('s', 0x302, 's'), R1('s', 0x304, 's'), R1('s', 0x307, 's'),
    R1('s', 0x30C, 0x9A), R1('s', 0x323, 's'), R1('s', 0x32C, 's'), R1('s', 0x331, 's'), R('s', 's'),
    R1('t', 0x302, 't'), R1('t', 0x304, 't'), R1('t', 0x323, 't'), R1('t', 0x331, 't'), R('t', 't'),
    R1('u', 0x300, 0xF9), R2('u', 0x301, 0x308, 0xFA), R1('u', 0x301, 0xFA), R1('u', 0x302, 0xFB),
    R1('u', 0x304, 'u'), R1('u', 0x306, 'u'), R2('u', 0x308, 0x301, 0xFA), R1('u', 0x308, 0xFC),
    R1('u', 0x30C, 'u'), R('u', 'u'),
    R1('y', 0x301, 0xFD), R1('y', 0x308, 0xFF), R('y', 'y'),
    R1('z', 0x323, 'z'), R('z', 'z'),
    // Dotless i takes the rows of i, without a bare row.
    R1(0x131, 0x300, 0xEC), R2(0x131, 0x301, 0x308, 0xED), R1(0x131, 0x301, 0xED),
    R1(0x131, 0x302, 0xEE), R1(0x131, 0x304, 'i'), R1(0x131, 0x306, 'i'),
    R2(0x131, 0x308, 0x301, 0xED), R1(0x131, 0x308, 0xEF),
    // Modifier letters for the breathings and a lone acute.
    R(0x2BC, 0x92), R(0x2BD, 0x91), R(0x2BE, ')'), R(0x2BF, '('), R(0x301, 0xB4),
};
// clang-format on

#undef R
#undef R1
#undef R2

// Sizes the pointer table below. The assertion ties it to the row count promised in the header, so
// adding or removing a row means changing the number in both places.
constexpr int kTranslitRowCount = sizeof kTranslitRows / sizeof kTranslitRows[0];
static_assert(kTranslitRowCount == 207);

// Serves as both the sequence and the codes of the closing row. It is a real array holding 0
// rather than a null pointer, so a reader may look at its first unit before deciding that the
// table has ended.
const unsigned short kEmptySequence[1] = {0};

// Gives the rows the pointer form that sFontSequence asks for, with one extra place for the
// closing row. No characters are copied; the pointers lead back into kTranslitRows.
struct sTranslitTable {
    sFontSequence rows[kTranslitRowCount + 1];
    sTranslitTable() {
        // Row i stays row i. The order carries meaning: with 'a' 0x301 0x304 the two-mark row must
        // be met before the row for 'a' 0x301, or the second mark would be left over.
        for (int i = 0; i < kTranslitRowCount; ++i)
            rows[i] = {kTranslitRows[i].sequence, kTranslitRows[i].codes};
        // Without this row a reader walking the table would run past its end, as no count is
        // handed out with the pointer.
        rows[kTranslitRowCount] = {kEmptySequence, kEmptySequence};
    }
};

// clang-format off
const unsigned short kTranslitPassRanges[] = {
    0x20, 0x40, 0x42, 0x42, 0x46, 0x47, 0x4A, 0x4D, 0x50, 0x52, 0x56, 0x58,
    0x5B, 0x60, 0x76, 0x78, 0x7B, 0xFF, 0, 0,
};
// clang-format on

}  // namespace

// The table is built on the first call, and the language makes that safe when several threads
// arrive together. Later calls answer the same pointer, which stays valid until the static objects
// are destroyed at exit, as SetSequenceTable needs because it keeps the pointer.
const sFontSequence* TransliterationSequenceTable() {
    static const sTranslitTable table;
    return table.rows;
}

// MatchAt tries these ranges before the table, so a letter that has rows must lie outside them.
// 'A' (0x41) falls between 0x20-0x40 and 0x42-0x42, reaches the table and can take 0x300 with it
// to give 0xC0. Were it passed, the step would cover one character and leave 0x300 alone, which
// has neither a range nor a row. 'B' has no rows and passes as it is. Adding a row for a passed
// letter therefore also means splitting its range.
const unsigned short* TransliterationPassRanges() {
    return kTranslitPassRanges;
}
