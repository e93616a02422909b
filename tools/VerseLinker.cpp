// The step loop of the Verse Linker: reading lines, tags, contexts, the word
// copy, and the files. Markers, undo and the caller's decisions are in
// VerseLinkerDecisions.cpp, the backups in VerseLinkerBackups.cpp, the
// recognisers in VerseLinkerRecognisers.cpp.
#include "tools/VerseLinker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bibleref/BibleReference.h"
#include "classlib/Entities.h"
#include "classlib/SafeOutputFile.h"
#include "html/ParseTag.h"
#include "html/generated/HTMLIds.h"
#include "tools/VerseLinkerText.h"

namespace vl = verselinker;

namespace {

constexpr size_t kChunkSize = 1 << 16;
constexpr size_t kOutputBufferSize = 1 << 16;
// Counted in bytes, so 4 MiB of flushed output must gather before FlushOutput asks for another
// writeback.
constexpr int64_t kWritebackChunk = 4 << 20;
// No line (or tag joined over lines) may grow past this; the string type
// counts in int, and a longer line is no text a person wrote.
constexpr int kMaxLineLength = 1 << 30;

// The trailing space is part of the marker, so a longer tag name that merely begins the same way
// does not match. The length leaves out the terminating zero that sizeof counts, which gives 12.
constexpr const char kPrelinkStart[] = "<ls_prelink ";
constexpr int kPrelinkStartLength = sizeof kPrelinkStart - 1;

// Closing tags carry the negated id, so they fail both tests. The range test needs the ids from
// kTag_h1 to kTag_h9 to stay consecutive, as does the level arithmetic in HandleScopeTag.
bool IsHeadingOpen(int32_t id) {
    return (id >= kTag_h1 && id <= kTag_h9) || id == kTag_ls_relhdg;
}

}  // namespace

// ---- history ------------------------------------------------------------------------

cQString cVerseLinkerHistory::GetLine(int i) const {
    // The index runs from the oldest kept line at 0 to the newest at m_count - 1. An index outside
    // that range gives an empty string.
    cQString out;
    if (i < 0 || i >= m_count) return out;
    const cQString& line = *m_lines[Slot(i)];
    if (i != m_count - 1 || m_newestCuts.empty()) {
        out = line;
        return out;
    }
    // Copies the stretches between the cuts. Each offset counts in the stored line, not in the
    // text left by earlier cuts. For "abcdefgh" with cuts (2,3) and (6,1) the pieces are "ab", "f"
    // and "h", giving "abfh".
    out.Reserve(line.GetLength());
    int from = 0;
    for (const auto& [offset, length] : m_newestCuts) {
        out.Append(line.GetData() + from, offset - from);
        from = offset + length;
    }
    out.Append(line.GetData() + from, line.GetLength() - from);
    return out;
}

void cVerseLinkerHistory::Clear() {
    for (auto& line : m_lines) line.reset();
    m_first = m_count = 0;
    m_newestCuts.clear();
}

// Appends a line and, once kLines are held, hands the oldest one back so that ReadNextLine can
// reuse its buffer.
cVerseLinkerLine cVerseLinkerHistory::Push(cVerseLinkerLine line) {
    cVerseLinkerLine dropped;
    if (m_count == kLines) {
        dropped = std::move(m_lines[m_first]);
        m_first = (m_first + 1) % kLines;
        --m_count;
        // After the move this is the history's last reference. A count above one means an undo
        // state or the current line still uses the text, so it must not be offered for reuse.
        if (dropped.use_count() != 1) dropped.reset();
    }
    m_lines[Slot(m_count)] = std::move(line);
    ++m_count;
    // The cuts are offsets into the line that was newest until now and mean nothing in the new
    // one.
    m_newestCuts.clear();
    return dropped;
}

// Cuts must arrive in ascending order and must not overlap, because GetLine copies from the end of
// one cut to the start of the next and would otherwise ask for a negative length.
void cVerseLinkerHistory::CutNewest(int offset, int length) {
    if (m_count == 0 || length <= 0) return;
    m_newestCuts.emplace_back(offset, length);
}

// ---- construction -------------------------------------------------------------------

cVerseLinker::cVerseLinker()
    : m_line(std::make_shared<cQString>()),
      m_lineBuffer(kChunkSize),
      m_reference(std::make_unique<cBibleReference>()) {
    bookContexts.SetSize(4, 4);
    chapterContexts.SetSize(4, 4);
}

cVerseLinker::~cVerseLinker() {
    CloseInput();  // an output not committed is removed with m_output
}

// ---- characters ---------------------------------------------------------------------

bool cVerseLinker::IsPunctChar(int code) {
    return vl::IsPunctCode(code);
}

// A position outside the text yields code 0 and a byte length of 0, so a caller that advances by
// byteLength has to test for the end itself.
int cVerseLinker::GetCharAt(const char* text, int length, int position, int& byteLength) {
    if (position < 0 || position >= length) {
        byteLength = 0;
        return 0;
    }
    return vl::CharAt(text, length, position, byteLength);
}

// Turns text into plain ASCII by writing each character from 0x80 up as an entity. ASCII
// characters pass through untouched, markup characters such as & and < included.
cQString cVerseLinker::EntityEncode(const char* text) {
    cQString out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    if (std::all_of(p, p + n, [](unsigned char c) { return c < 0x80; })) {
        out.Append(text, static_cast<int>(n));
        return out;
    }
    cQString16 wide(text);
    cQString entity;
    for (int i = 0; i < wide.GetLength(); ++i) {
        unsigned code = static_cast<unsigned short>(wide.GetAt(i));
        if (code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < wide.GetLength()) {
            unsigned low = static_cast<unsigned short>(wide.GetAt(i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a UTF-16 surrogate pair into one code point, so that one entity is written
                // instead of two halves. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                // A surrogate without its partner goes on as the single unit it is.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        CodeToEntity(static_cast<int>(code), entity);
        out += entity;
    }
    return out;
}

// ---- reporting ----------------------------------------------------------------------

void cVerseLinker::Status(const char* text) {
    if (progressDelegate) progressDelegate->UpdateStatusText(text);
}

void cVerseLinker::Message(const char* text) {
    if (!quiet && progressDelegate) progressDelegate->ShowMessage(text);
}

void cVerseLinker::MessageWithRest(const char* text) {
    if (quiet || !progressDelegate) return;
    cQString message(text);
    message.Append(Rest(), RestLength());
    progressDelegate->ShowMessage(message.GetData());
}

// Message is silent when quiet is set, but the status text is updated regardless.
void cVerseLinker::ReportError(const cQString& text) {
    Message(text.GetData());
    Status(text.GetData());
}

void cVerseLinker::Progress() {
    if (!progressDelegate) return;
    float fraction =
        inputSize ? static_cast<float>(m_inputOffset) / static_cast<float>(inputSize) : 1.0f;
    progressDelegate->UpdateProgress(fraction);
}

// ---- contexts -----------------------------------------------------------------------

namespace {

void SetEntry(cQObjectArray<cQString>& array, int index, const char* text) {
    if (cQString* entry = array.GetAt(index)) {
        // PopContext passes an entry its own text. Emptying the entry first would destroy the text
        // about to be appended.
        if (entry->GetData() == text) return;
        entry->MakeEmpty();
        entry->Append(text);
    } else {
        array.SetAt(index, cQString(text));
    }
}

const char* EntryText(const cQObjectArray<cQString>& array, int index) {
    const cQString* entry = array.GetAt(index);
    return entry ? entry->GetData() : "";
}

}  // namespace

// Writes into the level at contextDepth. A depth of -1 means no context at all, and the first text
// set then opens level 0. A null text counts as empty.
void cVerseLinker::SetBookContext(const char* text) {
    if (!text) text = "";
    if (contextDepth == -1) contextDepth = 0;
    SetEntry(bookContexts, contextDepth, text);
    if (!quiet && uiDelegate) uiDelegate->UpdateBookContext(EntryText(bookContexts, contextDepth));
}

void cVerseLinker::SetChapterContext(const char* text) {
    if (!text) text = "";
    if (contextDepth == -1) contextDepth = 0;
    SetEntry(chapterContexts, contextDepth, text);
    if (!quiet && uiDelegate)
        uiDelegate->UpdateChapterContext(EntryText(chapterContexts, contextDepth));
}

cQString cVerseLinker::GetBookContext() const {
    return contextDepth < 0 ? cQString() : cQString(EntryText(bookContexts, contextDepth));
}

cQString cVerseLinker::GetChapterContext() const {
    return contextDepth < 0 ? cQString() : cQString(EntryText(chapterContexts, contextDepth));
}

// Opens a level that starts as a copy of the one around it, so a nested scope inherits book and
// chapter until it sets its own. With "Genesis" at level 0, a push gives "Genesis" at level 1;
// setting "Exodus" there and popping brings "Genesis" back. From depth -1 there is nothing to
// inherit and level 0 starts empty.
void cVerseLinker::PushContext() {
    if (contextDepth == -1) {
        SetBookContext("");
        SetChapterContext("");
        return;
    }
    // The depth moves first because both setters write at contextDepth; the inherited texts are
    // therefore read from contextDepth - 1.
    ++contextDepth;
    // Elements are heap strings of their own: the texts stay where they are
    // while the arrays grow.
    SetBookContext(EntryText(bookContexts, contextDepth - 1));
    SetChapterContext(EntryText(chapterContexts, contextDepth - 1));
}

// A pop at level 0 or with no context resets to depth -1 instead of going lower, so more pops than
// pushes cannot drive the index below that.
void cVerseLinker::PopContext() {
    if (contextDepth <= 0) {
        ResetContext();
        return;
    }
    --contextDepth;
    // The level already holds these texts. Setting them again is what makes the delegate show the
    // restored context.
    SetBookContext(EntryText(bookContexts, contextDepth));
    SetChapterContext(EntryText(chapterContexts, contextDepth));
}

void cVerseLinker::ResetContext() {
    contextDepth = -1;
    if (!quiet && uiDelegate) {
        uiDelegate->UpdateBookContext("");
        uiDelegate->UpdateChapterContext("");
    }
}

// ---- the current line -----------------------------------------------------------------

void cVerseLinker::SetLine(cVerseLinkerLine line, int position) {
    m_line = std::move(line);
    m_linePosition = position;
}

// Writes the next n bytes of the line and moves past them. The count is clamped to what is left,
// and m_consumed grows with it, which is how Step sees that an iteration made progress.
void cVerseLinker::CopyRest(int n) {
    n = std::clamp(n, 0, RestLength());
    Write(Rest(), n);
    m_linePosition += n;
    m_consumed += n;
}

// Passes over input without writing it, yet counts it as consumed just as CopyRest does.
void cVerseLinker::DropRest(int n) {
    n = std::clamp(n, 0, RestLength());
    m_linePosition += n;
    m_consumed += n;
}

// Replaces count bytes at a position relative to the rest, not to the whole line. The new line
// begins at the old rest, so the part already consumed is gone and the position restarts at 0. A
// negative length means text ends at its zero byte. m_consumed does not change, so a replacement
// alone is no progress to Step.
void cVerseLinker::ReplaceInRest(int position, int count, const char* text, int length) {
    int rest = RestLength();
    if (position < 0 || position > rest) return;
    count = std::clamp(count, 0, rest - position);
    if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
    // A new line: the old one may be shared with the history and the undo
    // states, and text may point into it.
    auto line = std::make_shared<cQString>();
    line->Reserve(rest - count + length + 1);
    line->Append(Rest(), position);
    line->Append(text, length);
    line->Append(Rest() + position + count, rest - position - count);
    SetLine(std::move(line), 0);
}

// ---- reading ------------------------------------------------------------------------

bool cVerseLinker::OpenInput() {
    inputFile = std::fopen(inputPath.GetData(), "rb");
    if (!inputFile) return false;
    struct stat st;
    // Only a regular file will do: its size is the base of the progress fraction, and
    // DetectLanguage reads ahead and then needs to seek back to the start.
    if (fstat(fileno(inputFile), &st) != 0 || !S_ISREG(st.st_mode)) {
        CloseInput();
        return false;
    }
    inputSize = static_cast<uint64_t>(st.st_size);
    m_chunkPosition = m_chunkLength = 0;
    m_inputOffset = 0;
    return true;
}

bool cVerseLinker::SeekInput(int64_t offset) {
    // The buffered bytes belong to the old file position. Left in place, they would be handed out
    // as the next line after the seek.
    m_chunkPosition = m_chunkLength = 0;
    m_inputOffset = offset;
    if (!inputFile) return false;
    // ReadLine tests ferror after an empty read, so a stale error flag would turn a normal end of
    // file into a read failure.
    std::clearerr(inputFile);
    if (fseeko(inputFile, static_cast<off_t>(offset), SEEK_SET) == 0) return true;
    m_readFailed = true;
    m_readError = errno;
    return false;
}

void cVerseLinker::CloseInput() {
    if (inputFile) std::fclose(inputFile);
    inputFile = nullptr;
}

// Reads one line through the chunk buffer, which belongs to the linker and not to the file passed
// in. DetectLanguage and ReadNextLine share it, so the file position may only be changed through
// SeekInput. Returns false at the end of the file and on failure; m_readFailed tells the two
// apart.
bool cVerseLinker::ReadLine(std::FILE* file, cQString& text) {
    text.MakeEmpty();
    if (!file || m_readFailed) return false;
    bool any = false;
    for (;;) {
        if (m_chunkPosition == m_chunkLength) {
            m_chunkPosition = 0;
            m_chunkLength = std::fread(m_lineBuffer.data(), 1, m_lineBuffer.size(), file);
            if (m_chunkLength == 0) {
                if (std::ferror(file)) {
                    m_readFailed = true;
                    m_readError = errno ? errno : EIO;
                }
                break;
            }
        }
        const char* p = m_lineBuffer.data() + m_chunkPosition;
        size_t available = m_chunkLength - m_chunkPosition;
        const char* lineFeed = static_cast<const char*>(std::memchr(p, '\n', available));
        size_t take = lineFeed ? static_cast<size_t>(lineFeed - p) + 1 : available;
        // Tested before appending, so the text never exceeds the limit and the subtraction cannot
        // go negative.
        if (take > static_cast<size_t>(kMaxLineLength - text.GetLength())) {
            m_readFailed = m_lineTooLong = true;
            text.MakeEmpty();
            return false;
        }
        text.Append(p, static_cast<int>(take));
        m_chunkPosition += take;
        // Counts the bytes handed out, not those read from the file, which may be up to a chunk
        // further on. Between calls it is therefore the offset at which the next line starts.
        m_inputOffset += static_cast<int64_t>(take);
        any = true;
        if (lineFeed) break;
    }
    // An empty line still had its line feed, so it sets the flag and counts as a line. Only a read
    // that yields no bytes at all is the end. A last line without a line feed is returned like the
    // others.
    if (!any) return false;
    // Drops the line feed and carriage returns before it: "abc\r\n" becomes "abc". Iterate writes
    // a bare line feed between lines, so CRLF input comes out with LF endings.
    int n = text.GetLength();
    while (n > 0 && (text.GetData()[n - 1] == '\n' || text.GetData()[n - 1] == '\r')) --n;
    text.Truncate(n);
    return true;
}

bool cVerseLinker::ReadNextLine() {
    // ReadLine empties and refills the buffer it is given, so a spare that somebody else still
    // holds has to be replaced by a new string.
    if (!m_spareLine || m_spareLine.use_count() != 1) m_spareLine = std::make_shared<cQString>();
    if (!ReadLine(inputFile, *m_spareLine)) {
        // At the end the old line stays current but counts as used up, so RestLength is 0.
        m_linePosition = m_line->GetLength();
        return false;
    }
    ++lineNumber;
    cVerseLinkerLine line = std::move(m_spareLine);
    // The history and m_line now share one string. That is why a change to the current line builds
    // a new one, as ReplaceInRest and CompleteTag do.
    m_spareLine = m_history.Push(line);
    SetLine(std::move(line), 0);
    return true;
}

void cVerseLinker::DetectLanguage() {
    // The default if no ls_language meta tag turns up. The search uses ReadLine rather than
    // ReadNextLine, so lineNumber and the history stay untouched by this first pass over the head.
    language = 1033;
    cQString line;
    bool inHeadComment = false;
    bool found = false;
    cHTMLTagAttributes attributes;
    while (!found && ReadLine(inputFile, line)) {
        int i = 0;
        int meta = -2;  // the first "<meta " at or after i; -1 none, -2 not searched yet
        while (i < line.GetLength()) {
            const char* p = line.GetData();
            const int n = line.GetLength();
            if (inHeadComment) {
                int end = vl::FindBytes(p + i, n - i, "-->", 3);
                if (end < 0) break;
                i += end + 3;
                inHeadComment = false;
                continue;
            }
            // The found position is kept while it still lies ahead, so a line with many comments
            // is not searched again for each of them. It is looked up anew only once i has moved
            // past it.
            if (meta == -2 || (meta >= 0 && meta < i)) meta = vl::FindTagNoCase(p, n, i, "<meta ");
            // Only a comment that opens before the meta tag matters. For "<!-- <meta a> --> <meta
            // b>" the comment comes first, i moves past its end, the remembered position falls
            // behind i, and the next search finds the second tag.
            int comment = vl::FindBytes(p + i, (meta < 0 ? n : meta) - i, "<!--", 4);
            if (comment >= 0) {
                inHeadComment = true;
                i += comment + 4;
                continue;
            }
            if (meta < 0) break;
            // A meta tag over several lines is read whole, as the compiler reads it.
            int end = FindHTMLTagEnd(p + meta, n - meta);
            if (end < 0) {
                vl::cTagEndScan scan;
                scan.Feed(p + meta, n - meta);
                cQString more;
                while (end < 0 && ReadLine(inputFile, more)) {
                    if (more.GetLength() >= kMaxLineLength - line.GetLength()) break;
                    line.Append(" ", 1);
                    line.Append(more.GetData(), more.GetLength());
                    const char* tag = line.GetData() + meta;
                    int length = line.GetLength() - meta;
                    if (scan.Feed(tag, length)) end = FindHTMLTagEnd(tag, length);
                }
                if (end < 0) break;
            }
            int32_t id;
            // The end found is the index of the closing > or of the / in front of it. "<br>" has
            // its end at 3 and length 4; "<br/>" also has its end at 3, but there the / makes the
            // length 5.
            int length = end + (line.GetData()[meta + end] == '/' ? 2 : 1);
            ParseTag(line.GetData() + meta, length, id, attributes);
            if (id == kTag_meta && attributes.GetValue(kAttr_name).Compare("ls_language") == 0) {
                language =
                    attributes.GetValue(kAttr_content).CompareNoCase("spanish") == 0 ? 10 : 1033;
                found = true;
                break;
            }
            i = meta + length;
        }
        const char* p = line.GetData();
        const int n = line.GetLength();
        if (vl::FindTagNoCase(p, n, 0, "</head>") >= 0 || vl::FindTagNoCase(p, n, 0, "<body>") >= 0)
            break;
    }
    // The real run must begin at the first byte again. A read failure met here stays recorded in
    // m_readFailed, which Start checks next.
    SeekInput(0);
}

// ---- tags ---------------------------------------------------------------------------

int cVerseLinker::CompleteTag() {
    // Makes the tag at the start of the rest whole, joining further lines if needed, and returns
    // its length including the >. The starting line is noted first, because reading on advances
    // lineNumber and messages should name the line where the tag began. Returns -1 if the input
    // ends or the limit is reached before a > is found.
    m_tagLine = lineNumber;
    m_tagParsed = false;
    int end = FindHTMLTagEnd(Rest(), RestLength());
    if (end < 0) {
        // A separate string, because the current line is shared with the history.
        auto joined = std::make_shared<cQString>();
        joined->Append(Rest(), RestLength());
        vl::cTagEndScan scan;
        scan.Feed(joined->GetData(), joined->GetLength());
        for (;;) {
            if (!ReadNextLine()) {
                SetLine(joined, 0);
                CopyRest(RestLength());  // the output holds what was read of it
                return -1;
            }
            if (m_line->GetLength() >= kMaxLineLength - joined->GetLength()) {
                m_readFailed = m_lineTooLong = true;
                return -1;
            }
            // The line break inside the tag becomes one space, so a tag spread over several input
            // lines is written on a single output line.
            joined->Append(" ", 1);
            joined->Append(m_line->GetData(), m_line->GetLength());
            if (scan.Feed(joined->GetData(), joined->GetLength()) &&
                (end = FindHTMLTagEnd(joined->GetData(), joined->GetLength())) >= 0)
                break;
        }
        SetLine(std::move(joined), 0);
    }
    m_tagLength = end + (Rest()[end] == '/' ? 2 : 1);
    m_tagId = ParseTagIdOfCutTag(Rest(), m_tagLength);
    return m_tagLength;
}

// Parses the attributes on first use only, since most handlers need just the id. The first call
// for a tag must come before its CopyRest: afterwards Rest() no longer starts at the tag. The next
// tag's parse overwrites the result.
const cHTMLTagAttributes& cVerseLinker::TagAttributes() {
    if (!m_tagParsed) {
        int32_t id;
        ParseTag(Rest(), m_tagLength, id, m_tagAttributes);
        m_tagParsed = true;
    }
    return m_tagAttributes;
}

namespace {

// "<ls_relhdg>" or "<hN>" for an open heading level.
cQString OpenHeadingName(int32_t level) {
    if (level == 10 || level == -10) return cQString("<ls_relhdg>");
    cQString name("<h");
    name.FormatInteger(static_cast<int32_t>(std::abs(level)), 10, true);
    name += ">";
    return name;
}

// The message for a closing heading tag that does not close the open one.
cQString ClosingHeadingMessage(const cQString& closing, int32_t level) {
    cQString message("Saw ");
    message += closing;
    if (level == 0) {
        message += " tag with no heading open";
    } else {
        message += " tag after ";
        message += OpenHeadingName(level);
    }
    return message;
}

}  // namespace

bool cVerseLinker::HandleScopeTag() {
    // True means the tag has been written and its state updated; false leaves it at the start of
    // the rest for the later handlers or for the plain copy in Iterate. An opening tag has a
    // positive id, a closing one the negative of it.
    const int32_t id = m_tagId;
    if (id == kTag_a || id == -kTag_a) {
        CopyRest(m_tagLength);
        inAnchor = id > 0;
        return true;
    }
    if (id == kTag_ls_nolinks || id == -kTag_ls_nolinks) {
        CopyRest(m_tagLength);
        noLinksNesting += id > 0 ? 1 : -1;
        return true;
    }
    if (id == kTag_ls_lang || id == -kTag_ls_lang) {
        // The slash must be looked at before CopyRest, which moves Rest() past the tag.
        langNesting += Rest()[1] == '/' ? -1 : 1;
        CopyRest(m_tagLength);
        return true;
    }
    // Ends a span that CopyLinkSpan left open because its closing tag was not on the same line.
    if (linkSpan != 0 && id == -linkSpan) {
        CopyRest(m_tagLength);
        linkSpan = 0;
        return true;
    }
    if (IsHeadingOpen(id)) {
        // These heading messages go straight to the delegate and so appear even when quiet is set.
        // The nested heading still replaces the open one.
        if (headingLevel != 0 && progressDelegate) {
            cQString message("Nested heading tag inside ");
            message += OpenHeadingName(headingLevel);
            progressDelegate->ShowMessage(message.GetData());
        }
        // The size of the level names the heading and its sign tells whether ls_toc was present:
        // an h3 gives 3 with the attribute and -3 without it. The relative heading uses 10, beyond
        // the nine numbered levels.
        int32_t level = id == kTag_ls_relhdg ? 10 : id - kTag_h1 + 1;
        if (TagAttributes().Has(kAttr_ls_toc)) {
            headingLevel = level;
            CopyRest(m_tagLength);
            return true;
        }
        headingLevel = -level;
        return false;
    }
    if (id == -kTag_ls_relhdg) {
        if (headingLevel != 10 && headingLevel != -10 && progressDelegate)
            progressDelegate->ShowMessage(
                ClosingHeadingMessage(cQString("</ls_relhdg>"), headingLevel).GetData());
        CopyRest(m_tagLength);
        headingLevel = 0;
        return true;
    }
    if (id <= -kTag_h1 && id >= -kTag_h9) {
        char digit = Rest()[3];
        // Index 3 is the digit in "</h3>". With no heading open the expected character is '0', and
        // with level 10 it is ':', so neither case can match a digit from 1 to 9 and the message
        // appears.
        if (digit != '0' + std::abs(headingLevel) && progressDelegate) {
            cQString closing("</h");
            closing += digit;
            closing += ">";
            progressDelegate->ShowMessage(ClosingHeadingMessage(closing, headingLevel).GetData());
        }
        CopyRest(m_tagLength);
        headingLevel = 0;
        return true;
    }
    return false;
}

bool cVerseLinker::CopyLinkSpan() {
    // Every ls_link is a link already, with or without a format: linking its
    // text again would nest links.
    if (m_tagId != kTag_ls_link && m_tagId != kTag_ls_vlskip) return false;
    const char* closing = m_tagId == kTag_ls_link ? "</ls_link>" : "</ls_vlskip>";
    int closingLength = static_cast<int>(std::strlen(closing));
    // The position counts from the end of the opening tag, so three lengths add up: for
    // "<ls_vlskip>x</ls_vlskip>" they are 11 + 1 + 12 = 24 bytes.
    int at =
        vl::FindBytes(Rest() + m_tagLength, RestLength() - m_tagLength, closing, closingLength);
    if (at >= 0) {
        CopyRest(m_tagLength + at + closingLength);
    } else {
        CopyRest(m_tagLength);
        linkSpan = m_tagId;  // the closing tag is on a later line
    }
    return true;
}

bool cVerseLinker::ParseFirstVerse(const char* text, cQString& book, cQString* chapter) const {
    // Reads the text as a reference list and reduces it to its first verse, so a range over
    // several chapters yields the chapter it starts in. The book comes back as the formatter
    // spells it, entity encoded, not as it was written. If no reference is recognised, neither
    // output is touched.
    cBibleReference reference;
    reference.SetLanguage(language);
    int position = 0;
    reference.ParseRefList(text, position);
    if (!reference.HasRanges()) return false;
    reference.CollapseToFirstVerse();
    reference.FormatRefList(kRefBookOnly | kRefFullNames);
    book = EntityEncode(reference.GetText().GetData());
    if (chapter) {
        reference.FormatRefList(kRefChapterOnly);
        *chapter = reference.GetText();
    }
    return true;
}

bool cVerseLinker::HandleContextTag() {
    // On false nothing has been consumed and the context is as before, so Iterate copies the tag
    // unchanged.
    const int32_t id = m_tagId;
    if (id == kTag_ls_context) {
        const cHTMLTagAttributes& attributes = TagAttributes();
        bool hasBook = attributes.Has("book");
        bool hasChapter = attributes.Has("chapter") || attributes.Has("chap");
        if (!hasBook && !hasChapter) {
            MessageWithRest("Missing book= and chapter= attributes in <ls_context...> tag: ");
            return false;
        }
        if (hasBook) {
            cQString value = attributes.GetValue("book");
            cQString book;
            if (!ParseFirstVerse(value.GetData(), book, nullptr)) {
                cQString message("Unrecognized <ls_context...> tag book name contents: ");
                message += value;
                Message(message.GetData());
                return false;
            }
            // Pushed only after the book was recognised. A tag that is refused opens no level and
            // leaves no entry in openContextLines for a closing tag to match.
            PushContext();
            lastBookTag.Assign(book);
            SetBookContext(lastBookTag.GetData());
            if (uiDelegate) uiDelegate->UpdateLastBookTag(lastBookTag.GetData());
        }
        if (hasChapter) {
            cQString value = attributes.GetValue("chapter");
            if (value.IsEmpty()) value = attributes.GetValue("chap");
            // A tag with both attributes opens one level, not two, because its closing tag pops
            // only one.
            if (!hasBook) PushContext();
            SetChapterContext(value.GetData());
            lastChapterTag.Assign(value);
            if (uiDelegate) uiDelegate->UpdateLastChapterTag(lastChapterTag.GetData());
        }
        // Keeps one entry for each level opened by a tag. It shows whether a closing tag is one
        // too many and lets EndOfInput name the line of an unclosed one.
        openContextLines.Push(m_tagLine);
        CopyRest(m_tagLength);
        return true;
    }
    if (id == -kTag_ls_context) {
        if (openContextLines.IsEmpty()) {
            MessageWithRest("Extra </ls_context> tag: ");
            return false;
        }
        PopContext();
        int32_t line;
        openContextLines.Pop(line);
        CopyRest(m_tagLength);
        return true;
    }
    if (id == kTag_ls_sync) {
        const cHTMLTagAttributes& attributes = TagAttributes();
        cQString type = attributes.GetValue(kAttr_type);
        if (type.MakeLower().Compare("verse") != 0) return false;
        cQString value = attributes.GetValue(kAttr_value);
        if (value.IsEmpty()) {
            MessageWithRest("Bad or missing value attribute in <ls_sync...> tag: ");
            return false;
        }
        if (value.Find('&') >= 0) {
            cQString16 wide(value);
            DecodeEntities(wide, true);
            value = cQString(wide);
        }
        cQString book, chapter;
        if (!ParseFirstVerse(value.GetData(), book, &chapter)) {
            cQString message("Unrecognized verse sync verse: ");
            message += value;
            Message(message.GetData());
            return false;
        }
        // A sync tag opens no level: it replaces book and chapter in the current one, and they
        // hold until something else sets them or the level is popped.
        SetBookContext(book.GetData());
        lastBookTag.Assign(book);
        if (uiDelegate) uiDelegate->UpdateLastBookTag(lastBookTag.GetData());
        SetChapterContext(chapter.GetData());
        lastChapterTag.Assign(chapter);
        if (uiDelegate) uiDelegate->UpdateLastChapterTag(lastChapterTag.GetData());
        CopyRest(m_tagLength);
        return true;
    }
    return false;
}

bool cVerseLinker::HandleNoteTag() {
    if (m_tagId == -kTag_ls_note) {
        inNote = false;
        CopyRest(m_tagLength);
        return true;
    }
    if (m_tagId != kTag_ls_note) return false;
    inNote = true;
    CopyRest(m_tagLength);
    if (vellexMode) {
        // Each note starts from the last context tags.
        SetBookContext(lastBookTag.GetData());
        SetChapterContext(lastChapterTag.GetData());
    }
    return true;
}

bool cVerseLinker::CheckPrelinkMarker() {
    // The length is tested first so that the comparison does not read past the end of the line.
    // Once the flag is set, Iterate takes the prelink path without calling this again.
    if (RestLength() < kPrelinkStartLength ||
        std::memcmp(Rest(), kPrelinkStart, kPrelinkStartLength) != 0)
        return false;
    inPrelink = true;
    return true;
}

// ---- the step loop ------------------------------------------------------------------

int cVerseLinker::Start() {
    if (m_running) return m_result;
    // Cleared before the input is touched, because ReadLine refuses to read while m_readFailed is
    // set from an earlier run.
    m_readFailed = m_lineTooLong = false;
    m_readError = 0;
    m_failureShown = false;
    if (!OpenInput()) {
        cQString message("Unable to open ");
        message += inputPath;
        message += ".";
        ReportError(message);
        return m_result = kCannotOpen;
    }
    m_output = std::make_unique<cSafeOutputFile>();
    if (!m_output->Create(outputPath.GetData(),
                          cSafeOutputFile::kKeepMode | cSafeOutputFile::kFollowSymlink)) {
        m_output.reset();
        CloseInput();
        cQString message("Unable to open ");
        message += outputPath;
        message += ".";
        ReportError(message);
        return m_result = kCannotOpen;
    }
    if (!m_outputBuffer) m_outputBuffer = std::make_unique<char[]>(kOutputBufferSize);
    m_outputUsed = 0;
    m_outputFlushed = m_outputWriteback = 0;
    // Must come before the word lists, which are loaded for the language found here.
    DetectLanguage();
    if (m_readFailed) return FailRun(cQString());
    recognisers->LoadWordLists(*this, language);
    m_running = true;
    return Step();
}

int cVerseLinker::Step() {
    // Runs iterations until one returns a result of 0 or more. kProposal leaves the run open: the
    // caller decides on the link and calls Step again. After the run has ended, a further call
    // just repeats its result.
    if (!m_running) return m_result;
    if (uiDelegate) {
        uiDelegate->EnableRestoreContext(false);
        uiDelegate->EnableRestoreMine(false);
    }
    Status("");
    for (;;) {
        const int64_t consumed = m_consumed;
        const int32_t line = lineNumber;
        int result = Iterate();
        if (result >= 0) return result;
        // Every iteration takes something from the line: a recogniser that
        // claims success without consuming cannot make the loop spin.
        if (consumed == m_consumed && line == lineNumber && RestLength() > 0) {
            // Takes one whole character, not one byte, so that a multi-byte character is not
            // split.
            int length;
            vl::CharAt(Rest(), RestLength(), 0, length);
            CopyRest(length);
        }
    }
}

int cVerseLinker::Iterate() {
    // One step of the run: -1 means go on, other values are handed to the caller. The order
    // matters. Comment text is dealt with before tags, so markup inside comments is left alone,
    // and recognisers only see text that starts with neither a blank nor a tag.
    if (RestLength() == 0) {
        // The line feed is written when moving on from a line, not when reading one. A last line
        // therefore ends in a line feed even if the input had none there.
        if (!firstLine) Write("\n", 1);
        firstLine = false;
        // Write ignores output errors silently; checking at each line change stops a long run soon
        // after the disk fails.
        if (m_output->Failed()) return FailRun(cQString());
        if (!ReadNextLine()) return EndOfInput();
        Progress();
    }
    if (inComment) {
        CopyCommentText();
        return -1;
    }
    {
        int i = vl::SkipBlanks(Rest(), RestLength(), 0);
        if (i > 0) CopyRest(i);
        if (RestLength() == 0) return -1;
    }
    if (inPrelink || CheckPrelinkMarker()) {
        const char* p = Rest();
        int n = RestLength();
        int marker = vl::FindBytes(p, n, kPrelinkStart, kPrelinkStartLength);
        // Searched only in front of the marker: a marker inside a comment is not a proposal, and a
        // comment after the marker waits for a later iteration.
        int comment = vl::FindBytes(p, marker < 0 ? n : marker, "<!--", 4);
        if (comment >= 0) {
            CopyRest(comment + 4);
            inComment = true;
            return -1;
        }
        CopyRest(marker < 0 ? n : marker);
        // If the marker is refused and nothing is consumed, the guard in Step copies its first
        // character, so the same marker is not found again endlessly.
        if (RestLength() > 0 && ReadPrelink()) {
            SaveUndoState();
            return kProposal;
        }
        return -1;
    }
    if (Rest()[0] == '<') {
        if (RestLength() >= 4 && std::memcmp(Rest(), "<!--", 4) == 0) {
            CopyRest(4);
            inComment = true;
            return -1;
        }
        if (CompleteTag() < 0) {
            // CompleteTag returns -1 for a failed read as well as for a tag that never closes. The
            // first abandons the output. The second has already written the partial tag, and
            // EndRun still commits the file.
            if (m_readFailed) return FailRun(cQString());
            cQString message("Missing > at end of tag in line ");
            message.FormatInteger(m_tagLine, 10, true);
            ReportError(message);
            return EndRun(kUnclosedTag);
        }
        // Runs even where linking is suppressed, because the closing tags that end such a stretch
        // have to be noticed. The handlers on the next line are held back there.
        if (HandleScopeTag()) return -1;
        if (!IsSuppressed() && (CopyLinkSpan() || HandleContextTag() || HandleNoteTag())) return -1;
        CopyRest(m_tagLength);
        return -1;
    }
    const bool recognise = !IsSuppressed() && (!vellexMode || inNote);
    if (recognise) {
        cVerseLinkerRecognisers& r = *recognisers;
        // The skippers come before the linkers, so numbers and names that only look like
        // references are copied before a linker can take them. The first one that succeeds ends
        // the iteration.
        if (r.SkipFalseBook(*this) || r.SkipLargeNumber(*this) || r.SkipDate(*this) ||
            r.SkipMeasure(*this) || r.SkipOtherWork(*this))
            return -1;
        // CopyWord stops in front of a $ while recognising. Copying it alone here lets the
        // recognisers try the text right behind it.
        if (Rest()[0] == '$') {
            CopyRest(1);
            return -1;
        }
        if (r.SkipAttrNumber(*this) || r.SkipPageNumber(*this) || r.SkipClockTime(*this) ||
            r.LinkFullReference(*this))
            return -1;
        bool written = false;
        bool built = r.ProposeChapterLink(*this, written);
        if (!built) {
            // The chapter attempt may have set the flag before giving up, so it is cleared for the
            // verse attempt. When it is set on success, the link is already in the output and
            // nobody has to decide.
            written = false;
            built = r.ProposeVerseLink(*this, written);
        }
        if (built) {
            if (written) return -1;
            if (preLink) {
                WritePrelink();
                return -1;
            }
            SaveUndoState();
            return kProposal;
        }
    }
    CopyWord(recognise);
    return -1;
}

void cVerseLinker::CopyCommentText() {
    int end = vl::FindBytes(Rest(), RestLength(), "-->", 3);
    if (end < 0) {
        CopyRest(RestLength());
        return;
    }
    CopyRest(end + 3);
    inComment = false;
}

void cVerseLinker::CopyWord(bool recognise) {
    // Copies one word and the blanks and punctuation after it, so the next iteration starts at a
    // word, a tag or a $. An apostrophe counts as part of the word: from "Moses' law" it takes
    // "Moses' ".
    const bool parentheses = !IsSuppressed();
    const char* p = Rest();
    int n = RestLength();
    int i = 0;
    int length;
    while (i < n) {
        int c = vl::CharAt(p, n, i, length);
        if (c != '\'' && (IsBlankChar(c) || vl::IsPunctCode(c))) break;
        i += length;
    }
    while (i < n) {
        char b = p[i];
        if (b == '<' || (b == '$' && recognise)) break;
        int c = vl::CharAt(p, n, i, length);
        if (!IsBlankChar(c) && !vl::IsPunctCode(c)) break;
        if (parentheses && c == '(') {
            if (skipParenthesizedNumbers) {
                // The recogniser works on the rest of the line, so the text before the parenthesis
                // is written first to put the ( at its start. Afterwards the pointer and length
                // are fetched again because the rest may have moved. A recogniser that returns
                // true must have consumed something: this loop goes on at 0 without a guard like
                // the one in Step.
                CopyRest(i);
                i = 0;
                bool skipped = recognisers->SkipParenNumber(*this);
                p = Rest();
                n = RestLength();
                if (skipped) continue;
            }
            // A parenthesis opens its own context level, so a book or chapter set inside it does
            // not carry on after the closing one.
            if (!dontResetContext) PushContext();
        } else if (parentheses && c == ')' && !dontResetContext) {
            PopContext();
        }
        i += length;
    }
    CopyRest(i);
}

int cVerseLinker::EndOfInput() {
    if (m_readFailed) return FailRun(cQString());
    // Progress is otherwise reported for each line read, and an empty file has none; this call
    // reports it as complete.
    if (inputSize == 0) Progress();
    if (openContextLines.IsEmpty()) return EndRun(kDone);
    cQString message("Unclosed <ls_context> tag starting on line ");
    // The top entry is the tag opened last. The output is still committed, and only the result
    // tells that a context was left open.
    message.FormatInteger(openContextLines.GetAt(openContextLines.GetTopIndex()), 10, true);
    ReportError(message);
    return EndRun(kUnclosedContext);
}

// ---- output -------------------------------------------------------------------------

void cVerseLinker::Write(const char* text, int length) {
    // After a failure further writes are dropped without notice. The error stays in m_output and
    // is picked up by Iterate or EndRun.
    if (length <= 0 || !m_output || m_output->Failed()) return;
    size_t n = static_cast<size_t>(length);
    // Flushing first keeps the bytes in order. With 65,000 bytes buffered, a write of 1,000 would
    // exceed 65,536, so the buffer is emptied and the text goes to its start. A text as large as
    // the whole buffer skips it.
    if (m_outputUsed + n > kOutputBufferSize) {
        FlushOutput();
        if (n >= kOutputBufferSize) {
            m_output->WriteRaw(text, n);
            m_outputFlushed += length;
            return;
        }
    }
    std::memcpy(m_outputBuffer.get() + m_outputUsed, text, n);
    m_outputUsed += n;
}

void cVerseLinker::Write(const char* text) {
    if (text) Write(text, static_cast<int>(std::strlen(text)));
}

// The buffered bytes count too, so a position taken here can later be given to TruncateOutput
// whether or not they have been flushed since.
int64_t cVerseLinker::OutputPosition() const {
    return m_outputFlushed + static_cast<int64_t>(m_outputUsed);
}

bool cVerseLinker::FlushOutput() {
    if (!m_output) return false;
    if (m_outputUsed > 0) {
        m_output->WriteRaw(m_outputBuffer.get(), m_outputUsed);
        m_outputFlushed += static_cast<int64_t>(m_outputUsed);
        m_outputUsed = 0;
        // The disk starts on what is written while the run goes on, so that
        // the commit's sync at the end has little left to wait for.
        if (m_outputFlushed - m_outputWriteback >= kWritebackChunk) {
            sync_file_range(fileno(m_output->File()), m_outputWriteback,
                            m_outputFlushed - m_outputWriteback, SYNC_FILE_RANGE_WRITE);
            m_outputWriteback = m_outputFlushed;
        }
    }
    return !m_output->Failed();
}

bool cVerseLinker::TruncateOutput(int64_t offset) {
    if (!m_output || m_output->Failed()) return false;
    // The cut lies in the buffer, so the file is left alone. With 65,536 bytes flushed and 500
    // buffered, offset 65,600 keeps 64 of them. An offset beyond the end changes nothing.
    if (offset >= m_outputFlushed) {
        m_outputUsed = static_cast<size_t>(std::min(offset, OutputPosition()) - m_outputFlushed);
        return true;
    }
    m_outputUsed = 0;
    std::FILE* file = m_output->File();
    // The stream is flushed first, or its pending bytes would land in the file after the cut.
    // Shortening a file does not move the write position, so without the seek the next write would
    // leave a gap of zero bytes.
    if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(offset)) != 0 ||
        fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        m_output->Fail(errno);
        return false;
    }
    m_outputFlushed = offset;
    // Must not stay beyond the flushed end, or bytes rewritten after the cut would not be offered
    // for writeback again.
    m_outputWriteback = std::min(m_outputWriteback, offset);
    return true;
}

cQString cVerseLinker::OutputFailureText() const {
    cQString text;
    // A read failure is named first: the output may be in perfect order when the input breaks off.
    if (m_readFailed) {
        if (m_lineTooLong) {
            text = "A line of ";
            text += inputPath;
            text += " is longer than 1 GB";
        } else {
            text = "Failed reading ";
            text += inputPath;
            text += ": ";
            text += std::strerror(m_readError ? m_readError : EIO);
        }
    } else {
        text = "Failed writing to output file ";
        text += outputPath;
        text += ": ";
        int error = m_output ? m_output->Error() : 0;
        text += std::strerror(error ? error : EIO);
    }
    text += ". ";
    text += outputPath;
    text += " is unchanged.";
    return text;
}

int cVerseLinker::FailRun(const cQString& message) {
    // The text is made before the output is given up, because it needs the error held in m_output.
    cQString text = message.IsEmpty() ? OutputFailureText() : message;
    if (m_output) m_output->Abandon();
    m_output.reset();
    CloseInput();
    m_running = false;
    // The message box appears once per run, and even when quiet is set; the status text is updated
    // each time.
    if (!m_failureShown) {
        m_failureShown = true;
        if (progressDelegate) progressDelegate->ShowMessage(text.GetData());
    }
    Status(text.GetData());
    return m_result = kFailed;
}

int cVerseLinker::EndRun(int result) {
    if (!m_output) return FailRun(cQString());
    FlushOutput();
    // The target is replaced only here, once the input was read without error and the output was
    // written in full. A run that ends with an unclosed tag or context passes through here too and
    // keeps its own result.
    if (m_readFailed || m_output->Failed() || !m_output->Commit()) return FailRun(cQString());
    m_output.reset();
    CloseInput();
    m_running = false;
    return m_result = result;
}

void cVerseLinker::Abandon() {
    if (m_output) m_output->Abandon();
    m_output.reset();
    CloseInput();
    // A run that had already ended keeps its result; only one still open becomes failed. Unlike
    // FailRun this reports nothing.
    if (m_running) m_result = kFailed;
    m_running = false;
}
