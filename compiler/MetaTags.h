// The book information read from the source's meta tags.
#pragma once

// The number of the translation whose abbreviation in the Bible reference
// tables matches the whole text (ignoring case, the first row that matches
// winning, as the reference parser finds them); 0 when none does.
int KnownTranslationNumber(const char* abbreviation);

inline bool IsKnownTranslation(const char* abbreviation) {
    return KnownTranslationNumber(abbreviation) != 0;
}
