#include "compiler/MetaTags.h"

#include <cstring>

#include "bibleref/BibleRef.h"

int KnownTranslationNumber(const char* abbreviation) {
    if (!abbreviation || !*abbreviation) return 0;
    int position = 0, number = 0;
    if (!MatchTranslationAbbrev(abbreviation, position, number)) return 0;
    return static_cast<size_t>(position) == std::strlen(abbreviation) ? number : 0;
}
