#include "compiler/MetaTags.h"

#include <cstring>

#include "bibleref/BibleRef.h"

bool IsKnownTranslation(const char* abbreviation) {
    if (!abbreviation || !*abbreviation) return false;
    int position = 0, number = 0;
    return MatchTranslationAbbrev(abbreviation, position, number) &&
           static_cast<size_t>(position) == std::strlen(abbreviation);
}
