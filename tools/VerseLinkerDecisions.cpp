// The Verse Linker between steps: ls_prelink markers, the undo ring, rebuilding
// a proposal for another context, copying the rest, and the caller's decisions.
#include <cstring>

#include "classlib/SafeOutputFile.h"
#include "html/ParseTag.h"
#include "html/generated/HTMLIds.h"
#include "tools/VerseLinker.h"
#include "tools/VerseLinkerText.h"

namespace vl = verselinker;

namespace {

// Carries a proposal from its creation to the caller's decision. The pending pair is proposal, the
// link, and foundText, the source text it stands for; Accept, Skip and Finish write one of the two
// and empty both. WritePrelink stores the pair with its contexts as a marker in the output, and
// ReadPrelink fills the same members from such a marker. SaveUndoState and Undo copy the run's
// members to and from a ring of slots, so a member added to one must be added to the other.
// AsChapter, UseThis and the Restore calls change the proposal and return it without writing
// anything.
constexpr const char kPrelinkEnd[] = "</ls_prelink>";
constexpr int kPrelinkEndLength = sizeof kPrelinkEnd - 1;

// Marker attribute values: '&' first, so that reading them back in one pass
// gives every text back, entities included.
void AppendEscaped(cQString& out, const cQString& text) {
    // An entity already in the text gets its own ampersand escaped: &lt; goes out as &amp;lt; and
    // is read back as &lt;, not as a bare bracket.
    for (int i = 0; i < text.GetLength(); ++i) {
        char c = text.GetData()[i];
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// Copies the plain runs between entities in one piece; from is the start of the run not yet
// copied. In "a&lt;b" the match at 1 appends "a" and the bracket, sets from to 5, and the last
// Append adds "b". What was just decoded is not looked at again, and an ampersand that starts none
// of the four entities stays as it is.
cQString Unescaped(const cQString& text) {
    static const struct {
        const char* entity;
        int length;
        char c;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}};
    cQString out;
    const char* p = text.GetData();
    int n = text.GetLength();
    int from = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] != '&') continue;
        for (const auto& e : kEntities) {
            // The length is compared first, so that memcmp does not read past the end when the
            // text stops inside an entity.
            if (n - i >= e.length && std::memcmp(p + i, e.entity, e.length) == 0) {
                out.Append(p + from, i - from);
                out += e.c;
                i += e.length - 1;
                from = i + 1;
                break;
            }
        }
    }
    out.Append(p + from, n - from);
    return out;
}

// A null entry becomes an empty string, so that indexes stay aligned and Undo can dereference each
// entry up to the saved depth.
void CopyStrings(cQObjectArray<cQString>& to, const cQObjectArray<cQString>& from, int count) {
    to.RemoveAll();
    for (int i = 0; i < count; ++i) {
        const cQString* s = from.GetAt(i);
        to.Add(s ? *s : cQString());
    }
}

}  // namespace

// ---- markers ------------------------------------------------------------------------

void cVerseLinker::WritePrelink() {
    // ReadPrelink looks these attributes up by name, so a name changed here must be changed there
    // too.
    cQString marker("<ls_prelink accept=\"");
    AppendEscaped(marker, proposal);
    marker += "\" bookcontext=\"";
    AppendEscaped(marker, GetBookContext());
    marker += "\" chaptercontext=\"";
    AppendEscaped(marker, GetChapterContext());
    marker += "\" lastbooktag=\"";
    AppendEscaped(marker, lastBookTag);
    marker += "\" lastchaptertag=\"";
    AppendEscaped(marker, lastChapterTag);
    marker += "\" >";
    // The found text is source text and goes out unescaped; ReadPrelink takes it back byte for
    // byte.
    marker += foundText;
    marker += kPrelinkEnd;
    Write(marker);
    foundText.MakeEmpty();
    proposal.MakeEmpty();
}

// Expects the rest of the line to begin with the marker. On success the marker is consumed and
// proposal, foundText, contexts and last tags are those it was written with; on failure part of it
// is copied to the output and the members keep their values.
bool cVerseLinker::ReadPrelink() {
    const char* p = Rest();
    const int n = RestLength();
    int end = FindHTMLTagEnd(p, n);
    // The tag end found is either the closing bracket or the slash before it, which makes the tag
    // one byte longer.
    int tagLength = end < 0 ? -1 : end + (p[end] == '/' ? 2 : 1);
    // close counts from the end of the opening tag, so it is also the length of the found text.
    int close = tagLength < 0
                    ? -1
                    : vl::FindBytes(p + tagLength, n - tagLength, kPrelinkEnd, kPrelinkEndLength);
    if (close < 0) {
        // Markers are written on one line; what else looks like one stays as it is.
        cQString message("Unclosed <ls_prelink> marker in line ");
        message.FormatInteger(lineNumber, 10, true);
        message += " copied unchanged.";
        Message(message.GetData());
        // Something has to be consumed even without a complete tag, or the scan would meet the
        // same marker again.
        CopyRest(tagLength < 0 ? static_cast<int>(std::strlen("<ls_prelink ")) : tagLength);
        return false;
    }
    int32_t id;
    cHTMLTagAttributes attributes;
    ParseTag(p, tagLength, id, attributes);
    proposal = Unescaped(attributes.GetValue(kAttr_accept));
    SetBookContext(Unescaped(attributes.GetValue("bookcontext")).GetData());
    SetChapterContext(Unescaped(attributes.GetValue("chaptercontext")).GetData());
    lastBookTag = Unescaped(attributes.GetValue("lastbooktag"));
    lastChapterTag = Unescaped(attributes.GetValue("lastchaptertag"));
    foundText.MakeEmpty();
    foundText.Append(p + tagLength, close);

    // The newest history line shows the found text in place of the marker.
    // lineRest is the end of that line, so the marker stands where the rest
    // begins; a line that was rewritten on the way is left as it is.
    const int markerLength = tagLength + close + kPrelinkEndLength;
    if (m_history.GetCount() > 0) {
        const cQString& newest = *m_history.Newest();
        // Both texts end at the same place, so the difference in length is where the rest begins:
        // a line of 50 bytes with 30 left gives 20. It is negative when the history line has
        // become shorter than the rest. From there n bytes remain, enough for the whole marker to
        // be compared.
        int at = newest.GetLength() - n;
        if (at >= 0 &&
            std::memcmp(newest.GetData() + at, p, static_cast<size_t>(markerLength)) == 0) {
            m_history.CutNewest(at, tagLength);
            m_history.CutNewest(at + tagLength + close, kPrelinkEndLength);
        }
    }
    // Comes last, because p and n above describe the rest as it was before the marker was dropped.
    DropRest(markerLength);
    return true;
}

// ---- undo ---------------------------------------------------------------------------

void cVerseLinker::SaveUndoState() {
    cUndoState& s = undoStates[undoIndex];
    s.valid = true;
    s.outputOffset = OutputPosition();
    s.line = m_line;
    s.linePosition = m_linePosition;
    s.history = m_history;
    s.inputOffset = m_inputOffset;
    s.lineNumber = lineNumber;
    s.proposal.Assign(proposal);
    s.foundText.Assign(foundText);
    s.lastBookTag.Assign(lastBookTag);
    s.lastChapterTag.Assign(lastChapterTag);
    s.myLastBook.Assign(myLastBook);
    s.myLastChapter.Assign(myLastChapter);
    // contextDepth is the index of the innermost context, so there is one more entry than its
    // value.
    CopyStrings(s.bookContexts, bookContexts, contextDepth + 1);
    CopyStrings(s.chapterContexts, chapterContexts, contextDepth + 1);
    s.contextDepth = contextDepth;
    s.openContextLines = openContextLines;
    s.langNesting = langNesting;
    s.noLinksNesting = noLinksNesting;
    s.headingLevel = headingLevel;
    s.linkSpan = linkSpan;
    s.inAnchor = inAnchor;
    s.inNote = inNote;
    s.inPrelink = inPrelink;
    s.inComment = inComment;
    undoIndex = (undoIndex + 1) % kUndoSlots;
}

namespace {

// A slot no longer valid lets go of the lines it shared.
void Invalidate(cUndoState& s) {
    s.valid = false;
    s.line.reset();
    s.history.Clear();
}

}  // namespace

// Steps back to the newest slot and empties it without restoring anything. Adding kUndoSlots - 1
// instead of subtracting one keeps the index from going negative at slot 0.
void cVerseLinker::DropUndoState() {
    undoIndex = (undoIndex + kUndoSlots - 1) % kUndoSlots;
    Invalidate(undoStates[undoIndex]);
}

// Looks at the slot Undo would take, without moving undoIndex.
bool cVerseLinker::CanUndo() const {
    return m_running && undoStates[(undoIndex + kUndoSlots - 1) % kUndoSlots].valid;
}

// Restores the newest state and frees its slot. undoIndex moves back even if that slot turns out
// to be invalid and nothing is restored.
void cVerseLinker::Undo() {
    undoIndex = (undoIndex + kUndoSlots - 1) % kUndoSlots;
    cUndoState& s = undoStates[undoIndex];
    if (!s.valid || !m_running) return;
    // Buffered output has to reach the file before the cut; written later, it would bring back
    // text that was undone.
    FlushOutput();
    TruncateOutput(s.outputOffset);
    SeekInput(s.inputOffset);
    m_history = s.history;
    SetLine(s.line, s.linePosition);
    lineNumber = s.lineNumber;
    proposal.Assign(s.proposal);
    foundText.Assign(s.foundText);
    lastBookTag.Assign(s.lastBookTag);
    lastChapterTag.Assign(s.lastChapterTag);
    myLastBook.Assign(s.myLastBook);
    myLastChapter.Assign(s.myLastChapter);
    contextDepth = s.contextDepth;
    // contextDepth is already the restored one here, so the loop covers exactly the entries that
    // were saved.
    for (int i = 0; i <= contextDepth; ++i) {
        bookContexts.SetAt(i, *s.bookContexts.GetAt(i));
        chapterContexts.SetAt(i, *s.chapterContexts.GetAt(i));
    }
    openContextLines = s.openContextLines;
    langNesting = s.langNesting;
    noLinksNesting = s.noLinksNesting;
    headingLevel = s.headingLevel;
    linkSpan = s.linkSpan;
    inAnchor = s.inAnchor;
    inNote = s.inNote;
    inPrelink = s.inPrelink;
    inComment = s.inComment;
    // Last, because it releases the line and history that were copied from the slot above.
    Invalidate(s);
}

// ---- rebuilding a proposal --------------------------------------------------------------

void cVerseLinker::RebuildProposal(const char* book, const char* chapter) {
    // Puts another book, and for a verse link another chapter, into the proposal. A verse link
    // needs its colon inside the link; a chapter link or a chapter-and-verse link keeps its own
    // numbers and takes only the book. A proposal that fits neither form stays unchanged.
    const cQString bookText(book ? book : "");
    const cQString chapterText(chapter ? chapter : "");
    const int verseLink = proposal.Find("<ls_link format=v>");
    const int chapterLink = proposal.Find("<ls_link format=c>");
    const int chapterVerseLink = proposal.Find("<ls_link format=cv>");
    const int gt = proposal.Find('>');
    const int colon = proposal.Find(':');
    const int close = proposal.Find("</ls_link>");
    if (progressDelegate && (bookText.IsEmpty() || (verseLink >= 0 && chapterText.IsEmpty())))
        progressDelegate->ShowMessage("Book or chapter context is empty. I'll do the best I can.");

    // Everything between the opening tag and the colon is replaced: "Genesis 3:16" with Exodus and
    // 4 becomes "Exodus 4:16". A missing colon is -1 and fails the comparison with gt.
    if (verseLink >= 0 && gt >= 1 && gt < colon && colon < close) {
        SetBookContext(bookText.GetData());
        SetChapterContext(chapterText.GetData());
        cQString rebuilt = proposal.Left(gt + 1);
        rebuilt += bookText;
        rebuilt += " ";
        rebuilt += chapterText;
        rebuilt += proposal.Mid(colon);
        proposal = rebuilt;
        return;
    }
    if ((chapterLink < 0 && chapterVerseLink < 0) || gt <= 0 || bookText.IsEmpty() ||
        !(gt < close && gt < proposal.GetLength() - 1)) {
        if (progressDelegate)
            progressDelegate->ShowMessage(
                "I don't have a clue how to fix this. You'll have to do it yourself.");
        return;
    }
    // The chapter context is not touched, since the chapter comes from the link itself.
    SetBookContext(bookText.GetData());
    // The old book name: after the '>', with a leading book number, then
    // blanks and letters.
    int i = gt + 1;
    // In "1 Kings 3:4" the 1 is skipped here and " Kings " by the loop, which stops at 3; with
    // Exodus the result is "Exodus 3:4".
    if (proposal[i] >= '1' && proposal[i] <= '4') ++i;
    while (i < close) {
        int length;
        int c = vl::CharAt(proposal.GetData(), proposal.GetLength(), i, length);
        if (!IsBlankChar(c) && !cQString16::IsAlpha(c)) break;
        i += length;
    }
    cQString rebuilt = proposal.Left(gt + 1);
    rebuilt += bookText;
    rebuilt += " ";
    rebuilt += proposal.Mid(i);
    proposal = rebuilt;
}

// ---- copying the rest -----------------------------------------------------------------

void cVerseLinker::CopyRemaining() {
    Status("Copying remaining text to output file...");
    if (m_running) {
        // The current line is partly consumed, so its rest is written first and dropped, so that
        // it is not written twice. The lines after it are copied without being searched for
        // references.
        Write(Rest(), RestLength());
        Write("\n", 1);
        DropRest(RestLength());
        cQString line;
        while (!m_output->Failed() && ReadLine(inputFile, line)) {
            Write(line);
            Write("\n", 1);
        }
        FlushOutput();
        // The loop ends in the same way at the end of the input and on an error, so both failure
        // flags are checked after it.
        if (m_output->Failed() || m_readFailed) {
            m_failureShown = true;
            if (progressDelegate) progressDelegate->ShowMessage(OutputFailureText().GetData());
        }
    }
    Status("Done!");
}

// ---- the caller's decisions -------------------------------------------------------------

void cVerseLinker::Decide(const char* book, const char* chapter, const char* before,
                          const cQString& text, const char* after) {
    // Common end of Accept and Skip: the contexts given become the current ones, then the text is
    // written between before and after.
    const cQString bookText(book ? book : ""), chapterText(chapter ? chapter : "");
    SetBookContext(bookText.GetData());
    SetChapterContext(chapterText.GetData());
    Write(before);
    Write(text);
    Write(after);
    // text is proposal or foundText itself, so the two may be emptied only after the write.
    foundText.MakeEmpty();
    proposal.MakeEmpty();
}

// Writes the text as the caller passes it, which may differ from the proposal that was shown. A
// null text writes nothing in place of the found text.
void cVerseLinker::Accept(const char* text, const char* book, const char* chapter) {
    if (!m_running) return;
    proposal = text ? text : "";
    Decide(book, chapter, "", proposal, "");
}

void cVerseLinker::Skip(const char* text, const char* book, const char* chapter) {
    if (!m_running) return;
    foundText = text ? text : "";
    Decide(book, chapter, "<ls_vlskip>", foundText, "</ls_vlskip>");
}

// For a number that was proposed as a verse but is a chapter: "Genesis 3:16" becomes "Genesis 16".
// Without a verse link, a colon or a blank before the chapter, the text comes back unchanged.
const cQString& cVerseLinker::AsChapter(const char* text) {
    proposal = text ? text : "";
    static const char kVerseLink[] = "<ls_link format=v>";
    const int linkLength = static_cast<int>(sizeof kVerseLink - 1);
    int link = proposal.Find(kVerseLink);
    if (link < 0) return proposal;
    // The chapter number is the one before the first ':' inside the link.
    int content = link + linkLength;
    int colon = proposal.Find(':', content);
    if (colon < 0) return proposal;
    int blank = colon - 1;
    while (blank >= content && proposal[blank] != ' ') --blank;
    if (blank < content) return proposal;
    // Both tags have the same length, so blank and colon still point to the right places for the
    // Delete.
    proposal.Replace(kVerseLink, "<ls_link format=c>");
    // Removes the old chapter and its colon. In "Genesis 3:16", counted from the G, blank is 7 and
    // colon 9, so two characters go from position 8.
    proposal.Delete(blank + 1, colon - blank);
    return proposal;
}

// Remembers book and chapter for RestoreMyLast and makes them the context even if the proposal
// cannot be rebuilt.
const cQString& cVerseLinker::UseThis(const char* text, const char* book, const char* chapter) {
    cQString bookText(book ? book : ""), chapterText(chapter ? chapter : "");
    myLastBook = bookText;
    myLastChapter = chapterText;
    SetBookContext(myLastBook.GetData());
    SetChapterContext(myLastChapter.GetData());
    proposal = text ? text : "";
    RebuildProposal(bookText.GetData(), chapterText.GetData());
    return proposal;
}

// Rebuilds with the pair last given to UseThis; the contexts change only as far as RebuildProposal
// sets them.
const cQString& cVerseLinker::RestoreMyLast(const char* text) {
    proposal = text ? text : "";
    const cQString bookText(myLastBook), chapterText(myLastChapter);
    RebuildProposal(bookText.GetData(), chapterText.GetData());
    return proposal;
}

const cQString& cVerseLinker::RestoreLastTag(const char* text) {
    proposal = text ? text : "";
    const cQString bookText(lastBookTag), chapterText(lastChapterTag);
    RebuildProposal(bookText.GetData(), chapterText.GetData());
    return proposal;
}

// The newest slot holds the state of the proposal now pending, so it is dropped and the one before
// it is restored. That state is then saved again, so that the ring once more ends with the pending
// proposal. The result says whether another undo is possible.
bool cVerseLinker::UndoDecision() {
    if (!m_running) return false;
    DropUndoState();
    Undo();
    // Asked before the restored proposal is saved again as the pending one.
    const bool earlier = CanUndo();
    SaveUndoState();
    return earlier;
}

// Gives up the pending proposal: the source text goes out in its place and the remaining input is
// copied.
int cVerseLinker::Finish() {
    if (!m_running) return m_result;
    quiet = true;
    Write(foundText);
    foundText.MakeEmpty();
    proposal.MakeEmpty();
    CopyRemaining();
    return EndRun(kDone);
}
