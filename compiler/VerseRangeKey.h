// Verse-range keys: the words of the verse index (VIDX) and of the
// commentary verse syncs (VSYN). A key is lower-case hexadecimal, two digits
// a value: the name number, chapter and verse of a range's start and, for a
// range of more than one verse, those of its end, an open end chapter or
// verse written "ff". John 3:16 is 2b0310; the whole of John 3 is
// 2b03012b03ff.
#pragma once

#include "bibleref/BibleReference.h"
#include "classlib/QString.h"

// The key of one range; empty when its start cannot be unpacked.
void VerseRangeKey(cQString& key, const BibleRange* range);
