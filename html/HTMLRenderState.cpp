/*
 * Puts the page state back to its starting values and steps two kinds of text counter, each
 * working from the last character towards the first and carrying leftwards.
 */
#include "html/HTMLRenderState.h"

void cHTMLRenderState::Reset() {
    spanState = divisionState = kClosed;
    spanClass.MakeEmpty();
    verseId.MakeEmpty();
    spanCounter.MakeEmpty();
    notes.MakeEmpty();
    noteId = "A";
    pendingMapBlocks.RemoveAll();
    largestImageWidth = 0;
    isABible = 0;
    firstSection = 0;
    sectionStarts.RemoveAll();
    showVerseSyncs = 0;
    translationAbbrev = "KJV";
    languageId = 1033;
    verseNumbersOnOwnLine = 0;
    interlinearBlock = 0;
    displayedMapBlocks.RemoveAll();
    spanDepth = divisionDepth = 0;
    spanInsideDivision = false;
}

void NextLetterId(cQString& id) {
    for (int i = id.GetLength() - 1; i >= 0; --i) {
        const int c = id.GetAt(i);
        if (c >= 'A' && c < 'Z') {
            id.SetAt(i, static_cast<char>(c + 1));
            return;
        }
        // A "Z" wraps to "A" and the loop carries into the letter before it: "AZ" becomes "BA".
        id.SetAt(i, 'A');
    }
    // Every letter was a "Z" (or the id was empty): one letter more.
    id.Insert(0, 'A');
}

void NextBase36(cQString& counter) {
    if (counter.IsEmpty()) {
        counter = "1";
        return;
    }
    for (int i = counter.GetLength() - 1; i >= 0; --i) {
        const int c = counter.GetAt(i);
        if (c == 'Z') {
            counter.SetAt(i, '0');
            continue;
        }
        counter.SetAt(i, c == '9' ? 'A' : static_cast<char>(c + 1));
        return;
    }
    // Getting here means each digit was "Z" and is now "0": "ZZ" has become "00" and ends as
    // "100".
    counter.Insert(0, '1');
}
