// The pieces of the dump's SectionText and PageText sections: how sections
// group into pages, the two render configurations, rendering a range of
// sections through the stored-section renderer, the plain text of a section
// (its words, without tags or punctuation) and the HTML of a page for a web
// reader, with its links rewritten, its Strong's numbers linked and its
// translator's notes at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/ColorValue.h"
#include "classlib/QString.h"
#include "html/HTMLRenderConfiguration.h"
#include "html/HTMLRenderState.h"
#include "tools/StoredSectionRenderer.h"

class cBkBookReader;
class cDumpCVM;

// Link variants: 0 PageText (links call a script function), 1 PageTextEx
// (plain links); the variant is the configuration's layout too.
enum : int { kPageTextScript = 0, kPageTextPlain = 1 };

// Whether a section starts a page after the one before it. One rule per
// writer: a Bible's last-seen book and chapter start at verse-sync record 1.
class cPageRule {
public:
    explicit cPageRule(cBkBookReader& reader);
    // Section n (n >= 1) starts a new page after section n - 1.
    bool StartsPage(uint32_t n);

private:
    cBkBookReader& reader_;
    bool bible_ = false;
    bool dated_ = false;
    int lastBook_ = 0;
    int lastChapter_ = 0;
    std::vector<uint32_t> dayStarts_;  // sorted first sections of the dates
};

// A configuration with the values its options point to.
struct cSectionTextConfiguration {
    explicit cSectionTextConfiguration(uint16_t language);
    cHTMLRenderConfiguration config;
    bool on = true;
    bool off = false;
    uint16_t language;
};

struct cPageTextConfiguration {
    // hideStrongs: the book names no Strong's dictionary, so its numbers
    // would have nothing to link to.
    cPageTextConfiguration(uint16_t language, int variant, int publisherID, int bookID,
                           bool hideStrongs);
    cHTMLRenderConfiguration config;
    bool on = true;
    bool off = false;
    bool hideStrongs;
    uint16_t language;
    cQString empty;
    cQString imageExtension;
};

// Renders sections first..last (1 <= first <= last) of the book into out
// (appended) with the state and configuration. False when a block cannot be
// read (out keeps what was rendered).
bool RenderSectionRange(cBkBookReader& reader, uint32_t first, uint32_t last,
                        cHTMLRenderState& state, const cHTMLRenderConfiguration& config,
                        cQString& out);

// The section's rendered HTML made plain text, in place: for a Bible only the
// verse spans' text; tags removed and references decoded; one blank at each
// end; punctuation, symbols and controls blanks except inside words; blanks
// collapsed; apostrophes doubled.
void MakePlainSectionText(cQString& text, bool bible);

// Advances position past the next word of a UTF-8 text; false when it is
// already at or past length.
bool NextWordBoundary(const char* text, int length, int* position);

// The HTML of one page for a web reader, from the rendered text: links
// rewritten, blanks collapsed, Strong's numbers linked (with strongs null,
// none), quotes escaped for the row, the notes (escaped likewise) after
// "<hr>", no word-start markers.
struct cStrongsLinks {
    cQString greek;  // the link beginnings, up to the number
    cQString hebrew;
};
void MakePageHTML(const cStoredBookFacts& book, cQString& page, const cQString& notes, int variant,
                  const cStrongsLinks* strongs);
// The link beginnings of a book that names a Strong's dictionary; false
// (and nothing made) when it names none.
bool MakeStrongsLinks(cBkBookReader& reader, int variant, cStrongsLinks& out);

// Rewrites the href values of the links in an HTML text for a web reader:
// bible: links to bible.asp, sync: and book: links to book.asp, section
// numbers to the book's own sections. A value whose closing quote is
// missing ends the rewriting there.
void RewriteLinksForWeb(const cStoredBookFacts& book, cQString& text, int variant);
// The same for the dump's open book (nothing without one).
void RewriteLinksForWeb(cDumpCVM& dump, cQString& text, int variant);

// Percent-escapes every byte below 32 or from 127 and each of
// !*'();:@&=+$,/?%#[] "<>{}|^~` as two upper-case hexadecimal digits, then
// doubles every backslash.
void URLEncode(cQString& text);

// Keeps only what stands inside the spans whose class begins "HL_" (without
// those spans' own tags); a text without them becomes empty.
void KeepHighlightSpans(cQString& text);
