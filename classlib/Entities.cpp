#include "classlib/Entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "classlib/EntityTables.h"
#include "classlib/Utf8Extras.h"

namespace {

template <typename T>
unsigned Unit(T element) {
    if constexpr (sizeof(T) == 1) {
        return static_cast<unsigned char>(element);
    } else {
        return element;
    }
}

// Compares name[0, length) with a row's name as code units; a proper prefix
// sorts first.
template <typename T>
int CompareName(const T* name, int length, const char* row) {
    int i = 0;
    for (; i < length && row[i]; ++i) {
        const unsigned a = Unit(name[i]), b = static_cast<unsigned char>(row[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (i < length) return 1;
    return row[i] ? -1 : 0;
}

// The main table's row named exactly name[0, length), -1 when none.
template <typename T>
int FindRow(const T* name, int length) {
    int low = 0, high = kEntityCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        const int cmp = CompareName(name, length, kEntities[mid].name);
        if (cmp == 0) return mid;
        if (cmp < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return -1;
}

template <typename T>
bool StartsWith(const T* name, int length, const char* row) {
    int i = 0;
    for (; row[i]; ++i)
        if (i >= length || Unit(name[i]) != static_cast<unsigned char>(row[i])) return false;
    return true;
}

// A numeric reference's value: "#" decimal or "#x" hexadecimal digits; the
// leading digits count and the rest is ignored. 0 when there are none, for a
// sign, and above 0x10FFFF.
template <typename T>
unsigned NumericValue(const T* name, int length) {
    const bool hex = length >= 2 && (Unit(name[1]) | 0x20) == 'x';
    const unsigned base = hex ? 16 : 10;
    unsigned value = 0;
    for (int i = hex ? 2 : 1; i < length; ++i) {
        const unsigned digit = static_cast<unsigned>(cQString::DigitValue(Unit(name[i])));
        if (digit >= base) break;
        value = value * base + digit;
        if (value > 0x10FFFF) return 0;
    }
    return value;
}

// Whether a name that the lookup accepted is a reference as a whole: every
// element after "#" or "#x" is a digit, or the name equals a table row. The
// lookup alone also takes leading digits and markup names as prefixes, and in
// running text that would swallow everything up to the next ';'.
template <typename T>
bool IsWholeName(const T* name, int length) {
    if (Unit(name[0]) == '#') {
        const bool hex = length >= 2 && (Unit(name[1]) | 0x20) == 'x';
        int i = hex ? 2 : 1;
        if (i >= length) return false;
        for (; i < length; ++i)
            if (cQString::DigitValue(Unit(name[i])) >= (hex ? 16 : 10)) return false;
        return true;
    }
    for (const sEntityRow& row : kMarkupEntities)
        if (CompareName(name, length, row.name) == 0) return true;
    return FindRow(name, length) >= 0;
}

// Length of the name at the start of text: up to the terminator or ';'.
template <typename T>
int NameLength(const T* text) {
    int n = 0;
    while (text[n] && text[n] != ';') ++n;
    return n;
}

// The name that spells code, null when none: the first row of the main table
// with that code, else the first markup row. The rows are bisected by code
// through an index sorted once.
const char* NameOfCode(int code) {
    struct Index {
        const sEntityRow* rows[kEntityCount + kMarkupEntityCount];
        Index() {
            int n = 0;
            for (const sEntityRow& row : kEntities) rows[n++] = &row;
            for (const sEntityRow& row : kMarkupEntities) rows[n++] = &row;
            std::stable_sort(
                std::begin(rows), std::end(rows),
                [](const sEntityRow* a, const sEntityRow* b) { return a->code < b->code; });
        }
    };
    static const Index index;
    const sEntityRow* const* found =
        std::lower_bound(std::begin(index.rows), std::end(index.rows), code,
                         [](const sEntityRow* row, int c) { return row->code < c; });
    return found != std::end(index.rows) && (*found)->code == code ? (*found)->name : nullptr;
}

// out becomes the reference that spells code; false (and out empty) below 128.
template <typename T>
bool SetReference(int code, cQStringTmpl<T>& out) {
    out.MakeEmpty();
    if (code < 128) return false;
    const char* name = NameOfCode(code);
    T text[16];
    int n = 0;
    text[n++] = '&';
    if (name) {
        for (; *name; ++name) text[n++] = static_cast<T>(*name);
    } else {
        static const char kHex[] = "0123456789ABCDEF";
        char digits[8];
        int d = 0;
        for (unsigned v = static_cast<unsigned>(code); v; v >>= 4) digits[d++] = kHex[v & 0xF];
        text[n++] = '#';
        text[n++] = 'x';
        while (d) text[n++] = static_cast<T>(digits[--d]);
    }
    text[n++] = ';';
    out.AppendRaw(text, n, -1);
    return true;
}

}  // namespace

template <typename T>
unsigned int EntityNameToCodePoint(const T* name, int length, bool markup) {
    if (!name || length <= 0) return 0;
    for (int i = 0; i < length; ++i)
        if (Unit(name[i]) > 0x7F) return 0;
    return AsciiEntityNameToCodePoint(name, length, markup);
}

template <typename T>
unsigned int AsciiEntityNameToCodePoint(const T* name, int length, bool markup) {
    if (!name || length <= 0) return 0;
    if (name[0] == '#') {
        const unsigned value = NumericValue(name, length);
        if (!markup && (value == '&' || value == '<' || value == '>' || value == '"')) return 0;
        return value;
    }
    const int row = FindRow(name, length);
    if (row >= 0) return kEntities[row].code;
    for (const sEntityRow& row : kMarkupEntities)
        if (StartsWith(name, length, row.name)) return markup ? row.code : 0;
    return 0;
}

template <typename T>
bool IsWholeEntityName(const T* name, int length) {
    return name && length > 0 && IsWholeName(name, length);
}

template unsigned int EntityNameToCodePoint(const char*, int, bool);
template unsigned int EntityNameToCodePoint(const unsigned short*, int, bool);
template unsigned int AsciiEntityNameToCodePoint(const char*, int, bool);
template unsigned int AsciiEntityNameToCodePoint(const unsigned short*, int, bool);
template bool IsWholeEntityName(const char*, int);
template bool IsWholeEntityName(const unsigned short*, int);

unsigned short EntityNameToCode(const unsigned short* name, bool markup) {
    if (!name) return 0;
    const unsigned code = EntityNameToCodePoint(name, NameLength(name), markup);
    return code <= 0xFFFF ? static_cast<unsigned short>(code) : 0;
}

unsigned short EntityToCode(const char* reference, bool markup) {
    if (!reference || !*reference) return 0;
    // Names are ASCII, so the UTF-8 text needs no decoding past its first
    // character: any byte above 0x7F makes the name unknown either way.
    unsigned first;
    const char* name = reference + cQString::DecodeUTF8Char(
                                       reinterpret_cast<const unsigned char*>(reference), &first);
    const unsigned code = EntityNameToCodePoint(name, NameLength(name), markup);
    return code <= 0xFFFF ? static_cast<unsigned short>(code) : 0;
}

unsigned short EntityToCode(const unsigned short* reference, bool markup) {
    if (!reference || !*reference) return 0;
    return EntityNameToCode(reference + 1, markup);
}

void DecodeEntities(cQString16& text, bool markup) {
    // Decoded text is never longer than the reference it replaces (at least
    // four elements, and a surrogate pair needs eight).
    text.Truncate(DecodeReferencesInPlace(text.GetData(), text.GetLength(), markup,
                                          &cQString16::EncodeUTF16Units));
}

void DecodeEntities(cQString& text, bool markup) {
    // As above: a reference's UTF-8 is never longer than the reference.
    text.Truncate(
        DecodeReferencesInPlace(text.GetData(), text.GetLength(), markup, &EncodeUTF8CodePoint));
}

bool CodeToEntity(int code, cQString& out) {
    return SetReference(code, out);
}

bool CodeToEntity(int code, cQString16& out) {
    return SetReference(code, out);
}
