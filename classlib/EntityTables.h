// The built-in HTML character entity tables behind Entities.cpp. The main
// table is generated into classlib/generated/EntityTables.cpp by
// scripts/gen_entity_tables.py.
#pragma once

#include <type_traits>

#include "classlib/Entities.h"

// One named reference; names are ASCII and compared element by element with
// 8-bit or 16-bit text.
struct sEntityRow {
    const char* name;
    unsigned short code;
};

// HTML 4.01's entities less the five markup ones, plus apos; sorted by name.
inline constexpr int kEntityCount = 248;
extern const sEntityRow kEntities[kEntityCount];

// The references that spell markup characters and the no-break space, decoded
// only when asked (in this order).
inline constexpr int kMarkupEntityCount = 5;
inline constexpr sEntityRow kMarkupEntities[kMarkupEntityCount] = {
    {"amp", 38}, {"gt", 62}, {"lt", 60}, {"nbsp", 160}, {"quot", 34},
};

// EntityNameToCodePoint (Entities.h) for a name already known to hold no
// element above 0x7F; decoders
// that scan a whole text check that once for all its names.
template <typename T>
unsigned int AsciiEntityNameToCodePoint(const T* name, int length, bool markup);

// The references of running text, as the decoders replace them: at an '&'
// with at least four elements from it, the code of the whole, known reference
// that runs to the next ';'. The next ';' and the next element above 0x7F are
// remembered from one '&' to the next, so text with many '&' and few ';' is
// read once. The text may be rewritten before the current '&' meanwhile.
template <typename T>
class cEntityScanner {
public:
    cEntityScanner(const T* text, int length, bool markup)
        : m_text(text), m_length(length), m_markup(markup) {}

    // text[i] is '&': the reference's code point, or 0 when none starts there.
    unsigned int CodeAt(int i) {
        if (m_length - i < 4) return 0;
        if (m_semicolon <= i) {
            m_semicolon = i + 1;
            while (m_semicolon < m_length && m_text[m_semicolon] != ';') ++m_semicolon;
        }
        if (m_high <= i) {
            m_high = i + 1;
            while (m_high < m_length && Unit(m_text[m_high]) <= 0x7F) ++m_high;
        }
        if (m_semicolon >= m_length || m_high <= m_semicolon) return 0;
        const T* name = m_text + i + 1;
        const int nameLength = m_semicolon - i - 1;
        const unsigned int code = AsciiEntityNameToCodePoint(name, nameLength, m_markup);
        return code != 0 && IsWholeEntityName(name, nameLength) ? code : 0;
    }
    // After a hit: the index after the reference's ';'.
    int End() const { return m_semicolon + 1; }

private:
    static unsigned int Unit(T element) { return static_cast<std::make_unsigned_t<T>>(element); }

    const T* m_text;
    int m_length;
    bool m_markup;
    int m_semicolon = -1;
    int m_high = -1;
};

// Replaces every reference of text[0, length) that the scanner finds by the
// units `encode` writes for its code point (encode(code, out) answers how
// many; never more than the reference's own length) and answers the new
// length. One pass, in place.
template <typename T, typename Encode>
int DecodeReferencesInPlace(T* text, int length, bool markup, Encode encode) {
    cEntityScanner<T> references(text, length, markup);
    int out = 0;
    for (int i = 0; i < length;) {
        const unsigned int code = text[i] == '&' ? references.CodeAt(i) : 0;
        if (code == 0) {
            text[out++] = text[i++];
        } else {
            out += encode(code, text + out);
            i = references.End();
        }
    }
    return out;
}
