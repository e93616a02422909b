// cDumpCVM: the CSV section exporter shared by the Bible reference table
// export (DumpBibleRef, here) and the book dump (its section writers live with
// the dump engine). One object serves one export or one dump on one thread.
//
// A CSV section, every line ending in "\n":
//   *** <name>
//   +++ Header
//   <key>=<value> lines
//   --- End of Header
//   +++ Data
//   "column","column",...
//   "value","value",...        one line per row, apostrophes doubled
//   --- End of Data
// Per-section mode writes prefix + name + ".csv" ("w"); one-file mode appends
// every section to prefix + ".csv" ("a"). The prefix already ends in any
// separator the caller wants.
#pragma once

#include <cstdio>

#include "classlib/QString.h"

// Progress reporting of an export or a dump; both take UTF-8 text.
class cDumpCVMProgressDelegate {
public:
    virtual void UpdateStatusText(const char* text) = 0;  // a progress line
    virtual void ShowMessage(const char* text) = 0;       // an error message
    virtual ~cDumpCVMProgressDelegate() = default;
};

class cBkBookReader;

class cDumpCVM {
public:
    cDumpCVM() = default;
    cDumpCVM(const cDumpCVM&) = delete;
    cDumpCVM& operator=(const cDumpCVM&) = delete;
    ~cDumpCVM() = default;  // neither the delegate nor the reader is released here

    void SetDelegate(cDumpCVMProgressDelegate* delegate) { m_delegate = delegate; }
    cDumpCVMProgressDelegate* GetDelegate() const { return m_delegate; }
    void SetOneFile(bool oneFile) { m_oneFile = oneFile ? 1 : 0; }
    bool IsOneFile() const { return m_oneFile != 0; }
    void SetBookPath(const cQString& path) { m_bookPath = path; }
    const cQString& GetBookPath() const { return m_bookPath; }
    // The section file names written so far, each followed by "\n" (the
    // section's own name also in one-file mode).
    const cQString& GetWrittenFiles() const { return m_writtenFiles; }

    // Reports "Dumping <title> Storage...", opens the section's file when
    // `open` is set (false, after reporting "Unable to open <path>.", when it
    // cannot be opened) and records name + ".csv" in the written files.
    bool OpenSection(FILE*& file, const cQString& prefix, const char* title, const char* name,
                     bool open);

    // Writes the eight Bible reference sections (English and Spanish book
    // names, BookNumToNameNum, TranslationList, BibleBooks, VerseMap,
    // NameNumberToBookCategories, TotalOrderOnBookNumber). A section that
    // cannot be opened is skipped; one whose writing or closing fails is
    // reported as "Unable to write <path>." and, in per-section mode, its file
    // is removed and dropped from the written files. Answers the number of
    // sections not written (0: all of them).
    int DumpBibleRef(const cQString& prefix);

private:
    void Status(const cQString& text) const;
    // The file a section is written to: prefix + name + ".csv", or prefix +
    // ".csv" in one-file mode.
    cQString SectionPath(const cQString& prefix, const char* name) const;
    // Closes a section's file; on a write or close error reports it and, in
    // per-section mode, removes the file and its written-files line.
    bool FinishSection(FILE* file, bool writeOK, const cQString& prefix, const char* name);
    bool WriteBookNameSection(FILE* file, bool english);
    bool WriteBookNumToNameNum(FILE* file);
    bool WriteTranslationList(FILE* file);
    bool WriteBibleBooks(FILE* file);
    bool WriteVerseMap(FILE* file);
    bool WriteBookCategories(FILE* file);
    bool WriteTotalOrder(FILE* file);

    cDumpCVMProgressDelegate* m_delegate = nullptr;  // not owned
    cBkBookReader* m_reader = nullptr;               // the book dump's reader
    cQString m_writtenFiles;
    cQString m_bookPath;
    unsigned char m_oneFile = 0;
};
