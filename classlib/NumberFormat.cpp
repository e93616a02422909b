/*
 * Converts between numbers and text or units with plain arithmetic and the string class's
 * character helpers, so the locale plays no part. The functions share no state and can be called
 * in any order.
 */
#include "classlib/NumberFormat.h"

#include <cmath>
#include <limits>

void FormatRoman(int value, bool lowerCase, cQString& out) {
    // The steps must fall in value, with the subtractive pairs among them, since the loop takes
    // the largest that fits. 1994 goes M (994 left), CM (94), XC (4), IV; without the 4 step it
    // would end in IIII.
    static const struct {
        int value;
        const char* text;
    } kSteps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                  {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                  {5, "V"},    {4, "IV"},   {1, "I"}};
    out.MakeEmpty();
    if (value < 1 || value > 3999) {
        out = "XXXXXXXXXXXXXXX";
    } else {
        out.Reserve(16);  // MMMDCCCLXXXVIII, the longest, has 15 letters
        for (const auto& step : kSteps) {
            while (value >= step.value) {
                out += step.text;
                value -= step.value;
            }
        }
    }
    if (lowerCase) out.MakeLower();
}

bool LengthToInches(int& out, const char* unit, double value, double scale) {
    out = 0;
    // The second character is read just when the first is not the terminator.
    if (!unit || !unit[0] || !unit[1]) return false;
    const char a = cQString::FoldCase(unit[0]);
    const char b = cQString::FoldCase(unit[1]);
    double inches = value * scale;
    if (a == 'i' && b == 'n') {
    } else if (a == 'c' && b == 'm') {
        inches /= 2.54;
    } else if (a == 'm' && b == 'm') {
        inches /= 25.4;
    } else if (a == 'p' && b == 't') {
        inches /= 72.27;
    } else if (a == 'p' && b == 'c') {
        // A pica is 12 points, at 72.27 points to the inch: 6 pc at scale 96 is 576 x 12 / 72.27 =
        // 95.6, truncated to 95.
        inches = inches * 12.0 / 72.27;
    } else {
        return false;
    }
    // NaN would fail both range tests below and reach the cast, which is undefined for it; out
    // stays 0 and the unit still counts as known.
    if (std::isnan(inches)) return true;
    if (inches >= static_cast<double>(std::numeric_limits<int>::max())) {
        out = std::numeric_limits<int>::max();
    } else if (inches <= static_cast<double>(std::numeric_limits<int>::min())) {
        out = std::numeric_limits<int>::min();
    } else {
        out = static_cast<int>(inches);
    }
    return true;
}

int32_t ParseLong(const char* text, const char** end, int base) {
    if (end) *end = text;
    if (!text || base < 2 || base > 36) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned, so that overflow wraps instead of being undefined: "4294967295" in base 10 comes
    // out as -1.
    uint32_t value = 0;
    const char* digitsStart = p;
    for (;; ++p) {
        const int digit = cQString::DigitValue(static_cast<unsigned char>(*p));
        if (digit >= base) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    // A sign or blanks without a digit consume nothing, so end still points at text.
    if (p == digitsStart) return 0;
    if (end) *end = p;
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Finds the root bit by bit, with bit running down the powers of 4. For 10 it starts at 4: the
// remainder becomes 6 and root 4; at 1, 6 >= 5 leaves 1 and root 2 + 1 = 3. For 0, bit shifts out
// to 0 and the answer is 0.
uint32_t IntSqrt(uint32_t value) {
    uint32_t root = 0;
    uint32_t bit = 1u << 30;
    while (bit > value) bit >>= 2;
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}
