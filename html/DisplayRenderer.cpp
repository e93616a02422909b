/*
 * Turns a parse tree of book markup into the HTML shown on screen, appended to an output string. A
 * recursive renderer dispatches on the tag id: text passes through cleaning, Strong's linking and
 * search hit marking, while elements are copied, rewritten or dropped. A verse span described by
 * the caller's render state runs across elements, so it is closed and reopened wherever a block or
 * an end tag would cross it. Interlinear blocks are first reworked in the tree itself, each word
 * becoming a small table, and then go through the same renderer. Stored text must be fetched
 * before that layout, and one render state carries the current verse and the maps already shown
 * from call to call.
 */
#include "html/DisplayRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bibleref/BibleReference.h"
#include "classlib/Entities.h"
#include "classlib/FontEncoding.h"
#include "html/HTMLMarkup.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLRenderConfiguration.h"
#include "html/HTMLRenderState.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTagTable.h"
#include "html/InterlinearRowTable.h"
#include "html/PlatformImageInfo.h"
#include "html/generated/HTMLIds.h"

namespace {

// These marker bytes travel inside decoded text and must never reach the page. CleanText drops
// whole groups (0x02 to 0x03, fields split by 0x04), LinkStrongsInto uses up 0x05 and 0x06, and
// MarkSearchHitsInto uses up 0x01 and 0x07. SplitWords reads the groups for the interlinear layout
// instead.
constexpr char kWordStart = 0x01;
constexpr char kGroupStart = 0x02;
constexpr char kGroupEnd = 0x03;
constexpr char kGroupField = 0x04;
constexpr char kGreekMarker = 0x05;
constexpr char kHebrewMarker = 0x06;
constexpr char kHitEnd = 0x07;

// Interlinear copies of a word's inline ancestors can double the parser's
// depth; nothing deeper is rendered.
constexpr int kMaxDepth = 2 * cHTMLParseTree::kMaxNestingDepth + 16;

// Shared by every render in the process and never reset here, so notes from separate calls can sit
// on one page without sharing an id. It is atomic because renders may run on several threads.
std::atomic<int32_t> footnoteCounter{0};

// The cast is unchecked: it relies on the trees handled here holding only cHTMLTagElement nodes. A
// null item stays null, which the sibling and parent loops use to stop.
cHTMLTagElement* AsElement(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

// Appends the bytes as they are, so markup can be written with it. Text from the book has to be
// cleaned or escaped by the caller first.
void Put(cQString& out, const char* text, int length) {
    out.AppendRaw(text, length);
}
void Put(cQString& out, const char* text) {
    out.AppendRaw(text, static_cast<int>(std::strlen(text)));
}
void Put(cQString& out, const cQString& text) {
    out.AppendRaw(text.GetData(), text.GetLength());
}
// The longest 64-bit value has 20 characters with its sign, so 24 bytes hold it with the
// terminator and snprintf's result is the true length.
void PutNumber(cQString& out, int64_t value) {
    char digits[24];
    Put(out, digits, std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value)));
}
void PutValue(cQString& out, const cQString& value) {
    AppendAttributeValue(out, value.GetData(), value.GetLength());
}

bool IsOn(const bool* option) {
    return cHTMLRenderConfiguration::IsOn(option);
}

// A missing configuration and an option left unset both give null, so callers need a single test
// for "not configured".
const cQString* Option(const cHTMLRenderConfiguration* config,
                       const cQString* cHTMLRenderConfiguration::*member) {
    return config ? config->*member : nullptr;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether text[at] ('&') starts a whole reference to a character HTML can
// hold ("&eacute;", "&#233;", "&#xE9;").
bool StartsReference(const char* text, int at, int length) {
    // The name may have at most 32 characters before its ';'. A blank, a '<' or another '&' ends
    // the search, so the '&' in "a & b;" does not count as a reference, and neither does "&;".
    int end = at + 1;
    while (end < length && end - at <= 32 && text[end] != ';' && text[end] != '&' &&
           text[end] != '<' && text[end] != ' ')
        ++end;
    if (end >= length || text[end] != ';' || end == at + 1) return false;
    const char* name = text + at + 1;
    const int n = end - at - 1;
    // The digit conversion below makes no check of its own and relies on this test having turned
    // away malformed numbers.
    if (!IsWholeEntityName(name, n)) return false;
    if (name[0] != '#') return true;
    const bool hex = n > 1 && (name[1] == 'x' || name[1] == 'X');
    uint32_t code = 0;
    for (int i = hex ? 2 : 1; i < n; ++i) {
        const char c = name[i];
        // OR with 0x20 folds a hex letter to lower case. For "&#xE9;" the digits are 14 and 9,
        // which gives 14 * 16 + 9 = 233.
        const uint32_t digit = IsDigit(c) ? static_cast<uint32_t>(c - '0')
                                          : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        code = code * (hex ? 16 : 10) + digit;
        // Leaving as soon as the limit is passed also keeps a long row of digits from overflowing
        // the 32-bit value.
        if (code > 0x10FFFF) return false;
    }
    // Surrogate numbers and control characters other than tab, line feed and carriage return are
    // no characters for HTML, so their '&' gets escaped and the reference shows as plain text.
    if (code >= 0xD800 && code < 0xE000) return false;
    return code >= 0x20 || code == '\t' || code == '\n' || code == '\r';
}

// Text from the book as HTML: '<' and '>' escaped, an '&' that starts no
// reference escaped, references kept, control characters left out.
void PutEscapedText(cQString& out, const char* text, int length) {
    // Start of the stretch not yet written. Ordinary characters only extend it; a character to be
    // replaced or dropped first flushes it. For "a<b" the "a" goes out, then the escape, and the
    // final Put writes "b".
    int run = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char* escape = nullptr;
        if (c == '<')
            escape = "&lt;";
        else if (c == '>')
            escape = "&gt;";
        else if (c == '"')
            escape = "&quot;";
        else if (c == '&' && !StartsReference(text, i, length))
            escape = "&amp;";
        else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            continue;
        Put(out, text + run, i - run);
        // A control character arrives here with no escape set, so it is skipped by moving the run
        // past it and nothing is written in its place.
        if (escape) Put(out, escape);
        run = i + 1;
    }
    Put(out, text + run, length - run);
}
void PutEscapedText(cQString& out, const cQString& text) {
    PutEscapedText(out, text.GetData(), text.GetLength());
}

// The length of the valid UTF-8 sequence at p (shortest form, no surrogate,
// at most U+10FFFF), 0 when none starts there.
int SequenceLength(const unsigned char* p, const unsigned char* end) {
    // The caller must have p before end, since the lead byte is read at once. Besides the length
    // and 0 there is a third answer, a negative length, for a well-formed control character from
    // U+0080 to U+009F: the bytes C2 85 give -2, which tells CleanText to skip two bytes silently.
    const unsigned lead = *p;
    int n;
    uint32_t value;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and 0xF5 upward lies beyond
    // U+10FFFF, so the accepted ranges leave them out.
    if (lead >= 0xC2 && lead < 0xE0) {
        n = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        n = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        n = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and the continuation bytes are
    // not read past the end.
    if (end - p < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    // The least value that needs n bytes, indexed by n. The bytes E0 80 80 decode to 0, below
    // 0x800, and are refused as overlong.
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[n] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0;
    // C1 controls are controls too.
    if (value < 0xA0) return -n;
    return n;
}

// The decoded text of a node made fit for output: attribute groups (shown
// only in the interlinear layout) and control characters other than the
// markers that the later steps take out are left out, a byte that starts no
// valid UTF-8 sequence becomes U+FFFD, and a bare '&' becomes "&amp;".
void CleanText(const char* text, int length, cQString& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    const unsigned char* run = p;
    auto flush = [&](const unsigned char* to) {
        Put(out, reinterpret_cast<const char*>(run), static_cast<int>(to - run));
    };
    while (p < end) {
        const unsigned char c = *p;
        // Printable ASCII stays in the pending run. DEL (0x7F) is left out of this range on
        // purpose, so that it falls to the control character branch and is dropped.
        if (c >= 0x20 && c < 0x7F && c != '&') {
            ++p;
            continue;
        }
        flush(p);
        if (c == '&') {
            // The offset is counted from the start of the text because StartsReference works on an
            // index. When it agrees, only the '&' is written and the rest of the reference follows
            // as ordinary characters.
            if (StartsReference(text,
                                static_cast<int>(p - reinterpret_cast<const unsigned char*>(text)),
                                length))
                Put(out, "&");
            else
                Put(out, "&amp;");
            ++p;
        } else if (c == static_cast<unsigned char>(kGroupStart)) {
            // A group without its end runs to the next word.
            while (p < end && *p != static_cast<unsigned char>(kGroupEnd) &&
                   *p != static_cast<unsigned char>(kWordStart))
                ++p;
            // Only the group's own end is swallowed. A word start that cut an unfinished group
            // short is left for the next round, so the word after it keeps its marker.
            if (p < end && *p == static_cast<unsigned char>(kGroupEnd)) ++p;
        } else if (c < 0x80) {
            // The word start, Strong's and hit markers stay for the two steps that follow in
            // WriteText. A group end or field mark outside a group, like other control characters,
            // is dropped.
            if (c == '\t' || c == '\n' || c == '\r' || c == kWordStart || c == kGreekMarker ||
                c == kHebrewMarker || c == kHitEnd)
                Put(out, reinterpret_cast<const char*>(p), 1);
            ++p;
        } else {
            const int n = SequenceLength(p, end);
            if (n > 0)
                Put(out, reinterpret_cast<const char*>(p), n);
            else if (n == 0)
                Put(out, "\xEF\xBF\xBD");
            // Steps over a valid sequence or a dropped control character whole, but over a bad
            // byte singly, so two stray bytes give two replacement characters and decoding picks
            // up again at the very next byte.
            p += n > 0 ? n : n < 0 ? -n : 1;
        }
        // Whatever was handled above has been written or dropped already, so the next run starts
        // after it.
        run = p;
    }
    flush(p);
}

// ---- Strong's links and search hits --------------------------------------------------

void PutStrongsOpen(cQString& out, bool hebrew, const char* number, int length,
                    const cHTMLRenderConfiguration* config) {
    // A configured tag name replaces the whole span and link form. The name and its attributes are
    // written unescaped, so those options must hold ready markup.
    const cQString* tag = Option(config, &cHTMLRenderConfiguration::StrongsTagName);
    if (tag && !tag->IsEmpty()) {
        Put(out, "<");
        Put(out, *tag);
        const cQString* attributes =
            Option(config, hebrew ? &cHTMLRenderConfiguration::StrongsHebrewAttributes
                                  : &cHTMLRenderConfiguration::StrongsGreekAttributes);
        if (attributes && !attributes->IsEmpty()) {
            Put(out, " ");
            Put(out, *attributes);
        }
        Put(out, ">");
    } else {
        // Without a configured tag, Hebrew number 430 is shown as H430 and links to sync:\\H430,
        // with the configured link prefix and suffix around that target. The span and the anchor
        // stay open for PutStrongsClose.
        Put(out, hebrew ? "<span class='_stheb'><a href=\"" : "<span class='_stgrk'><a href=\"");
        if (const cQString* prefix = Option(config, &cHTMLRenderConfiguration::LinkPrefix))
            PutValue(out, *prefix);
        Put(out, hebrew ? "sync:\\\\H" : "sync:\\\\G");
        Put(out, number, length);
        if (const cQString* suffix = Option(config, &cHTMLRenderConfiguration::LinkSuffix))
            PutValue(out, *suffix);
        Put(out, "\">");
    }
    Put(out, hebrew ? "H" : "G");
    Put(out, number, length);
}

// Needs the same configuration as the PutStrongsOpen before it, since the tag name option decides
// again which elements are closed. With spaced set, a blank keeps two numbers in a row apart; in
// the link form it falls outside the anchor but inside the span.
void PutStrongsClose(cQString& out, bool spaced, const cHTMLRenderConfiguration* config) {
    const cQString* tag = Option(config, &cHTMLRenderConfiguration::StrongsTagName);
    if (tag && !tag->IsEmpty()) {
        Put(out, "</");
        Put(out, *tag);
        Put(out, ">");
        if (spaced) Put(out, "&nbsp;");
    } else {
        Put(out, spaced ? "</a>&nbsp;</span>" : "</a></span>");
    }
}

// The number of a Strong's marker at text[at]: its digits and at most one
// letter; the length of the whole marker in *end.
int StrongsNumber(const char* text, int length, int at, int* end) {
    // Skips the marker byte and the language letter, so the caller must make sure both are there.
    int i = at + 2;
    while (i < length && IsDigit(text[i])) ++i;
    const int digits = i - (at + 2);
    // A letter is taken only after digits. For "g3588a" behind the marker, the result is 5 and
    // *end lies seven bytes past the marker; with no digits the result is 0 and *end lies just
    // after the language letter.
    if (digits > 0 && i < length && ((text[i] | 0x20) >= 'a' && (text[i] | 0x20) <= 'z')) ++i;
    *end = i;
    return digits == 0 ? 0 : i - (at + 2);
}

void LinkStrongsInto(const char* text, int length, const cHTMLRenderConfiguration* config,
                     cQString& out) {
    // Start of the text not yet copied, so that stretches between markers are appended in one
    // piece.
    int run = 0;
    for (int i = 0; i < length;) {
        if (text[i] != kGreekMarker && text[i] != kHebrewMarker) {
            ++i;
            continue;
        }
        Put(out, text + run, i - run);
        // With no letter behind it the marker cannot be read by StrongsNumber, so it is dropped
        // and the walk ends.
        if (i + 1 >= length) {  // a marker with no letter
            run = i = length;
            break;
        }
        // The letter decides the language, not which of the two marker bytes came before it.
        const bool hebrew = text[i + 1] == 'h';
        int end;
        const int n = StrongsNumber(text, length, i, &end);
        if (n > 0) {
            PutStrongsOpen(out, hebrew, text + i + 2, n, config);
            // Another marker directly behind this number asks for a separating blank; any other
            // following text brings its own spacing.
            const bool next =
                end < length && (text[end] == kGreekMarker || text[end] == kHebrewMarker);
            PutStrongsClose(out, next, config);
        }
        // The end is at least two bytes past the marker, so the loop advances even when no number
        // was found; in that case the marker and its letter vanish from the output.
        run = i = end;
    }
    Put(out, text + run, length - run);
}

// Expects text whose Strong's links are already made, because it looks at '<' to avoid spans that
// cross a tag. The opens vector is the caller's so that its memory can be reused between texts.
void MarkSearchHitsInto(const char* text, int length, cQString& out, std::vector<int>& opens) {
    if (!std::memchr(text, kHitEnd, static_cast<size_t>(length))) {
        // No hit: only the word starts go.
        int run = 0;
        // Each round copies up to the next word start and steps over it, leaving text without hits
        // unchanged but for the markers.
        for (const char* p = text; (p = static_cast<const char*>(std::memchr(
                                        p, kWordStart, static_cast<size_t>(text + length - p))));
             ++p) {
            Put(out, text + run, static_cast<int>(p - text) - run);
            run = static_cast<int>(p - text) + 1;
        }
        Put(out, text + run, length - run);
        return;
    }
    // First the 0x01 that each 0x07 opens: the nearest one before it, used
    // once, with no tag in between.
    opens.clear();
    // Position of the latest word start still free to be used, -1 when there is none. A hit uses
    // it up and a '<' cancels it, since a span begun before a tag and ended after it might not
    // nest.
    int last = -1;
    for (int i = 0; i < length; ++i) {
        if (text[i] == kWordStart)
            last = i;
        else if (text[i] == '<')
            last = -1;
        else if (text[i] == kHitEnd) {
            // One entry for each 0x07, in order, so the second walk can match them by counting.
            opens.push_back(last);  // -1: this 0x07 marks nothing
            last = -1;
        }
    }
    size_t hit = 0;
    // Walk again: a 0x01 is an opening when a later 0x07 chose it.
    size_t nextOpen = 0;
    // Positions of the word starts that become spans. They come out in rising order without
    // repeats, so one index moving forward is enough to find them again. In 0x01 "ab" 0x07 " "
    // 0x01 "cd" only position 0 is chosen: "ab" is wrapped and the second 0x01 just goes.
    std::vector<int> chosen;
    for (int o : opens)
        if (o >= 0) chosen.push_back(o);
    std::vector<bool> closes;
    for (int o : opens) closes.push_back(o >= 0);
    int run = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != kWordStart && c != kHitEnd) continue;
        Put(out, text + run, i - run);
        run = i + 1;
        if (c == kWordStart) {
            if (nextOpen < chosen.size() && chosen[nextOpen] == i) {
                Put(out, "<span class='_search'>");
                ++nextOpen;
            }
        } else {
            // A hit end without a partner writes nothing but is still counted, which keeps the
            // index in step with the list.
            if (hit < closes.size() && closes[hit]) Put(out, "</span>");
            ++hit;
        }
    }
    Put(out, text + run, length - run);
}

// ---- the renderer ----------------------------------------------------------------------

bool IsVoid(const cHTMLTagElement* node) {
    return cHTMLTagElement::IsVoidElement(node);
}

// Elements that belong to the running text of a verse: the verse span is opened before them if it
// is waiting. Note that nobr and pre count as inline here, although IsBlockBoundary lists them as
// boundaries.
bool IsInlineReopening(int32_t tag) {
    switch (tag) {
        case kTag_a:
        case kTag_b:
        case kTag_big:
        case kTag_br:
        case kTag_font:
        case kTag_i:
        case kTag_nobr:
        case kTag_ls_link:
        case kTag_pre:
        case kTag_s:
        case kTag_small:
        case kTag_sub:
        case kTag_sup:
        case kTag_u:
            return true;
        default:
            return false;
    }
}

// Elements written as they are without touching the verse span: it is neither opened for them nor
// closed because of them. A tag in neither this list nor the one above reaches the switch in
// RenderNode, whose default closes the span.
bool IsPlainKept(int32_t tag) {
    switch (tag) {
        case kTag_basefont:
        case kTag_bgsound:
        case kTag_body:
        case kTag_fieldset:
        case kTag_form:
        case kTag_head:
        case kTag_html:
        case kTag_input:
        case kTag_keygen:
        case kTag_label:
        case kTag_legend:
        case kTag_menu:
        case kTag_meta:
        case kTag_optgroup:
        case kTag_option:
        case kTag_ls_context:
        case kTag_select:
        case kTag_style:
        case kTag_textarea:
        case kTag_title:
            return true;
        default:
            return false;
    }
}

// A positive decimal number of at most nine digits, -1 otherwise.
int32_t StrictNumber(const cQString& text) {
    // Zero passes too, so callers that need a positive number test for it themselves. Empty text,
    // a sign, a blank or a tenth digit gives -1; nine digits at most keep the value within 32
    // bits.
    const int n = text.GetLength();
    if (n == 0 || n > 9) return -1;
    int32_t value = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsDigit(text.GetAt(i))) return -1;
        value = value * 10 + (text.GetAt(i) - '0');
    }
    return value;
}

// Writes one tree or subtree to the output. It owns none of the objects it points to, and they
// must outlive it. The stack of open elements is its own, while the verse span lives in the render
// state, so a span can be continued by a later renderer.
class cDisplayRenderer {
public:
    cDisplayRenderer(cHTMLParseTree* tree, cQString& out, const cHTMLRenderConfiguration* config,
                     cHTMLRenderState* state, std::vector<int32_t>* mapsShown)
        : tree_(tree), out_(out), config_(config), state_(state), mapsShown_(mapsShown) {}

    // With siblings set, the nodes after the first are rendered too. The last step closes a span
    // still open and leaves it waiting, so output ends balanced and a later call with the same
    // state carries on the same verse.
    void Render(cHTMLTagElement* node, uint16_t language, bool rightToLeft, bool siblings) {
        for (; node; node = siblings ? AsElement(node->GetNextSibling()) : nullptr)
            RenderNode(node, language, rightToLeft, 0);
        CloseSpan(0);
    }

private:
    // Remembers where an element's start tag lies in the output, so that CloseSpan can write it
    // once more. An offset is kept, not a pointer, because the output may move as it grows.
    struct cOpenElement {
        int openAt = 0;
        int openLength = 0;
        cQString close;
    };

    int Depth() const { return static_cast<int>(used_); }
    // False without a render state, which makes CloseSpan do nothing in that case.
    bool SpanOpen() const { return state_ && state_->spanState == cHTMLRenderState::kOpen; }

    // Called just before content is written. Opening this late keeps empty spans from appearing
    // where a block follows a verse point directly.
    void Reopen() {
        if (state_ && state_->spanState == cHTMLRenderState::kReopen) OpenSpan();
    }
    void OpenSpan() {
        if (!state_) return;
        OpenVerseSpan(out_, state_, config_);
        // OpenVerseSpan writes nothing when no verse is set, so the depth is recorded only if the
        // span really opened. It is the number of elements that enclose the span.
        if (state_->spanState == cHTMLRenderState::kOpen) state_->spanDepth = Depth();
    }
    // Closes the open verse span when it was opened at minimumDepth or
    // deeper; elements opened inside it are closed first and opened again
    // after it, so the tags nest.
    void CloseSpan(int minimumDepth) {
        if (!SpanOpen() || state_->spanDepth < minimumDepth) return;
        const int depth = Depth();
        // If b and then i were opened inside a span at depth 1, the depth is 3: the end tags of i
        // and b are written, then the end of the span, then the start tags of b and i again.
        const int at = std::min(state_->spanDepth, depth);
        for (int d = depth; d > at; --d) Put(out_, open_[static_cast<size_t>(d - 1)].close);
        Put(out_, "</span>");
        // The verse goes on: the next content opens a new span for the same verse.
        state_->spanState = cHTMLRenderState::kReopen;
        for (int d = at; d < depth; ++d) {
            cOpenElement& e = open_[static_cast<size_t>(d)];
            scratch_.MakeEmpty();
            // The start tag is copied to a buffer first, since appending the output to itself
            // could read from memory given up as it grows. Outer elements come first, which
            // restores the old nesting.
            scratch_.AppendRaw(out_.GetData() + e.openAt, e.openLength);
            e.openAt = out_.GetLength();
            Put(out_, scratch_);
        }
    }
    // Call it right after writing a start tag, with the output length from before it; everything
    // between is taken as the start tag and may be repeated by CloseSpan.
    void PushOpen(int at, const char* close) {
        // The vector never shrinks: popped entries stay as spares, and used_ alone says how many
        // elements are open.
        if (used_ == open_.size()) open_.emplace_back();
        cOpenElement& e = open_[used_++];
        e.openAt = at;
        e.openLength = out_.GetLength() - at;
        e.close = close;
    }
    // Passing the current depth closes a span opened within this element but leaves one that began
    // outside. At depth 2 a span recorded at 2 is closed, one recorded at 1 runs on.
    void PopClose() {
        // A span opened inside the element closes before it.
        CloseSpan(Depth());
        Put(out_, open_[--used_].close);
    }

    void RenderNode(cHTMLTagElement* node, uint16_t language, bool rightToLeft, int depth);
    void RenderChildren(cHTMLTagElement* node, uint16_t language, bool rightToLeft, int depth) {
        // Content below the limit is silently left out, which bounds the recursion and so the
        // stack.
        if (depth >= kMaxDepth) return;
        for (auto* c = AsElement(node->GetFirstChild()); c; c = AsElement(c->GetNextSibling()))
            RenderNode(c, language, rightToLeft, depth + 1);
    }
    // Children take precedence: an element's own text is written only when it has none.
    void RenderContents(cHTMLTagElement* node, uint16_t language, bool rightToLeft, int depth) {
        if (node->GetFirstChild())
            RenderChildren(node, language, rightToLeft, depth);
        else
            WriteText(node, language, rightToLeft);
    }
    void WriteText(cHTMLTagElement* node, uint16_t language, bool rightToLeft);
    void WritePlain(cHTMLTagElement* node, uint16_t language, bool rightToLeft, int depth);
    void WriteOpenTag(const cHTMLTagElement* node);
    void RenderImage(cHTMLTagElement* node, uint16_t language, bool rightToLeft);
    void RenderMap(int32_t block, int width, int height, int originalWidth, int originalHeight,
                   uint16_t language, bool rightToLeft);
    void RenderArea(cHTMLTagElement* node, uint16_t language, bool rightToLeft, int depth);
    void RenderSync(cHTMLTagElement* node);
    void RenderNote(cHTMLTagElement* node, uint16_t language, bool rightToLeft, int depth);

    cHTMLParseTree* tree_;
    cQString& out_;
    const cHTMLRenderConfiguration* config_;
    cHTMLRenderState* state_;
    // Shared with the renderers made for maps, so the same map is not written twice and a map
    // cannot draw itself without end.
    std::vector<int32_t>* mapsShown_;
    std::vector<cOpenElement> open_;  // entries past used_ are spares
    size_t used_ = 0;
    // Buffers kept to save allocations. scratch_ is also used by CloseSpan, WritePlain and the
    // ls_attr case, so its content must not be relied on after a call that may render or close
    // anything.
    cQString scratch_, cleaned_, linked_;
    std::vector<int> hits_;
};

void cDisplayRenderer::WriteText(cHTMLTagElement* node, uint16_t language, bool rightToLeft) {
    cHTMLTagAttributes& a = node->GetAttributes();
    // Text kept in the store is asked for only when first needed; text already in the attributes,
    // such as that made by the interlinear layout, is used as it is.
    if (!a.Has(kAttr_untagged_text) && a.Has(kAttr_Dollar_textat) && tree_)
        tree_->QueryTextAt(node, language, rightToLeft ? 1 : 0,
                           const_cast<cHTMLRenderConfiguration*>(config_));
    const char* text;
    int length;
    // Leaving before Reopen matters: an empty text must not open a verse span.
    if (!a.GetValueSpan(a.Find("untagged_text"), text, length) || length == 0) return;
    Reopen();
    cleaned_.MakeEmpty();
    CleanText(text, length, cleaned_);
    linked_.MakeEmpty();
    // The order is fixed. Cleaning leaves the Strong's and hit markers in, linking turns the
    // former into tags, and hit marking comes last because it must see those tags.
    LinkStrongsInto(cleaned_.GetData(), cleaned_.GetLength(), config_, linked_);
    MarkSearchHitsInto(linked_.GetData(), linked_.GetLength(), out_, hits_);
}

void cDisplayRenderer::WriteOpenTag(const cHTMLTagElement* node) {
    Put(out_, "<");
    Put(out_, TagNameFromId(node->GetTagId()));
    const cHTMLTagAttributes& a = node->GetAttributes();
    const cQString* prefix = Option(config_, &cHTMLRenderConfiguration::LinkPrefix);
    const cQString* suffix = Option(config_, &cHTMLRenderConfiguration::LinkSuffix);
    for (int i = 0, n = a.GetCount(); i < n; ++i) {
        const char* name;
        const char* value;
        int nameLength, valueLength;
        a.GetNameSpan(i, name, nameLength);
        // The tree's own bookkeeping stays off the page: names that start with '$', and the text
        // itself, which is stored as an attribute.
        if ((nameLength > 0 && name[0] == '$') ||
            (nameLength == 13 && std::memcmp(name, "untagged_text", 13) == 0))
            continue;
        a.GetValueSpan(i, value, valueLength);
        Put(out_, " ");
        Put(out_, name, nameLength);
        Put(out_, "=\"");
        // With a prefix or suffix configured, each backslash of the target is doubled, so
        // sync:\\H430 is written with four; without either, the target keeps its backslashes as
        // they are.
        if (a.GetNameIdAt(i) == kAttr_href && (prefix || suffix)) {
            if (prefix) PutValue(out_, *prefix);
            for (int k = 0; k < valueLength; ++k) {
                if (value[k] == '\\') Put(out_, "\\");
                AppendAttributeValue(out_, value + k, 1);
            }
            if (suffix) PutValue(out_, *suffix);
        } else {
            AppendAttributeValue(out_, value, valueLength);
        }
        Put(out_, "\"");
    }
    // An element that should be empty but has children gets a plain start tag, as its contents are
    // still to follow.
    if (IsVoid(node) && !node->GetFirstChild()) Put(out_, " /");
    Put(out_, ">");
}

// The plain path: the tags around the contents.
void cDisplayRenderer::WritePlain(cHTMLTagElement* node, uint16_t language, bool rightToLeft,
                                  int depth) {
    const char* name = TagNameFromId(node->GetTagId());
    // Void elements and tags without a name have no end tag and never go on the stack; their
    // contents are written straight after.
    const bool closes = name && *name && !IsVoid(node);
    // Taken before the start tag, since PushOpen measures the tag from here.
    const int at = out_.GetLength();
    if (name && *name) WriteOpenTag(node);
    if (!closes) {
        RenderContents(node, language, rightToLeft, depth);
        return;
    }
    // The end tag has to be handed to PushOpen before the contents are rendered, because rendering
    // them reuses scratch_.
    scratch_ = "</";
    scratch_ += name;
    scratch_ += ">";
    PushOpen(at, scratch_.GetData());
    RenderContents(node, language, rightToLeft, depth);
    PopClose();
}

// Decides by tag how a node is written. Language and direction come by value, so a change made by
// ls_lang holds for its subtree and ends with it.
void cDisplayRenderer::RenderNode(cHTMLTagElement* node, uint16_t language, bool rightToLeft,
                                  int depth) {
    const int32_t tag = node->GetTagId();
    if (tag == kTag_untagged_text) {
        WriteText(node, language, rightToLeft);
        return;
    }
    // RenderSync and the tr case below use the state without a check of their own and depend on
    // this return.
    if (!state_) {
        // Without a state every element takes the plain path.
        WritePlain(node, language, rightToLeft, depth);
        return;
    }
    if (IsInlineReopening(tag)) {
        Reopen();
        WritePlain(node, language, rightToLeft, depth);
        return;
    }
    if (IsPlainKept(tag)) {
        WritePlain(node, language, rightToLeft, depth);
        return;
    }
    switch (tag) {
        // A node without a tag is just a holder, so its children are rendered in its place.
        case kTag_none:
            RenderChildren(node, language, rightToLeft, depth);
            return;
        case kTag_h7:
        case kTag_h8:
        case kTag_h9: {
            CloseSpan(0);
            // HTML has no headings below h6. The tag is changed on the node in the tree, so it
            // must be put back before returning, or later passes would see the wrong level.
            const int32_t saved = node->GetTagId();
            node->SetTagId(kTag_h6);
            WritePlain(node, language, rightToLeft, depth);
            node->SetTagId(saved);
            return;
        }
        case kTag_area:
            RenderArea(node, language, rightToLeft, depth);
            return;
        case kTag_img:
            RenderImage(node, language, rightToLeft);
            return;
        case kTag_map: {
            // Paired with the images' "#_map" + block.
            cHTMLTagElement named(*node);
            // For block 12 the name is "_map12". It is set on a copy, so the tree keeps its own
            // attributes, while the contents are still rendered from the original node.
            cQString mapName("_map");
            mapName.FormatInteger(static_cast<int64_t>(node->GetBlockNumber()), 10, true);
            named.GetAttributes().Add(kAttr_name, mapName.GetData());
            CloseSpan(0);
            const int at = out_.GetLength();
            WriteOpenTag(&named);
            PushOpen(at, "</map>");
            RenderContents(node, language, rightToLeft, depth);
            PopClose();
            return;
        }
        case kTag_ls_attr: {
            // Hiding word attributes drops only the Strong's number; the children below are
            // rendered either way.
            if (!IsOn(config_ ? config_->HideWordAttributes : nullptr)) {
                const cHTMLTagAttributes& a = node->GetAttributes();
                const cQString name = a.GetValue(kAttr_name);
                const bool hebrew = name.CompareNoCase("strongshebrew") == 0;
                if (hebrew || name.CompareNoCase("strongsgreek") == 0) {
                    const cQString value = a.GetValue(kAttr_value);
                    // Rebuilds the marker form found in text so that StrongsNumber can judge the
                    // value by the same rules. "430" gives three characters; a value that starts
                    // with a letter has no number and writes nothing.
                    scratch_.MakeEmpty();
                    scratch_ += hebrew ? kHebrewMarker : kGreekMarker;
                    scratch_ += hebrew ? "h" : "g";
                    scratch_ += value;
                    int end;
                    const int n = StrongsNumber(scratch_.GetData(), scratch_.GetLength(), 0, &end);
                    if (n > 0) {
                        Reopen();
                        PutStrongsOpen(out_, hebrew, scratch_.GetData() + 2, n, config_);
                        PutStrongsClose(out_, false, config_);
                    }
                }
            }
            RenderChildren(node, language, rightToLeft, depth);
            return;
        }
        case kTag_ls_lang: {
            Reopen();
            // A missing, malformed or out-of-range language id leaves the inherited language and
            // direction in force.
            const int32_t id = StrictNumber(node->GetAttributes().GetValue(kAttr_value));
            if (id > 0 && id <= 0xFFFF) {
                language = static_cast<uint16_t>(id);
                rightToLeft = IsRightToLeftLanguage(id);
            }
            RenderChildren(node, language, rightToLeft, depth);
            return;
        }
        // These tags have no look of their own: they vanish and their children remain.
        case kTag_ls_noconc:
        case kTag_ls_nolinks:
        case kTag_ls_vlskip:
            RenderChildren(node, language, rightToLeft, depth);
            return;
        case kTag_ls_note:
            RenderNote(node, language, rightToLeft, depth);
            return;
        case kTag_ls_sync:
            RenderSync(node);
            return;
        case kTag_ls_woc: {
            // The verse span is opened before the position is taken, so it encloses this span and
            // does not become part of the start tag that CloseSpan may repeat.
            Reopen();
            const int at = out_.GetLength();
            Put(out_, "<span class='_woc'>");
            PushOpen(at, "</span>");
            RenderContents(node, language, rightToLeft, depth);
            PopClose();
            return;
        }
        case kTag_tr: {
            CloseSpan(0);
            const cQString cls = node->GetAttributes().GetValue(kAttr_class);
            // In an interlinear block OpenVerseSpan leaves out the verse's class; the top row of a
            // word table, which holds the word itself, carries it instead.
            if (cls.Find("_interlineartoprow") >= 0 && !state_->spanClass.IsEmpty()) {
                cHTMLTagElement classed(*node);
                cQString joined(cls);
                joined += " ";
                joined += state_->spanClass;
                classed.GetAttributes().Add(kAttr_class, joined.GetData());
                const int at = out_.GetLength();
                WriteOpenTag(&classed);
                PushOpen(at, "</tr>");
                RenderContents(node, language, rightToLeft, depth);
                PopClose();
                return;
            }
            WritePlain(node, language, rightToLeft, depth);
            return;
        }
        default:
            // Block elements and the rest: the verse span does not run into them.
            CloseSpan(0);
            WritePlain(node, language, rightToLeft, depth);
            return;
    }
}

// Scales an area's coordinates from the picture's own size to the size it is shown at. The sizes
// are attributes that RenderMap puts on the parent map.
void cDisplayRenderer::RenderArea(cHTMLTagElement* node, uint16_t language, bool rightToLeft,
                                  int depth) {
    const cHTMLTagElement* map = AsElement(node->GetParent());
    if (!map || map->GetTagId() != kTag_map || !node->GetAttributes().Has(kAttr_coords)) {
        WritePlain(node, language, rightToLeft, depth);
        return;
    }
    const cHTMLTagAttributes& m = map->GetAttributes();
    const double ow = m.GetValue("data-original-width").ToInt(10);
    const double oh = m.GetValue("data-original-height").ToInt(10);
    const double aw = m.GetValue("data-adjusted-width").ToInt(10);
    const double ah = m.GetValue("data-adjusted-height").ToInt(10);
    // A size that is not positive would make the scale meaningless or divide by zero, and equal
    // sizes need no change, so the coordinates stay as written.
    if (ow <= 0 || oh <= 0 || aw <= 0 || ah <= 0 || (ow == aw && oh == ah)) {
        WritePlain(node, language, rightToLeft, depth);
        return;
    }
    // x by the width's scale, y by the height's; a circle's radius (its
    // third number) by the width's.
    const cQString coords = node->GetAttributes().GetValue(kAttr_coords);
    const bool circle = node->GetAttributes().GetValue(kAttr_shape).CompareNoCase("circle") == 0;
    cQString scaled;
    int index = 0;
    const char* p = coords.GetData();
    const char* end = p + coords.GetLength();
    while (p < end) {
        const char* comma =
            static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        if (!comma) comma = end;
        // Copied into a string of its own because strtod needs a terminated number.
        const std::string item(p, static_cast<size_t>(comma - p));
        char* stop = nullptr;
        const double value = std::strtod(item.c_str(), &stop);
        // Odd positions are y values. With a picture of 200 by 100 shown at 100 by 80, "10,10"
        // becomes "5,8".
        const bool byHeight = (index % 2 == 1) && !(circle && index == 2);
        const double factor = byHeight ? ah / oh : aw / ow;
        if (index) scaled += ",";
        // An item that is no number, or is too large, is left empty but keeps its comma, so the
        // later items stay in their x and y places.
        if (stop != item.c_str() && std::isfinite(value) && std::fabs(value * factor) < 1e9)
            scaled.FormatInteger(static_cast<int64_t>(std::llround(value * factor)), 10, true);
        ++index;
        p = comma + 1;
    }
    // The tree keeps the coordinates as drawn; rendering the node again scales from the original
    // and not from a scaled result.
    cHTMLTagElement copy(*node);
    copy.GetAttributes().Add(kAttr_coords, scaled.GetData());
    WritePlain(&copy, language, rightToLeft, depth);
}

void cDisplayRenderer::RenderImage(cHTMLTagElement* node, uint16_t language, bool rightToLeft) {
    Reopen();
    // All changes go to a copy, because the prefix on the source and on usemap would otherwise
    // pile up with each rendering of the same tree.
    cHTMLTagElement copy(*node);
    cHTMLTagAttributes& a = copy.GetAttributes();
    const cQString src = a.GetValue(kAttr_src);
    // The picture is measured only when a size is missing, and just the missing one is filled in;
    // a size given in the book wins.
    const bool hasSizes = a.Has(kAttr_width) && a.Has(kAttr_height);
    cPlatformImageInfo info;
    bool measured = false;
    if (a.Has(kAttr_src) && !hasSizes && tree_ && tree_->QueryImageInfo(src.GetData(), info)) {
        measured = true;
        cQString number;
        if (!a.Has(kAttr_height)) {
            number.FormatInteger(static_cast<int64_t>(info.GetHeight()));
            a.Add(kAttr_height, number.GetData());
        }
        if (!a.Has(kAttr_width)) {
            number.FormatInteger(static_cast<int64_t>(info.GetWidth()));
            a.Add(kAttr_width, number.GetData());
        }
    }
    int32_t mapBlock = -1;
    if (a.Has(kAttr_usemap)) {
        const cQString usemap = a.GetValue(kAttr_usemap);
        // A usemap that is no block number gives -1: the attribute is still rewritten, but no map
        // is written after the image.
        mapBlock = StrictNumber(usemap);
        cQString named("#_map");
        named += usemap;
        a.Add(kAttr_usemap, named.GetData());
    }
    if (const cQString* target = Option(config_, &cHTMLRenderConfiguration::ImageExportTarget)) {
        if (tree_) {
            // The export request joins the target and the source name with a tab. It uses the name
            // from the book, before the replacement or prefix below changes it.
            cQString request(*target);
            request += "\t";
            request += src;
            tree_->ExportImage(request.GetData());
        }
    }
    const cQString* toReplace = Option(config_, &cHTMLRenderConfiguration::ImageSourceToReplace);
    const cQString* replacement =
        Option(config_, &cHTMLRenderConfiguration::ImageSourceReplacement);
    // A replaced source is final and does not get the path prefix.
    if (toReplace && replacement && src.CompareNoCase(toReplace->GetData()) == 0) {
        a.Add(kAttr_src, replacement->GetData());
    } else if (const cQString* prefix =
                   Option(config_, &cHTMLRenderConfiguration::ImagePathPrefix)) {
        if (a.Has(kAttr_src)) {
            cQString path(*prefix);
            path += src;
            a.Add(kAttr_src, path.GetData());
        }
    }
    WriteOpenTag(&copy);
    if (mapBlock < 0) return;
    const int width = a.GetValue(kAttr_width).ToInt(10);
    const int height = a.GetValue(kAttr_height).ToInt(10);
    // The picture's own size, when the source can measure it, is what the
    // map's coordinates were drawn on.
    if (!measured && tree_) measured = tree_->QueryImageInfo(src.GetData(), info);
    // If the picture cannot be measured, both sizes are the same and RenderArea leaves the
    // coordinates alone.
    RenderMap(mapBlock, width, height, measured ? info.GetWidth() : width,
              measured ? info.GetHeight() : height, language, rightToLeft);
}

void cDisplayRenderer::RenderMap(int32_t block, int width, int height, int originalWidth,
                                 int originalHeight, uint16_t language, bool rightToLeft) {
    std::vector<int32_t>& shown = *mapsShown_;
    // Two lists guard against repeats: this one covers a single render call, the one in the state
    // covers all calls that share the state.
    for (int32_t b : shown)
        if (b == block) return;
    if (state_ && state_->displayedMapBlocks.Find(block) >= 0) return;
    cHTMLNodeStore* store = tree_ ? tree_->GetNodeStore() : nullptr;
    if (!store) return;
    // Noted before the map is loaded, so a block that turns out to be missing or not a map is not
    // tried again, and an image within the map that names it finds it already listed.
    shown.push_back(block);
    if (state_) state_->displayedMapBlocks.Add(block);
    // A second tree reads the map from the same store, so the tree being rendered keeps its place.
    // It lives only until this method returns, and the map node with it.
    cHTMLParseTree second;
    second.SetNodeStore(store);
    if (!second.SeekBlock(block) || !second.GetBodyRoot()) return;
    cHTMLTagElement* map = AsElement(second.GetBodyRoot()->GetFirstChild());
    // Only a map is written: a block of text named by a usemap is not.
    if (!map || map->GetTagId() != kTag_map) return;
    cQString number;
    auto set = [&](const char* name, int value) {
        number.FormatInteger(static_cast<int64_t>(value));
        map->GetAttributes().Add(name, number.GetData());
    };
    set("data-original-width", originalWidth);
    set("data-original-height", originalHeight);
    set("data-adjusted-width", width);
    set("data-adjusted-height", height);
    // The map's own rendering shares this one's list, so a map that names
    // an image using itself stops here.
    CloseSpan(0);
    // The inner renderer starts with an empty stack of its own, and the span depth in the state
    // counts the elements of whichever renderer opened the span. That is why the outer span is
    // closed first; the inner Render closes its own before it returns.
    cDisplayRenderer inner(&second, out_, config_, state_, mapsShown_);
    // The map's contents must not change whether the surrounding block counts as interlinear, so
    // the value is put back afterwards.
    const int32_t interlinear = state_ ? state_->interlinearBlock : 0;
    inner.Render(map, language, rightToLeft, false);
    if (state_) state_->interlinearBlock = static_cast<uint8_t>(interlinear);
}

void cDisplayRenderer::RenderNote(cHTMLTagElement* node, uint16_t language, bool rightToLeft,
                                  int depth) {
    // Only an option explicitly set to 0 hides notes; unset means shown. A hidden note loses its
    // mark and its contents and uses no number.
    if (config_ && config_->ShowFootnotes && *config_->ShowFootnotes == 0) return;
    Reopen();
    // The same number goes into the toggle link and the id of the span it opens, so it is taken
    // once.
    const int32_t n = footnoteCounter.fetch_add(1);
    Put(out_, "<a href=\"javascript:toggleFootnote('_fn");
    PutNumber(out_, n);
    Put(out_, "');\" class='footnotetoggle'>*</a>");
    const int at = out_.GetLength();
    Put(out_, "<span id='_fn");
    PutNumber(out_, n);
    Put(out_, "' class='footnote'>");
    PushOpen(at, "</span>");
    Put(out_, "[");
    RenderContents(node, language, rightToLeft, depth);
    // The "]" belongs to the note's span, after any verse span inside it.
    CloseSpan(Depth());
    Put(out_, "]");
    PopClose();
}

void cDisplayRenderer::RenderSync(cHTMLTagElement* node) {
    const cHTMLTagAttributes& a = node->GetAttributes();
    // Sync points of other types, and all of them when verse syncs are off, write nothing and
    // leave the current verse running.
    if (!state_->showVerseSyncs || a.GetValue(kAttr_type).CompareNoCase("verse") != 0) return;
    // Ends the previous verse, under the old id, before the state is changed to the new one.
    CloseSpan(0);
    if (state_->verseNumbersOnOwnLine) Put(out_, "<br />");
    cBibleReference reference;
    if (!state_->translationAbbrev.IsEmpty())
        reference.SetTranslationByAbbrev(state_->translationAbbrev.GetData());
    // Translation and language are set before the value is parsed, so that they can apply to the
    // parsing.
    reference.SetLanguage(state_->languageId);
    const cQString value = a.GetValue(kAttr_value);
    int position = 0;
    reference.ParseRefList(value.GetData(), position);
    // The three low bytes make the id: 0x2B0310 gives "_s43.3.16". A value that does not parse
    // gives "_s0.0.0".
    const uint32_t packed = reference.HasRanges() ? reference.GetPackedStart() : 0;
    state_->verseId = "_s";
    PutNumber(state_->verseId, packed >> 16 & 0xFF);
    Put(state_->verseId, ".");
    PutNumber(state_->verseId, packed >> 8 & 0xFF);
    Put(state_->verseId, ".");
    PutNumber(state_->verseId, packed & 0xFF);
    state_->spanCounter = "-1";
    state_->spanClass.MakeEmpty();
    // Every verse point starts its verse: the span opens with the next
    // content, at once when the number is shown here.
    state_->spanState = cHTMLRenderState::kReopen;
    const bool now = a.GetValue(kAttr_display).CompareNoCase("now") == 0;
    // Opened before the number is written, so the number lies inside its verse's span.
    if (now) OpenSpan();
    const bool interlinear = state_->interlinearBlock != 0;
    // Limited just as in RenderInterlinearWords, so the number's table has as many rows as the
    // word tables beside it and lines up with them.
    const int rows = config_ && config_->InterlinearRows
                         ? std::min(std::max(config_->InterlinearRows->GetMaxRowNumber(), 0),
                                    kMaxInterlinearRows)
                         : 0;
    if (interlinear)
        Put(out_,
            "<table class=\"_interlinearversenumbertable\" style=''><tr "
            "class=\"_interlineartoprow\"><td>&nbsp;");
    // The element with the verse id is written even when the number is hidden or shown elsewhere,
    // so the verse can still be found on the page.
    Put(out_, "<span id='");
    Put(out_, state_->verseId);
    Put(out_, "'>");
    if (now && !IsOn(config_ ? config_->HideVerseNumbers : nullptr)) {
        reference.FormatRefList(kRefUTF8 | kRefVerseOnly);
        const char* open = state_->verseNumbersOnOwnLine ? "<strong style=\"margin:.3em\">"
                           : interlinear                 ? "<small>"
                                                         : "<sup><small>";
        const char* close = state_->verseNumbersOnOwnLine ? "</strong>"
                            : interlinear                 ? "</small>"
                                                          : "</small></sup>";
        Put(out_, open);
        PutEscapedText(out_, reference.GetText());
        Put(out_, close);
    }
    Put(out_, "</span>");
    if (interlinear) {
        Put(out_, "</td></tr>");
        for (int r = 1; r <= rows; ++r)
            Put(out_, "<tr class=\"_interlinearrow\"><td>&nbsp;</td></tr>");
        Put(out_, "</table>");
    }
}

// ---- interlinear layout ----------------------------------------------------------------

bool ClassHas(const cQString& cls, const char* word) {
    // Blanks on both ends let a whole class name be found at any place. The word must be given in
    // lower case with a blank on each side; " ls_interlinear " then does not match a longer name
    // that merely begins with it.
    cQString padded(" ");
    padded += cls;
    padded += " ";
    padded.MakeLower();
    return padded.Find(word) >= 0;
}

// The element belongs to the caller until it is linked into a tree. It takes the block number of
// the node it stands for.
cHTMLTagElement* NewElement(int32_t tag, uint32_t block) {
    auto* e = new cHTMLTagElement();
    e->SetTagId(tag);
    e->SetBlockNumber(block, false);
    return e;
}

// The text is stored as the attribute WriteText reads, without asking the store. It is cleaned
// again when written, and references such as a non-breaking blank pass through that unchanged.
cHTMLTagElement* NewText(const cQString& text, uint32_t block) {
    cHTMLTagElement* e = NewElement(kTag_untagged_text, block);
    e->GetAttributes().AddText(kAttr_untagged_text, text.GetData(), text.GetLength());
    return e;
}

// Unlinked first, so neither parent nor siblings point at freed memory. All descendants go too, so
// no list still to be walked may hold one of them.
void DeleteSubtree(cHTMLTagElement* node) {
    node->Unlink();
    node->DeleteChildren();
    delete node;
}

// One word of a decoded text: what is shown and its attribute groups.
struct cWord {
    cQString display;
    struct cGroup {
        // Row index as written in the text, not the number of the displayed row; -1 when the group
        // has no digits.
        int row = -1;
        cQString value, prefix, suffix;
    };
    std::vector<cGroup> groups;
    // A word that has attributes counts even if it shows nothing; blanks alone do not make a word.
    bool HasContent() const {
        if (!groups.empty()) return true;
        for (int i = 0; i < display.GetLength(); ++i)
            if (display.GetAt(i) != ' ') return true;
        return false;
    }
};

// The words of a text: each runs to the next word start (0x01 or a
// zero-width space) or through the next blank outside its groups.
void SplitWords(const char* text, int length, std::vector<cWord>& words) {
    words.clear();
    // The last entry is always the word being built, so the code below can use back() without a
    // check.
    words.emplace_back();
    // Ends the current word. "In the" gives "In " and "the": the blank stays with the word it
    // follows. If nothing but blanks was collected, they are moved to the word before and the
    // entry is cleared for reuse.
    auto finish = [&] {
        if (words.back().HasContent()) {
            words.emplace_back();
        } else if (words.size() > 1) {
            // Blanks alone belong to the word before.
            words[words.size() - 2].display += words.back().display;
            words.back() = cWord();
        }
    };
    for (int i = 0; i < length;) {
        const char c = text[i];
        if (c == kWordStart) {
            finish();
            ++i;
        } else if (i + 2 < length && std::memcmp(text + i, "\xE2\x80\x8B", 3) == 0) {
            finish();
            i += 3;
        } else if (c == kGroupStart) {
            // row index, 0x04, value [, 0x04 prefix, 0x04 suffix]
            cWord::cGroup g;
            int j = i + 1;
            // The loop stops once the row reaches a million, so a long row of digits cannot
            // overflow; the digits left over come before the first separator and are ignored.
            int64_t row = 0;
            bool digits = false;
            while (j < length && IsDigit(text[j]) && row < 1000000) {
                row = row * 10 + (text[j] - '0');
                digits = true;
                ++j;
            }
            g.row = digits ? static_cast<int>(row) : -1;
            cQString* fields[3] = {&g.value, &g.prefix, &g.suffix};
            // Counts separators: -1 is the part before the first one. A group with row 2 and one
            // field "G25" gives that value and empty prefix and suffix; fields beyond the third
            // are skipped.
            int field = -1;
            for (; j < length && text[j] != kGroupStart && text[j] != kGroupEnd &&
                   text[j] != kWordStart;
                 ++j) {
                if (text[j] == kGroupField) {
                    ++field;
                    continue;
                }
                if (field >= 0 && field < 3) *fields[field] += text[j];
            }
            // A group without its end stops at the next group or word start, which is left for the
            // main loop to handle.
            if (j < length && text[j] == kGroupEnd) ++j;
            words.back().groups.push_back(std::move(g));
            i = j;
        } else if (c == kGroupEnd || c == kGroupField) {
            ++i;
        } else if (c == ' ') {
            words.back().display += ' ';
            ++i;
            // The blank closes a word that has content, so a group has to stand before the blank
            // to belong to that word. Leading blanks stay and become part of the word that follows
            // them.
            if (words.back().HasContent()) finish();
        } else {
            words.back().display += c;
            ++i;
        }
    }
    // The spare entry at the end is removed and its blanks kept on the word before; a text of
    // nothing but blanks therefore gives no words.
    if (!words.back().HasContent()) {
        if (words.size() > 1) words[words.size() - 2].display += words.back().display;
        words.pop_back();
    }
}

// Builds the word tables for one text at a time. The words and buffers are members so that their
// memory is reused from text to text.
struct cInterlinearBuilder {
    const cHTMLRenderConfiguration* config;
    const cInterlinearRowTable* rows;
    int maxRow;
    std::vector<cWord> words;
    cQString cleaned;

    // A cell of a new row of the table; the cell is answered.
    cHTMLTagElement* AddRow(cHTMLTagElement* table, const char* cls, uint32_t block) {
        cHTMLTagElement* tr = NewElement(kTag_tr, block);
        tr->GetAttributes().Add(kAttr_class, cls);
        cHTMLTagElement* td = NewElement(kTag_td, block);
        td->GetAttributes().Add(kAttr_align, "center");
        tr->AppendChild(td);
        table->AppendChild(tr);
        return td;
    }

    // The tables of a text, as a chain (null when it has no words).
    cHTMLTagElement* Tables(const char* text, int length, cHTMLTagElement* node,
                            cHTMLTagElement* block) {
        cleaned.MakeEmpty();
        SplitWords(text, length, words);
        const uint32_t number = node->GetBlockNumber();
        // The inline ancestors up to the first block boundary, innermost first.
        std::vector<cHTMLTagElement*> ancestors;
        for (auto* p = AsElement(node->GetParent());
             p && p != block && !IsBlockBoundary(p->GetTagId()); p = AsElement(p->GetParent()))
            if (p->GetTagId() != kTag_none) ancestors.push_back(p);
        // An element that carries text itself is put innermost, so its formatting applies to its
        // words as well.
        if (node->GetTagId() != kTag_untagged_text) ancestors.insert(ancestors.begin(), node);
        cHTMLTagElement* first = nullptr;
        cHTMLTagElement* last = nullptr;
        for (const cWord& word : words) {
            cHTMLTagElement* table = NewElement(kTag_table, number);
            table->GetAttributes().Add(kAttr_class, "_interlinearwordtable");
            cHTMLTagElement* cell = AddRow(table, "_interlineartoprow", number);
            cHTMLTagElement* inner = cell;
            // The list runs from the inside out and is walked backwards: text in i within b gives
            // a cell holding b, then i, then the word.
            for (size_t k = ancestors.size(); k-- > 0;) {
                auto* copy = new cHTMLTagElement(*ancestors[k]);
                // A copy that kept the text, or the reference to it, could draw the whole text
                // again inside each word's table.
                copy->GetAttributes().Remove(kAttr_Dollar_textat);
                copy->GetAttributes().Remove(kAttr_untagged_text);
                inner->AppendChild(copy);
                inner = copy;
            }
            cQString shown;
            for (int i = 0; i < word.display.GetLength(); ++i) {
                // An ordinary blank at the end of a cell would collapse, and with it the space
                // between neighbouring word tables.
                if (word.display.GetAt(i) == ' ')
                    shown += "&nbsp;";
                else
                    shown += word.display.GetAt(i);
            }
            inner->AppendChild(NewText(shown, number));
            // Every row is made, even one without a value, so that the rows of neighbouring words
            // stand at the same height.
            for (int r = 1; r <= maxRow; ++r) {
                cHTMLTagElement* td = AddRow(table, "_interlinearrow", number);
                bool any = false;
                for (const cWord::cGroup& g : word.groups) {
                    // The table of rows decides where a group is shown. Several groups can fall in
                    // one row and are then separated by a blank; a group whose row number is not
                    // among 1 to maxRow is not shown.
                    if (!rows || rows->GetRowNumber(g.row) != r) continue;
                    if (any) td->AppendChild(NewText(cQString("&nbsp;"), number));
                    any = true;
                    cQString shownValue;
                    // The word's own prefix comes first, then the row's, the value and the suffix.
                    // They are escaped here because NewText stores what will be treated as HTML.
                    PutEscapedText(shownValue, g.prefix);
                    PutEscapedText(shownValue, rows->GetRowValuePrefix(g.row));
                    PutEscapedText(shownValue, g.value);
                    PutEscapedText(shownValue, g.suffix);
                    const cQString linkPrefix = rows->GetRowLinkPrefix(g.row);
                    if (linkPrefix.IsEmpty()) {
                        td->AppendChild(NewText(shownValue, number));
                    } else {
                        cHTMLTagElement* link = NewElement(kTag_a, number);
                        // The link target is built from the row's prefix, its infix and the bare
                        // value, without the prefixes and suffix that are shown.
                        cQString href;
                        PutEscapedText(href, linkPrefix);
                        PutEscapedText(href, rows->GetRowLinkInfix(g.row));
                        PutEscapedText(href, g.value);
                        link->GetAttributes().Add(kAttr_href, href.GetData());
                        link->AppendChild(NewText(shownValue, number));
                        td->AppendChild(link);
                    }
                }
                if (!any) td->AppendChild(NewText(cQString("&nbsp;"), number));
            }
            if (last)
                last->InsertAfter(table);
            else
                first = table;
            last = table;
        }
        // The tables hang together as siblings without a parent. The caller must link the chain
        // into the tree, which then owns it.
        return first;
    }
};

}  // namespace

// ---- public operations -----------------------------------------------------------------

int32_t NextDisplayFootnoteNumber() {
    // Only a look at the counter: it reserves nothing, and a note rendered on another thread may
    // take the number first.
    return footnoteCounter.load();
}

void OpenVerseSpan(cQString& out, cHTMLRenderState* state, const cHTMLRenderConfiguration* config) {
    // Without a current verse nothing is written and the state stays as it is;
    // cDisplayRenderer::OpenSpan checks the state for this reason.
    if (!state || state->verseId.IsEmpty()) return;
    cQString cls;
    // Interlinear blocks carry this class on the top row of each word table instead.
    if (!state->interlinearBlock) cls = state->spanClass;
    const cQString* selectedClass = config ? config->SelectedVerseClass : nullptr;
    if (config && config->SelectedVerseIds && config->SelectedVerseIds->GetSize() > 0 &&
        selectedClass && !selectedClass->IsEmpty()) {
        // Selected verses are listed in the form the page uses: verse id "_s43.3.16" is looked up
        // as "sel_s43.3.16", the same text written below as the span's data attribute.
        cQString id("sel");
        id += state->verseId;
        for (int i = 0, n = config->SelectedVerseIds->GetSize(); i < n; ++i) {
            const cQString* s = config->SelectedVerseIds->GetAt(i);
            if (s && *s == id) {
                if (!cls.IsEmpty()) cls += " ";
                cls += *selectedClass;
                break;
            }
        }
    }
    Put(out, "<span ");
    if (!cls.IsEmpty()) {
        Put(out, "class=\"");
        PutValue(out, cls);
        Put(out, "\" ");
    }
    Put(out, "data-verse-span=\"sel");
    PutValue(out, state->verseId);
    Put(out, "\">");
    state->spanState = cHTMLRenderState::kOpen;
}

void LinkStrongsMarkers(cQString& text, const cHTMLRenderConfiguration* config) {
    // Built in a separate string, since the source is read while the result grows.
    cQString out;
    LinkStrongsInto(text.GetData(), text.GetLength(), config, out);
    text = out;
}

void MarkSearchHits(cQString& text) {
    // When both are applied to a text, LinkStrongsMarkers goes first, because hits are matched
    // with regard to the tags already in it.
    cQString out;
    std::vector<int> opens;
    MarkSearchHitsInto(text.GetData(), text.GetLength(), out, opens);
    text = out;
}

void MarkInlineWordAttributes(cQString& text) {
    cQString out;
    bool open = false;
    for (int i = 0, n = text.GetLength(); i < n; ++i) {
        const char c = text.GetAt(i);
        if (c == kGroupStart) {
            // A group that starts before the last one ended closes it first, with a blank between
            // the two, so the spans never nest.
            Put(out, open ? "&nbsp;</span>" : "");
            Put(out, "<span class='_inlinewordattribute'>");
            open = true;
        } else if (c == kGroupEnd) {
            if (open) Put(out, "</span>");
            open = false;
        } else if (c != kGroupField) {
            out += c;
        }
    }
    // A group still open at the end of the text is closed, which keeps the markup balanced.
    if (open) Put(out, "</span>");
    text = out;
}

// Elements that can hold an interlinear layout by themselves; RenderBlockForDisplay wraps any
// other in a div. All of them are block boundaries too, but not the reverse: a table cell or list
// item is missing here.
bool IsInterlinearBlock(int32_t tag) {
    switch (tag) {
        case kTag_blockquote:
        case kTag_dir:
        case kTag_dl:
        case kTag_fieldset:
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
        case kTag_nobr:
        case kTag_ol:
        case kTag_p:
        case kTag_pre:
        case kTag_table:
        case kTag_ul:
        case kTag_ls_relhdg:
        case kTag_div:
            return true;
        default:
            return false;
    }
}

// Marks where Tables stops climbing when it collects the formatting around a word. Without the
// stop, a cell or list item would be copied into the table of every word.
bool IsBlockBoundary(int32_t tag) {
    switch (tag) {
        case kTag_blockquote:
        case kTag_caption:
        case kTag_col:
        case kTag_colgroup:
        case kTag_dd:
        case kTag_dir:
        case kTag_dl:
        case kTag_dt:
        case kTag_fieldset:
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
        case kTag_legend:
        case kTag_li:
        case kTag_map:
        case kTag_menu:
        case kTag_nobr:
        case kTag_ol:
        case kTag_optgroup:
        case kTag_option:
        case kTag_p:
        case kTag_pre:
        case kTag_select:
        case kTag_table:
        case kTag_tbody:
        case kTag_thead:
        case kTag_tfoot:
        case kTag_tr:
        case kTag_td:
        case kTag_th:
        case kTag_ul:
        case kTag_ls_relhdg:
        case kTag_div:
            return true;
        default:
            return false;
    }
}

void FetchStoredText(cHTMLParseTree* tree, cHTMLTagElement* node, uint16_t languageId,
                     const cHTMLRenderConfiguration* config) {
    if (!tree || !node) return;
    // Each waiting node carries the language it inherits, since there is no call stack to hold it.
    struct cItem {
        cHTMLTagElement* node;
        uint16_t language;
    };
    std::vector<cItem> pending{{node, languageId}};
    while (!pending.empty()) {
        const cItem item = pending.back();
        pending.pop_back();
        cHTMLTagAttributes& a = item.node->GetAttributes();
        uint16_t language = item.language;
        if (item.node->GetTagId() == kTag_ls_lang) {
            const int32_t id = StrictNumber(a.GetValue(kAttr_value));
            // An invalid id is ignored, as in RenderNode, so text is fetched in the language it
            // would be rendered in.
            if (id > 0 && id <= 0xFFFF) language = static_cast<uint16_t>(id);
        }
        if (a.Has(kAttr_Dollar_textat) && !a.Has(kAttr_untagged_text))
            tree->QueryTextAt(item.node, language, IsRightToLeftLanguage(language) ? 1 : 0,
                              const_cast<cHTMLRenderConfiguration*>(config));
        // Children are pushed last to first, so they are taken off the stack in document order.
        for (auto* c = AsElement(item.node->GetLastChild()); c; c = AsElement(c->GetPrevSibling()))
            pending.push_back({c, language});
    }
}

void RenderInterlinearWords(cHTMLParseTree* /*tree*/, cHTMLTagElement* node,
                            uint16_t /*languageId*/, bool /*rightToLeft*/,
                            const cHTMLRenderConfiguration* config, cHTMLRenderState* /*state*/) {
    if (!node) return;
    // The subtree in document order, notes left out (and removed).
    std::vector<cHTMLTagElement*> nodes;
    // The nodes are listed before any change, because the loop further down adds tables and
    // deletes nodes while it works through them.
    std::vector<cHTMLTagElement*> pending{node};
    while (!pending.empty()) {
        cHTMLTagElement* n = pending.back();
        pending.pop_back();
        if (n != node && n->GetTagId() == kTag_ls_note) {
            // A note is deleted before its children are pushed, so the list holds no pointer into
            // it.
            DeleteSubtree(n);
            continue;
        }
        nodes.push_back(n);
        for (auto* c = AsElement(n->GetLastChild()); c; c = AsElement(c->GetPrevSibling()))
            pending.push_back(c);
    }
    const bool clearBefore = IsOn(config ? config->InterlinearClearBeforeVerses : nullptr);
    cInterlinearBuilder builder{config, config ? config->InterlinearRows : nullptr, 0, {}, {}};
    if (builder.rows)
        builder.maxRow =
            std::min(std::max(builder.rows->GetMaxRowNumber(), 0), kMaxInterlinearRows);
    for (cHTMLTagElement* n : nodes) {
        cHTMLTagAttributes& a = n->GetAttributes();
        const int32_t tag = n->GetTagId();
        if (tag == kTag_td) {
            a.Remove(kAttr_valign);
            // Put in front of the cell's own style, so a vertical alignment given there still
            // wins.
            cQString style("vertical-align:top;");
            style += a.GetValue(kAttr_style);
            a.Add(kAttr_style, style.GetData());
        } else if (tag == kTag_ls_sync && clearBefore && n != node) {
            const auto* parent = AsElement(n->GetParent());
            // No break is needed when the verse point is the first thing in its block, as the
            // block starts a new line anyway.
            if (n->GetPrevSibling() || !parent || !IsInterlinearBlock(parent->GetTagId())) {
                cHTMLTagElement* clear = NewElement(kTag_div, n->GetBlockNumber());
                clear->GetAttributes().Add(kAttr_style, "clear:both");
                n->InsertBefore(clear);
            }
        }
        const char* text;
        int length;
        // Only text already in the attributes is seen; this is why FetchStoredText has to run
        // first. A node without text keeps its place.
        if (!a.GetValueSpan(a.Find("untagged_text"), text, length)) continue;
        const std::string copy(text, static_cast<size_t>(length));
        cHTMLTagElement* tables = builder.Tables(copy.data(), length, n, node);
        // The words now live in the tables, and leaving the text here would show it twice or have
        // it fetched again.
        a.Remove(kAttr_untagged_text);
        a.Remove(kAttr_Dollar_textat);
        if (tag != kTag_untagged_text) {
            if (tables) n->AppendChild(tables);
            // An element that now holds tables, or had children before, stays; one left with
            // nothing goes the way of an emptied text node.
            if (n->GetFirstChild()) continue;
        } else if (tables) {
            n->InsertBefore(tables);
        }
        // The node goes, and every ancestor it leaves empty (the block stays).
        if (n == node) continue;
        // Deleting upward does not harm the walk: ancestors stand earlier in the document-order
        // list and have been dealt with already.
        cHTMLTagElement* gone = n;
        while (gone != node) {
            // The parent is read before the node is freed. The climb ends at the block or at the
            // first ancestor that still has a child.
            auto* parent = AsElement(gone->GetParent());
            DeleteSubtree(gone);
            if (!parent || parent == node || parent->GetFirstChild()) break;
            gone = parent;
        }
    }
}

void PrepareInterlinear(cHTMLParseTree* tree, cHTMLTagElement* node, uint16_t languageId,
                        bool rightToLeft, const cHTMLRenderConfiguration* config,
                        cHTMLRenderState* state) {
    // Fetching comes first, since the layout takes its words from the fetched text and then
    // removes the reference to the store.
    FetchStoredText(tree, node, languageId, config);
    RenderInterlinearWords(tree, node, languageId, rightToLeft, config, state);
}

void RenderForDisplay(cHTMLParseTree* tree, cHTMLTagElement* node, cQString& out,
                      uint16_t languageId, bool rightToLeft, const cHTMLRenderConfiguration* config,
                      cHTMLRenderState* state) {
    // One list for the whole call, so a map used by several images among these siblings is written
    // after the first of them.
    std::vector<int32_t> maps;
    cDisplayRenderer renderer(tree, out, config, state, &maps);
    renderer.Render(node, languageId, rightToLeft, true);
}

// Renders a single block without its siblings, laying it out as interlinear first if its class
// asks for that. The layout changes the tree, not a copy.
void RenderBlockForDisplay(cHTMLParseTree* tree, cHTMLTagElement* node, cQString& out,
                           uint16_t languageId, bool rightToLeft,
                           const cHTMLRenderConfiguration* config, cHTMLRenderState* state) {
    if (!node) return;
    // Only a top-level block of the body is considered, and only with a state to record it in.
    // When word attributes are hidden there is nothing to lay out in rows, so the block is shown
    // as running text.
    if (tree && state && node->GetParent() && node->GetParent() == tree->GetBodyRoot() &&
        !IsOn(config ? config->HideWordAttributes : nullptr)) {
        // Cleared for each block, or a plain one after an interlinear one would lose the class on
        // its verse spans.
        state->interlinearBlock = 0;
        const cQString cls = node->GetAttributes().GetValue(kAttr_class);
        if (ClassHas(cls, " ls_interlinear ") || ClassHas(cls, " _interlinearified ")) {
            // A block laid out before keeps its layout; it is interlinear all the same.
            state->interlinearBlock = 1;
            if (!ClassHas(cls, " _interlinearified ")) {
                if (!IsInterlinearBlock(node->GetTagId())) {
                    cHTMLTagElement* wrapper = NewElement(kTag_div, node->GetBlockNumber());
                    wrapper->GetAttributes().Add(kAttr_class, "ls_interlinear");
                    // The wrapper is put in place before the node is unlinked, so the position
                    // among the siblings is not lost. The caller's pointer still names the inner
                    // element, which is now a child of the wrapper.
                    node->InsertBefore(wrapper);
                    node->Unlink();
                    wrapper->AppendChild(node);
                    node = wrapper;
                }
                PrepareInterlinear(tree, node, languageId, rightToLeft, config, state);
                // The mark in the class makes a second rendering skip the layout, which would
                // otherwise split the finished tables into words again.
                cQString marked("_interlinearified ");
                marked += node->GetAttributes().GetValue(kAttr_class);
                node->GetAttributes().Add(kAttr_class, marked.GetData());
            }
        }
    }
    std::vector<int32_t> maps;
    cDisplayRenderer renderer(tree, out, config, state, &maps);
    renderer.Render(node, languageId, rightToLeft, false);
}
