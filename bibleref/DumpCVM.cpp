/*
 * Exports the Bible reference tables as quoted, comma-separated text in eight sections, each with
 * a version and count header and a data block. DumpBibleRef drives the run: for each section
 * OpenSection selects the output, a Write method fills it through cSectionWriter, and
 * FinishSection keeps or discards the result. That order matters, because OpenSection records the
 * start offset and the listed name that FinishSection needs to undo a failed section. Depending on
 * m_oneFile, a section is committed to a file of its own, or all share one file that CommitOutput
 * puts in place at the end.
 */
#include "bibleref/DumpCVM.h"

#include <cstdint>

#include "bibleref/BibleRef.h"
#include "classlib/Entities.h"

namespace {

// One section being written: the header, the column line and the rows, each
// row also reported to the delegate. Remembers whether every write succeeded.
class cSectionWriter {
public:
    // The name is kept as a bare pointer, so it must outlive the writer; the callers pass string
    // constants.
    cSectionWriter(FILE* file, cDumpCVMProgressDelegate* delegate, const char* name)
        : m_file(file), m_delegate(delegate), m_name(name) {
        m_line.Reserve(256);
        m_status.Reserve(300);
    }

    void Head(uint32_t version, int count, const char* columns) {
        m_line = "*** ";
        m_line += m_name;
        m_line += "\n+++ Header\nVersion=";
        // Widened to 64 bits so that an unsigned version from 2147483648 up is not printed as a
        // negative number.
        m_line.FormatInteger(static_cast<int64_t>(version), 10, true);
        m_line += "\nCount=";
        m_line.FormatInteger(static_cast<int32_t>(count), 10, true);
        m_line += "\n--- End of Header\n+++ Data\n";
        m_line += columns;
        m_line += '\n';
        Put(m_line);
    }

    void BeginRow() { m_line.MakeEmpty(); }
    void Number(int64_t value) {
        Separator();
        m_line += '"';
        m_line.FormatInteger(value, 10, true);
        m_line += '"';
    }
    // A text as stored, apostrophes doubled.
    void Text(const char* text, int count = -1) {
        // A null text still writes an empty pair of quotes, which keeps the later columns in
        // place. A negative count reads up to the terminating zero.
        Separator();
        m_line += '"';
        for (int i = 0; text != nullptr && (count < 0 || i < count) && text[i] != '\0'; i++) {
            if (text[i] == '\'') m_line += '\'';
            m_line += text[i];
        }
        m_line += '"';
    }
    // The row goes to the file first and then to the delegate, prefixed with the section name. The
    // delegate also hears of rows that come after a failed write.
    void EndRow() {
        m_line += '\n';
        Put(m_line);
        if (m_delegate != nullptr) {
            m_status = m_name;
            m_status += ": ";
            m_status += m_line;
            m_delegate->UpdateStatusText(m_status.GetData());
        }
    }

    // The result covers the closing line too, so it is final only after this call.
    bool End() {
        Put(cQString("--- End of Data\n"));
        return m_ok;
    }

private:
    void Separator() {
        // An empty line means that no field has been written since BeginRow. Even an empty first
        // field leaves two quotes behind, so the second field gets its comma.
        if (!m_line.IsEmpty()) m_line += ',';
    }
    void Put(const cQString& text) {
        // The first short write clears m_ok, and nothing more is sent to the file after that. Rows
        // are still built, so the Write methods need no error checks of their own.
        if (m_ok && std::fwrite(text.GetData(), 1, text.GetLength(), m_file) !=
                        static_cast<size_t>(text.GetLength())) {
            m_ok = false;
        }
    }

    FILE* m_file;
    cDumpCVMProgressDelegate* m_delegate;
    const char* m_name;
    cQString m_line;
    cQString m_status;
    bool m_ok = true;
};

// A Latin-1 name read as characters, the first `count` of them (-1: all),
// with every character from 128 up written as its character entity.
void AppendDisplayForm(cQString& out, const char* name, int count) {
    cQString entity;
    for (int i = 0; name[i] != '\0' && (count < 0 || i < count); i++) {
        // Where plain char is signed, a byte such as 0xE9 would be negative and fail the test for
        // 128 and up; the cast makes it 233. A character without an entity is copied as it stands.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 128 && CodeToEntity(c, entity)) {
            out += entity;
        } else {
            out += static_cast<char>(c);
        }
    }
}

const char* const kEnglishName = "EnglishBookNameList";
const char* const kSpanishName = "SpanishBookNameList";

}  // namespace

void cDumpCVM::Status(const cQString& text) const {
    if (m_delegate != nullptr) m_delegate->UpdateStatusText(text.GetData());
}

void cDumpCVM::ShowMessage(const cQString& text) const {
    if (m_delegate != nullptr) m_delegate->ShowMessage(text.GetData());
}

// With prefix "dump_" the verse map goes to "dump_VerseMap.csv", while one-file mode gives
// "dump_.csv" for every section.
cQString cDumpCVM::SectionPath(const cQString& prefix, const char* name) const {
    cQString path(prefix);
    if (!m_oneFile) path += name;
    path += ".csv";
    return path;
}

// With open false no file is touched and the caller's pointer stays as it was; the section is only
// announced and listed. A failed opening returns before the name is listed, so there is nothing to
// take back.
bool cDumpCVM::OpenSection(FILE*& file, const cQString& prefix, const char* title, const char* name,
                           bool open) {
    Status(cQString("Dumping ") + title + " Storage...");
    const cQString path = SectionPath(prefix, name);
    if (open) {
        cSafeOutputFile& out = m_oneFile ? m_oneFileOutput : m_sectionFile;
        // A section left unfinished is not written.
        if (!m_oneFile) out.Abandon();
        // In one-file mode the first section creates the file and the later ones find it open and
        // continue in it.
        bool opened = out.IsOpen() || out.Create(path.GetData());
        if (opened && m_oneFile) {
            // Only the section that finds the path empty sets it, so CommitOutput reports the path
            // the file was created with.
            if (m_oneFilePath.IsEmpty()) m_oneFilePath = path;
            // Marks where this section begins, so that FinishSection can cut it off again and
            // leave the earlier sections intact.
            m_sectionStart = out.Checkpoint();
            opened = m_sectionStart >= 0;
        }
        if (!opened) {
            Status(cQString("Unable to open ") + path + ".");
            m_failedSections++;
            return false;
        }
        file = out.File();
    }
    m_writtenFiles += name;
    m_writtenFiles += ".csv\n";
    return true;
}

void cDumpCVM::DropWrittenFile(const char* name) {
    cQString line(name);
    line += ".csv\n";
    // Searches from the end because OpenSection appended the name last; an equal entry from an
    // earlier dump stays in the list.
    int at = m_writtenFiles.ReverseFind(line);
    if (at >= 0) m_writtenFiles.Delete(at, line.GetLength());
}

// Returns true only when the section was kept. A failure removes the name from the written list
// and adds one to the failure count, except when no output is open, where it returns false at
// once.
bool cDumpCVM::FinishSection(bool writeOK, const cQString& prefix, const char* name) {
    const cQString path = SectionPath(prefix, name);
    if (m_oneFile) {
        if (!m_oneFileOutput.IsOpen()) return false;
        // Asks the stream itself as well, since an error can be recorded there even though the
        // writer reported success.
        if (std::ferror(m_oneFileOutput.File()) || m_oneFileOutput.Checkpoint() < 0)
            writeOK = false;
        // No part of the section stays in the file.
        if (!writeOK) m_oneFileOutput.TruncateTo(m_sectionStart);
    } else {
        if (!m_sectionFile.IsOpen()) return false;
        if (writeOK) {
            writeOK = m_sectionFile.Commit();
            if (writeOK) {
                m_committedFiles += path;
                m_committedFiles += '\n';
            }
        } else {
            m_sectionFile.Abandon();
        }
    }
    if (writeOK) return true;
    Status(cQString("Unable to write ") + path + ".");
    DropWrittenFile(name);
    m_failedSections++;
    return false;
}

bool cDumpCVM::CommitOutput() {
    // Nothing open means nothing to put in place, which counts as success.
    if (!m_oneFileOutput.IsOpen()) return true;
    const cQString path = m_oneFilePath;
    // Cleared whether or not the commit succeeds, so the next dump records its own path; the copy
    // above serves the messages.
    m_oneFilePath.MakeEmpty();
    if (m_oneFileOutput.Commit()) {
        m_committedFiles += path;
        m_committedFiles += '\n';
        return true;
    }
    Status(cQString("Unable to write ") + path + ".");
    m_failedSections++;
    return false;
}

// Returns the number of sections that failed, from 0 to 8: two name lists and the six in
// kSections. One failed section does not stop the six table sections.
int cDumpCVM::DumpBibleRef(const cQString& prefix) {
    int failed = 0;
    FILE* file = nullptr;

    // One writer for both lists: the Spanish one only when the English file opened.
    if (OpenSection(file, prefix, "English Book Name List", kEnglishName, true)) {
        // The section is written while the arguments are evaluated, so FinishSection starts with
        // the outcome known. A failed English write still lets the Spanish list be tried.
        if (!FinishSection(WriteBookNameSection(file, true), prefix, kEnglishName)) failed++;
        if (OpenSection(file, prefix, "Spanish Book Name List", kSpanishName, true)) {
            if (!FinishSection(WriteBookNameSection(file, false), prefix, kSpanishName)) failed++;
        } else {
            failed++;
        }
    } else {
        // The Spanish list is not attempted here, so both count as failed.
        failed += 2;
    }

    struct Section {
        const char* title;
        const char* name;
        bool (cDumpCVM::*write)(FILE*);
    };
    static const Section kSections[] = {
        {"BookNum to NameNum", "BookNumToNameNum", &cDumpCVM::WriteBookNumToNameNum},
        {"Translation List", "TranslationList", &cDumpCVM::WriteTranslationList},
        {"Bible Books", "BibleBooks", &cDumpCVM::WriteBibleBooks},
        {"Verse Map", "VerseMap", &cDumpCVM::WriteVerseMap},
        {"Name Number to Book Categories", "NameNumberToBookCategories",
         &cDumpCVM::WriteBookCategories},
        {"Total Order on Book Number", "TotalOrderOnBookNumber", &cDumpCVM::WriteTotalOrder},
    };
    for (const Section& s : kSections) {
        if (!OpenSection(file, prefix, s.title, s.name, true)) {
            failed++;
            continue;
        }
        if (!FinishSection((this->*s.write)(file), prefix, s.name)) failed++;
    }
    // The one file holds every section or, when it cannot be put in place, none.
    if (m_oneFile && !CommitOutput()) failed = 8;
    return failed;
}

bool cDumpCVM::WriteBookNameSection(FILE* file, bool english) {
    cBibleRefRows<BookNameEntry>& list = BookNameListForLanguage(english ? 1033 : 10);
    cSectionWriter w(file, m_delegate, english ? kEnglishName : kSpanishName);
    w.Head(BookNameListsVersion(), list.GetSize(),
           english ? "\"Name\",\"MinChars\",\"NameNumber\",\"PrefShort?\",\"PrefLong?\","
                     "\"DisplayShort\",\"DisplayLong\",\"PrefFoundersShort?\""
                   : "\"Name\",\"MinChars\",\"NameNumber\",\"PrefShort?\",\"PrefLong?\","
                     "\"DisplayShort\",\"DisplayLong\"");
    cQString display;
    display.Reserve(64);
    for (int i = 0; i < list.GetSize(); i++) {
        const BookNameEntry& row = *list.GetAt(i);
        const char* name = row.Name != nullptr ? row.Name : "";
        // The founders flag counts in the English list only. An English row with just that flag
        // gets 0 under PrefShort?, a filled DisplayShort and 1 in the last column; a Spanish row
        // gets an empty DisplayShort.
        const bool shortForm = (row.Flags & kBookNamePrefShort) ||
                               (english && (row.Flags & kBookNamePrefFoundersShort));
        w.BeginRow();
        w.Text(name);
        w.Number(row.MinChars);
        w.Number(row.NameNumber);
        w.Number((row.Flags & kBookNamePrefShort) ? 1 : 0);
        w.Number((row.Flags & kBookNamePrefLong) ? 1 : 0);
        display.MakeEmpty();
        // The short form is the first MinChars characters of the name: "Genesis" with MinChars 3
        // gives "Gen". The limit counts characters of the name, not the length of the entities
        // written for them.
        if (shortForm) AppendDisplayForm(display, name, row.MinChars);
        w.Text(display.GetData());
        display.MakeEmpty();
        if (row.Flags & kBookNamePrefLong) AppendDisplayForm(display, name, -1);
        w.Text(display.GetData());
        if (english) w.Number((row.Flags & kBookNamePrefFoundersShort) ? 1 : 0);
        w.EndRow();
    }
    return w.End();
}

bool cDumpCVM::WriteBookNumToNameNum(FILE* file) {
    cSectionWriter w(file, m_delegate, "BookNumToNameNum");
    const int count = CountBookNumbers();
    w.Head(BookNumToNameNumVersion(), count, "\"BookNumber\",\"BookNameNumber\"");
    for (int b = 1; b <= count; b++) {
        w.BeginRow();
        w.Number(b);
        w.Number(NameNumberOfBook(b));
        w.EndRow();
    }
    return w.End();
}

bool cDumpCVM::WriteTranslationList(FILE* file) {
    EnsureTranslationList();
    cSectionWriter w(file, m_delegate, "TranslationList");
    w.Head(TranslationListVersion(), TranslationList.GetSize(),
           "\"Abbreviation\",\"Name\",\"Number\",\"Preferred\"");
    for (int i = 0; i < TranslationList.GetSize(); i++) {
        const TranslationEntry& row = *TranslationList.GetAt(i);
        w.BeginRow();
        w.Text(row.Abbreviation.GetData());
        w.Text(row.Name.GetData());
        // The low byte is read as signed, so 255 is written as -1.
        w.Number(static_cast<signed char>(row.Number));
        w.Number(static_cast<signed char>(row.Preferred));
        w.EndRow();
    }
    return w.End();
}

bool cDumpCVM::WriteBibleBooks(FILE* file) {
    // Only the built-in translations 1..44: a book's own translation stays in
    // the book that defines it.
    constexpr int kExportedRows = 44;
    EnsureBibleBooks();
    cSectionWriter w(file, m_delegate, "BibleBooks");
    // Count is the number of translations here, not of data lines; each translation gives one line
    // for each book it holds.
    w.Head(BibleBooksVersion(), kExportedRows, "\"TranslationNumber\",\"Sequence\",\"BookNumber\"");
    for (int t = 1; t <= kExportedRows && t <= BibleBooks.GetSize(); t++) {
        for (int s = 0; s < BibleBooksRow::kSlots; s++) {
            // The table is addressed from 0 while the file numbers translations from 1; the
            // sequence stays zero-based. A -1 ends the translation's list before all slots are
            // used.
            int book = BookAtPosition(t - 1, s);
            if (book == -1) break;
            w.BeginRow();
            w.Number(t);
            w.Number(s);
            w.Number(book);
            w.EndRow();
        }
    }
    return w.End();
}

bool cDumpCVM::WriteVerseMap(FILE* file) {
    EnsureVerseMap();
    cSectionWriter w(file, m_delegate, "VerseMap");
    w.Head(VerseMapVersion(), VerseMap.GetSize(),
           "\"FromBookNum\",\"FromChapNum\",\"StartVerseNum\",\"EndVerseNum\",\"ToBookNum\","
           "\"ToChapNum\",\"ToVerseNum\",\"Relative?\"");
    for (int i = 0; i < VerseMap.GetSize(); i++) {
        const VerseMapEntry& row = *VerseMap.GetAt(i);
        w.BeginRow();
        w.Number(row.FromBookNum);
        w.Number(row.FromChapNum);
        w.Number(row.StartVerseNum);
        w.Number(row.EndVerseNum);
        w.Number(row.ToBookNum);
        w.Number(row.ToChapNum);
        w.Number(row.ToVerseNum);
        w.Number(row.Relative);
        w.EndRow();
    }
    return w.End();
}

bool cDumpCVM::WriteBookCategories(FILE* file) {
    EnsureBookCategories();
    cSectionWriter w(file, m_delegate, "NameNumberToBookCategories");
    w.Head(BookCategoriesVersion(), NameNumberToBookCategories.GetSize(),
           "\"BookNameNumber\",\"GeneralCategory\",\"CorrectCategory\",\"CatholicCategory\"");
    for (int i = 0; i < NameNumberToBookCategories.GetSize(); i++) {
        const BookCategoryEntry& row = *NameNumberToBookCategories.GetAt(i);
        w.BeginRow();
        // The row index is itself the name number, so this section starts at 0, unlike the book
        // number sections, which start at 1.
        w.Number(i);
        w.Number(row.GeneralCategory);
        w.Number(row.CorrectCategory);
        w.Number(row.CatholicCategory);
        w.EndRow();
    }
    return w.End();
}

bool cDumpCVM::WriteTotalOrder(FILE* file) {
    cSectionWriter w(file, m_delegate, "TotalOrderOnBookNumber");
    const int32_t* order = GetTotalOrderOnBookNumber();
    // The array carries no length and ends with -1, which is not counted. Entry 0 belongs to book
    // 1: an array of 5, 9, -1 gives count 2 and the rows 1,5 and 2,9.
    int count = 0;
    while (order[count] != -1) count++;
    w.Head(TotalOrderVersion(), count, "\"BookNumber\",\"Order\"");
    for (int b = 1; b <= count; b++) {
        w.BeginRow();
        w.Number(b);
        w.Number(order[b - 1]);
        w.EndRow();
    }
    return w.End();
}
