// Unicode normalisation of 16-bit text: combining-mark weights, canonical
// decomposition, mark reordering, composition and mark stripping, over tables
// generated from the Unicode Character Database (version 6.1, BMP only).
//
// Index words are reduced to base letters with StripMarks; Hebrew and Greek
// spans are decomposed and their marks ordered with DecomposeAndReorder before
// the legacy font conversions look at them. Hangul syllables are neither
// decomposed nor composed. Every operation answers a new string and leaves its
// argument alone; the forms that take an out string reuse its buffer, so a
// caller that keeps one allocates nothing once it has grown.
#pragma once

#include <cstdint>

#include "classlib/QString.h"

// Weight of a combining mark (canonical combining class x 10, with Greek
// overrides for language 535); 0 for a character that is not a combining mark.
uint32_t MarkWeight(unsigned short ch, unsigned short languageId);

// Full canonical decomposition of one character. Characters below 256 stay as
// they are unless belowFirstPageToo is set.
cQString16 DecomposeChar(unsigned short ch, bool belowFirstPageToo = false);
// Every character replaced by its full decomposition (below 256 left composed).
cQString16 DecomposeString(const cQString16& text);
// The marks of each run between two non-marks put in weight order (stable, so
// marks of equal weight keep their order); non-marks never move.
cQString16 ReorderMarks(const cQString16& text, unsigned short languageId);
cQString16 DecomposeAndReorder(const cQString16& text, unsigned short languageId);
// The same from text[0, length) into out (which must not hold the text).
void DecomposeAndReorder(const unsigned short* text, int length, unsigned short languageId,
                         cQString16& out);
// Canonical composition of a starter with the marks that follow it (after
// ReorderMarks); a mark composes only when its weight is above the weight of the
// character before it.
cQString16 ComposeString(const cQString16& text, unsigned short languageId);
// Combining marks removed and every other character reduced to the first
// character of its full decomposition: "é" and "e" + U+0301 both become "e".
cQString16 StripMarks(const cQString16& text);
// The same from text[0, length) into out (which must not hold the text).
void StripMarks(const unsigned short* text, int length, cQString16& out);
