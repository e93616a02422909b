// cDocAnalyzer: the Document Analyzer engine. It reads one source file whole
// and writes an HTML report beside it (the source name + ".docanalyzer.htm")
// that helps an author find encoding and markup problems before a build: how
// often each ASCII byte occurs, which UTF-8 characters occur and whether the
// file is valid UTF-8, whether its lines end with carriage returns only (then
// a copy with line feeds is written), and on request the counts of character
// entities, tags, tag names, attributes and attribute values, with stray tag
// starts and unterminated attribute values called out.
//
// The caller sets the public members, then calls Analyze once, usually on a
// background thread; another thread may stop the run by clearing keepGoing.
// Progress goes to the delegate on the analysing thread.
#pragma once

#include <atomic>
#include <memory>

#include "classlib/QString.h"

class cSafeOutputFile;

// Receives the analyzer's status texts (UTF-8) on the analysing thread.
class cDocAnalyzerProgressDelegate {
public:
    virtual ~cDocAnalyzerProgressDelegate() = default;
    virtual void UpdateStatusText(const char* text) = 0;
};

class cDocAnalyzer {
public:
    // Results of Analyze.
    enum {
        kAnalyzeOK = 0,           // the report was written (also after a stop)
        kAnalyzeNoInput = 1,      // no input path, or the input cannot be read
        kAnalyzeReportFailed = 2  // the report could not be written completely
    };

    cDocAnalyzer();
    ~cDocAnalyzer();
    cDocAnalyzer(const cDocAnalyzer&) = delete;
    cDocAnalyzer& operator=(const cDocAnalyzer&) = delete;

    int Analyze();

    bool openCloseTable = false;         // tag names as an open/close table
    std::atomic<bool> keepGoing{false};  // cleared by another thread to stop
    cQString inputPath;
    cQString resultsPath;    // set by Analyze
    cQString lineFeedsPath;  // set by Analyze when the line-feed copy was written
    bool stopped = false;    // set by Analyze when a stop cut the report short
    cDocAnalyzerProgressDelegate* progressDelegate = nullptr;  // not owned
    bool analyzeEntities = false;
    cQString entityStart;
    cQString entityEnd;
    int entityMaxLength = 10;  // greatest distance from start to closing text
    bool analyzeTags = false;
    cQString tagStart;
    cQString tagEnd;

private:
    struct cTables;

    bool ReadInput();
    void Status(const char* text);
    // True while the run goes on; otherwise writes the stop notice.
    bool Continue();
    void WriteEscaped(const char* text, size_t length);
    void ProgressPercent(const char* what, long long part, long long whole);

    void CharacterSection();
    bool CountBytes(long long* counts);
    bool CountUTF8Characters();
    void WriteLineFeedCopy();
    void EntitySection();
    bool CollectTags();
    bool ParseTags();
    void TagSection();
    void AttributeSection();
    void ValueSection();
    template <typename Row>
    void WriteCountTable(const Row* rows, size_t count);
    void WriteOpenCloseTable();

    cQString fileText;
    cSafeOutputFile* outputFile = nullptr;  // the report while Analyze writes it
    bool tagsFound = false;
    bool tagsParsed = false;
    std::unique_ptr<cTables> tables;  // the counts, over views into fileText
};
