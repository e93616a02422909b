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
// Per-section mode writes prefix + name + ".csv"; one-file mode writes every
// section into prefix + ".csv". The prefix already ends in any separator the
// caller wants. Every file goes through the safe output file: per-section
// files take their name when the section is complete, the one file when the
// caller commits it after the last section (CommitOutput), replacing what
// stood there whole; a section that fails is left out and the rest go on.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "classlib/QString.h"
#include "classlib/SafeOutputFile.h"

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
    // Neither the delegate nor the reader is released here (CloseBook does
    // that); a one-file output not committed is abandoned.
    ~cDumpCVM() = default;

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
    // cannot be opened) and records name + ".csv" in the written files. The
    // stream stays the dump's own: write into it, then FinishSection.
    bool OpenSection(FILE*& file, const cQString& prefix, const char* title, const char* name,
                     bool open);
    // Ends the section OpenSection opened last. When writeOK is false or a
    // write or close failed: reports "Unable to write <path>.", leaves the
    // section out (no file in per-section mode, nothing of it in the one
    // file) and drops its written-files line. True when it was written.
    bool FinishSection(bool writeOK, const cQString& prefix, const char* name);
    // One-file mode: puts the file of the sections written so far in place;
    // false, after reporting "Unable to write <path>.", when that fails. True
    // when there is nothing to commit.
    bool CommitOutput();
    // The paths of the files put in place, each followed by "\n".
    const cQString& GetCommittedFiles() const { return m_committedFiles; }
    // Sections that could not be opened or written, and sections of a book
    // found damaged (written as far as they could be), in this run.
    int GetFailedSections() const { return m_failedSections; }
    int GetDamagedSections() const { return m_damagedSections; }
    void NoteDamagedSection() { m_damagedSections++; }
    void ShowMessage(const cQString& text) const;
    void Status(const cQString& text) const;

    // Writes the eight Bible reference sections (English and Spanish book
    // names, BookNumToNameNum, TranslationList, BibleBooks, VerseMap,
    // NameNumberToBookCategories, TotalOrderOnBookNumber), committing the one
    // file in one-file mode. A section that cannot be opened or written is
    // skipped. Answers the number of sections not written (0: all of them).
    int DumpBibleRef(const cQString& prefix);

    // ---- the book dump (defined with the dump engine, tools/) ----------------
    // Opens the book path with a new reader; on failure shows "Error while
    // opening <path>. Code: <n>" and keeps no reader.
    bool OpenBook();
    // Closes and deletes the reader, when there is one.
    void CloseBook();
    cBkBookReader* GetReader() const { return m_reader; }
    // Writers of the book's sections, called in this order after OpenBook.
    // GenInfo is always written and hands back the book's identity (also
    // when its file cannot be opened); every other section is written only
    // when the book has it and it is chosen.
    void DumpGenInfo(const cQString& prefix, uint16_t& publisherID, uint16_t& bookID);
    void DumpDateSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID, bool chosen);
    void DumpTOC(const cQString& prefix, uint16_t publisherID, uint16_t bookID, bool chosen);
    void DumpVerseSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID, bool chosen);
    void DumpWordSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID, bool chosen);
    void DumpVerseRefList(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                          bool chosen);
    void DumpCommentaryVerseSync(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                                 bool chosen);
    void DumpRefSpelling(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                         bool chosen);
    // The sections rendered from the book's text (no presence test): each
    // section's page and plain words; each page's HTML for a web reader,
    // variant 0 PageText (links call a script function), 1 PageTextEx
    // (plain links).
    void DumpSectionText(const cQString& prefix, uint16_t publisherID, uint16_t bookID,
                         bool chosen);
    void DumpPageText(const cQString& prefix, uint16_t publisherID, uint16_t bookID, int variant,
                      bool chosen);

private:
    // The file a section is written to: prefix + name + ".csv", or prefix +
    // ".csv" in one-file mode.
    cQString SectionPath(const cQString& prefix, const char* name) const;
    void DropWrittenFile(const char* name);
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

    cSafeOutputFile m_sectionFile;  // per-section mode: the section being written
    cSafeOutputFile m_oneFileOutput;
    cQString m_oneFilePath;
    off_t m_sectionStart = 0;  // one-file mode: where the section being written began
    cQString m_committedFiles;
    int m_failedSections = 0;
    int m_damagedSections = 0;
};
