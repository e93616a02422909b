// UTF-8 / UTF-16 / Latin-1 conversions of the engine's strings. The decoder is
// lenient and never fails: malformed input decodes byte by byte as Latin-1.
// Characters above U+FFFF travel as surrogate pairs in 16-bit text and as one
// four-byte sequence in UTF-8, so such text round-trips.
#include "classlib/QString.h"

#include <cstring>

namespace {

constexpr bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}
constexpr bool IsHighSurrogate(unsigned v) {
    return v >= 0xD800 && v <= 0xDBFF;
}
constexpr bool IsLowSurrogate(unsigned v) {
    return v >= 0xDC00 && v <= 0xDFFF;
}

// Stray continuation bytes (0x80 to 0xBF) and leads from 0xF8 up count as single bytes, which
// Decode then takes as Latin-1.
int SequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

int Decode(const unsigned char* s, unsigned* value) {
    const unsigned char lead = s[0];
    const int n = SequenceLength(lead);
    if (n == 1) {
        *value = lead;
        return 1;
    }
    // Keeps the lead's payload bits, then each following byte adds six: E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    unsigned v = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int k = 1; k < n; ++k) {
        // Only the lead is consumed on a break, so the byte that broke the sequence is decoded
        // afresh: E9 20 gives U+00E9 and then a space.
        if (!IsContinuation(s[k])) {  // the terminator stops here too
            *value = lead;
            return 1;
        }
        v = (v << 6) | (s[k] & 0x3F);
    }
    *value = v;
    return n;
}

int EncodeUnit(unsigned v, unsigned char* out) {
    // Values above 0xFFFF lose their upper bits here; EncodeAt joins surrogate pairs before it
    // gets this far. A lone surrogate goes out as three bytes.
    v &= 0xFFFF;
    if (v < 0x80) {
        out[0] = static_cast<unsigned char>(v);
        return 1;
    }
    if (v < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (v >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | ((v >> 12) & 0x0F));
    out[1] = static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (v & 0x3F));
    return 3;
}

// Bytes of the unit at p, pairing a high surrogate with a following low one
// into one four-byte sequence; *units answers how many units were consumed.
int EncodeAt(const unsigned short* p, unsigned char* out, int* units) {
    const unsigned v = p[0];
    // Needs zero-terminated text with p[0] not the terminator: p[1] is then at worst the
    // terminator, which is no low surrogate.
    if (IsHighSurrogate(v) && IsLowSurrogate(p[1])) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
        const unsigned cp = 0x10000 + ((v - 0xD800) << 10) + (p[1] - 0xDC00);
        out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        *units = 2;
        return 4;
    }
    *units = 1;
    return EncodeUnit(v, out);
}

// Whether the eight bytes at p are all ASCII.
inline bool IsAsciiWord(const unsigned char* p) {
    uint64_t w;
    // memcpy lets p have any alignment; the mask then tests the top bit of all eight bytes at
    // once.
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

template <typename T>
int cQStringTmpl<T>::EncodeUTF8Char(unsigned int unit, unsigned char* out) {
    return EncodeUnit(unit, out);
}

template <typename T>
int cQStringTmpl<T>::UTF8SequenceLength(unsigned char lead) {
    return SequenceLength(lead);
}

template <typename T>
int cQStringTmpl<T>::DecodeUTF8Char(const unsigned char* bytes, unsigned int* value) {
    unsigned v;
    int n = Decode(bytes, &v);
    if (value) *value = v;
    return n;
}

template <typename T>
void cQStringTmpl<T>::SetFromUTF16(const unsigned short* text) {
    // Only a 16-bit string can be handed its own text here. It is copied first because the block
    // is emptied and rewritten while the text is still being read.
    if constexpr (!kIs8Bit) {
        if (text && PointsIntoBlock(text)) {
            cQStringTmpl copy(text);
            SetFromUTF16(copy.GetData());
            return;
        }
    }
    MakeEmpty();
    if (!text) text = reinterpret_cast<const unsigned short*>(u"");
    unsigned char bytes[4];
    // The first pass only measures and the second writes. Both step with EncodeAt, so the count
    // and the output agree.
    int64_t total = 0;
    for (const unsigned short* p = text; *p;) {
        int units;
        total += EncodeAt(p, bytes, &units);
        p += units;
    }
    Reserve(static_cast<int>(total) + 1);
    T* out = GetData();
    int n = 0;
    for (const unsigned short* p = text; *p;) {
        int units;
        int k = EncodeAt(p, bytes, &units);
        // One UTF-8 byte per element whatever T is, so a 16-bit string also ends up holding bytes,
        // not UTF-16 units.
        for (int i = 0; i < k; ++i) out[n++] = static_cast<T>(bytes[i]);
        p += units;
    }
    SetLength(n);
}

template <typename T>
void cQStringTmpl<T>::SetFromUTF8(const char* text) {
    // The mirror of SetFromUTF16's check: here only an 8-bit string can be handed its own text.
    if constexpr (kIs8Bit) {
        if (text && PointsIntoBlock(text)) {
            cQStringTmpl copy(text);
            SetFromUTF8(copy.GetData());
            return;
        }
    }
    MakeEmpty();
    if (!text) text = "";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    // Every byte before the terminator is non-zero, and a sequence stops at the
    // terminator, so runs of eight ASCII bytes can be taken whole up to `bytes`.
    const size_t bytes = std::strlen(text);
    int64_t total = 0;
    for (size_t i = 0; i < bytes;) {
        // The bound comes first, so the eight-byte read never passes the end of the text.
        if (i + 8 <= bytes && IsAsciiWord(s + i)) {
            i += 8;
            total += 8;
            continue;
        }
        if (s[i] < 0x80) {
            ++i;
            ++total;
            continue;
        }
        unsigned v;
        i += Decode(s + i, &v);
        unsigned short units[2];
        // Has to count as the second pass writes: one element per character in an 8-bit string,
        // otherwise as many units as the character takes.
        total += kIs8Bit ? 1 : EncodeUTF16Units(v, units);
    }
    Reserve(static_cast<int>(total) + 1);
    T* out = GetData();
    int n = 0;
    for (size_t i = 0; i < bytes;) {
        if (i + 8 <= bytes && IsAsciiWord(s + i)) {
            for (int k = 0; k < 8; ++k) out[n + k] = static_cast<T>(s[i + k]);
            i += 8;
            n += 8;
            continue;
        }
        if (s[i] < 0x80) {
            out[n++] = static_cast<T>(s[i++]);
            continue;
        }
        unsigned v;
        i += Decode(s + i, &v);
        if constexpr (kIs8Bit) {
            // An 8-bit string keeps the low byte of each character: U+00E9 becomes E9, and U+20AC
            // becomes AC.
            out[n++] = static_cast<T>(v & 0xFF);
        } else {
            n += EncodeUTF16Units(v, out + n);
        }
    }
    SetLength(n);
}

template <typename T>
void cQStringTmpl<T>::SetFromLatin1(const char* text) {
    if constexpr (kIs8Bit) {
        if (text && PointsIntoBlock(text)) {
            cQStringTmpl copy(text);
            SetFromLatin1(copy.GetData());
            return;
        }
    }
    MakeEmpty();
    if (!text) text = "";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int64_t total = 0;
    // Bytes from 0x80 up need two UTF-8 bytes each, so the result is at most twice as long as the
    // text.
    for (const unsigned char* p = s; *p; ++p) total += *p < 0x80 ? 1 : 2;
    Reserve(static_cast<int>(total) + 1);
    T* out = GetData();
    int n = 0;
    for (const unsigned char* p = s; *p; ++p) {
        if (*p < 0x80) {
            out[n++] = static_cast<T>(*p);
        } else {
            // E9 becomes C3 A9. Two bytes are always enough, since Latin-1 ends at 0xFF, below the
            // three-byte range.
            out[n++] = static_cast<T>(0xC0 | (*p >> 6));
            out[n++] = static_cast<T>(0x80 | (*p & 0x3F));
        }
    }
    SetLength(n);
}

// The template bodies are in a source file, so other files can link only to the element types
// instantiated here. A new conversion defined above needs its line in this macro.
#define VF_INSTANTIATE_ENCODING(T)                                                     \
    template int cQStringTmpl<T>::EncodeUTF8Char(unsigned int, unsigned char*);        \
    template int cQStringTmpl<T>::UTF8SequenceLength(unsigned char);                   \
    template int cQStringTmpl<T>::DecodeUTF8Char(const unsigned char*, unsigned int*); \
    template void cQStringTmpl<T>::SetFromUTF16(const unsigned short*);                \
    template void cQStringTmpl<T>::SetFromUTF8(const char*);                           \
    template void cQStringTmpl<T>::SetFromLatin1(const char*);
VF_INSTANTIATE_ENCODING(char)
VF_INSTANTIATE_ENCODING(unsigned short)
#undef VF_INSTANTIATE_ENCODING
