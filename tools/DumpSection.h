// cDumpSection: one section of the book dump being written, in the shape
// every book section shares:
//
//     *** <name>
//     +++ Header
//     PublisherID=<n>            (GenInfo has its own header instead)
//     BookID=<n>
//     <key>=<value> lines
//     --- End of Header
//     +++ Data
//     "column",...
//     "field",...                each row, each row reported with its label
//     --- End of Data
//
// A writer makes one on the stack after its presence test, calls Begin with
// its chosen flag and, when that answers true, writes the header, the
// columns and the rows, then End. Rows are built in one reused line, so the
// hot loop allocates nothing once it has grown.
//
//     cDumpSection s(dump, prefix, "Table of Contents", "TOC", "TOC: ");
//     if (!s.Begin(chosen)) return;
//     s.Identity(publisherID, bookID);
//     s.HeaderNumber("NumEntries", n);
//     s.Columns("\"Section\",\"Level\"");
//     s.BeginRow(); s.Number(i); s.Number(level); s.EndRow();
//     s.End();
//
// A book found damaged while a section is written (an index past its
// table, an unreadable record) is reported through Damaged: the first
// message of a section is shown, the section counts once as damaged, and
// it is still written as far as it goes. A section that fails to be
// written is left out by End (cDumpCVM::FinishSection); one abandoned
// without End is left out too.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bibleref/DumpCVM.h"
#include "classlib/QString.h"

class cDumpSection {
public:
    // How a text field is escaped.
    enum class Escape {
        kNone,                   // as stored
        kApostrophes,            // every "'" doubled
        kQuotesThenApostrophes,  // every '"' doubled, then every "'"
    };

    // label: the progress label before each row ("TOC: "); null to report
    // no rows (the caller reports what it likes through Report).
    cDumpSection(cDumpCVM& dump, const cQString& prefix, const char* title, const char* name,
                 const char* label);
    ~cDumpSection();
    cDumpSection(const cDumpSection&) = delete;
    cDumpSection& operator=(const cDumpSection&) = delete;

    // Opens the section through cDumpCVM::OpenSection (reported, recorded)
    // and writes its "***" and "+++ Header" lines. True when the section is
    // to be written: chosen and opened.
    bool Begin(bool chosen);

    // "PublisherID=" and "BookID=", unsigned.
    void Identity(uint16_t publisherID, uint16_t bookID);
    void HeaderNumber(const char* key, int64_t value);
    void HeaderText(const char* key, const cQString& value, Escape escape);
    // "--- End of Header", "+++ Data" and the column line (columns without
    // the line feed).
    void Columns(const char* columns);

    void BeginRow();
    void Number(int64_t value);
    void Text(const char* text, int length, Escape escape);
    void Text(const cQString& text, Escape escape) {
        Text(text.GetData(), text.GetLength(), escape);
    }
    // An empty field: a value the damaged book does not have.
    void Empty();
    // Ends the row with its line feed, writes it and, with a label, reports
    // it (the label, the row, its line feed).
    void EndRow();
    // The row being built, before EndRow.
    const cQString& Row() const { return m_line; }

    // A progress line of the caller's own.
    void Report(const cQString& text) const { m_dump.Status(text); }
    // The book is damaged here. Shows the message (none when empty) when it
    // is the section's first; answers false so that a check can end with it.
    bool Damaged(const cQString& message);
    bool IsDamaged() const { return m_damaged; }

    // "--- End of Data" and the section finished; false when it could not
    // be written (reported, left out).
    bool End();
    // GenInfo's end: "--- End of Header" and no data block.
    bool EndAfterHeader();

private:
    void Put(const char* bytes, int length);
    void AppendEscaped(const char* text, int length, Escape escape);
    void Field();
    bool Finish();

    cDumpCVM& m_dump;
    const cQString& m_prefix;
    const char* m_title;
    const char* m_name;
    const char* m_label;
    std::FILE* m_file = nullptr;
    bool m_open = false;
    bool m_ok = true;
    bool m_damaged = false;
    bool m_firstField = true;
    cQString m_line;
    cQString m_status;
};
