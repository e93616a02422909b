/*
 * Cuts a source text into tokens, drops declarations and the sections that conditionals switch
 * off, and hands out the remaining tokens one request at a time. cTokenScanner does the cutting
 * over a stack of section states. The first block request runs it over the whole text, checks the
 * nesting, and records where the top-level blocks start and, in a table, where each active token
 * lies. Later requests are answered from that table where they can be and by a fresh scan
 * otherwise. The last token served is remembered, so reading forward token by token needs no
 * search.
 */
#include "html/HTMLTokenSource.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "html/HTMLTagTable.h"
#include "html/ParseTag.h"
#include "html/generated/HTMLIds.h"

namespace {

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Case-insensitive comparison of the first n bytes with a lower-case ASCII keyword.
bool StartsWithNoCase(const char* text, int length, const char* keyword) {
    int n = static_cast<int>(std::strlen(keyword));
    if (length < n) return false;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        if (c != keyword[i]) return false;
    }
    return true;
}

int ExcerptLength(uint32_t reportLevel) {
    // Ten bytes per report level, at least 20: level 1 gives 20 and level 5 gives 50. The product
    // is formed in 64 bits because a large level would overflow 32, and the result is capped to
    // fit an int.
    uint64_t n = 10ull * reportLevel;
    if (n < 20) n = 20;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

void AppendExcerpt(cQString& out, const cQString& source, int32_t position, uint32_t level) {
    if (position < 0) position = 0;
    int length = source.GetLength();
    if (position >= length) return;
    int n = ExcerptLength(level);
    if (n > length - position) n = length - position;
    out.Append(source.GetData() + position, n);
}

void AppendTagText(cQString& out, int32_t id) {
    out += id < 0 ? "</" : "<";
    out += TagNameFromId(id < 0 ? -id : id);
    out += '>';
}

// An unclosed comment or tag runs to the end of the source and would silently
// swallow the rest of the book: it is always an error, whatever the report level.
void UnterminatedMessage(cQString& out, bool comment, const cQString& source, int32_t position,
                         uint32_t level) {
    out = comment ? "ERROR: Comment has no closing -->.\nComment starts here: "
                  : "ERROR: Tag has no closing >.\nTag starts here: ";
    AppendExcerpt(out, source, position, level);
}

// The states of the open conditional sections, innermost last: 1 active, 0
// inactive. A vector, so that a source of millions of nested sections grows it
// in amortised time.
class cConditionStack {
public:
    bool IsEmpty() const { return m_states.empty(); }
    int GetTopIndex() const { return static_cast<int>(m_states.size()) - 1; }
    int32_t GetAt(int index) const { return m_states[static_cast<size_t>(index)]; }
    void Push(int32_t state) { m_states.push_back(state ? 1 : 0); }
    bool Pop(int32_t& state) {
        if (m_states.empty()) return false;
        state = m_states.back();
        m_states.pop_back();
        return true;
    }

private:
    std::vector<unsigned char> m_states;
};

// Cuts the source into tokens and resolves conditional sections under a
// condition stack (1 active, 0 inactive per open section).
class cTokenScanner {
public:
    enum eResult { kToken, kEnd, kUnterminated };

    // What a conditional needs while it is evaluated, kept by the caller so
    // that a request allocates nothing.
    struct cScratch {
        cHTMLTagAttributes attributes;
        cQString key, value;
    };

    // An empty word list counts as none. The scanner keeps a bare pointer into the text, so the
    // text must outlive it and stay unchanged while it is in use.
    cTokenScanner(const cQString& text, const cQMapStringToString* words, cScratch& scratch)
        : m_text(text.GetData()),
          m_length(text.GetLength()),
          m_words(words && !words->IsEmpty() ? words : nullptr),
          m_scratch(scratch) {}

    // End of the token at i (one past its last byte). A comment or tag without
    // its end runs to the end of the source and is flagged.
    int32_t TokenEnd(int32_t i, bool& unterminated, bool& comment) const {
        // i must lie inside the text, as the byte there is read at once. A token that does not
        // start with '<' runs to the next '<'.
        unterminated = comment = false;
        const char* p = m_text + i;
        int32_t rest = m_length - i;
        if (p[0] != '<') {
            const void* lt = std::memchr(p + 1, '<', static_cast<size_t>(rest - 1));
            return lt ? static_cast<int32_t>(static_cast<const char*>(lt) - m_text) : m_length;
        }
        if (rest >= 4 && p[1] == '!' && p[2] == '-' && p[3] == '-') {
            comment = true;
            // The closing "-->" begins at least four bytes after the '<'.
            std::string_view after(p + 4, static_cast<size_t>(rest - 4));
            size_t close = after.find("-->");
            if (close == std::string_view::npos) {
                unterminated = true;
                return m_length;
            }
            // For "<!--a-->" at offset 0 the search begins at byte 4 and finds the close at 1, so
            // the token ends at 0 + 4 + 1 + 3 = 8.
            return i + 4 + static_cast<int32_t>(close) + 3;
        }
        int end = FindHTMLTagEnd(p, rest);
        if (end < 0) {
            unterminated = true;
            return m_length;
        }
        // When the tag end found is the '/' of "/>", both bytes belong to the token: in "<br/>"
        // offset 3 gives the end 5, in "<br>" it gives 4.
        return i + end + (p[end] == '/' ? 2 : 1);
    }

    static bool IsActive(const cConditionStack& stack) {
        // The top state is enough, because PushIf and Else store a section as active only when the
        // one around it is.
        return stack.IsEmpty() || stack.GetAt(stack.GetTopIndex()) == 1;
    }

    // From offset i: the first active token, conditional and "<!" tokens
    // consumed on the way. `id` is ParseTag's id for a tag, 75 for text.
    eResult NextActive(int32_t i, cConditionStack& stack, int32_t& start, int32_t& end,
                       int32_t& id) {
        while (i < m_length) {
            bool unterminated, comment;
            int32_t e = TokenEnd(i, unterminated, comment);
            // Tested before the section state, so an unclosed tag or comment ends the scan even
            // inside an inactive section.
            if (unterminated) {
                start = i;
                end = e;
                id = comment ? 1 : 0;  // tells the caller which message to write
                return kUnterminated;
            }
            const char* p = m_text + i;
            int32_t n = e - i;
            if (p[0] != '<') {
                id = kTag_untagged_text;
            } else if (n >= 2 && p[1] == '!') {
                EvaluateDeclaration(p, n, stack);
                i = e;
                continue;
            } else {
                id = ParseTagIdOfCutTag(p, n);
                // The range test needs the ids of the conditional tags to stay adjacent. These
                // tags are consumed even in an inactive section; otherwise its own else or endif
                // would be missed and the section would never end.
                if (id >= kTag_ls_if && id <= kTag_ls_endif) {
                    EvaluateTag(p, n, id, stack);
                    i = e;
                    continue;
                }
                if (id <= -kTag_ls_if && id >= -kTag_ls_endif) {
                    i = e;
                    continue;
                }
            }
            if (IsActive(stack)) {
                start = i;
                end = e;
                return kToken;
            }
            i = e;
        }
        start = end = m_length;
        id = 0;
        return kEnd;
    }

private:
    bool IsConditionWord(const char* name, int length) {
        if (!m_words) return false;
        m_scratch.key.MakeEmpty();
        m_scratch.key.Append(name, length);
        return m_words->Lookup(m_scratch.key.GetData(), m_scratch.value);
    }

    static void PushIf(cConditionStack& stack, bool value) {
        // An if inside an inactive section is pushed as inactive whatever its condition, but still
        // pushed, so that its endif pops the right entry.
        bool enclosing = stack.IsEmpty() || stack.GetAt(stack.GetTopIndex()) != 0;
        stack.Push(value && enclosing ? 1 : 0);
    }

    static void Else(cConditionStack& stack) {
        int32_t v = 0;
        if (!stack.Pop(v)) {
            // An else with no section open in this request: the section's
            // active branch was being read, so what follows is inactive.
            stack.Push(0);
            return;
        }
        // Looks at the section around the popped one: with the states 1, 0 an else gives 1, 1,
        // while 0, 0 stays as it is.
        bool enclosingInactive = !stack.IsEmpty() && stack.GetAt(stack.GetTopIndex()) == 0;
        stack.Push(!v && !enclosingInactive ? 1 : 0);
    }

    static void EndIf(cConditionStack& stack) {
        int32_t v;
        // A request can start inside a section, so an endif may meet an empty stack; Pop then
        // fails and nothing changes. v is not used.
        stack.Pop(v);
    }

    void EvaluateDeclaration(const char* p, int32_t n, cConditionStack& stack) {
        bool ifn = StartsWithNoCase(p, n, "<!ifn ");
        if (ifn || StartsWithNoCase(p, n, "<!if ")) {
            bool value;
            if (!m_words) {
                value = ifn;
            } else {
                // i starts after the keyword, 6 bytes for "<!ifn " and 5 for "<!if ". The word is
                // the run of letters and digits after further blanks; what follows it up to the
                // '>' is ignored. Comparing with ifn flips the answer: a listed word makes "<!ifn
                // " false.
                int i = ifn ? 6 : 5;
                while (i < n && IsBlankOrTab(p[i])) ++i;
                int start = i;
                while (i < n && IsAsciiAlnum(p[i])) ++i;
                value = IsConditionWord(p + start, i - start) != ifn;
            }
            PushIf(stack, value);
            return;
        }
        if (n == 7 && StartsWithNoCase(p, n, "<!else>")) {
            Else(stack);
            return;
        }
        // Blanks may stand before the '>' here, unlike in "<!else>", which must be exactly 7
        // bytes. For "<!endif>" n is 8, i stays at 7 and equals n - 1, so the section is closed.
        if (StartsWithNoCase(p, n, "<!endif") && p[n - 1] == '>') {
            int i = 7;
            while (i < n - 1 && IsBlankOrTab(p[i])) ++i;
            if (i == n - 1) EndIf(stack);
        }
        // Any other declaration (comments, document types) has no effect.
    }

    void EvaluateTag(const char* p, int32_t n, int32_t id, cConditionStack& stack) {
        if (id == kTag_ls_else) {
            Else(stack);
            return;
        }
        if (id == kTag_ls_endif) {
            EndIf(stack);
            return;
        }
        // What is neither else nor endif opens a section. "condition" comes first;
        // "data-condition" is read when that is missing or empty. A leading '-' negates: "-x"
        // gives false when x is listed, and true when it is not or when no words are set.
        int32_t parsed;
        cHTMLTagAttributes& attributes = m_scratch.attributes;
        ParseTag(p, n, parsed, attributes, true);
        const char* name = nullptr;
        int length = 0;
        int at = attributes.Find("condition");
        if (at >= 0) attributes.GetValueSpan(at, name, length);
        if (length == 0) {
            at = attributes.Find("data-condition");
            if (at >= 0) attributes.GetValueSpan(at, name, length);
        }
        bool negate = length > 0 && name[0] == '-';
        if (negate) {
            ++name;
            --length;
        }
        bool value = m_words ? IsConditionWord(name, length) != negate : negate;
        PushIf(stack, value);
    }

    const char* m_text;
    int32_t m_length;
    const cQMapStringToString* m_words;
    cScratch& m_scratch;
};

}  // namespace

struct cHTMLTokenSource::cScanScratch : cTokenScanner::cScratch {};

// Defined after cScanScratch is complete, as a std::unique_ptr to it needs in order to destroy it.
cHTMLTokenSource::cHTMLTokenSource() = default;
cHTMLTokenSource::~cHTMLTokenSource() = default;

void cHTMLTokenSource::Reset() {
    // The remembered token, the block index and the token table are offsets into the text, so they
    // go with it. The condition words stay. m_lastId needs no reset while m_lastValid is false.
    m_text.Release();
    m_lastStart = m_lastEnd = 0;
    m_lastValid = false;
    m_lastIndex = -1;
    m_indexBuilt = false;
    m_blockStarts.RemoveAll();
    m_tokens.Clear();
    m_errorText.Release();
    m_reportLevel = 0;
    m_errorPosition = 0;
}

void cHTMLTokenSource::NestingErrorMessage(cQString& out, uint32_t reportLevel, int32_t expectedId,
                                           int32_t seenId, const cQString& source,
                                           int32_t seenPosition, int32_t openPosition) {
    out = "ERROR: Saw ";
    AppendTagText(out, seenId);
    out += " while looking for ";
    AppendTagText(out, expectedId);
    out += ".\nOriginal tag starts here: ";
    AppendExcerpt(out, source, openPosition, reportLevel);
    out += "\nBad closing tag starts here: ";
    AppendExcerpt(out, source, seenPosition, reportLevel);
}

void cHTMLTokenSource::cTokenTable::Clear() {
    starts.clear();
    ids.clear();
    ends.clear();
    endListed.clear();
    // No text has this length, so ServeFromTable turns the table down until a build has completed.
    textLength = -1;
}

bool cHTMLTokenSource::BuildBlockIndex(const cQString& source, cQInt32Array& blockStarts,
                                       uint32_t reportLevel, cQString& errorText,
                                       int32_t& errorPosition,
                                       const cQMapStringToString* conditionWords,
                                       cTokenTable* tokens) {
    cTokenScanner::cScratch scratch;
    cTokenScanner scanner(source, conditionWords, scratch);
    if (tokens) {
        tokens->Clear();
        tokens->starts.reserve(static_cast<size_t>(source.GetLength() / 16 + 16));
        tokens->ids.reserve(tokens->starts.capacity());
    }
    // Every active token once, in order (the body's lookahead reads some twice).
    int32_t lastEnd = -1;
    auto note = [&](int32_t start, int32_t end, int32_t id) {
        // Skips a token already noted. If the new token does not begin where the last one ended, a
        // declaration, a conditional or an inactive section lies between, and the last one's end
        // is listed: "a<!--x-->b" has tokens at 0 and 9, and lists the end 1 for token 0. Entries
        // are added in token order, which the search in ServeFromTable relies on.
        if (!tokens || end <= lastEnd) return;
        if (!tokens->starts.empty() && lastEnd != start) {
            tokens->ends.push_back({static_cast<int32_t>(tokens->starts.size()) - 1, lastEnd});
            tokens->endListed.back() = true;
        }
        tokens->starts.push_back(start);
        tokens->ids.push_back(static_cast<int8_t>(id));
        tokens->endListed.push_back(false);
        lastEnd = end;
    };
    cConditionStack conditions;
    std::vector<int32_t> tags, offsets;  // the open elements and where they start
    tags.reserve(64);
    offsets.reserve(64);
    // Collected with amortised growth: a source of millions of tiny blocks must
    // not copy the array a thousand entries at a time. Handed over at the end.
    std::vector<int32_t> starts;
    starts.reserve(1000);
    blockStarts.RemoveAll();
    const char* text = source.GetData();
    const bool reporting = reportLevel != 0;

    auto close = [&](int32_t id) {
        // Closes an element whose end tag may be left out, and only if it is innermost; otherwise
        // nothing happens. The order of the calls therefore counts: in "<li><p>a<li>" the
        // paragraph must go before the first item can.
        if (!tags.empty() && tags.back() == id) {
            tags.pop_back();
            offsets.pop_back();
        }
    };
    auto push = [&](int32_t id, int32_t at) {
        tags.push_back(id);
        offsets.push_back(at);
    };
    auto record = [&](int32_t at) {
        // Only an offset at the top level starts a block, so this comes after the implied closings
        // and before the push of the same element.
        if (tags.empty()) starts.push_back(at);
    };
    auto fail = [&]() { return false; };

    int32_t i = 0, start = 0, end = 0, id = 0;
    for (;;) {
        cTokenScanner::eResult r = scanner.NextActive(i, conditions, start, end, id);
        if (r == cTokenScanner::kUnterminated) {
            UnterminatedMessage(errorText, id == 1, source, start, reportLevel);
            errorPosition = start;
            return fail();
        }
        if (r == cTokenScanner::kEnd) break;
        note(start, end, id);
        i = end;
        // A closing tag that must match the open element ("check and pop").
        auto checkAndPop = [&](int32_t closes) {
            // A closing tag with nothing open is accepted. A mismatch fails the whole index even
            // at report level 0, only without a message: in "<h1><table></h1>" the table is
            // innermost, so the text says that "</h1>" was seen while looking for "</table>". The
            // position reported is that of the open element.
            if (tags.empty()) return true;
            if (tags.back() != closes) {
                if (reporting) {
                    NestingErrorMessage(errorText, reportLevel, -tags.back(), id, source, start,
                                        offsets.back());
                    errorPosition = offsets.back();
                }
                return false;
            }
            tags.pop_back();
            offsets.pop_back();
            return true;
        };
        bool ok = true;
        switch (id) {
            case kTag_basefont:
            case kTag_bgsound:
            case kTag_hr:
            case -kTag_basefont:
                close(kTag_p);
                record(start);
                break;
            case kTag_blockquote:
            case kTag_dir:
            case kTag_dl:
            case kTag_form:
            case kTag_h1:
            case kTag_h2:
            case kTag_h3:
            case kTag_h4:
            case kTag_h5:
            case kTag_h6:
            case kTag_h7:
            case kTag_h8:
            case kTag_h9:
            case kTag_map:
            case kTag_menu:
            case kTag_nobr:
            case kTag_ol:
            case kTag_p:
            case kTag_pre:
            case kTag_table:
            case kTag_ul:
            case kTag_ls_relhdg:
                close(kTag_p);
                record(start);
                push(id, start);
                break;
            case kTag_body: {
                // Whatever came before the body is forgotten: open elements, and blocks already
                // recorded. The tokens noted stay in the table, so positions before the body can
                // still be served.
                tags.clear();
                offsets.clear();
                starts.clear();
                int32_t bodyAt = start;
                // Blank text after the body tag belongs to no block.
                for (;;) {
                    // Reads ahead on the same condition stack. The token that ends the loop is not
                    // noted here; resuming at its own start reads it again without evaluating the
                    // conditionals before it a second time.
                    r = scanner.NextActive(i, conditions, start, end, id);
                    if (r != cTokenScanner::kToken || id != kTag_untagged_text ||
                        !IsHTMLWhiteSpaceText(text + start, end - start))
                        break;
                    note(start, end, id);
                    i = end;
                }
                if (r == cTokenScanner::kUnterminated) {
                    UnterminatedMessage(errorText, id == 1, source, start, reportLevel);
                    errorPosition = start;
                    return fail();
                }
                if (r == cTokenScanner::kEnd) {
                    if (reporting) {
                        errorText = "Nothing follows the <body> tag!";
                        errorPosition = bodyAt;
                    }
                    return fail();
                }
                // The token after is handled by this table on the next round.
                i = start;
                break;
            }
            case kTag_caption:
            case kTag_fieldset:
            case kTag_label:
            case kTag_ls_note:
                // Tracked for nesting, but they neither end a paragraph nor record a block.
                push(id, start);
                break;
            case kTag_dd:
                close(kTag_p);
                close(kTag_dd);
                push(id, start);
                break;
            case kTag_li:
                close(kTag_p);
                close(kTag_li);
                push(id, start);
                break;
            case kTag_td:
            case kTag_th:
                close(kTag_p);
                close(kTag_td);
                close(kTag_th);
                push(id, start);
                break;
            case -kTag_tr:
            case -kTag_thead:
            case -kTag_tfoot:
            case -kTag_tbody:
                // The row and section tags themselves are never pushed, so their end tags have
                // nothing to match and only end an open paragraph or cell.
                close(kTag_p);
                close(kTag_td);
                close(kTag_th);
                break;
            case -kTag_th:
            case -kTag_td:
            case -kTag_li:
            case -kTag_dd:
                close(kTag_p);
                ok = checkAndPop(-id);
                break;
            case -kTag_table:
                close(kTag_p);
                close(kTag_td);
                close(kTag_th);
                ok = checkAndPop(-id);
                break;
            case -kTag_ul:
            case -kTag_ol:
            case -kTag_dir:
                close(kTag_p);
                close(kTag_li);
                ok = checkAndPop(-id);
                break;
            case -kTag_dl:
                close(kTag_p);
                close(kTag_dd);
                ok = checkAndPop(-id);
                break;
            case -kTag_ls_relhdg:
            case -kTag_pre:
            case -kTag_p:
            case -kTag_nobr:
            case -kTag_menu:
            case -kTag_map:
            case -kTag_h1:
            case -kTag_h2:
            case -kTag_h3:
            case -kTag_h4:
            case -kTag_h5:
            case -kTag_h6:
            case -kTag_h7:
            case -kTag_h8:
            case -kTag_h9:
            case -kTag_form:
            case -kTag_blockquote:
            case -kTag_ls_note:
            case -kTag_label:
            case -kTag_fieldset:
            case -kTag_caption:
                // No paragraph is closed first here: "<li><p>a</li>" passes above, while
                // "<h1><p>a</h1>" fails because the paragraph is still innermost.
                ok = checkAndPop(-id);
                break;
            default:
                if (id == kTag_untagged_text && IsHTMLWhiteSpaceText(text + start, end - start))
                    break;
                // Anything else at the top level opens an implicit paragraph.
                if (tags.empty()) {
                    // Pushing the paragraph keeps the tokens that follow in the same block, until
                    // its end tag or a block element ends it: "a<b>c</b><h1>" starts blocks at 0
                    // and at the h1, offset 9.
                    push(kTag_p, start);
                    starts.push_back(start);
                }
                break;
        }
        if (!ok) return fail();
    }

    // End of the source.
    close(kTag_p);
    cQString collected;
    // Open elements fail the build only when reporting; at level 0 they pass. With 250 left open,
    // 100 messages are written and the last line counts 150. errorPosition is set past the limit
    // too, and so ends at the outermost element.
    if (reporting && !tags.empty()) {
        // One message per open element, innermost first. A damaged source can
        // leave millions open: past the first hundred they are only counted.
        constexpr size_t kMaxMessages = 100;
        size_t written = 0;
        cQString message;
        for (size_t k = tags.size(); k-- > 0;) {
            errorPosition = offsets[k];
            if (written == kMaxMessages) continue;
            NestingErrorMessage(message, reportLevel, -tags[k], 0, source, source.GetLength(),
                                offsets[k]);
            collected += message;
            collected += '\n';
            ++written;
        }
        if (tags.size() > kMaxMessages) {
            cQString more;
            more.FormatInteger(static_cast<int32_t>(tags.size() - kMaxMessages));
            collected += "... and ";
            collected += more;
            collected += " more elements are not closed.\n";
        }
    }
    tags.clear();
    offsets.clear();
    // Unlike an open element, an open section fails the build at any report level.
    if (!conditions.IsEmpty()) collected += "Missing <!endif> tag.\n";
    if (!collected.IsEmpty()) {
        errorText = collected;
        return fail();
    }
    // The last token has no next start to end at, so its end must be listed; ServeFromTable would
    // otherwise read past the array. The text length is set after the checks have succeeded and
    // makes the table usable.
    if (tokens && !tokens->starts.empty()) {
        tokens->ends.push_back({static_cast<int32_t>(tokens->starts.size()) - 1, lastEnd});
        tokens->endListed.back() = true;
    }
    if (tokens) tokens->textLength = source.GetLength();
    // Room for 1,000 entries at least, growing by 1,000 from there.
    int count = static_cast<int>(starts.size());
    blockStarts.SetSize(count < 1000 ? 1000 : count, 1000);
    for (int32_t at : starts) blockStarts.Add(at);
    return true;
}

void cHTMLTokenSource::BeginRequest() {
    // Runs first in each request, so an error text belongs to the latest request.
    m_errorText.MakeEmpty();
    m_errorPosition = 0;
}

bool cHTMLTokenSource::ServeFromTable(int32_t position, int32_t count, cHTMLTokenView& token,
                                      bool& found) {
    // The return value tells whether the table could answer at all; found holds the answer. More
    // than one token to pass over is left to the scan, which counts declarations and conditional
    // tags as tokens too, while the table holds only active ones.
    const std::vector<int32_t>& starts = m_tokens.starts;
    const int32_t length = m_text.GetLength();
    // A text lengthened or shortened since the index was built is scanned as
    // it is now.
    if (!m_indexBuilt || starts.empty() || count > 1 || length != m_tokens.textLength) return false;
    int32_t index;
    // Reading on from the last token served needs no search; the index is valid only while
    // m_lastIndex is not negative. Any other position must be the exact start of an active token,
    // or the scan takes over.
    if (m_lastValid && m_lastIndex >= 0 && position == m_lastStart) {
        index = m_lastIndex;
    } else {
        auto at = std::lower_bound(starts.begin(), starts.end(), position);
        if (at == starts.end() || *at != position) return false;
        index = static_cast<int32_t>(at - starts.begin());
    }
    index += count;
    if (index >= static_cast<int32_t>(starts.size())) {
        token = {"", 0, length, length, 0};
        found = false;
        return true;
    }
    const int32_t start = starts[static_cast<size_t>(index)];
    // A token ends where the next begins, unless something that is not a
    // token follows it: then its end is listed.
    int32_t end;
    if (!m_tokens.endListed[static_cast<size_t>(index)]) {
        end = starts[static_cast<size_t>(index) + 1];
    } else {
        auto listed = std::lower_bound(
            m_tokens.ends.begin(), m_tokens.ends.end(), index,
            [](const std::pair<int32_t, int32_t>& e, int32_t i) { return e.first < i; });
        end = listed->second;
    }
    const int32_t id = m_tokens.ids[static_cast<size_t>(index)];
    m_lastStart = start;
    m_lastEnd = end;
    m_lastId = id;
    m_lastIndex = index;
    m_lastValid = true;
    token = {m_text.GetData() + start, end - start, start, end, id};
    found = end > start;
    return true;
}

bool cHTMLTokenSource::Serve(int32_t position, int32_t count, cHTMLTokenView& token) {
    bool found;
    if (ServeFromTable(position, count, token, found)) return found;
    // From here the remembered token may come from a scan and no longer matches a place in the
    // table.
    m_lastIndex = -1;
    const int32_t length = m_text.GetLength();
    if (!m_scratch) m_scratch = std::make_unique<cScanScratch>();
    cTokenScanner scanner(m_text, m_conditionWords, *m_scratch);
    int32_t i = position;
    // A text shortened since could leave the remembered end outside it, hence the last test. With
    // count 0 the token is served again as it was; with count 1 the scan goes on from its end.
    const bool cached = m_lastValid && position == m_lastStart && m_lastEnd <= length;
    int32_t start, end, id;
    if (cached && count == 0) {
        start = m_lastStart;
        end = m_lastEnd;
        id = m_lastId;
    } else {
        if (cached && count == 1) {
            i = m_lastEnd;
        } else {
            // Tokens passed over are not examined.
            for (int32_t k = 0; k < count && i < length; ++k) {
                // A comment or conditional passed over here counts as one token and leaves the
                // condition stack alone.
                bool unterminated, comment;
                i = scanner.TokenEnd(i, unterminated, comment);
            }
        }
        // Starts empty, as the request does not know the sections around position: they are taken
        // as active, so Else and EndIf must accept an empty stack.
        cConditionStack conditions;
        cTokenScanner::eResult r = scanner.NextActive(i, conditions, start, end, id);
        if (r != cTokenScanner::kToken) {
            if (r == cTokenScanner::kUnterminated) {
                UnterminatedMessage(m_errorText, id == 1, m_text, start, m_reportLevel);
                m_errorPosition = start;
            }
            token = {"", 0, length, length, 0};
            return false;
        }
        m_lastStart = start;
        m_lastEnd = end;
        m_lastId = id;
        m_lastValid = true;
    }
    token = {m_text.GetData() + start, end - start, start, end, id};
    return end > start;
}

bool cHTMLTokenSource::ServeBlock(int32_t block, cHTMLTokenView& token) {
    const int32_t length = m_text.GetLength();
    token = {"", 0, length, length, 0};
    // Built on the first block request. After a failure m_indexBuilt stays false, so the next
    // block request tries again.
    if (!m_indexBuilt) {
        if (!BuildBlockIndex(m_text, m_blockStarts, m_reportLevel, m_errorText, m_errorPosition,
                             m_conditionWords, &m_tokens)) {
            m_tokens.Clear();
            token.start = token.end = -1;  // not the end of the blocks: the index failed
            return false;
        }
        m_indexBuilt = true;
    }
    int32_t blocks = m_blockStarts.GetSize();
    if (block >= blocks) {
        if (block > blocks && m_reportLevel != 0) {
            m_errorText = "Attempted to read way past end of input.";
            m_errorPosition = 0;
        }
        return false;
    }
    int32_t start = m_blockStarts.GetAt(block);
    if (start >= length) return false;
    return Serve(start, 0, token);
}

bool cHTMLTokenSource::ReadTokenAt(int32_t position, int32_t count, cHTMLTokenView& token) {
    BeginRequest();
    const int32_t length = m_text.GetLength();
    // TokenEnd reads the byte at its position, so positions outside the text are turned away here.
    if (count < 0 || position < 0 || position >= length) {
        token = {"", 0, length, length, 0};
        return false;
    }
    return Serve(position, count, token);
}

bool cHTMLTokenSource::ReadBlock(int32_t block, cHTMLTokenView& token) {
    BeginRequest();
    const int32_t length = m_text.GetLength();
    if (length <= 0 || block <= 0) {
        token = {"", 0, length, length, 0};
        return false;
    }
    return ServeBlock(block, token);
}

bool cHTMLTokenSource::ReadExcerpt(int32_t position, int32_t length, cQString& out) {
    BeginRequest();
    const int32_t size = m_text.GetLength();
    if (length < 0 || position < 0 || position >= size) return false;
    // The rest of the text is formed by subtraction, since position + length could overflow. On
    // failure out is left as it was.
    const int32_t n = length < size - position ? length : size - position;
    out.MakeEmpty();
    out.Append(m_text.GetData() + position, n);
    return true;
}

bool cHTMLTokenSource::QuerySourceText(const char* /*name*/, void* /*record*/) {
    BeginRequest();
    return false;  // a service of stored trees
}

bool cHTMLTokenSource::ReadToken(void* userData, int32_t command, int32_t position,
                                 const char* textIn, int32_t count, cQString& outText,
                                 int32_t& outStart, int32_t& outEnd, void* extra) {
    auto* source = static_cast<cHTMLTokenSource*>(userData);
    if (!source) return false;
    if (command == kCommandExcerpt) {
        if (!source->ReadExcerpt(position, count, outText)) return false;
        outStart = position;
        outEnd = position + outText.GetLength();
        return true;
    }
    if (command < 0) {
        if (command == -3) return source->QuerySourceText(textIn, extra);
        source->BeginRequest();
        return false;  // -6 and the rest belong to stored trees
    }
    cHTMLTokenView token;
    bool found = false;
    const int32_t length = source->m_text.GetLength();
    // The position is tested for block commands as well, though only command 0 uses it.
    if (count < 0 || position < 0 || position >= length) {
        source->BeginRequest();
        token = {"", 0, length, length, 0};
    } else {
        found = command == 0 ? source->ReadTokenAt(position, count, token)
                             : source->ReadBlock(command, token);
    }
    outText.MakeEmpty();
    // Copies the text, so the caller's string does not depend on m_text. The tag id has no place
    // in this form and is dropped; the outputs are written even when no token was found.
    outText.Append(token.text, token.length);
    outStart = token.start;
    outEnd = token.end;
    return found;
}
