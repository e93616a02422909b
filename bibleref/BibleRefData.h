// The built-in constants from which the Bible reference tables fill. They are
// the system's reference data, generated from their published listings
// (generated/BibleRefData.cpp) and derived versification data
// (generated/VerseMapData.cpp); read them only through BibleRef.h.
#pragma once

#include <cstdint>

#include "bibleref/BibleRef.h"

// A TranslationList row as a constant: Latin-1 texts, redefinable 0.
struct TranslationConstant {
    const char* Abbreviation;
    const char* Name;
    unsigned char Number;
    unsigned char Preferred;
};

inline constexpr int kEnglishBookNameCount = 274;
inline constexpr int kSpanishBookNameCount = 150;
inline constexpr int kBuiltInBookCount = 166;
inline constexpr int kTranslationRowCount = 52;
inline constexpr int kBibleBooksRowCount = 44;
inline constexpr int kBookCategoryCount = 98;

extern const BookNameEntry kEnglishBookNames[kEnglishBookNameCount];
extern const BookNameEntry kSpanishBookNames[kSpanishBookNameCount];
extern const unsigned char kBookNumToNameNum[kBuiltInBookCount + 1];  // 255 terminated
extern const TranslationConstant kTranslations[kTranslationRowCount];
extern const int16_t* const kBibleBooksRows[kBibleBooksRowCount];  // each -1 terminated
extern const BookCategoryEntry kBookCategories[kBookCategoryCount];
extern const int32_t kTotalOrderOnBookNumber[kBuiltInBookCount + 1];  // -1 terminated

extern const VerseMapEntry kVerseMapRows[];
extern const int kVerseMapRowCount;
