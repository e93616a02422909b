// The built-in Unicode 6.1 tables behind Unicode.cpp (BMP only), generated into
// classlib/generated/UnicodeTables.cpp by scripts/gen_unicode_tables.py.
#pragma once

#include <cstdint>

// One combining mark: weight = canonical combining class x 10. A row with a
// language other than 0 overrides the weight for that language and directly
// follows the code's language-0 row.
struct sMarkWeightRow {
    unsigned short code;
    uint32_t weight;
    unsigned short language;
};

// One canonical one-step decomposition; the mapping is the 0-terminated text
// at kDecompositionPool + offset.
struct sDecompositionRow {
    unsigned short code;
    unsigned short offset;
};

// One primary composite and its two-character decomposition.
struct sCompositionRow {
    unsigned short first;
    unsigned short second;
    unsigned short composite;
};

inline constexpr int kMarkWeightCount = 608;
inline constexpr int kDecompositionCount = 1486;
inline constexpr int kCompositionCount = 928;
// Longest full canonical decomposition of one character (U+1F82 and its kin).
inline constexpr int kMaxDecompositionLength = 4;

extern const sMarkWeightRow kMarkWeights[kMarkWeightCount];  // by code, then language
extern const unsigned short kDecompositionPool[];
extern const sDecompositionRow kDecompositions[kDecompositionCount];  // by code
extern const sCompositionRow kCompositions[kCompositionCount];        // by first, then second
