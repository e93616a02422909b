// The engine's own character classifier: upper-case form, lower-case form and
// base letter of a Latin-1 byte or a UTF-16 unit, and the tests built on it.
// It never consults the C library's locale.
#include "classlib/QString.h"

namespace {

// An upper and lower of 0 mark a digit or punctuation. A letter without a case partner has itself
// in both fields instead.
struct Forms {
    unsigned short upper, lower, base;
};

// Base letters of 0xC0-0xFE (0 marks a character that is its own base).
constexpr char kLatin1Base[] =
    "AAAAAA\0CEEEEIIIIDNOOOOO\0OUUUUY\0\0"   // 0xC0-0xDF (D7, DF handled apart)
    "aaaaaa\0ceeeeiiiidnooooo\0ouuuuy\0\0";  // 0xE0-0xFF

// The no-break space 0xA0 counts as punctuation, the soft hyphen 0xAD does not, and the plain
// space 0x20 is left out too.
bool IsLatin1Punct(unsigned c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E) || (c >= 0xA0 && c <= 0xBF && c != 0xAD) || c == 0xD7 ||
           c == 0xF7;
}

// 0x25CC lies inside the last range but is excluded, because ClassifyWide treats it as a character
// that is its own form.
bool IsWidePunct(unsigned c) {
    if (c < 0x100) return IsLatin1Punct(c);
    return (c >= 0x374 && c <= 0x375) || c == 0x37A || c == 0x37E || (c >= 0x384 && c <= 0x385) ||
           c == 0x387 || c == 0x3D7 || (c >= 0x3F0 && c <= 0x3F2) || c == 0x5BE || c == 0x5C0 ||
           c == 0x5C3 || (c >= 0x5F3 && c <= 0x5F4) || (c >= 0x2000 && c <= 0x20CF) ||
           (c >= 0x2100 && c <= 0x27FF && c != 0x25CC);
}

// Returns false with f untouched for the space, the control codes and 0xAD, so a caller must test
// the result before reading f.
bool ClassifyLatin1(unsigned c, Forms& f) {
    if (c >= 'A' && c <= 'Z') {
        f = {static_cast<unsigned short>(c), static_cast<unsigned short>(c + 0x20),
             static_cast<unsigned short>(c)};
        return true;
    }
    if (c >= 'a' && c <= 'z') {
        f = {static_cast<unsigned short>(c - 0x20), static_cast<unsigned short>(c),
             static_cast<unsigned short>(c)};
        return true;
    }
    if (c >= 0xC0 && c != 0xD7 && c != 0xF7) {
        unsigned short u = static_cast<unsigned short>(c);
        // Two letters leave the 0x20 distance between the cases. 0xDF gets a plain S as its upper
        // form, and the capital of 0xFF is 0x178, which is beyond a byte and is reported even for
        // an 8-bit string.
        if (c == 0xDF) {
            f = {'S', u, u};
        } else if (c == 0xFF) {
            f = {0x178, u, 'y'};
        } else {
            // 0xE9 finds e, so its forms are 0xC9, 0xE9 and e; 0xE6 finds 0 and becomes its own
            // base.
            char b = kLatin1Base[c - 0xC0];
            unsigned short base = b ? static_cast<unsigned short>(b) : u;
            if (c <= 0xDE) {
                f = {u, static_cast<unsigned short>(u + 0x20), base};
            } else {
                f = {static_cast<unsigned short>(u - 0x20), u, base};
            }
        }
        return true;
    }
    if ((c >= '0' && c <= '9') || IsLatin1Punct(c)) {
        f = {0, 0, static_cast<unsigned short>(c)};
        return true;
    }
    return false;
}

// A cased pair: the upper member is even (evenUpper) or odd, the other one the
// lower member; bases give the capital and small base letters.
void Pair(unsigned c, bool evenUpper, unsigned short capitalBase, unsigned short smallBase,
          Forms& f) {
    // With evenUpper true, 0x100 is the upper member and 0x101 its lower one. With evenUpper
    // false, 0x13A is even and so the lower member of 0x139.
    const bool isUpper = ((c & 1) == 0) == evenUpper;
    const unsigned short upper = static_cast<unsigned short>(isUpper ? c : c - 1);
    const unsigned short lower = static_cast<unsigned short>(isUpper ? c + 1 : c);
    f = {upper, lower, isUpper ? capitalBase : smallBase};
}

// Both cases are the character itself, so IsUpper and IsLower are both true for it; the base may
// still be another letter.
void Self(unsigned c, unsigned short base, Forms& f) {
    f = {static_cast<unsigned short>(c), static_cast<unsigned short>(c), base};
}

struct PairBase {
    unsigned short last;  // last code of the run
    char capital, small;  // 0: the character is its own base
};

// Base letters of the pairs U+0100-U+0137 and U+014A-U+0177.
constexpr PairBase kPairs0100[] = {
    {0x105, 'A', 'a'}, {0x10D, 'C', 'c'}, {0x111, 'D', 'd'}, {0x11B, 'E', 'e'}, {0x123, 'G', 'g'},
    {0x127, 'H', 'h'}, {0x131, 'I', 'i'}, {0x133, 0, 0},     {0x135, 'J', 'j'}, {0x137, 'K', 'k'},
};
constexpr PairBase kPairs014A[] = {
    {0x14B, 'N', 'n'}, {0x151, 'O', 'o'}, {0x153, 0, 0},     {0x159, 'R', 'r'}, {0x161, 'S', 's'},
    {0x167, 'T', 't'}, {0x173, 'U', 'u'}, {0x175, 'W', 'w'}, {0x177, 'Y', 'y'},
};

// Takes the first run whose last code is not below c: 0x10F passes 0x105 and 0x10D and stops at
// 0x111, which gives the base d. The runs must ascend, and c must not exceed the final one, or f
// stays unset.
template <size_t N>
void RunPair(unsigned c, const PairBase (&runs)[N], Forms& f) {
    for (const PairBase& r : runs) {
        if (c <= r.last) {
            unsigned short cap = r.capital ? static_cast<unsigned short>(r.capital) : 0;
            unsigned short sml = r.small ? static_cast<unsigned short>(r.small) : 0;
            Pair(c, true, cap, sml, f);
            if (!r.capital) f.base = static_cast<unsigned short>(c);
            return;
        }
    }
}

// The switch takes the codes that the ranges after it would get wrong or do not reach. A false
// result does not settle the matter: ClassifyWide goes on to the punctuation test, which accepts
// 0x387, for one.
bool ClassifyGreek(unsigned c, Forms& f) {
    switch (c) {
        case 0x386:
            f = {0x386, 0x3AC, 0x391};
            return true;
        case 0x388:
            f = {0x388, 0x3AD, 0x395};
            return true;
        case 0x389:
            f = {0x389, 0x3AE, 0x397};
            return true;
        case 0x38A:
            f = {0x38A, 0x3AF, 0x399};
            return true;
        case 0x38C:
            f = {0x38C, 0x3CC, 0x39F};
            return true;
        case 0x38E:
            f = {0x38E, 0x3CD, 0x3A5};
            return true;
        case 0x38F:
            f = {0x38F, 0x3CE, 0x3A9};
            return true;
        // No single unit holds the capital of this letter, so it stays the same in both cases and
        // only the base drops the marks.
        case 0x390:
            Self(c, 0x3B9, f);
            return true;
        case 0x3AA:
            f = {0x3AA, 0x3CA, 0x399};
            return true;
        case 0x3AB:
            f = {0x3AB, 0x3CB, 0x3A5};
            return true;
        case 0x3AC:
            f = {0x386, 0x3AC, 0x3B1};
            return true;
        case 0x3AD:
            f = {0x388, 0x3AD, 0x3B5};
            return true;
        case 0x3AE:
            f = {0x389, 0x3AE, 0x3B7};
            return true;
        case 0x3AF:
            f = {0x38A, 0x3AF, 0x3B9};
            return true;
        case 0x3B0:
            Self(c, 0x3C5, f);
            return true;
        // The final sigma shares the capital 0x3A3 with 0x3C3. The range further down would
        // compute 0x3C2 - 0x20 = 0x3A2, which is no letter. Being its own base, it stays distinct
        // from 0x3C3 in base forms too.
        case 0x3C2:
            f = {0x3A3, 0x3C2, 0x3C2};
            return true;
        case 0x3CA:
            f = {0x3AA, 0x3CA, 0x3B9};
            return true;
        case 0x3CB:
            f = {0x3AB, 0x3CB, 0x3C5};
            return true;
        case 0x3CC:
            f = {0x38C, 0x3CC, 0x3BF};
            return true;
        case 0x3CD:
            f = {0x38E, 0x3CD, 0x3C5};
            return true;
        case 0x3CE:
            f = {0x38F, 0x3CE, 0x3C9};
            return true;
        case 0x3D0:
            Self(c, 0x3B2, f);
            return true;
        case 0x3D1:
            Self(c, 0x3B8, f);
            return true;
        case 0x3D2:
        case 0x3D3:
        case 0x3D4:
            Self(c, 0x3A5, f);
            return true;
        case 0x3D5:
            Self(c, 0x3C6, f);
            return true;
        case 0x3D6:
            Self(c, 0x3C0, f);
            return true;
        case 0x3F3:
            Self(c, static_cast<unsigned short>(c), f);
            return true;
        default:
            break;
    }
    const unsigned short u = static_cast<unsigned short>(c);
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3A9)) {
        f = {u, static_cast<unsigned short>(u + 0x20), u};
        return true;
    }
    if (c >= 0x3B1 && c <= 0x3C9) {
        f = {static_cast<unsigned short>(u - 0x20), u, u};
        return true;
    }
    if (c >= 0x3DA && c <= 0x3EF) {
        Pair(c, true, u, u, f);
        return true;
    }
    return false;
}

// The first tests rise through the codes and rely on the ones before them: c <= 0x177 means 0x14A
// to 0x177, since lower codes have already returned. A code that no test accepts, such as 0x410,
// gives false.
bool ClassifyWide(unsigned c, Forms& f) {
    if (c < 0x100) return ClassifyLatin1(c, f);
    if (c <= 0x137) {
        RunPair(c, kPairs0100, f);
        return true;
    }
    // These have no partner and must be caught before the ranges: 0x138 would otherwise pass for
    // the small letter of 0x137, and 0x149 for that of 0x148.
    if (c == 0x138 || c == 0x149 || c == 0x17F) {
        Self(c, static_cast<unsigned short>(c), f);
        return true;
    }
    // Capitals are odd in this stretch: 0x141 is upper and 0x142 lower. The L pairs end there and
    // the N pairs start at 0x143.
    if (c <= 0x148) {
        Pair(c, false, c <= 0x142 ? 'L' : 'N', c <= 0x142 ? 'l' : 'n', f);
        return true;
    }
    if (c <= 0x177) {
        RunPair(c, kPairs014A, f);
        return true;
    }
    if (c == 0x178) {
        f = {0x178, 0xFF, 'Y'};
        return true;
    }
    if (c <= 0x17E) {
        Pair(c, false, 'Z', 'z', f);
        return true;
    }
    if (c == 0x192) {
        f = {0x191, 0x192, 'f'};
        return true;
    }
    if (c >= 0x1FA && c <= 0x1FF) {
        static constexpr unsigned short kBase[] = {'A', 'a', 0x1FC, 0x1FD, 'O', 'o'};
        // Pair supplies only the two cases here; the base comes from the table, where 0x1FC and
        // 0x1FD stand for themselves.
        Pair(c, true, 0, 0, f);
        f.base = kBase[c - 0x1FA];
        return true;
    }
    if ((c >= 0x2B0 && c <= 0x2EE) || (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x5F0 && c <= 0x5F2) ||
        c == 0x25CC) {
        Self(c, static_cast<unsigned short>(c), f);
        return true;
    }
    if (c >= 0x386 && c <= 0x3F3 && ClassifyGreek(c, f)) return true;
    if (IsWidePunct(c)) {
        f = {0, 0, static_cast<unsigned short>(c)};
        return true;
    }
    return false;
}

// The masks undo sign extension: a char of -23 arrives as 0xFFFFFFE9 and is classified as 0xE9.
bool Classify(bool eightBit, int ch, Forms& f) {
    if (eightBit) return ClassifyLatin1(static_cast<unsigned>(ch) & 0xFF, f);
    return ClassifyWide(static_cast<unsigned>(ch) & 0xFFFF, f);
}

}  // namespace

// Each out pointer may be null. An unclassified character gives false and zeros, because f starts
// at 0.
template <typename T>
bool cQStringTmpl<T>::ClassifyChar(int ch, unsigned short* upper, unsigned short* lower,
                                   unsigned short* base) {
    Forms f{0, 0, 0};
    const bool classified = Classify(kIs8Bit, ch, f);
    if (upper) *upper = f.upper;
    if (lower) *lower = f.lower;
    if (base) *base = f.base;
    return classified;
}

template <typename T>
bool cQStringTmpl<T>::IsUpper(int ch) {
    // f can start unset, because && reads it only after Classify has returned true and filled it.
    Forms f;
    return Classify(kIs8Bit, ch, f) && static_cast<unsigned short>(ch) == f.upper;
}

template <typename T>
bool cQStringTmpl<T>::IsLower(int ch) {
    Forms f;
    return Classify(kIs8Bit, ch, f) && static_cast<unsigned short>(ch) == f.lower;
}

template <typename T>
bool cQStringTmpl<T>::IsDigit(int ch) {
    const unsigned c = static_cast<unsigned>(ch) & (kIs8Bit ? 0xFFu : 0xFFFFu);
    return c >= '0' && c <= '9';
}

// The tab (9) is not a control here, while the line feed (10) and the soft hyphen (173) are.
template <typename T>
bool cQStringTmpl<T>::IsControl(int ch) {
    const unsigned c = static_cast<unsigned>(ch) & (kIs8Bit ? 0xFFu : 0xFFFFu);
    return c <= 8 || (c >= 10 && c <= 31) || (c >= 127 && c <= 159) || c == 173;
}

template <typename T>
bool cQStringTmpl<T>::IsPunct(int ch) {
    if constexpr (kIs8Bit) {
        return IsLatin1Punct(static_cast<unsigned>(ch) & 0xFF);
    } else {
        return IsWidePunct(static_cast<unsigned>(ch) & 0xFFFF);
    }
}

template <typename T>
T cQStringTmpl<T>::FoldWide(T element) {
    Forms f;
    // Digits and punctuation have a lower form of 0; without the second test they would fold to a
    // null character. 0xC9 becomes 0xE9, and an unclassified element comes back unchanged.
    if (Classify(kIs8Bit, element, f) && f.lower != 0) return static_cast<T>(f.lower);
    return element;
}

// The member bodies are defined here and not in the header, so other sources link against these
// instantiations; a further member of this kind needs its own line in the macro.
#define VF_INSTANTIATE_CHARCLASS(T)                                                    \
    template bool cQStringTmpl<T>::ClassifyChar(int, unsigned short*, unsigned short*, \
                                                unsigned short*);                      \
    template bool cQStringTmpl<T>::IsUpper(int);                                       \
    template bool cQStringTmpl<T>::IsLower(int);                                       \
    template bool cQStringTmpl<T>::IsDigit(int);                                       \
    template bool cQStringTmpl<T>::IsControl(int);                                     \
    template bool cQStringTmpl<T>::IsPunct(int);                                       \
    template T cQStringTmpl<T>::FoldWide(T);
VF_INSTANTIATE_CHARCLASS(char)
VF_INSTANTIATE_CHARCLASS(unsigned short)
#undef VF_INSTANTIATE_CHARCLASS
