// The book dump's sections made from the book's text: SectionText (each
// section's plain words with its page number) and PageText / PageTextEx (each
// page's HTML for a web reader), rendered through the stored-section renderer
// on the frame of cDumpSection.
//
// A damaged book can point any number of sections or text nodes into one
// long stretch of text without an end code. Each writer's pass therefore
// decodes at most StoredTextBudgetOf the book: a sound book decodes each
// stretch once per pass and makes a few bytes of text per byte read. Once
// that is spent the row is
// written with what was rendered, the section is reported damaged and ends
// there, whole.
#include <cstdint>

#include "bibleref/DumpCVM.h"
#include "bookformat/BkBookReader.h"
#include "html/HTMLRenderState.h"
#include "html/HTMLTagElement.h"
#include "html/generated/HTMLIds.h"
#include "tools/DumpSection.h"
#include "tools/PageText.h"
#include "tools/StoredSectionRenderer.h"

namespace {

using Escape = cDumpSection::Escape;

// Reports the spent budget (once) and answers whether the section must end.
bool BudgetSpent(cDumpSection& s, const char* section, const char* what, uint32_t at) {
    if (!StoredTextBudgetSpent()) return false;
    cQString message("The book is damaged: ");
    message += section;
    message += ' ';
    message += what;
    message += ' ';
    message.FormatInteger(static_cast<int64_t>(at), 10, true);
    message += " reads more text than the book holds.";
    s.Damaged(message);
    return true;
}

uint16_t BookLanguage(cBkBookReader& reader) {
    return static_cast<uint16_t>(reader.GetGenInfo().GetBookLanguage());
}

}  // namespace

void RewriteLinksForWeb(cDumpCVM& dump, cQString& text, int variant) {
    cBkBookReader* reader = dump.GetReader();
    if (!reader) return;
    if (StoredTreeReader() != reader) OpenStoredTree(reader);
    RewriteLinksForWeb(StoredBookFacts(), text, variant);
}

void cDumpCVM::DumpSectionText(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                               bool chosen) {
    if (m_reader == nullptr) return;
    cBkBookReader& reader = *m_reader;
    cDumpSection s(*this, prefix, "Section Text", "SectionText", nullptr);
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    s.Columns("\"SectionNumber\",\"PageNumber\",\"PlainText\"");

    const uint32_t count = reader.GetSections().GetNumSections();
    const bool bible = reader.GetGenInfo().IsABible();
    cSectionTextConfiguration c(BookLanguage(reader));
    cHTMLRenderState state;
    cPageRule rule(reader);
    cQString text, status;
    text.Reserve(4096);
    SetStoredTextBudget(StoredTextBudgetOf(reader));
    uint32_t page = 1;  // section 1 is page 1, as in PageText
    for (uint32_t n = 1; n < count; ++n) {
        if (n > 1 && rule.StartsPage(n)) ++page;
        text.MakeEmpty();
        // A block that cannot be read ends the range; the row keeps what was rendered.
        RenderSectionRange(reader, n, n, state, c.config, text);
        MakePlainSectionText(text, bible);
        s.BeginRow();
        s.Number(n);
        s.Number(page);
        s.Text(text, Escape::kNone);
        s.EndRow();
        // A line of its own: the command line shows rows at most ten a second.
        status = "SectionText: ";
        status.FormatInteger(static_cast<int64_t>(n), 10, true);
        status += '\n';
        s.Report(status);
        if (BudgetSpent(s, "SectionText", "section", n)) break;
    }
    SetStoredTextBudget(0);
    s.End();
}

void cDumpCVM::DumpPageText(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                            int variant, bool chosen) {
    if (m_reader == nullptr) return;
    cBkBookReader& reader = *m_reader;
    const bool plainLinks = variant == kPageTextPlain;
    const char* name = plainLinks ? "PageTextEx" : "PageText";
    cDumpSection s(*this, prefix, plainLinks ? "Page Text Ex" : "Page Text", name, nullptr);
    if (!s.Begin(chosen)) return;
    s.Identity(publisherID, bookID);
    s.Columns("\"PageNumber\",\"HTMLText\",\"ImageWidth\"");

    cBkSectionStg& sections = reader.GetSections();
    const uint32_t count = sections.GetNumSections();
    const bool bible = reader.GetGenInfo().IsABible();
    const uint16_t language = BookLanguage(reader);
    cStrongsLinks links;
    const bool strongs = MakeStrongsLinks(reader, variant, links);
    cPageTextConfiguration c(language, variant, publisherID, bookID, !strongs);
    cHTMLRenderState state;
    cPageRule rule(reader);
    cQInt32Array mapsDone;
    cQString text;
    text.Reserve(1 << 16);
    SetStoredTextBudget(StoredTextBudgetOf(reader));
    uint32_t page = 1;
    for (uint32_t first = 1; first < count; ++page) {
        state.Reset();
        state.isABible = bible ? 1 : 0;
        state.firstSection = static_cast<int>(first);
        // The page: first and the sections after it up to the next page start.
        uint32_t last = first;
        for (;; ++last) {
            if (!bible) {
                uint32_t block = 0, offset = 0;
                const bool found = sections.GetSection(last, &block, &offset) == kBkOK;
                state.sectionStarts.Add(found ? static_cast<int32_t>(block) : -1);
            }
            if (last + 1 >= count || rule.StartsPage(last + 1)) break;
        }
        text.MakeEmpty();
        RenderSectionRange(reader, first, last, state, c.config, text);
        // The image maps the page uses, each once, and only from a block that
        // is a map.
        mapsDone.RemoveAll();
        while (state.pendingMapBlocks.GetSize() > 0) {
            const int32_t k = state.pendingMapBlocks[0];
            state.pendingMapBlocks.RemoveAt(0);
            if (k < 0 || mapsDone.Find(k) >= 0) continue;
            mapsDone.Add(k);
            cHTMLTagElement* node = SeekStoredBlock(k);
            if (node && node->GetTagId() == kTag_map)
                RenderSectionHTML(node, text, static_cast<uint32_t>(k), 0, static_cast<uint32_t>(k),
                                  0xFFFFFFFFu, language, true, state, c.config);
        }
        MakePageHTML(StoredBookFacts(), text, state.notes, variant, strongs ? &links : nullptr);
        s.BeginRow();
        s.Number(page);
        s.Text(text, Escape::kNone);
        s.Number(state.largestImageWidth);
        s.EndRow();
        if (BudgetSpent(s, name, "page", page)) break;
        first = last + 1;
    }
    SetStoredTextBudget(0);
    s.End();
}
