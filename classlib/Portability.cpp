/*
 * Puts null checks and size limits in front of the C library's memory and string calls, and sends
 * case and character tests to the string classes' own tables. The bounded copies all end in
 * SafeStrNCpy, which does the cutting and terminating. The comparisons share one rule for nulls
 * and answer exactly -1, 0 or 1.
 */
#include "classlib/Portability.h"

#include <climits>
#include <cstring>

#include "classlib/QString.h"

namespace {

// A char widened with its sign (-128..-1) is taken as its byte value; -1 for
// anything that is neither a byte nor a UTF-16 unit.
int CharValue(int c) {
    // Where char is signed, byte 0xE9 arrives as -23; the mask turns it back into 233.
    if (c < 0 && c >= -128) return c & 0xFF;
    return c >= 0 && c <= 0xFFFF ? c : -1;
}

// Unsigned, so that bytes from 0x80 up sort after ASCII rather than before it.
unsigned char FoldByte(char c) {
    return static_cast<unsigned char>(cQString::FoldCase(c));
}

// The C comparisons promise just the sign of their answer, not its size.
int Sign(int d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

}  // namespace

void* MemMove(void* destination, const void* source, size_t count) {
    if (!destination || !source) return nullptr;
    return std::memmove(destination, source, count);
}

void* MemCopy(void* destination, const void* source, size_t count) {
    if (!destination || !source) return nullptr;
    return std::memmove(destination, source, count);  // overlap-safe on purpose
}

void* MemSet(void* buffer, int byte, size_t count) {
    if (!buffer) return nullptr;
    return std::memset(buffer, byte, count);
}

void ReverseBytes(void* buffer, int n) {
    if (!buffer || n < 2) return;
    auto* p = static_cast<unsigned char*>(buffer);
    // With an odd n the indexes meet on the middle byte, which stays where it is.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

size_t SafeStrLen(const char* text) {
    return text ? std::strlen(text) : 0;
}

char* SafeStrCpy(char* destination, size_t size, const char* source) {
    // The largest size_t stands for no limit on the source, leaving the destination's size as the
    // bound.
    return SafeStrNCpy(destination, size, source, static_cast<size_t>(-1));
}

char* SafeStrNCpy(char* destination, size_t size, const char* source, size_t count) {
    if (!destination || !source || size == 0) return nullptr;
    // n + 1 keeps a byte for the terminator: "hello" into size 4 gives "hel". The count is tested
    // before the source is read, so a source of count bytes needs no terminator.
    size_t n = 0;
    while (n + 1 < size && n < count && source[n]) ++n;
    std::memmove(destination, source, n);
    destination[n] = 0;
    return destination;
}

char* SafeStrCat(char* destination, size_t size, const char* source) {
    if (!destination || !source || size == 0) return nullptr;
    // Bounded by size, so an unterminated destination is not read past its end.
    const size_t used = strnlen(destination, size);
    if (used == size) {
        // Not terminated within its size: terminate it rather than append.
        destination[size - 1] = 0;
        return destination;
    }
    // With size 8 and 5 bytes used, 3 are left: two more characters and the terminator.
    SafeStrNCpy(destination + used, size - used, source, static_cast<size_t>(-1));
    return destination;
}

const char* SafeStrStr(const char* text, const char* find) {
    if (!text || !find) return nullptr;
    return std::strstr(text, find);
}

int SafeAtoi(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (IsSpaceChar(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Holding the value at INT_MAX + 1 keeps a long run of digits from overflowing, yet leaves
        // room for INT_MIN, whose magnitude is one above INT_MAX.
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int SafeStrCmp(const char* a, const char* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return Sign(std::strcmp(a, b));
}

int SafeStrCaseCmp(const char* a, const char* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    for (;; ++a, ++b) {
        const unsigned char x = FoldByte(*a), y = FoldByte(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int SafeStrNCmp(const char* a, const char* b, size_t count) {
    // Nulls are settled before count matters, so a null differs from a text even when count is 0.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return Sign(std::strncmp(a, b, count));
}

int ToLowerChar(int c) {
    return cQString::ToLower(c) & 0xFF;
}

int ToUpperChar(int c) {
    return cQString::ToUpper(c) & 0xFF;
}

bool IsLowerChar(int c) {
    c = CharValue(c);
    // CharValue answers -1 for values outside its range; they are refused here before the table is
    // asked.
    return c >= 0 && cQString16::IsLower(c);
}

bool IsUpperChar(int c) {
    c = CharValue(c);
    return c >= 0 && cQString16::IsUpper(c);
}

bool IsSpaceChar(int c) {
    // Tab to carriage return are the consecutive codes 9 to 13.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsPunctChar(int c) {
    c = CharValue(c);
    return c >= 0 && cQString16::IsPunct(c);
}

bool IsDigitChar(int c) {
    return c >= '0' && c <= '9';
}
