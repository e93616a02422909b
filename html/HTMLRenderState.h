// cHTMLRenderState: the state of one run of a renderer over stored trees.
// The stored-section renderer (tools/StoredSectionRenderer.h) keeps its verse
// spans and divisions, note ids, pending image maps and page facts here; the
// display renderer (html/DisplayRenderer.h) uses the span members and its own
// members at the end. The caller owns it and resets it between pages.
#pragma once

#include <cstdint>

#include "classlib/QIntArray.h"
#include "classlib/QString.h"

class cHTMLRenderState {
public:
    // Span and division states.
    enum : int {
        kClosed = 0,  // none open
        kOpen = 1,    // open
        kReopen = 2,  // closed at an element's end; reopened before more content
    };

    cHTMLRenderState() { Reset(); }
    cHTMLRenderState(const cHTMLRenderState&) = delete;
    cHTMLRenderState& operator=(const cHTMLRenderState&) = delete;

    void Reset();

    int spanState = kClosed;
    int divisionState = kClosed;
    cQString spanClass;
    cQString verseId;
    // Base-36 counter (upper-case digits) that keeps the ids of one verse's
    // reopened spans distinct; empty after a new verse.
    cQString spanCounter;
    // Translator's notes collected for the end of the page.
    cQString notes;
    cQString noteId;
    // Block numbers of image maps to render after the page.
    cQInt32Array pendingMapBlocks;
    int largestImageWidth = 0;
    uint8_t isABible = 0;
    int firstSection = 0;
    // Start blocks of the page's sections (books that are not Bibles).
    cQInt32Array sectionStarts;

    // ---- the display renderer's own members ---------------------------------
    uint8_t showVerseSyncs = 0;
    cQString translationAbbrev;
    uint16_t languageId = 1033;
    uint8_t verseNumbersOnOwnLine = 0;
    uint8_t interlinearBlock = 0;
    // Block numbers of the image maps the display renderer has written since
    // the reset: each is written once.
    cQInt32Array displayedMapBlocks;

    // Where the open span and division were opened: the depth of open
    // elements then, so an element that encloses them closes them first.
    int spanDepth = 0;
    int divisionDepth = 0;
    bool spanInsideDivision = false;
};

// The next id of a run of letter ids: "A" ... "Z", "AA", "AB" ... "AZ", "BA".
void NextLetterId(cQString& id);
// The next value of a base-36 counter in upper-case digits ("" -> "1").
void NextBase36(cQString& counter);
