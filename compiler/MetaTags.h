// The book information read from the source's meta tags: the `ls_` meta
// elements of the head read into cBookInfo (ProcessMetaTags), the word
// attributes they define, the Bible-book list (ParseBibleBooks), the checks
// that follow them, and the start date of a date-synced book.
//
// Contents are stored with every non-ASCII character written as its character
// reference, so the book's general information holds 7-bit text. A meta
// element the build accepts is taken out of the tree; one that was reported
// stays in the head, and the head is stored with the book as it is left.
#pragma once

#include <cstdint>

#include "classlib/QString.h"
#include "compiler/BookInfo.h"
#include "compiler/BuildHost.h"

class cBkDateSyncStg;
class cBkGenInfoStg;
class cHTMLTagElement;

// The book text holds a token's word attribute in one byte.
constexpr int kMaxWordAttributes = 256;

// The number of the translation whose abbreviation in the Bible reference
// tables matches the whole text (ignoring case, the first row that matches
// winning, as the reference parser finds them); 0 when none does.
int KnownTranslationNumber(const char* abbreviation);

inline bool IsKnownTranslation(const char* abbreviation) {
    return KnownTranslationNumber(abbreviation) != 0;
}

// Reads the meta elements of the head (the first child of headRoot, when it
// is a `head` element) into info, removes those accepted and then an emptied
// head, and logs the rest.
void ProcessMetaTags(cHTMLTagElement* headRoot, cBookInfo& info, cBuildHost& host);

// An `ls_biblebooks` content: one translation abbreviation, or items
// "Book (TR)" separated by ",". True with the content replaced by the book
// numbers, decimal, joined by ","; false with it replaced by the reason.
bool ParseBibleBooks(cQString& content);

// The checks right after the meta tags: for a Bible the reference tables
// back to their built-in state and the Bible-book list weighed against the
// book's own abbreviation, the list dropped in a book that is not a Bible,
// the required meta information, and for a Bible with its own book list the
// registration of its translation.
void CheckMetaInformation(cBookInfo& info, cBuildHost& host);

// The book information into the book's general information (INFO), which
// is attached for writing: every text, id and flag, the language, the word
// attributes, and for a Bible the versions of the reference tables as they
// stand and its own book list. options and syncType are lower-cased on the
// way. The reader version is set at the end of the build.
void FillGeneralInfo(cBookInfo& info, cBkGenInfoStg& stg);

// The start date "month/day/year" ("/", "." or "-" between the parts) into
// DATE; a malformed or impossible date is logged instead.
void SetStartDate(const cBookInfo& info, cBkDateSyncStg& dateSync, cBuildHost& host);
