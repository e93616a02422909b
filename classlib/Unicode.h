// Unicode normalisation of 16-bit text: combining-mark weights, canonical
// decomposition, mark reordering, composition and mark stripping, over tables
// generated from the Unicode Character Database (version 6.1, BMP only).
#pragma once

#include <cstdint>

// Weight of a combining mark (canonical combining class x 10, with Greek
// overrides for language 535); 0 for a character that is not a combining mark.
uint32_t MarkWeight(unsigned short ch, unsigned short languageId);
