// What the CSV loaders need of the tables beyond BibleRef.h: setting versions
// and replacing the two plain arrays. Only BibleRef.cpp and the loaders use it.
#pragma once

#include <cstdint>

#include "bibleref/BibleRef.h"

// Per-list versions behind the shared name-list version: a list accepts a
// loaded section newer than its own version, so loading the English list does
// not block the Spanish list of the same export.
uint32_t BookNameListVersionOf(int languageId);
void SetBookNameListVersion(int languageId, uint32_t version);
void SetTranslationListVersion(uint32_t version);
void SetBibleBooksVersion(uint32_t version);
void SetBookCategoriesVersion(uint32_t version);
void SetVerseMapVersion(uint32_t version);

// The table takes the array (count entries followed by its terminator, made
// with new[]) and frees the previous one unless it is the built-in one.
void ReplaceBookNumToNameNum(unsigned char* entries, int count, uint32_t version);
void ReplaceTotalOrderOnBookNumber(int32_t* entries, int count, uint32_t version);
