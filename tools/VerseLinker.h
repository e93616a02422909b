// cVerseLinker: the Verse Linker engine. It walks one tagged source file line
// by line, copies it into a new version of the source, and puts `ls_link` tags
// around the Bible references it finds in running text. A reference that names
// its book is linked at once; a chapter or verse number whose book comes from
// the context is a proposal: Step stops, the caller shows it and decides
// (accept, skip, rebuild for another context, undo, finish), and steps again.
// A pre-link run writes every proposal as an `ls_prelink` marker instead, which
// a later run reads back as a proposal; in Vellex mode (recognition inside
// `ls_note` only) and inside `ls_context` proposals are written at once.
//
// The source is never half written: the output goes to a private temporary
// file beside outputPath and replaces it only when the run ends (results 1 to
// 3, or Finish); a failed write, a failed read or an abandoned run leaves it as
// it was. BackUpSource keeps the nine numbered backups "N (1).E" to "N (9).E"
// and points the engine at the newest, so a run reads "(1)" and writes the
// source.
//
// One thread at a time drives an engine: Start and Step may run on a worker
// thread, the decisions between steps on another, never overlapping. The
// delegates are called on the thread that runs the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "classlib/QIntArray.h"
#include "classlib/QObjectArray.h"
#include "classlib/QString.h"
#include "html/HTMLTagAttributes.h"

class cBibleReference;
class cSafeOutputFile;
class cVerseLinker;

// Status line, progress and messages of a run (UTF-8 texts).
class cVerseLinkerProgressDelegate {
public:
    virtual ~cVerseLinkerProgressDelegate() = default;
    virtual void UpdateStatusText(const char* text) = 0;
    virtual void UpdateProgress(float fraction) = 0;  // 0 to 1
    virtual void ShowMessage(const char* text) = 0;   // the user must acknowledge it
};

// The context fields and the two restore buttons of the caller.
class cVerseLinkerUIDelegate {
public:
    virtual ~cVerseLinkerUIDelegate() = default;
    virtual void UpdateLastBookTag(const char* text) = 0;
    virtual void UpdateLastChapterTag(const char* text) = 0;
    virtual void UpdateBookContext(const char* text) = 0;
    virtual void UpdateChapterContext(const char* text) = 0;
    virtual void EnableRestoreContext(bool enable) = 0;
    virtual void EnableRestoreMine(bool enable) = 0;
};

// The recognisers the step loop asks at the head of each word of running text,
// in the order declared here (see cVerseLinker's members of the same names,
// which the built-in set calls). A test may hand the linker scripted ones.
class cVerseLinkerRecognisers {
public:
    virtual ~cVerseLinkerRecognisers() = default;
    virtual void LoadWordLists(cVerseLinker& linker, uint16_t languageId) = 0;
    virtual bool SkipFalseBook(cVerseLinker& linker) = 0;
    virtual bool SkipLargeNumber(cVerseLinker& linker) = 0;
    virtual bool SkipDate(cVerseLinker& linker) = 0;
    virtual bool SkipMeasure(cVerseLinker& linker) = 0;
    virtual bool SkipOtherWork(cVerseLinker& linker) = 0;
    // (a '$' is copied here)
    virtual bool SkipAttrNumber(cVerseLinker& linker) = 0;
    virtual bool SkipPageNumber(cVerseLinker& linker) = 0;
    virtual bool SkipClockTime(cVerseLinker& linker) = 0;
    // On lineRest, linking and consuming.
    virtual bool LinkFullReference(cVerseLinker& linker) = 0;
    virtual bool ProposeChapterLink(cVerseLinker& linker, bool& written) = 0;
    virtual bool ProposeVerseLink(cVerseLinker& linker, bool& written) = 0;
    // From the word copy, at a '(' when skipParenthesizedNumbers is set.
    virtual bool SkipParenNumber(cVerseLinker& linker) = 0;

    // The linker's own: its members of these names.
    static cVerseLinkerRecognisers& BuiltIn();
};

// A change the list scanners would make to their text: count bytes at
// position (a range word or separator with its blanks) become text.
struct sListEdit {
    int position;
    int count;
    const char* text;  // "-" or ","
};

using cVerseLinkerLine = std::shared_ptr<cQString>;

// The last 20 lines read, oldest first. Lines are shared with the engine's
// current line and with the undo states, so keeping them copies no text. The
// newest line may carry cuts: the marker tags a run has read out of it, so
// that it shows the found texts in place.
class cVerseLinkerHistory {
public:
    static constexpr int kLines = 20;

    int GetCount() const { return m_count; }
    // Line i (0 the oldest) with its cuts applied; empty outside the range.
    cQString GetLine(int i) const;
    void Clear();
    // Appends a line, dropping the oldest when 20 are held; hands back the
    // dropped line when nothing else holds it, for reuse.
    cVerseLinkerLine Push(cVerseLinkerLine line);
    const cVerseLinkerLine& Newest() const { return m_lines[Slot(m_count - 1)]; }
    // Cuts [offset, offset + length) out of the newest line as shown.
    void CutNewest(int offset, int length);

private:
    int Slot(int i) const { return (m_first + i) % kLines; }

    cVerseLinkerLine m_lines[kLines];
    int m_first = 0;
    int m_count = 0;
    std::vector<std::pair<int, int>> m_newestCuts;  // ascending, not overlapping
};

// One slot of the undo ring: everything a step depends on at a proposal, so
// that Undo puts the run back exactly where it stood.
struct cUndoState {
    bool valid = false;
    int64_t outputOffset = 0;
    cVerseLinkerLine line;  // lineRest is this line from linePosition on
    int linePosition = 0;
    cVerseLinkerHistory history;
    int64_t inputOffset = 0;  // where the line after lineNumber starts
    int32_t lineNumber = 0;
    cQString proposal, foundText, lastBookTag, lastChapterTag, myLastBook, myLastChapter;
    cQObjectArray<cQString> bookContexts, chapterContexts;  // levels 0 to contextDepth
    int32_t contextDepth = -1;
    cQInt32Stack openContextLines;
    int32_t langNesting = 0, noLinksNesting = 0, headingLevel = 0, linkSpan = 0;
    bool inAnchor = false, inNote = false, inPrelink = false, inComment = false;
};

class cVerseLinker {
public:
    // Results of Start, Step and Finish.
    enum {
        kProposal = 0,         // a proposal is pending
        kDone = 1,             // the whole input was linked and written
        kUnclosedContext = 2,  // the input ended inside an ls_context (written)
        kUnclosedTag = 3,      // the input ended inside a tag (written)
        kCannotOpen = 4,       // a file could not be opened; nothing was written
        kFailed = 5            // a read or write failed; the output is unchanged
    };
    static constexpr int kUndoSlots = 10;

    cVerseLinker();
    ~cVerseLinker();
    cVerseLinker(const cVerseLinker&) = delete;
    cVerseLinker& operator=(const cVerseLinker&) = delete;

    // ---- the run -------------------------------------------------------------------
    // Rotates the backups of sourcePath, copies it to "(1)" and sets inputPath
    // to the copy and outputPath to sourcePath. 0, or kCannotOpen / kFailed
    // (with a message) when the source cannot be read or a backup not made;
    // then no backup was overwritten and the run must not start.
    int BackUpSource(const char* sourcePath);
    // "D/N (n).E" for the source "D/N.E": split at the last '.' of the name,
    // "D/N (n)" when there is none.
    static cQString BackupPath(const char* sourcePath, int n);

    int Start();
    int Step();
    bool IsRunning() const { return m_running; }

    // ---- the caller's decisions, between steps -------------------------------------
    // The pending proposal, with the book and chapter fields as the user left
    // them; Accept and Skip write their text, the caller then steps again.
    void Accept(const char* text, const char* book, const char* chapter);
    void Skip(const char* text, const char* book, const char* chapter);
    // The text turned from a verse link into a chapter link (the chapter number
    // and colon dropped); proposal becomes it. Nothing is written.
    const cQString& AsChapter(const char* text);
    // Rebuilds the proposal text for the context fields, which also become
    // myLastBook and myLastChapter; the two restores rebuild it for those or
    // for the last context tags.
    const cQString& UseThis(const char* text, const char* book, const char* chapter);
    const cQString& RestoreMyLast(const char* text);
    const cQString& RestoreLastTag(const char* text);
    // Back to the proposal before the pending one (nothing at the oldest).
    // Answers whether there is one before that to go back to.
    bool UndoDecision();
    // Leaves the pending reference as found, copies the rest unchanged and
    // ends the run: kDone, or kFailed.
    int Finish();
    // Ends the run leaving outputPath as it was.
    void Abandon();

    // ---- contexts -------------------------------------------------------------------
    void SetBookContext(const char* text);
    void SetChapterContext(const char* text);
    cQString GetBookContext() const;
    cQString GetChapterContext() const;
    void PushContext();
    void PopContext();
    void ResetContext();
    // Every character from 128 on as its entity, so book names stay ASCII.
    static cQString EntityEncode(const char* text);

    // ---- markers, undo, rebuilding, copying the rest ---------------------------------
    void WritePrelink();
    bool ReadPrelink();
    void SaveUndoState();
    void DropUndoState();
    void Undo();
    bool CanUndo() const;
    void RebuildProposal(const char* book, const char* chapter);
    void CopyRemaining();

    // ---- the current line, for the recognisers and the caller --------------------------
    // lineRest: the not yet processed rest of the current line (terminated).
    const char* Rest() const { return m_line->GetData() + m_linePosition; }
    int RestLength() const { return m_line->GetLength() - m_linePosition; }
    // Writes the first n bytes of lineRest and removes them.
    void CopyRest(int n);
    // Removes the first n bytes of lineRest without writing them.
    void DropRest(int n);
    // Replaces count bytes at position of lineRest by text.
    void ReplaceInRest(int position, int count, const char* text, int length);
    // Writes text to the output (checked; the first failure sticks).
    void Write(const char* text, int length);
    void Write(const cQString& text) { Write(text.GetData(), text.GetLength()); }
    void Write(const char* text);
    int64_t OutputPosition() const;

    const cVerseLinkerHistory& History() const { return m_history; }

    // One character of text at position: an entity known to the entity table
    // (the markup entities not decoded) as its code, through its ';'; any other
    // byte as itself sign-extended to 16 bits. Returns the code.
    static int GetCharAt(const char* text, int length, int position, int& byteLength);
    static bool IsBlankChar(int code) { return code == ' ' || code == '\t'; }
    static bool IsPunctChar(int code);

    bool IsSuppressed() const {
        return langNesting != 0 || noLinksNesting != 0 || inAnchor || headingLevel > 0 ||
               linkSpan != 0;
    }

    // ---- members ----------------------------------------------------------------
    cVerseLinkerProgressDelegate* progressDelegate = nullptr;  // not owned
    cVerseLinkerUIDelegate* uiDelegate = nullptr;              // not owned
    cQString inputPath;
    cQString outputPath;
    std::FILE* inputFile = nullptr;
    bool skipParenthesizedNumbers = false;
    bool dontResetContext = false;
    bool vellexMode = false;
    uint64_t inputSize = 0;
    bool preLink = false;
    cQString proposal;
    cQString foundText;
    bool quiet = false;
    cQObjectArray<cQString> bookContexts;
    cQObjectArray<cQString> chapterContexts;
    int32_t contextDepth = -1;
    uint16_t language = 0;
    int32_t langNesting = 0;
    int32_t noLinksNesting = 0;
    bool inAnchor = false;
    bool inNote = false;
    int32_t headingLevel = 0;  // 1-9 hN with ls_toc, 10 ls_relhdg with it; negative without
    cQString lastBookTag;
    cQString lastChapterTag;
    cQString myLastBook;
    cQString myLastChapter;
    bool firstLine = true;
    cQObjectArray<cQString> falseBookWords, dateWords, measureWords, pageWords, clockWords,
        chapterWords, separatorWords, rangeWords, verseWords, otherWorks;
    cQInt32Stack openContextLines;
    cUndoState undoStates[kUndoSlots];
    int32_t undoIndex = 0;
    int32_t lineNumber = 0;
    bool inPrelink = false;
    // Inside an ls_link (50) or ls_vlskip (55) whose closing tag was not on
    // its opening line: linking is suppressed up to that closing tag.
    int32_t linkSpan = 0;
    // Inside a comment: copied up to its "-->" with nothing tracked.
    bool inComment = false;
    // The recognisers the step loop calls; not owned, never null.
    cVerseLinkerRecognisers* recognisers = &cVerseLinkerRecognisers::BuiltIn();

    // ---- recognisers: skip, link and propose at the head of lineRest ----------------------
    // The step loop calls them (through `recognisers`), in the order below, at
    // the head of each word of running text where linking is allowed (in
    // Vellex mode inside notes only), after the blanks before it. Each returns
    // true when it consumed text from the head of lineRest (CopyRest: written
    // unchanged; DropRest after Write: written linked); the first that does
    // ends the attempt, and one that answers true without consuming has one
    // character copied for it. SkipParenNumber is called from the word copy,
    // at a '(' where skipParenthesizedNumbers is set.
    void LoadWordLists(uint16_t languageId);
    bool SkipFalseBook();
    bool SkipLargeNumber();
    bool SkipDate();
    bool SkipMeasure();
    bool SkipOtherWork();
    bool SkipAttrNumber();
    bool SkipPageNumber();
    bool SkipClockTime();
    bool SkipParenNumber();
    // True when a reference naming its book stands at the head of text (a
    // suffix of lineRest or the whole of it); unless checkOnly it is written
    // as a link (or, a bare book name, copied) and consumed from lineRest,
    // and sets the contexts.
    bool LinkFullReference(const char* text, int length, bool checkOnly);
    // True when a proposal was built (proposal and foundText set, its text
    // gone from lineRest, nothing written); written when the proposer wrote
    // it itself (Vellex mode, an open ls_context). Otherwise the step loop
    // writes a marker (pre-link run) or saves an undo state and stops.
    bool ProposeChapterLink(bool& written);
    bool ProposeVerseLink(bool& written);

    // ---- scanners over a text from position (moved on only on success) ------------------
    // A number with the book language's thousands separator and decimal
    // point, a fraction character or a fraction after it; value saturates.
    bool ScanNumber(const char* text, int length, int& position, bool& decimal, int& value) const;
    bool ScanTime(const char* text, int length, int& position) const;
    bool MatchRangeWord(const char* text, int length, int& position) const;
    bool MatchSeparator(const char* text, int length, int& position) const;
    // Chapters ("3 to 5, 7"): appended to proposal (ranges as "-",
    // separators as ",") and to foundText (as found); value is the last.
    bool ScanChapterList(const char* text, int length, int& position, int& value);
    // Chapter-and-verse lists ("3:16-18, 20; 4:2") and verse lists ("3, and
    // 5"). With edits, the range words and separators to rewrite are added
    // to it in order; chapterAndVerse is set when a chapter was named, and
    // chapterText is the last chapter named.
    bool ScanChapterVerseList(const char* text, int length, int& position,
                              std::vector<sListEdit>* edits, bool& chapterAndVerse,
                              cQString& chapterText);
    bool ScanVerseList(const char* text, int length, int& position, std::vector<sListEdit>* edits,
                       bool& chapterAndVerse, cQString& chapterText);

private:
    // ---- inner steps ----------------------------------------------------------------
    void DetectLanguage();
    bool ReadLine(std::FILE* file, cQString& text);
    bool ReadNextLine();
    bool CheckPrelinkMarker();
    // The tag at the head of lineRest made whole: lines are joined (a blank
    // for each line break) until its end. Its length, or -1 when the input
    // ends inside it (what was read is written).
    int CompleteTag();
    bool HandleScopeTag();
    bool CopyLinkSpan();
    bool HandleContextTag();
    bool HandleNoteTag();
    const cHTMLTagAttributes& TagAttributes();
    // One iteration of the step loop: -1 to go on, else Step's result.
    int Iterate();
    void CopyWord(bool recognise);
    // Inside a comment: through its "-->", or the whole line.
    void CopyCommentText();
    int EndOfInput();

    void Status(const char* text);
    void Message(const char* text);  // unless quiet
    void Progress();
    void ReportError(const cQString& text);
    // The book (entity-encoded full name) and chapter of the first verse of a
    // reference text; false when it names none.
    bool ParseFirstVerse(const char* text, cQString& book, cQString* chapter) const;
    void MessageWithRest(const char* text);  // the text and lineRest, unless quiet

    // ---- files ----------------------------------------------------------------------
    bool OpenInput();
    bool SeekInput(int64_t offset);
    void CloseInput();
    bool FlushOutput();
    bool TruncateOutput(int64_t offset);
    // Ends the run: commits the output (result stays) or fails it (kFailed).
    int EndRun(int result);
    int FailRun(const cQString& message);
    cQString OutputFailureText() const;

    // ---- recognisers' helpers -------------------------------------------------------
    // How a word list's entries are compared with text read by GetCharAt:
    // exactly, both lower-cased, or the text lower-cased against the entry.
    enum class eCompare { kExact, kFold, kFoldText };
    // The entries of word list `list` (0 to 9, in member order) that can
    // match text at position, in list order: those whose first character
    // matches. Sets count; null when there are none.
    const int* WordCandidates(int list, const char* text, int length, int position,
                              int& count) const;
    // The end in text of entry `entry` of the list matched in full at
    // position, or -1.
    int WordMatchEnd(int list, int entry, const char* text, int length, int position) const;
    const cQString& WordEntry(int list, int entry) const;
    // The list kinds of the scanners; a list of chapters and verses or of
    // verses, and whether its first item stands at position.
    enum class eListKind { kChapterVerse, kVerse };
    bool ScanList(eListKind kind, const char* text, int length, int& position,
                  std::vector<sListEdit>* edits, bool& chapterAndVerse, cQString& chapterText);
    bool ChapterVerseItemAt(const char* text, int length, int position);
    bool VerseItemAt(const char* text, int length, int position);
    // A range word, a separator, or "or " (or "by ") with the blanks after it.
    bool MatchJoiner(const char* text, int length, int& position, bool by) const;
    // Reports the state of a context the proposal is built from.
    void CheckContext(const cQString& context, const cQString& lastTag, const char* note,
                      const char* warning);

    // Accept and Skip: the contexts from the fields, then the decided text.
    void Decide(const char* book, const char* chapter, const char* before, const cQString& text,
                const char* after);
    void SetLine(cVerseLinkerLine line, int position);

    // The current line; lineRest is its text from m_linePosition on.
    cVerseLinkerLine m_line;
    int m_linePosition = 0;
    cVerseLinkerLine m_spareLine;  // a line nothing else holds, to read into
    cVerseLinkerHistory m_history;

    // The tag at the head of lineRest while a step looks at it.
    int32_t m_tagId = 0;
    int m_tagLength = 0;
    int32_t m_tagLine = 0;
    bool m_tagParsed = false;
    cHTMLTagAttributes m_tagAttributes;

    // Input reading: the chunk buffer and the offset of the next byte.
    std::vector<char> m_lineBuffer;
    size_t m_chunkPosition = 0;
    size_t m_chunkLength = 0;
    int64_t m_inputOffset = 0;
    bool m_readFailed = false;
    bool m_lineTooLong = false;

    // The word lists' entries grouped by their first character (lower-cased
    // for lists compared ignoring case), each group in list order.
    struct sWordIndex {
        int start[257] = {};
        std::vector<int> order;
        eCompare compare = eCompare::kExact;
    };
    sWordIndex m_wordIndex[10];
    // The reference parser the recognisers share; edits and texts of the
    // proposals, kept to be reused.
    std::unique_ptr<cBibleReference> m_reference;
    std::vector<sListEdit> m_edits;
    cQString m_listText;

    std::unique_ptr<cSafeOutputFile> m_output;
    std::unique_ptr<char[]> m_outputBuffer;
    size_t m_outputUsed = 0;
    int64_t m_outputFlushed = 0;    // bytes already handed to the output file
    int64_t m_outputWriteback = 0;  // bytes the disk was asked to start writing
    int m_readError = 0;            // errno of a failed read
    bool m_failureShown = false;
    int64_t m_consumed = 0;  // bytes taken from lineRest so far, to see progress
    bool m_running = false;
    int m_result = kCannotOpen;
};
