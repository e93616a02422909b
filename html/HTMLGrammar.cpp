// The grammar of the tagged HTML source: one generic element parser driven by
// a table of parameters per element, the numbered content models, and the
// dispatchers that choose an element by the current tag id.
//
// Every step either yields a subtree (one node or a sibling chain) with the
// tokens it used consumed, or answers false with the token state as it found
// it, so the caller can try the next alternative.
#include <cstdio>
#include <string>

#include "html/HTMLParseTree.h"
#include "html/generated/HTMLIds.h"

namespace {

constexpr const char* kRequiredClosing =
    "Required closing tag is missing, or this element has illegal contents.";
constexpr const char* kTableNoContents = "<table> has no contents.";
constexpr const char* kTableBad = "<table> is empty, unterminated, or contains illegal elements.";
constexpr const char* kFieldsetBad = "<fieldset> tag is empty or unterminated.";
constexpr const char* kFieldsetEof = "EOF while looking for <fieldset> contents.";

using Params = cHTMLParseTree::cElementParams;
using enum cHTMLParseTree::eContentModel;

// How each element that has a row of its own is parsed, wherever it stands:
// the elements of a row share its parameters. li depends on its list and is
// given by its list's model; table and fieldset have their own rules; void
// elements consume their one token; html and body are the block driver's; the
// token source consumes ls_if, ls_else and ls_endif, so their row is never
// used; div has no row.
struct cElementRow {
    // A row may fill all sixteen places, as the one that starts with b does; it then has no 0, and
    // the loop that reads it ends at the array's bound instead.
    int32_t tags[16];  // ended by 0
    // Rows leave its tag unset, and cElementTable writes the real id into its own copy, so a row's
    // parameters are not fit to be handed to ParseWith directly.
    Params params;     // the tag is each element's own
};
// clang-format off
constexpr cElementRow kElementRows[] = {
    {{kTag_head},
     {.model = kModelHeadItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_title},
     {.model = kModelTextRun, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_style},
     {.model = kModelTextRun, .repeat = false, .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_h1, kTag_h2, kTag_h3, kTag_h4, kTag_h5, kTag_h6, kTag_h7, kTag_h8, kTag_h9, kTag_ls_relhdg},
     {.model = kModelInlineSequence, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_map},
     {.model = kModelAreas, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_blockquote},
     {.model = kModelFlow, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_dir},
     {.model = kModelInlineListItem, .repeat = true , .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_menu},
     {.model = kModelInlineListItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_dl},
     {.model = kModelTermAndDefinition, .repeat = true , .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_dt},
     {.model = kModelInlineSequence, .repeat = false, .minimum = 1, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_dd},
     {.model = kModelFlowSequence, .repeat = false, .minimum = 1, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_form},
     {.model = kModelFormItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_ol, kTag_ul},
     {.model = kModelFlowListItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_p},
     {.model = kModelInlineSequence, .repeat = false, .minimum = 0, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_pre},
     {.model = kModelPreformattedItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_caption},
     {.model = kModelFlow, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_colgroup},
     {.model = kModelColumn, .repeat = true , .minimum = 0, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_thead, kTag_tbody, kTag_tfoot},
     {.model = kModelTableRow, .repeat = true , .minimum = 0, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_tr},
     {.model = kModelTableCell, .repeat = true , .minimum = 0, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_td, kTag_th},
     {.model = kModelFlow, .repeat = false, .minimum = 1, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_legend},
     {.model = kModelInlineSequence, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_label},
     {.model = kModelLabelItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_select},
     {.model = kModelSelectItem, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_textarea},
     {.model = kModelTextRun, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_option},
     {.model = kModelTextRun, .repeat = false, .minimum = 1, .closingRequired = false, .skipBlanks = true , .contents = true }},
    {{kTag_optgroup},
     {.model = kModelOption, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = true , .contents = true }},
    {{kTag_a},
     {.model = kModelHeadingOrInline, .repeat = true , .minimum = 0, .closingRequired = true , .skipBlanks = false, .contents = true }},
    {{kTag_ls_link},
     {.model = kModelTextRun, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = false, .contents = true }},
    {{kTag_ls_note},
     {.model = kModelFlowSequence, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = false, .contents = true }},
    {{kTag_b, kTag_big, kTag_font, kTag_i, kTag_nobr, kTag_s, kTag_small, kTag_sub, kTag_sup, kTag_u, kTag_ls_context, kTag_ls_lang, kTag_ls_noconc, kTag_ls_nolinks, kTag_ls_vlskip, kTag_ls_woc},
     {.model = kModelInlineSequence, .repeat = false, .minimum = 1, .closingRequired = true , .skipBlanks = false, .contents = true }},
    {{kTag_ls_attr, kTag_ls_sync},
     {.model = kModelTextRun, .repeat = false, .minimum = 0, .closingRequired = false, .skipBlanks = false, .contents = false}},
    {{kTag_ls_if, kTag_ls_else, kTag_ls_endif},
     {.model = kModelTextRun, .repeat = false, .minimum = 0, .closingRequired = false, .skipBlanks = false, .contents = true }},
};
// clang-format on

// The parameters of every tag id that has a row.
struct cElementTable {
    // Indexed by the tag id itself. An id without a row keeps default parameters, which only
    // present tells apart from real ones.
    Params byTag[kHTMLTagCount];
    bool present[kHTMLTagCount];
    // Runs at compile time because kElementTable is constexpr, so a tag id outside the arrays
    // stops the build. Both arrays are value-initialized first, which leaves present false for ids
    // that no row names. If two rows named one tag, the later row would win.
    constexpr cElementTable() : byTag(), present() {
        for (const cElementRow& row : kElementRows) {
            for (int32_t tag : row.tags) {
                if (tag == 0) break;
                byTag[tag] = row.params;
                // Has to follow the copy, which would otherwise overwrite the id with the row's
                // unset one.
                byTag[tag].tag = tag;
                present[tag] = true;
            }
        }
    }
};
constexpr cElementTable kElementTable{};

// Answers null for 0, for the negative ids of closing tags, for ids past the table and for ids
// without a row, such as li, table and div. The calls for dt, dd, caption, colgroup and legend
// dereference the result unchecked, so those rows must stay.
const Params* ElementParams(int32_t tag) {
    if (tag <= 0 || tag >= kHTMLTagCount || !kElementTable.present[tag]) return nullptr;
    return &kElementTable.byTag[tag];
}

// The items of the lists: li in ol and ul holds a flow sequence, in dir and
// menu inline sequences.
constexpr Params kFlowListItem{.tag = kTag_li,
                               .model = kModelFlowSequence,
                               .repeat = false,
                               .minimum = 1,
                               .closingRequired = false,
                               .skipBlanks = true,
                               .contents = true};
// With a minimum of 0 an empty li passes here, while the same li in ol or ul fails because it
// lacks its one item.
constexpr Params kInlineListItem{.tag = kTag_li,
                                 .model = kModelInlineSequence,
                                 .repeat = true,
                                 .minimum = 0,
                                 .closingRequired = false,
                                 .skipBlanks = true,
                                 .contents = true};

// The range test needs h1 to h9 to have consecutive ids in that order.
bool IsHeading(int32_t tag) {
    return (tag >= kTag_h1 && tag <= kTag_h9) || tag == kTag_ls_relhdg;
}

// The elements ParsePhrase accepts. The tags a, ls_link and ls_sync are left out because
// ParseInlineItem picks them itself, which also keeps ls_sync from standing directly in
// preformatted text.
bool IsPhrase(int32_t tag) {
    switch (tag) {
        case kTag_b:
        case kTag_big:
        case kTag_font:
        case kTag_i:
        case kTag_nobr:
        case kTag_s:
        case kTag_small:
        case kTag_sub:
        case kTag_sup:
        case kTag_u:
        case kTag_ls_context:
        case kTag_ls_lang:
        case kTag_ls_noconc:
        case kTag_ls_nolinks:
        case kTag_ls_vlskip:
        case kTag_ls_woc:
        case kTag_ls_attr:
        case kTag_ls_note:
            return true;
        default:
            return false;
    }
}

// Appends a text node's text; joined runs grow in one reused buffer so a long
// run of text tokens is not copied once per token.
void AppendText(const cHTMLTagAttributes& attributes, std::string& text) {
    // Takes the first text attribute that has a value and stops there; a node without one adds
    // nothing.
    for (int i = 0; i < attributes.GetCount(); ++i) {
        const char* part;
        int length;
        if (attributes.GetNameIdAt(i) == kAttr_untagged_text &&
            attributes.GetValueSpan(i, part, length)) {
            text.append(part, static_cast<size_t>(length));
            return;
        }
    }
}

// Counts the grammar's nesting so hostile input fails instead of exhausting
// the stack.
struct DepthGuard {
    // A reference to the parser's own counter, so the destructor takes the level back on every
    // return path, failures included.
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

// ---- public forms ---------------------------------------------------------------

cHTMLTagElement* cHTMLParseTree::ParseElement(cHTMLTagElement* node, const cElementParams& params) {
    // The node stands for the current token, which is read again here.
    DeleteNode(node);
    // The old node is gone even when parsing fails, so the caller must go on with the result
    // alone, which is null on failure.
    cChain item;
    if (!ParseWith(params, item)) return nullptr;
    return item.first;
}

cHTMLTagElement* cHTMLParseTree::ParseFlow(cHTMLTagElement* node, bool oneBlockElement,
                                           bool wrapInline) {
    DeleteNode(node);
    // The result may be the first of several siblings. It is also null when the only thing read
    // was a stray closing basefont, which succeeds without a node, so null does not prove that the
    // tokens were given back.
    cChain item;
    if (!ParseFlowItem(oneBlockElement, wrapInline, item)) return nullptr;
    return item.first;
}

// ---- the generic element --------------------------------------------------------

bool cHTMLParseTree::ParseWith(const cElementParams& params, cChain& item) {
    if (curKind_ == 0) return false;
    // Taken before blank text is skipped, so a failure gives the blanks back too and an inline
    // alternative can still keep them as text.
    const cTokenMark saved = Mark();
    if (params.skipBlanks) {
        SkipBlankText();
        if (curKind_ == 0) {
            Restore(saved);
            return false;
        }
    }
    if (curKind_ != params.tag) {
        Restore(saved);
        return false;
    }
    // Counted only once the tag has matched, so trying an element that is not there costs no
    // level. TooDeep restores the tokens itself.
    DepthGuard guard(depth_);
    if (TooDeep(saved)) return false;
    cHTMLTagElement* node = TakeNode();
    // TakeNode leaves the opening tag current, so its start must be saved here, before
    // AdvanceToken moves on; an error message spans from this position.
    const int32_t open = curStart_;
    int count = 0;
    if (params.contents) {
        AdvanceToken();
        if (curKind_ != 0) {
            // With repeat set, the loop runs until the model answers false, so a model may only
            // succeed if it consumed at least one token; otherwise the loop would not end.
            do {
                cChain contents;
                if (!ApplyModel(params.model, contents)) break;
                // Comparing first with last makes sure that the style is the sole node of this
                // step. The continue jumps to the test of repeat, so head goes on with its next
                // item.
                if (contents.first && contents.first == contents.last &&
                    contents.first->GetTagId() == kTag_style) {
                    contents.Delete();  // style sheets are dropped, not counted
                    continue;
                }
                // The chain is empty when the model consumed only a stray closing basefont; that
                // step adds no child but still counts.
                if (contents.first) node->AppendChild(contents.first);
                // Counts applications of the model, not child nodes: in a td with two paragraphs
                // one flow step reads both, so the count is 1 and meets the minimum of 1.
                ++count;
            } while (params.repeat);
        }
    }
    // A dl without a complete pair, for example, ends here with 0 against its minimum of 1. The
    // test comes before the closing tag is looked at, so this message wins when both conditions
    // fail.
    if (count < params.minimum) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "Expected at least %d items contained in this tag, but only saw %d",
                      params.minimum, count);
        return FailElement(node, message, open, saved);
    }
    // An element without contents still has its own opening token current; the others stepped over
    // theirs before the loop.
    if (!params.contents) AdvanceToken();
    // A closing tag has the negated id of its opening tag. Where it is optional, the element
    // simply ends at the token that stopped its contents, as a tr does at the next tr.
    if (curKind_ == -params.tag) {
        AdvanceToken();
    } else if (params.closingRequired) {
        return FailElement(node, kRequiredClosing, open, saved);
    }
    // Skipped before the end is set, so the element's range reaches to the start of the next token
    // that is not blank.
    if (params.skipBlanks) SkipBlankText();
    node->SetElementEnd(curStart_);
    item.Append(node);
    return true;
}

bool cHTMLParseTree::ParseKnownElement(int32_t tag, cChain& item) {
    // Table and fieldset must be caught first, as they have no row and would otherwise be refused
    // like any unknown tag.
    if (tag == kTag_table) return ParseTable(item);
    if (tag == kTag_fieldset) return ParseFieldset(item);
    const cElementParams* params = ElementParams(tag);
    return params && ParseWith(*params, item);
}

// The nesting check of every element that can hold others.
bool cHTMLParseTree::TooDeep(const cTokenMark& saved) {
    // The caller's guard has already counted this element, so one at exactly kMaxNestingDepth
    // passes and the next level fails. The report comes before Restore because it refers to the
    // current token.
    if (depth_ <= kMaxNestingDepth) return false;
    ReportAtToken(kNestingTooDeepMessage);
    Restore(saved);
    return true;
}

// Opens an element with rules of its own (table, fieldset): after blank text
// the current token must be its tag; the caller holds the depth guard.
cHTMLTagElement* cHTMLParseTree::OpenElement(int32_t tag, const cTokenMark& saved) {
    // Both failures below hand the tokens back to the caller's mark, so the caller has nothing to
    // undo when it gets null.
    SkipBlankText();
    if (curKind_ != tag) {
        Restore(saved);
        return nullptr;
    }
    if (TooDeep(saved)) return nullptr;
    return TakeNode();
}

// An element that fails once open: its message (from its opening tag to the
// token that stopped it), its subtree dropped, the tokens given back.
bool cHTMLParseTree::FailElement(cHTMLTagElement* node, const char* message, int32_t open,
                                 const cTokenMark& saved) {
    // Must come before Restore, which sets the token position, and with it curEnd_, back to the
    // mark.
    ReportError(message, static_cast<uint32_t>(open), static_cast<uint32_t>(curEnd_));
    DeleteNode(node);
    Restore(saved);
    return false;
}

// Consumes the closing tag the caller has checked and the blank text after it.
bool cHTMLParseTree::CloseElement(cHTMLTagElement* node, cChain& item) {
    // Checks nothing and cannot fail, so a caller that has not tested for the closing tag would
    // lose whatever token is current.
    AdvanceToken();
    SkipBlankText();
    node->SetElementEnd(curStart_);
    item.Append(node);
    return true;
}

// A void element: its one token, and where blanks are skipped the blank text
// after it.
bool cHTMLParseTree::ParseVoid(bool skipBlanks, cChain& item) {
    // The caller has already matched the tag. Inline callers pass skipBlanks as false, because a
    // space after br or img is part of the text that follows.
    cHTMLTagElement* node = TakeNode();
    if (!node) return false;
    AdvanceToken();
    if (skipBlanks) SkipBlankText();
    node->SetElementEnd(curStart_);
    item.Append(node);
    return true;
}

// One text token and every directly following one, joined into the first.
bool cHTMLParseTree::ParseTextRun(cChain& item) {
    if (curKind_ != kTag_untagged_text) return false;
    // A lone text token keeps the attributes it came with, and the join buffer is touched only
    // when a second text token follows.
    cHTMLTagElement* node = TakeNode();
    AdvanceToken();
    if (curKind_ == kTag_untagged_text) {
        std::string& text = joinBuffer_;
        // The buffer is shared by the whole parser, so it still holds the last joined run until it
        // is cleared. Tokens "ab", "c" and "d" then build up "abcd" in the first token's node.
        text.clear();
        AppendText(node->GetAttributes(), text);
        while (curKind_ == kTag_untagged_text) {
            AppendText(curAttributes_, text);
            AdvanceToken();
        }
        node->GetAttributes().AddText(kAttr_untagged_text, text.data(),
                                      static_cast<int>(text.size()));
    }
    // The current token is now the first one that is not text, so the node's range covers all the
    // joined tokens.
    node->SetElementEnd(curStart_);
    item.Append(node);
    return true;
}

// ---- content models -------------------------------------------------------------

bool cHTMLParseTree::ApplyModel(eContentModel model, cChain& item) {
    switch (model) {
        case kModelHeadingOrInline:
            // ParseHeading gives back the blanks it skipped when no heading follows, so the inline
            // sequence still sees them as text.
            return ParseHeading(item) || ParseInlineSequence(item);
        case kModelNothing:
            return false;
        case kModelFlow:
            return ParseFlowItem(false, false, item);
        case kModelColumn: {
            // ParseVoid does not look at the tag, so the test for col has to be made here, after
            // the blanks.
            const cTokenMark saved = Mark();
            SkipBlankText();
            if (curKind_ == kTag_col) return ParseVoid(true, item);
            Restore(saved);
            return false;
        }
        case kModelTermAndDefinition: {
            cChain dt;
            if (!ParseWith(*ElementParams(kTag_dt), dt)) return false;
            cChain dd;
            // The tokens of a dt are not restored when no dd follows. With one pair read and then
            // a lone dt before the closing tag, the dl therefore still closes properly with its
            // first pair, and only the last term is lost.
            if (!ParseWith(*ElementParams(kTag_dd), dd)) {
                dt.Delete();  // a dt without its dd is dropped with the tokens it read
                return false;
            }
            item.Append(dt);
            item.Append(dd);
            return true;
        }
        case kModelFlowSequence:
            return ParseFlowSequence(item);
        case kModelFormItem:
            return ParseFormItem(item);
        case kModelHeadItem:
            return ParseHeadItem(item);
        case kModelLabelItem:
            return ParseLabelItem(item);
        case kModelFlowListItem:
            // The list decides how its li is parsed; ParseKnownElement would refuse li, which has
            // no row.
            return ParseWith(kFlowListItem, item);
        case kModelInlineListItem:
            return ParseWith(kInlineListItem, item);
        case kModelUnusedTextRun:
        case kModelTextRun:
            return ParseTextRun(item);
        case kModelAreas:
            return ParseAreas(item);
        case kModelOption:
            return ParseKnownElement(kTag_option, item);
        case kModelPreformattedItem:
            return ParsePreItem(item);
        case kModelSelectItem:
            return ParseSelectItem(item);
        case kModelPhraseRun:
            return ParsePhraseRun(item);
        case kModelTableCell:
            return ParseTableCell(item);
        case kModelInlineSequence:
            return ParseInlineSequence(item);
        case kModelTableRow:
            return ParseKnownElement(kTag_tr, item);
    }
    return false;  // a model number past the table yields nothing
}

bool cHTMLParseTree::ParseFlowItem(bool oneBlockElement, bool wrapInline, cChain& item) {
    // One call yields one kind of content: a void element, one heading or map, a run of blocks, or
    // an inline run. An element that does not repeat this model cannot mix them: a blockquote with
    // a heading followed by text fails for its closing tag.
    const cTokenMark saved = Mark();
    SkipBlankText();
    const int32_t kind = curKind_;
    if (kind == kTag_bgsound || kind == kTag_hr) return ParseVoid(true, item);
    if (IsHeading(kind) || kind == kTag_map) {
        // When a heading or map fails, no other alternative is tried, since neither the block nor
        // the inline parser accepts these tags.
        if (ParseKnownElement(kind, item)) return true;
        Restore(saved);
        return false;
    }
    bool any = false;
    cChain run;
    // A failed block attempt returns to the position behind the blanks already skipped here, so an
    // inline run that follows starts without leading blank text.
    while (ParseBlockElement(run)) {
        any = true;
        if (oneBlockElement) break;
    }
    if (any) {
        item.Append(run);
        return true;
    }
    cChain inlineRun;
    if (ParseInlineSequence(inlineRun)) {
        if (!wrapInline) {
            item.Append(inlineRun);
            return true;
        }
        // This p has no tag in the source, so it borrows its positions from the first inline node.
        // That node exists, because every inline item that succeeds appends one.
        cHTMLTagElement* p = arena_->NewElement();
        p->SetTagId(kTag_p);
        int32_t start = 0, end = 0, elementEnd = 0;
        inlineRun.first->GetSourcePositions(start, end, elementEnd);
        p->SetSourcePositions(start, end, elementEnd);
        p->AppendChild(inlineRun.first);
        item.Append(p);
        return true;
    }
    Restore(saved);
    return false;
}

bool cHTMLParseTree::ParseInlineSequence(cChain& item) {
    // No mark is needed, since an item that fails leaves the tokens alone. Blanks are not skipped
    // between items, so the space between two inline elements stays as a text node.
    bool any = false;
    while (ParseInlineItem(item)) any = true;
    return any;
}

bool cHTMLParseTree::ParseFlowSequence(cChain& item) {
    // Unlike a flow item, this mixes blocks and inline runs freely, but a heading, map or hr ends
    // it because neither parser takes them. Blocks go first; if none follows, the skipped blanks
    // come back and are read as text.
    bool any = false;
    for (;;) {
        if (ParseBlockElement(item) || ParseInlineSequence(item)) {
            any = true;
            continue;
        }
        return any;
    }
}

// Text runs and phrase elements, adjacent text runs joined (preformatted text
// keeps its white space).
bool cHTMLParseTree::ParsePhraseRun(cChain& item) {
    // Nothing here skips blank text, which is what keeps the spaces and line breaks of
    // preformatted text.
    bool any = false;
    cHTMLTagElement* lastText = nullptr;
    for (;;) {
        if (curKind_ == kTag_untagged_text) {
            cChain text;
            ParseTextRun(text);
            if (lastText) {
                std::string& joined = joinBuffer_;
                joined.clear();
                AppendText(lastText->GetAttributes(), joined);
                AppendText(text.first->GetAttributes(), joined);
                lastText->GetAttributes().AddText(kAttr_untagged_text, joined.data(),
                                                  static_cast<int>(joined.size()));
                lastText->SetElementEnd(curStart_);
                text.Delete();
            } else {
                item.Append(text);
                lastText = text.first;
            }
            any = true;
            continue;
        }
        if (ParsePhrase(item)) {
            lastText = nullptr;
            any = true;
            continue;
        }
        return any;
    }
}

// ---- dispatchers ----------------------------------------------------------------

// The dispatchers that pass over blank text and then take one of a few
// elements by the current tag id.
bool cHTMLParseTree::ParseOneOf(bool (*accepts)(int32_t tag), cChain& item) {
    // The test is a plain function pointer, so the lambdas passed in cannot capture anything. It
    // runs on the token behind the blanks, and a refusal or a failed element gives those blanks
    // back.
    const cTokenMark saved = Mark();
    SkipBlankText();
    if (accepts(curKind_) && ParseKnownElement(curKind_, item)) return true;
    Restore(saved);
    return false;
}

bool cHTMLParseTree::ParseHeading(cChain& item) {
    return ParseOneOf(IsHeading, item);
}

bool cHTMLParseTree::ParseBlockElement(cChain& item) {
    // The tags listed below decide what may stand as a block; headings, map and hr are absent
    // because ParseFlowItem handles them before it calls this.
    const cTokenMark saved = Mark();
    SkipBlankText();
    switch (curKind_) {
        case kTag_basefont:
            return ParseVoid(true, item);
        case -kTag_basefont:
            // A stray closing basefont is consumed and makes no node: a closing
            // tag's negative id cannot be stored in a book.
            AdvanceToken();
            SkipBlankText();
            // Success without a node, so callers that go on to use the chain's first node have to
            // test it for null.
            return true;
        case kTag_blockquote:
        case kTag_dir:
        case kTag_dl:
        case kTag_form:
        case kTag_menu:
        case kTag_ol:
        case kTag_p:
        case kTag_pre:
        case kTag_table:
        case kTag_ul:
            if (ParseKnownElement(curKind_, item)) return true;
            break;
        default:
            break;
    }
    // Reached both for a tag that is no block and for a block that failed; either way the blanks
    // skipped above are given back.
    Restore(saved);
    return false;
}

bool cHTMLParseTree::ParseTable(cChain& item) {
    const cTokenMark saved = Mark();
    DepthGuard guard(depth_);
    cHTMLTagElement* table = OpenElement(kTag_table, saved);
    if (!table) return false;
    const int32_t open = curStart_;
    AdvanceToken();
    cChain part;
    // The caption is optional: when it is absent or fails, ParseWith leaves the tokens as they
    // were and the table goes on without it.
    if (ParseWith(*ElementParams(kTag_caption), part)) table->AppendChild(part.first);
    // The failed caption attempt has given its blanks back. They must go now, as the tests for the
    // end of input and for the closing tag look only at the current token.
    SkipBlankText();
    if (curKind_ == 0) {
        return FailElement(table, kTableNoContents, open, saved);
    }
    // Column groups are accepted only here, ahead of the rows; one that follows a row stops the
    // loop below and fails the table.
    for (;;) {
        cChain group;
        if (!ParseWith(*ElementParams(kTag_colgroup), group)) break;
        table->AppendChild(group.first);
    }
    // Each part skips the blank text behind it, so when the loop ends the current token is the
    // closing tag or whatever does not belong in a table.
    for (;;) {
        cChain rows;
        if (!ParseTablePart(rows)) break;
        table->AppendChild(rows.first);
    }
    if (curKind_ != -kTag_table) {
        return FailElement(table, kTableBad, open, saved);
    }
    return CloseElement(table, item);
}

bool cHTMLParseTree::ParseFieldset(cChain& item) {
    const cTokenMark saved = Mark();
    DepthGuard guard(depth_);
    cHTMLTagElement* fieldset = OpenElement(kTag_fieldset, saved);
    if (!fieldset) return false;
    const int32_t open = curStart_;
    AdvanceToken();
    // Tested before the legend and items are tried, so input that ends right after the opening tag
    // gets a message of its own.
    if (curKind_ == 0) {
        return FailElement(fieldset, kFieldsetEof, open, saved);
    }
    cChain part;
    if (ParseWith(*ElementParams(kTag_legend), part)) fieldset->AppendChild(part.first);
    // Ends at the first thing that is no form item, which has to be the closing tag. The test of
    // first covers a stray closing basefont, which makes no node.
    for (;;) {
        cChain formItem;
        if (!ParseFormItem(formItem)) break;
        if (formItem.first) fieldset->AppendChild(formItem.first);
    }
    if (curKind_ != -kTag_fieldset) {
        return FailElement(fieldset, kFieldsetBad, open, saved);
    }
    return CloseElement(fieldset, item);
}

bool cHTMLParseTree::ParseHeadItem(cChain& item) {
    const cTokenMark saved = Mark();
    SkipBlankText();
    // A style is returned like any other node here; ParseWith then drops it when it collects the
    // contents of head.
    switch (curKind_) {
        case kTag_basefont:
        case kTag_meta:
            return ParseVoid(true, item);
        case kTag_style:
        case kTag_title:
            if (ParseKnownElement(curKind_, item)) return true;
            break;
        default:
            break;
    }
    Restore(saved);
    return false;
}

bool cHTMLParseTree::ParseFormItem(cChain& item) {
    const cTokenMark saved = Mark();
    SkipBlankText();
    // Fields are accepted here but not inside a p. In a form with a p followed by an input, the p
    // ends before the input, since its closing tag is optional, and the input becomes its sibling.
    switch (curKind_) {
        case kTag_input:
        case kTag_keygen:
            return ParseVoid(true, item);
        case kTag_fieldset:
        case kTag_label:
        case kTag_select:
        case kTag_textarea:
            if (ParseKnownElement(curKind_, item)) return true;
            break;
        default:
            if (ParseFlowItem(false, false, item)) return true;
            break;
    }
    Restore(saved);
    return false;
}

bool cHTMLParseTree::ParseLabelItem(cChain& item) {
    const cTokenMark saved = Mark();
    SkipBlankText();
    // Narrower than a form item: keygen and fieldset fall to the default case, where the flow
    // parser refuses them and so ends the label's contents.
    switch (curKind_) {
        case kTag_input:
            return ParseVoid(true, item);
        case kTag_textarea:
        case kTag_select:
            if (ParseKnownElement(curKind_, item)) return true;
            break;
        default:
            if (ParseFlowItem(false, false, item)) return true;
            break;
    }
    Restore(saved);
    return false;
}

bool cHTMLParseTree::ParsePreItem(cChain& item) {
    // No blanks are skipped, so there is no mark to restore. An img directly in pre matches no
    // case and is no phrase, which ends the contents and fails the pre for its closing tag.
    switch (curKind_) {
        case kTag_a:
        case kTag_ls_link:
            return ParseKnownElement(curKind_, item);
        case kTag_br:
        case kTag_hr:
            return ParseVoid(false, item);
        default:
            return ParsePhraseRun(item);
    }
}

bool cHTMLParseTree::ParseSelectItem(cChain& item) {
    return ParseOneOf([](int32_t t) { return t == kTag_option || t == kTag_optgroup; }, item);
}

bool cHTMLParseTree::ParseTableCell(cChain& item) {
    return ParseOneOf([](int32_t t) { return t == kTag_td || t == kTag_th; }, item);
}

bool cHTMLParseTree::ParseTablePart(cChain& item) {
    // A tr may stand directly in the table, before, between or after the groups. Rows that follow
    // a thead, tbody or tfoot tag are read by that group first.
    return ParseOneOf(
        [](int32_t t) {
            return t == kTag_tbody || t == kTag_tfoot || t == kTag_thead || t == kTag_tr;
        },
        item);
}

bool cHTMLParseTree::ParseInlineItem(cChain& item) {
    // Closing tags have negative ids and match nothing here or in ParsePhrase; that is how the
    // closing tag of b ends the inline sequence inside it.
    switch (curKind_) {
        case kTag_a:
        case kTag_ls_link:
        case kTag_ls_sync:
            return ParseKnownElement(curKind_, item);
        case kTag_br:
        case kTag_img:
            return ParseVoid(false, item);
        case kTag_untagged_text:
            return ParseTextRun(item);
        default:
            return ParsePhrase(item);
    }
}

bool cHTMLParseTree::ParsePhrase(cChain& item) {
    // The phrase test must come first, as ParseKnownElement alone would also accept blocks, tables
    // and links.
    return IsPhrase(curKind_) && ParseKnownElement(curKind_, item);
}

bool cHTMLParseTree::ParseAreas(cChain& item) {
    const cTokenMark saved = Mark();
    SkipBlankText();
    // Collected apart from item, so that the test for an empty run and the end position concern
    // these areas only, whatever item already holds.
    cChain areas;
    while (curKind_ == kTag_area) ParseVoid(true, areas);
    if (!areas.first) {
        Restore(saved);
        return false;
    }
    // Only the first area's end is moved, to behind the last area and its blanks; the others keep
    // the ends ParseVoid gave them.
    areas.first->SetElementEnd(curStart_);
    item.Append(areas);
    return true;
}
