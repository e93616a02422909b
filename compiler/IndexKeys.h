// The two keys the book indexes beside each word: the index form handed to
// the stemmer and the phonetic key (a variant of Metaphone) of English words.
// Both reuse buffers of their own, so a key costs no allocation once they
// have grown.
#pragma once

#include "classlib/QString.h"

// The word lower-cased; for English (1033) also stripped of its marks (each
// other character reduced to the first of its decomposition) and cut at its
// first apostrophe ("don't" gives "don").
void NormalizeIndexWord(cQString& out, const cQString& word, int languageId);

// The phonetic key of a word: upper-case letters and the digit '0'; empty when
// the word holds no letter. Callers lower-case it before counting it.
void MakeMetaphoneKey(cQString& out, const cQString& word);
