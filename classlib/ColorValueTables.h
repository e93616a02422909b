// The built-in tables behind cColorValue: named-colour rows (row id = index),
// the 18-row short table of the basic HTML colours, the rows sorted by RGB
// value for FindRowByRGB, and the lower-case CSS keywords sorted for
// FindCSSName (grey spellings share their gray rows; no cyan or magenta).
#pragma once

struct sColorRow {
    int row;
    unsigned int rgb;
    const char* name;
};

struct sColorReverseRow {
    unsigned int rgb;
    int row;
};

struct sColorKeyword {
    const char* keyword;
    int row;
};

inline constexpr int kColorRowCount = 141;
inline constexpr int kShortColorRowCount = 18;
inline constexpr int kColorReverseRowCount = 139;
inline constexpr int kColorKeywordCount = 146;

extern const sColorRow kColorRows[kColorRowCount];
extern const sColorRow kShortColorRows[kShortColorRowCount];
extern const sColorReverseRow kColorReverseRows[kColorReverseRowCount];
extern const sColorKeyword kColorKeywords[kColorKeywordCount];
