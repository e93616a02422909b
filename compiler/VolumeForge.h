// cVolumeForge: the book compiler. A caller makes one builder per build, sets
// the source path and the options, attaches a progress delegate and calls
// Build on a thread of its own. Build assembles the source (include files,
// soft hyphens, replacements), parses it, runs the three passes over the tree
// and writes the book (base + ".cvm") and a build log (base + ".log") beside
// the source; it answers a result code (kBuild*).
//
// A failed build leaves whatever stood at the book's path as it was: the book
// is committed only for 0, 9 and 14, after every substorage is gone, and every
// other exit abandons it. The log and the transliteration page are written
// through cSafeOutputFile and put in place when they are closed.
//
// The only state shared with another thread is keepGoing, which the caller
// clears to cancel; the delegate is called on the build's thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bookformat/BkDateSyncStg.h"
#include "bookformat/BkFileStg.h"
#include "bookformat/BkGenInfoStg.h"
#include "bookformat/BkSectionStg.h"
#include "bookformat/BkStorage.h"
#include "bookformat/BkTOCStg.h"
#include "bookformat/BkTextIndexStg.h"
#include "bookformat/BkTextStg.h"
#include "bookformat/BkVerseSyncStg.h"
#include "bookformat/Concordance.h"
#include "bookformat/WordList.h"
#include "classlib/QIntArray.h"
#include "classlib/QMap.h"
#include "classlib/QObjectArray.h"
#include "classlib/QString.h"
#include "classlib/SafeOutputFile.h"
#include "classlib/TemporaryFiles.h"
#include "compiler/BookInfo.h"
#include "compiler/SourceReader.h"
#include "compiler/Stemmer.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"

// Result codes of Build.
enum : uint32_t {
    kBuildOK = 0,
    kBuildNoSource = 1,         // no path, or the source or an include cannot be read
    kBuildLogFailed = 2,        // the log cannot be created or written
    kBuildTranslitFailed = 3,   // the transliteration page cannot be created
    kBuildParserFailed = 4,     // the parse tree refused the token source
    kBuildBookFailed = 5,       // the book cannot be created or committed
    kBuildTempTOCFailed = 6,    // the temporary table-of-contents container
    kBuildImagesFailed = 7,     // "ImageFiles.bin" cannot be added to the book
    kBuildStemmersFailed = 8,   // a stemmer cannot be made
    kBuildNodesFailed = 9,      // the HTML nodes cannot be stored (the book is still made)
    kBuildCancelled = 10,       // keepGoing was found clear
    kBuildCopyFailed = 11,      // never produced by Build: the caller's copy to the reader
    kBuildSyntaxErrors = 12,    // the parser or the token source reported errors
    kBuildLimitExceeded = 13,   // too many words or punctuation strings
    kBuildErrorsLogged = 14,    // errors were logged and nothing else went wrong
    kBuildBibleRefFailed = 15,  // "BibleRefFiles.bin" cannot be added to the book
};

// The builder's status and message sink. Both operations take UTF-8 text and
// do nothing here, so the base serves as a silent delegate.
class cVolumeForgeProgressDelegate {
public:
    virtual ~cVolumeForgeProgressDelegate() = default;
    // A short status line ("Reading Input File").
    virtual void UpdateStatusText(const char* text) { (void)text; }
    // A message for the user.
    virtual void ShowMessage(const char* text) { (void)text; }
};

class cVolumeForge {
public:
    cVolumeForge();
    ~cVolumeForge();
    cVolumeForge(const cVolumeForge&) = delete;
    cVolumeForge& operator=(const cVolumeForge&) = delete;

    // Runs the build on the calling thread; one build per builder.
    uint32_t Build();

    // The book's path for a source path: the extension of the file name (from
    // its last "." when that is not the name's first character) replaced by
    // ".cvm"; empty for an empty path.
    static cQString GetBookFileName(const char* path);

    // ---- set by the caller before Build -------------------------------------
    cQString inputPath;
    cVolumeForgeProgressDelegate* delegate = nullptr;
    cQObjectArray<cQString> replaceStrings;  // paired with withStrings by index
    cQObjectArray<cQString> withStrings;
    uint8_t wantTranslitResults = 0;
    cQMapStringToString conditions;  // condition words (keys; values empty)
    uint8_t linkBibleVerses = 0;
    std::atomic<bool> keepGoing{false};  // cleared by the caller to cancel; relaxed suffices
    uint8_t ignoreMissingImages = 0;
    cQString banner = "There was a problem finding the log header";
    uint8_t internalBuild = 0;

    // ---- state of the build -------------------------------------------------
    cQString inputFolder;  // inputPath up to its last "/" (or "\"); empty: the current folder
    cSafeOutputFile logFile;
    uint8_t errorsLogged = 0;
    cSafeOutputFile translitFile;
    cQInt32Array lineMap;                 // [global line] = offset of the line in the source text
    cQObjectArray<cQString> sourceFiles;  // one run of lines each: first global line, "|", path
    int32_t lineCount = 0;
    cQObjectArray<cQString> anchorNames;
    cQInt32Array anchorSections;
    cQObjectArray<cQString> mapNames;
    cQInt32Array mapBlocks;
    std::unique_ptr<cBkStorage> book;
    std::unique_ptr<cBkStorage> tempTOCStorage;
    cHTMLParseTree parseTree;
    std::unique_ptr<cBkTOCStg> tempTOC;
    std::unique_ptr<cBkTextIndexStg> pageIndex;
    std::unique_ptr<cWordList> words;
    std::unique_ptr<cWordList> punctuation;
    std::unique_ptr<cWordList> wordSyncs;
    std::unique_ptr<cWordList> verseIndex;
    std::unique_ptr<cWordList> commentarySyncs;
    std::unique_ptr<cWordList> strongsHebrew;
    std::unique_ptr<cWordList> strongsGreek;
    std::unique_ptr<cWordList> stems;
    std::unique_ptr<cWordList> metaphones;
    std::unique_ptr<cBkFileStg> images;
    std::unique_ptr<cConcordance> wordConcordance;
    std::unique_ptr<cConcordance> stemConcordance;
    std::unique_ptr<cConcordance> metaphoneConcordance;
    std::unique_ptr<cConcordance> wordSyncConcordance;
    std::unique_ptr<cConcordance> verseConcordance;
    std::unique_ptr<cConcordance> commentarySyncConcordance;
    std::unique_ptr<cConcordance> strongsHebrewConcordance;
    std::unique_ptr<cConcordance> strongsGreekConcordance;
    std::unique_ptr<cBkTextStg> text;
    std::unique_ptr<cBkVerseSyncStg> verseSync;
    std::unique_ptr<cBkSectionStg> sections;
    std::unique_ptr<cBkTOCStg> toc;
    std::unique_ptr<cBkGenInfoStg> info;
    std::unique_ptr<cBkDateSyncStg> dateSync;
    std::unique_ptr<cStemmer> englishStemmer;  // "earlyenglish", UTF-8
    std::unique_ptr<cStemmer> spanishStemmer;  // "spanish", UTF-8
    cQObjectArray<cQString> attributeNames;    // lower case, in registration order
    std::vector<std::unique_ptr<cWordList>> attributeWordLists;        // same index
    std::vector<std::unique_ptr<cConcordance>> attributeConcordances;  // same index
    std::unique_ptr<cWordList> affixList;

    // When a build fails before a log holds the reason (1, and the refusals
    // 2, 3 and 5 of an output that would overwrite an input or cannot be
    // made): one line naming the path and the reason.
    cQString failureDetail;
    // The log's path once it was put in place; empty while there is none.
    cQString logPath;

    // Tests only: the step behind this result code (6, 7, 8, 9 or 15) fails
    // as though the system had refused it; 13 as though a limit was passed.
    uint32_t simulatedFailure = 0;
    // Tests only: called with the build's scratch folder once it is made, and
    // with the book's path once the book is committed.
    std::function<void(const char* path)> onScratchFolder;
    std::function<void(const char* path)> onBookCommitted;

    // ---- source assembly ----------------------------------------------------
    // Appends the file's lines to text (include comments expanded, soft
    // hyphens removed, heading offsets and replacements applied) and records
    // the line map; 0, or 1 when this file or an include below it cannot be
    // read (failureDetail says why).
    uint32_t ReadSource(const char* path, cQString& text, int tocOffset, int hOffset);
    // Applies the replacement pairs, in order, to one line.
    void ApplyReplacements(cQString& line) const;
    // Global line of a source offset (index into lineMap); -1 when none.
    int FindLine(int32_t offset) const;
    // The file and the line within it of a source offset: path + " Line " + N.
    cQString SourcePosition(int32_t offset) const;

    // ---- outputs and the log ------------------------------------------------
    // Derives the output paths and opens the log (and the transliteration
    // page when wanted): 0, 1 (no path), 2 or 3.
    uint32_t OpenOutputs(cQString& bookPath, cQString& tempPath);
    // Puts the log and the transliteration page in place; safe to repeat.
    // False when either could not be completed.
    bool CloseLogs();
    // The meta data and the file directory of the finished book; each 0, or
    // the code of the container or of INFO when the book cannot be read back.
    int LogMetaData(const char* bookPath);
    int LogDirectory(const char* bookPath);
    // The temporary table of contents as title paths, for a book that is not
    // a Bible.
    void LogTableOfContents();

    // Deletes every substorage, concordance and container and clears its
    // pointer, in the order that assembles the book: substorages first.
    // With commit, the book is then committed (its code: CommitResult());
    // otherwise, and for the temporary table of contents always, abandoned.
    void FreeStorages(bool commit = false);
    int CommitResult() const { return commitResult_; }

    // After Pass 2: each list that has words picks its most frequent ones and
    // one written form per word and is logged with its title; false when the
    // build was cancelled meanwhile.
    bool SortAndLogLists(const cBookInfo& bookInfo);
    // Stores the sorted lists as word-list substorages of the book.
    void StoreWordLists(const cBookInfo& bookInfo);

    // The widths of SECT and TOFC: of the last block and the section count as
    // Pass 2 left them, and of the TEXT size, estimated from what the passes
    // counted and the sorted lists (bookInfo.textSizeEstimate gets it).
    struct cTextWidths {
        int block = 4;       // SECT: block numbers
        int section = 4;     // TOFC: entry links
        int textOffset = 4;  // SECT: offsets into TEXT
    };
    bool ChooseWidths(cBookInfo& bookInfo, cTextWidths& widths);

    // The concordance of an attribute, made with a row per word of its list
    // the first time it is asked for; null for an unknown name.
    cConcordance* GetAttributeConcordance(const char* name);

    // Adds a word attribute, its name lower-cased and trimmed, with an empty
    // word list, unless the name is known. False when it is new and there
    // are kMaxWordAttributes already (the book text names one in a byte).
    bool RegisterAttribute(const char* name);

    // ---- the three passes over the body (Pass1.cpp, TextPasses.cpp) --------
    // Pass 1: heading levels, the temporary table of contents with its
    // anchors, pages, image maps, missing images, the ls_attr values and the
    // languages; counts the top-level blocks.
    void Pass1(cHTMLTagElement* first, cSourceReader& reader, cBookInfo& bookInfo);
    // Pass 2: counts every word, stem, phonetic key, punctuation run, sync and
    // verse key into the lists, the sections and the words per block;
    // resolves internal links and stores the images.
    void Pass2(cHTMLTagElement* first, cSourceReader& reader, cBookInfo& bookInfo);
    // Pass 3: writes TEXT, starts the sections, adds the verse, date and
    // table-of-contents entries and posts every indexed occurrence to its
    // concordance; removes top-level index headings from the tree.
    void Pass3(cHTMLTagElement* first, cSourceReader& reader, cBookInfo& bookInfo);
    // Between Pass 1 and Pass 2, when linkBibleVerses is set: every Bible
    // reference of the running text below and beside first (references in
    // the book's language, under its own translation in a Bible) becomes an
    // ls_link element of format "bcv" holding the reference's text. Answers 0.
    int AutoLinkReferences(cHTMLTagElement* first, cBookInfo& bookInfo);
    // The links the last AutoLinkReferences made.
    int autoLinks = 0;
    // Set, the linker tries a full parse at every word instead of only where
    // a reference can start; both must link alike (tests, benchmarks).
    bool autoLinkEveryWord = false;
    // The title and level of a heading with ls_toc; false (logged) when it
    // has none.
    bool ConstructTOCEntry(cHTMLTagElement* element, cQString& title, int& level);
    // The word list of an ls_attr attribute; null for an unknown name.
    cWordList* GetAttributeWordList(const char* name);
    // The verse-range keys of every range of the reference, one per chapter it
    // touches: counted into list (no concordance), or looked up in its sorted
    // words with the section posted to concordance. False, logged, for a range
    // that is invalid; keys of the ranges before it stay.
    bool CheckReferenceRange(cBibleReference& reference, cWordList* list, cConcordance* concordance,
                             int section);
    // A value Pass 3 had to write did not fit the text format or a width
    // chosen before it (a word past the last word number, a block, text
    // offset or sync datum too wide): the book is refused with 13.
    bool textLimitExceeded = false;
    // Pass 3 replays the tokens Pass 2 cut from each text; when clear it cuts
    // every text again (the book and the log are the same either way).
    bool replayTexts = true;
    // Where Pass 2 gathers the images before they join the book.
    cQString ImageFilesPath() const;

private:
    struct cFileId {
        dev_t device;
        ino_t inode;
    };

    // Writing the log: text from the source, paths and condition words go
    // through Log, never into LogF's format.
    void Log(const char* text);
    void Log(const char* text, int length);
    void LogF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Status(const char* text);
    // failureDetail = "'path' reason", and ": " + the error's text when given.
    void SetFailureDetail(const char* path, const char* reason, int error = 0);
    bool Cancelled() const { return !keepGoing.load(std::memory_order_relaxed); }
    bool Simulated(uint32_t code) const { return simulatedFailure == code; }

    enum class cListStyle;
    struct cPass1State;
    class cTextPass;  // the walk Pass 2 and Pass 3 share
    struct cTextPassDeleter {
        void operator()(cTextPass* pass) const;
    };
    // Pass 2's walk, kept for Pass 3 to replay the tokens it cut.
    std::unique_ptr<cTextPass, cTextPassDeleter> countedPass_;
    class cAutoLinker;

    void Pass1Walk(cHTMLTagElement* node, cSourceReader& reader, cBookInfo& bookInfo,
                   cPass1State& state);
    void Pass1Heading(cHTMLTagElement* element, int tag, cBookInfo& bookInfo, cPass1State& state);
    void Pass1TOCStep(cHTMLTagElement* element, cBookInfo& bookInfo, cPass1State& state);
    void Pass1Attribute(cHTMLTagElement* element, cBookInfo& bookInfo, cPass1State& state);
    // " in " and the source position of an offset, for a message.
    cQString In(int32_t offset) const;
    // Logs a line and marks the build as one that logged errors.
    void Report(const char* text);
    void ReportF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Source assembly helpers.
    bool AppendLine(cQString& text, const char* line, int length, const char* path);
    bool IncludeLine(cQString& line, cQString& text, const char* path, int fileLine,
                     uint32_t* result);
    void AddRun(const char* path, int fileLine);
    bool CountLine(int32_t offset, const char* path);
    // Whether path names a file the source was read from.
    bool NamesInput(const char* path) const;
    // Parses the assembled source and logs its errors: 0 to go on.
    uint32_t ParseSource(cHTMLTokenSource& source);
    uint32_t CreateContainers(const cQString& bookPath, const cQString& tempPath);
    // The stages between the containers and the teardown; kBuildOK to go on,
    // else the code the cancel exit returns.
    uint32_t RunPasses(cSourceReader& reader, cBookInfo& bookInfo, uint32_t& remembered);
    bool SortAndLogList(cWordList& list, const char* title, cListStyle style);
    uint64_t OmittedTextBytes(const cQString16& word, const int32_t* counters, bool best,
                              int factor, uint64_t added);
    void CreatePass3Storages(cBookInfo& bookInfo, const cTextWidths& widths);
    bool StoreConcordances(const cBookInfo& bookInfo);
    uint32_t StoreNodes(const cBookInfo& bookInfo);
    uint32_t Finish(cBookInfo& bookInfo, const cQString& bookPath, uint32_t remembered);
    uint32_t CancelExit(uint32_t code);
    bool CreateStemmers();
    void DeleteStemmers();

    // ---- the book information (BuildInformation.cpp) -------------------------
    class cStageHost;
    // The private folder beside the book for the build's scratch files (the
    // exported reference tables, BibleRefFiles.bin, ImageFiles.bin), so that
    // no file of the user's is ever written over or removed; it goes, with
    // what is in it, at every exit once the book is committed or abandoned.
    void CreateScratchFolder();
    // A scratch file's path in that folder; empty when there is none.
    cQString ScratchPath(const char* name) const;
    void RemoveScratchFiles();
    void PackBibleRefFiles(const cQString& folder);
    void ProcessMetaTags(cBookInfo& bookInfo);
    void CheckMetaInformation(cBookInfo& bookInfo);
    void FillInfo(cBookInfo& bookInfo);
    void SetStartDate(cBookInfo& bookInfo);
    void LogSummary(cBookInfo& bookInfo, uint32_t& remembered);
    // Logs a book that could not be read back (code from LogMetaData or
    // LogDirectory); the build then ends with 14 at least.
    void LogReadBackFailure(const cQString& bookPath, int code);

    std::vector<cFileId> inputFiles_;  // every file the source was read from
    std::vector<cFileId> openChain_;   // the files being read, outermost first
    cQInt32Array runFirstLines_;       // per entry of sourceFiles: its first global line
    cQInt32Array runFileLines_;        //   and that line's number within its file
    cQString logTarget_;               // where the log goes
    bool closeFailed_ = false;
    cQString16 estimateForm_;
    int commitResult_ = kBkOK;
    cScratchFolder scratchFolder_;
};

// Adds " _tocoffset=T _hoffset=H" after every "<h1" ... "<h9" of a line when
// either offset is above 0.
void AddIncludeOffsets(cQString& line, int tocOffset, int hOffset);
// Every byte with the high bit set becomes "&#" + its decimal value + ";".
void EscapeHighBytes(cQString& text);
// The bytes as two-digit upper-case hexadecimal numbers separated by blanks.
cQString HexDumpBytes(const char* bytes, int length);
inline cQString HexDumpBytes(const cQString& text) {
    return HexDumpBytes(text.GetData(), text.GetLength());
}
