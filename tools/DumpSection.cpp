/*
 * Builds each line of a section in m_line and passes it to Put, which writes it to the file that
 * cDumpCVM opened. A failed write turns m_ok false, and Finish hands that outcome to
 * FinishSection. m_open guards the whole: Begin sets it once the section is open and chosen,
 * Finish clears it, and the destructor finishes as failed what is still open.
 */
#include "tools/DumpSection.h"

#include <cstring>

cDumpSection::cDumpSection(cDumpCVM& dump, const cQString& prefix, const char* title,
                           const char* name, const char* label)
    : m_dump(dump), m_prefix(prefix), m_title(title), m_name(name), m_label(label) {}

cDumpSection::~cDumpSection() {
    // Still set only when a successful Begin was not followed by End or EndAfterHeader.
    if (m_open) m_dump.FinishSection(false, m_prefix, m_name);
}

bool cDumpSection::Begin(bool chosen) {
    // OpenSection is called even for a section not chosen; m_open then stays false, so no finish
    // follows.
    if (!m_dump.OpenSection(m_file, m_prefix, m_title, m_name, chosen) || !chosen) return false;
    m_open = true;
    m_line.Reserve(256);
    m_line = "*** ";
    m_line += m_name;
    m_line += "\n+++ Header\n";
    Put(m_line.GetData(), m_line.GetLength());
    return true;
}

void cDumpSection::Put(const char* bytes, int length) {
    // A short write counts as a failure too. After the first one nothing more is written and m_ok
    // stays false.
    if (m_ok && length > 0 &&
        std::fwrite(bytes, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length))
        m_ok = false;
}

void cDumpSection::Identity(uint16_t publisherID, uint16_t bookID) {
    HeaderNumber("PublisherID", publisherID);
    HeaderNumber("BookID", bookID);
}

void cDumpSection::HeaderNumber(const char* key, int64_t value) {
    m_line = key;
    m_line += '=';
    m_line.FormatInteger(value, 10, true);
    m_line += '\n';
    Put(m_line.GetData(), m_line.GetLength());
}

void cDumpSection::HeaderText(const char* key, const cQString& value, Escape escape) {
    m_line = key;
    m_line += '=';
    AppendEscaped(value.GetData(), value.GetLength(), escape);
    m_line += '\n';
    Put(m_line.GetData(), m_line.GetLength());
}

void cDumpSection::Columns(const char* columns) {
    m_line = "--- End of Header\n+++ Data\n";
    m_line += columns;
    m_line += '\n';
    Put(m_line.GetData(), m_line.GetLength());
}

void cDumpSection::BeginRow() {
    m_line.MakeEmpty();
    m_firstField = true;
}

void cDumpSection::Field() {
    if (!m_firstField) m_line += ',';
    m_firstField = false;
}

void cDumpSection::Number(int64_t value) {
    Field();
    m_line += '"';
    m_line.FormatInteger(value, 10, true);
    m_line += '"';
}

void cDumpSection::AppendEscaped(const char* text, int length, Escape escape) {
    // Runs without a character to double go in whole.
    const bool apostrophes = escape != Escape::kNone;
    const bool quotes = escape == Escape::kQuotesThenApostrophes;
    int run = 0;
    for (int i = 0; apostrophes && i < length; ++i) {
        const char c = text[i];
        if (c == '\'' || (quotes && c == '"')) {
            // The run includes the character itself, so adding c doubles it: it's goes in as it',
            // then ', and the rest s follows after the loop.
            m_line.Append(text + run, i + 1 - run);
            m_line += c;
            run = i + 1;
        }
    }
    m_line.Append(text + run, length - run);
}

void cDumpSection::Text(const char* text, int length, Escape escape) {
    Field();
    m_line += '"';
    AppendEscaped(text, length, escape);
    m_line += '"';
}

void cDumpSection::Empty() {
    Field();
    m_line += "\"\"";
}

void cDumpSection::EndRow() {
    m_line += '\n';
    Put(m_line.GetData(), m_line.GetLength());
    // m_line still holds the row just written.
    if (m_label != nullptr && m_dump.GetDelegate() != nullptr) {
        m_status = m_label;
        m_status += m_line;
        m_dump.GetDelegate()->UpdateStatusText(m_status.GetData());
    }
}

bool cDumpSection::Damaged(const cQString& message) {
    // An empty first message uses up the turn: later messages of the section are not shown either.
    if (!m_damaged) {
        m_damaged = true;
        m_dump.NoteDamagedSection();
        if (!message.IsEmpty()) m_dump.ShowMessage(message);
    }
    return false;
}

bool cDumpSection::Finish() {
    // Cleared first so that the destructor does not finish the section a second time.
    m_open = false;
    return m_dump.FinishSection(m_ok, m_prefix, m_name);
}

bool cDumpSection::End() {
    if (!m_open) return false;
    static const char kEnd[] = "--- End of Data\n";
    Put(kEnd, static_cast<int>(sizeof kEnd - 1));
    return Finish();
}

bool cDumpSection::EndAfterHeader() {
    if (!m_open) return false;
    static const char kEnd[] = "--- End of Header\n";
    Put(kEnd, static_cast<int>(sizeof kEnd - 1));
    return Finish();
}
