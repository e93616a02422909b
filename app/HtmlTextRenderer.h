// HtmlTextRenderer: an HTML page as text for a terminal, the command line's
// way of showing what the web view would. Headings stand on lines of their own
// (the top two levels underlined; bold on a terminal), paragraphs are wrapped,
// list items carry bullets or numbers, pre text is kept as written (indented
// by four columns), tables are set in columns (the widest wrapping to fit the
// line; one wider than any terminal, as rows of cells), and a link to another
// page is followed by its URL in angle brackets. Character references are
// decoded as the engine decodes them. The head, scripts and styles are left
// out, but a help page's table of contents (its script's "var data = " array)
// is shown, indented by level.
//
// Alongside the text the renderer says on which line each id and heading
// starts, so that a viewer can open the text at a topic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vf {

struct HtmlTextOptions {
    size_t width = 80;      // paragraphs wrap to this many columns
    bool terminal = false;  // headings in bold
    // Bounds that keep the text of any page (a feed's notes are outside
    // input) within a small multiple of the page's size:
    // lists, quotes and definitions nested deeper than this indent no further
    // (deeper ones are set at the margin of the last level that does);
    size_t indentLevels = 10;
    // a table that, with its columns as narrow as they may go, is wider than
    // this and than the line is set as rows of cells: each row one wrapped
    // paragraph of its cells, two blanks between them;
    size_t widestTable = 256;
    // the text ends after the whole lines that fit in this many bytes (the
    // ids and headings of those lines kept), and the rest of the page is not
    // read (0: no limit).
    size_t maxTextBytes = 0;
};

struct RenderedHtmlText {
    struct Heading {
        int level;
        size_t line;  // from 0
    };
    std::string text;
    bool cut = false;  // the text stops at maxTextBytes
    std::vector<Heading> headings;
    // Every id (and anchor name) of the page with the line where its element
    // starts, in page order.
    std::vector<std::pair<std::string, size_t>> ids;

    // The line of an id; false when the page has none of that name.
    bool LineOfId(std::string_view id, size_t* line) const;
    // The lines of the id's section: from its line through the line before the
    // next heading of the same level or a higher one, the level being that of
    // the first heading at or after the id (none: to the end).
    std::string SectionOfId(std::string_view id) const;
};

RenderedHtmlText RenderHtmlAsText(std::string_view html, const HtmlTextOptions& options = {});

// Just the text (the web view's renderer when no topic matters).
std::string HtmlAsText(const std::string& html);

// The widths of a table's columns (their widest cells) made to fit in
// available columns: the widest column gives up one column at a time, the
// leftmost of equally wide ones first, until the sum fits or no column is
// wider than 12. Worked out at once, so a table of any number of columns
// costs little.
void FitColumnWidths(std::vector<size_t>& widths, size_t available);

// A text from outside (a feed's title or link) as one line a terminal shows
// as written: tabs and line ends become blanks, and the other control
// characters (C0, DEL, C1), which would move the cursor or rewrite the screen,
// are left out. The renderer treats page text the same way, keeping its line
// ends and tabs.
std::string TerminalLine(std::string_view text);

}  // namespace vf
