#include "classlib/Utf8Extras.h"

#include <cstdio>
#include <cstring>

#include "classlib/EntityTables.h"

namespace {

constexpr bool IsContinuation(unsigned b) {
    return (b & 0xC0) == 0x80;
}

// Whether element k lies within what may be read; with available -1 the text
// ends at its first 0 element, which no earlier check has passed over.
template <typename T>
bool Readable(const T* p, int k, int available) {
    return available < 0 ? p[k] != 0 || k == 0 : k < available;
}

void DumpBuffer(const unsigned char* bytes, int available) {
    std::fputs("DumpBuffer:\r\n", stderr);
    for (int k = 0; k < 10; ++k) {
        if (available < 0 ? bytes[k] == 0 : k >= available) break;
        char bits[9];
        for (int b = 0; b < 8; ++b) bits[b] = (bytes[k] & (0x80 >> b)) ? '1' : '0';
        bits[8] = 0;
        std::fprintf(stderr, "  C = %c, %s\r\n", bytes[k], bits);
    }
}

template <typename T>
int UncheckedDecode(const T* p, unsigned* value, int available) {
    *value = 0;
    if (!p || available == 0) return 0;
    const unsigned lead = p[0] & 0xFF;
    const int n = cQString::UTF8SequenceLength(static_cast<unsigned char>(lead));
    *value = lead;
    if (n == 1) return 1;
    for (int k = 1; k < n; ++k)
        if (!Readable(p, k, available)) return 1;
    unsigned v = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int k = 1; k < n; ++k) v = (v << 6) | (p[k] & 0x3F);
    *value = v;
    return n;
}

}  // namespace

int EncodeUTF8CodePoint(unsigned int cp, char* out) {
    if (cp <= 0xFFFF) return cQString::EncodeUTF8Char(cp, reinterpret_cast<unsigned char*>(out));
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

bool IsCompleteUTF8Sequence(const unsigned char* bytes, int available) {
    if (!bytes || available == 0) return false;
    const unsigned char lead = bytes[0];
    if (lead >= 0xF8) {
        DumpBuffer(bytes, available);
        return false;
    }
    const int n = cQString::UTF8SequenceLength(lead);
    for (int k = 1; k < n; ++k)
        if (!Readable(bytes, k, available) || !IsContinuation(bytes[k])) return false;
    return true;
}

bool IsCompleteUTF8Sequence(const unsigned short* elements, int available) {
    if (!elements) return false;
    unsigned char bytes[4];
    int n = 0;
    while (n < 4 && (available < 0 ? elements[n] != 0 : n < available)) {
        bytes[n] = static_cast<unsigned char>(elements[n] & 0xFF);
        ++n;
    }
    return IsCompleteUTF8Sequence(bytes, n);
}

int DecodeUTF8CharUnchecked(const unsigned char* bytes, unsigned int* value, int available) {
    unsigned v;
    const int n = UncheckedDecode(bytes, &v, available);
    if (value) *value = v;
    return n;
}

int DecodeUTF8CharUnchecked(const unsigned short* elements, unsigned int* value, int available) {
    unsigned v;
    const int n = UncheckedDecode(elements, &v, available);
    if (value) *value = v;
    return n;
}

void DecodeEntitiesToUTF8(const char* latin1, cQString& out, bool markup, int length) {
    out.MakeEmpty();
    if (!latin1) return;
    const int n = length < 0 ? static_cast<int>(std::strlen(latin1)) : length;
    if (n == 0) return;
    // Every byte becomes at most two bytes and a reference of k >= 4 bytes at
    // most four, so twice the input always suffices.
    out.Reserve(2 * n + 1);
    char chunk[256];
    int used = 0;
    cEntityScanner<char> references(latin1, n, markup);
    for (int i = 0; i < n;) {
        if (used > static_cast<int>(sizeof chunk) - 4) {
            out.AppendRaw(chunk, used, -1);
            used = 0;
        }
        const unsigned char b = static_cast<unsigned char>(latin1[i]);
        const unsigned cp = b == '&' ? references.CodeAt(i) : 0;
        if (cp) {
            used += EncodeUTF8CodePoint(cp, chunk + used);
            i = references.End();
        } else {
            used += EncodeUTF8CodePoint(b, chunk + used);
            ++i;
        }
    }
    out.AppendRaw(chunk, used, -1);
}

int UTF8SequenceToEntity(const unsigned char* bytes, cQString& out, int available) {
    out.MakeEmpty();
    if (!bytes || available == 0) return 0;
    const int n = cQString::UTF8SequenceLength(bytes[0]);
    if (n < 2 || !IsCompleteUTF8Sequence(bytes, available)) return 0;
    unsigned value;
    DecodeUTF8CharUnchecked(bytes, &value, n);
    out.Reserve(12);
    out = "&#";
    out.FormatInteger(static_cast<int32_t>(value), 10, true);
    out += ';';
    return n;
}
