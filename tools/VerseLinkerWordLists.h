// The Verse Linker's built-in word lists: for English and for Spanish, ten
// lists of texts in the order of the linker's members (falseBookWords,
// dateWords, measureWords, pageWords, clockWords, chapterWords,
// separatorWords, rangeWords, verseWords, otherWorks). The tables are made by
// scripts/gen_verselinker_wordlists.py; each ends with an empty text.
#pragma once

namespace verselinker {

constexpr int kWordListCount = 10;

// The lists, in member order.
enum {
    kFalseBookList,
    kDateList,
    kMeasureList,
    kPageList,
    kClockList,
    kChapterList,
    kSeparatorList,
    kRangeList,
    kVerseList,
    kOtherWorkList
};

struct sWordTable {
    const char* const* entries;
    int count;  // not counting the empty text at the end
};

// [0] English, [1] Spanish.
extern const sWordTable kWordTables[2][kWordListCount];

}  // namespace verselinker
