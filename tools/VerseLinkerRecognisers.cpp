// The recognisers of the Verse Linker and its word lists. The step loop asks
// them in a fixed order at the head of lineRest; each one that takes text
// copies it (unchanged, linked, or as a proposal) and answers true.
//
// Until the recognisers are written, none of them takes anything, the word
// lists are empty, and proposals come only from ls_prelink markers.
#include "tools/VerseLinker.h"

void cVerseLinker::LoadWordLists(uint16_t) {
    for (auto* list : {&falseBookWords, &dateWords, &measureWords, &pageWords, &clockWords,
                       &chapterWords, &separatorWords, &rangeWords, &verseWords, &otherWorks})
        list->RemoveAll();
}

bool cVerseLinker::SkipFalseBook() {
    return false;
}
bool cVerseLinker::SkipLargeNumber() {
    return false;
}
bool cVerseLinker::SkipDate() {
    return false;
}
bool cVerseLinker::SkipMeasure() {
    return false;
}
bool cVerseLinker::SkipOtherWork() {
    return false;
}
bool cVerseLinker::SkipAttrNumber() {
    return false;
}
bool cVerseLinker::SkipPageNumber() {
    return false;
}
bool cVerseLinker::SkipClockTime() {
    return false;
}
bool cVerseLinker::SkipParenNumber() {
    return false;
}
bool cVerseLinker::LinkFullReference(const char*, int, bool) {
    return false;
}
bool cVerseLinker::ProposeChapterLink(bool&) {
    return false;
}
bool cVerseLinker::ProposeVerseLink(bool&) {
    return false;
}
