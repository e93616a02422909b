// Text helpers of the Verse Linker: how it reads characters, blanks and
// punctuation at a byte position, finds bytes, grows line buffers, and finds
// where a tag joined over several lines ends. Shared by the step loop, the
// markers and the recognisers.
#pragma once

#include <algorithm>
#include <cstring>

#include "classlib/Entities.h"
#include "classlib/QString.h"

namespace verselinker {

// No known entity name is longer; a ';' further away ends no entity.
constexpr int kMaxEntityLength = 64;

// Character classes of the 16-bit codes the bytes read as (a byte from 0x80
// on sign-extended), looked up once.
struct cByteClasses {
    bool punct[256];
    cByteClasses() {
        for (int b = 0; b < 256; ++b) {
            int code = static_cast<unsigned short>(static_cast<signed char>(b));
            punct[b] = cQString16::IsPunct(code);
        }
    }
};
inline const cByteClasses& ByteClasses() {
    static const cByteClasses classes;
    return classes;
}

inline bool IsPunctCode(int code) {
    if (code < 0x80 || code >= 0xFF80) return ByteClasses().punct[code & 0xFF];
    return cQString16::IsPunct(code);
}

// One character at position (inside the text): a known entity (markup entities
// not decoded) through its ';', else the byte sign-extended to 16 bits.
inline int CharAt(const char* text, int length, int position, int& byteLength) {
    char b = text[position];
    byteLength = 1;
    if (b == '&') {
        int limit = std::min(length, position + kMaxEntityLength);
        const void* semicolon =
            std::memchr(text + position + 1, ';', static_cast<size_t>(limit - position - 1));
        if (semicolon) {
            if (unsigned short code = EntityToCode(text + position, false)) {
                byteLength =
                    static_cast<int>(static_cast<const char*>(semicolon) - text) - position + 1;
                return code;
            }
        }
        return '&';
    }
    return static_cast<unsigned short>(static_cast<signed char>(b));
}

// The position after the blanks (space, tab, or an entity for one) from i on.
inline int SkipBlanks(const char* text, int length, int i) {
    while (i < length) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (text[i] != '&') break;
        int n;
        int c = CharAt(text, length, i, n);
        if (c != ' ' && c != '\t') break;
        i += n;
    }
    return i;
}

inline bool IsDigitByte(char c) {
    return c >= '0' && c <= '9';
}

// value * 10 + digit, held at INT_MAX: a long digit run reads as a large
// number instead of overflowing.
inline int SaturatedTimesTenPlus(int value, int digit) {
    constexpr int kMax = 0x7FFFFFFF;
    return value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
}

// Whether a word may end before position: the end of the text, a blank or
// punctuation.
inline bool IsWordBoundary(const char* text, int length, int position) {
    if (position >= length) return true;
    int n;
    int c = CharAt(text, length, position, n);
    return c == ' ' || c == '\t' || IsPunctCode(c);
}

// The end of a fraction at position ("/" and digits, or a digit, "/" and
// digits, as in 1 3/4), or position when there is none.
inline int FractionEnd(const char* text, int length, int position) {
    int i = position;
    if (i < length && IsDigitByte(text[i])) ++i;
    if (i + 1 < length && text[i] == '/' && IsDigitByte(text[i + 1])) {
        i += 2;
        while (i < length && IsDigitByte(text[i])) ++i;
        return i;
    }
    return position;
}

// Whether text begins with an ASCII pattern, ignoring the case of ASCII letters.
inline bool StartsWithNoCase(const char* text, int length, const char* pattern) {
    for (int i = 0; pattern[i]; ++i)
        if (i >= length || cQString::FoldCase(text[i]) != pattern[i]) return false;
    return true;
}

// The first occurrence of what in text, -1 when none (case-sensitive).
inline int FindBytes(const char* text, int length, const char* what, int whatLength) {
    if (whatLength <= 0 || length < whatLength) return -1;
    const void* at =
        memmem(text, static_cast<size_t>(length), what, static_cast<size_t>(whatLength));
    return at ? static_cast<int>(static_cast<const char*>(at) - text) : -1;
}

// The first occurrence of an ASCII pattern beginning with '<' in text from
// position from on, ignoring the case of ASCII letters; -1 when none.
inline int FindTagNoCase(const char* text, int length, int from, const char* pattern) {
    const int n = static_cast<int>(std::strlen(pattern));
    for (int i = from; i + n <= length;) {
        const void* lt = std::memchr(text + i, '<', static_cast<size_t>(length - n - i + 1));
        if (!lt) return -1;
        i = static_cast<int>(static_cast<const char*>(lt) - text);
        int k = 1;
        while (k < n && cQString::FoldCase(text[i + k]) == pattern[k]) ++k;
        if (k == n) return i;
        ++i;
    }
    return -1;
}

// Whether a tag (its text from the '<') holds its end yet, fed the text again
// as lines are joined to it and scanning only what is new, with the rule of
// FindHTMLTagEnd: the first '>' or "/>" outside a stretch quoted with '"' or
// '\''. Joined lines are separated by a blank, so a '/' that ends a line never
// makes a "/>".
struct cTagEndScan {
    int position = 1;
    char quote = 0;

    bool Feed(const char* text, int length) {
        while (position < length) {
            if (quote) {
                const void* q =
                    std::memchr(text + position, quote, static_cast<size_t>(length - position));
                if (!q) {
                    position = length;
                    return false;
                }
                position = static_cast<int>(static_cast<const char*>(q) - text) + 1;
                quote = 0;
                continue;
            }
            char c = text[position];
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>' ||
                       (c == '/' && position + 1 < length && text[position + 1] == '>')) {
                return true;
            }
            ++position;
        }
        return false;
    }
};

}  // namespace verselinker
