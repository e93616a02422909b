// cBookInfo: what one build knows about its book. The builder keeps one on
// its stack for the whole build: the meta information read from the head's
// `ls_` meta tags, the flags the passes raise as they find features of the
// book, and the state the three passes share while they walk the body.
#pragma once

#include <cstdint>

#include "classlib/LanguageId.h"
#include "classlib/QString.h"

struct cBookInfo {
    // ---- pass state: reset before each pass (ResetPassFields) ---------------
    uint16_t currentLanguage = kLanguageEnglish;  // language in force at the current node
    int32_t currentBlock = -1;                    // current top-level block, -1 before the first
    uint32_t indexingOn = 1;                      // words are indexed
    int32_t sectionCount = 0;                     // sections started so far
    uint8_t linksAllowed = 1;
    cQString linkFormat;  // format of the ls_link being processed
    uint8_t inLink = 0;
    uint32_t blockCount = 0;        // last top-level block seen by Pass 1 (kept between passes)
    uint32_t textSizeEstimate = 0;  // running estimate of the TEXT size (kept between passes)
    uint32_t wordsInBlock = 0;
    uint32_t maxWordsInBlock = 0;  // sets the SYNC data width
    uint8_t inNote = 0;

    // ---- features found during the build (never reset) ---------------------
    uint8_t hasDateSync = 0;
    uint8_t hasWordSync = 0;
    uint8_t hasCommentarySync = 0;
    uint8_t hasImages = 0;
    uint8_t hasStrongsHebrew = 0;
    uint8_t hasStrongsGreek = 0;
    uint8_t hasVerseRefs = 0;
    uint8_t hasHebrew = 0;
    uint8_t hasGreek = 0;
    uint8_t hasTransliteration = 0;
    uint8_t languageSet = 0;  // ls_language named a language other than English
    uint8_t hasImageMaps = 0;
    uint8_t hasLatin = 0;
    uint8_t hasAppHttpLinks = 0;
    uint8_t hasNonBmpImages = 0;

    // ---- meta information ---------------------------------------------------
    cQString abbrev;
    uint8_t isBible = 0;
    uint16_t hebDictPubId = 0;
    uint16_t hebDictBookId = 0;
    uint16_t grkDictPubId = 0;
    uint16_t grkDictBookId = 0;
    cQString strOptions;
    cQString title;
    cQString author;
    cQString copyright;
    cQString publisher;
    cQString city;
    cQString date;
    cQString sortTitle;
    cQString subTitle;
    uint16_t pubId = 0;
    uint16_t bookId = 0;
    uint8_t editionId = 0;
    uint8_t revisionId = 0;
    cQString syncType;
    cQString options;
    cQString namedRanges;
    uint8_t minProgramMajor = 0;
    uint8_t minProgramMinor = 0;
    cQString startDate;
    uint16_t bookLanguage = kLanguageEnglish;
    cQString bibleBooks;
    cQString attributeDefs;

    // The pass state back to its start values; blockCount and
    // textSizeEstimate carry over from one pass to the next.
    void ResetPassFields() {
        currentLanguage = bookLanguage;
        currentBlock = -1;
        indexingOn = 1;
        sectionCount = 0;
        linksAllowed = 1;
        linkFormat.MakeEmpty();
        inLink = 0;
        wordsInBlock = 0;
        maxWordsInBlock = 0;
        inNote = 0;
    }
};
