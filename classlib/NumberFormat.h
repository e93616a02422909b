// Number formatting and parsing helpers: Roman numerals, length units, a
// locale-free integer parser and an integer square root.
#pragma once

#include <cstdint>

#include "classlib/QString.h"

// out becomes the Roman numeral of 1..3999 (lower-cased when asked); any other
// value gives fifteen X.
void FormatRoman(int value, bool lowerCase, cQString& out);

// out = value x scale in inches, truncated, for the units "in", "cm", "mm",
// "pt" and "pc" (first two characters, any case). A null or unknown unit
// answers false and sets out to 0; a result outside the int range is clamped.
bool LengthToInches(int& out, const char* unit, double value, double scale = 1.0);

// Skips blanks and tabs, takes one sign, then the digits below the base
// ('0'-'9', then 'a'-'z' / 'A'-'Z' for 10-35). The value wraps to 32 bits.
// end (when given) points after the last digit, or at text when there is none;
// a null text or a base outside 2..36 gives 0.
int32_t ParseLong(const char* text, const char** end, int base);

// The largest r with r x r <= value.
uint32_t IntSqrt(uint32_t value);
