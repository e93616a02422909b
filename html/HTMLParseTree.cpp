// The parse tree's block driver, token operations, text folding and the
// queries for stored trees. The grammar is in HTMLGrammar.cpp.
#include "html/HTMLParseTree.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "html/ParseTag.h"
#include "html/generated/HTMLIds.h"

const char* const cHTMLParseTree::kNestingTooDeepMessage =
    "Elements are nested too deeply (more than 2000 levels).";
const char* const cHTMLParseTree::kBlockMisalignedMessage =
    "Unrecognized tag, or element contains illegal tags after this point.";

namespace {

constexpr const char* kUnknownTag = "Unknown tag encountered.";
constexpr const char* kClosingWithoutOpening = "Closing tag with no opening tag.";

cHTMLTagElement* AsElement(cHTMLParseTreeItem* item) {
    return static_cast<cHTMLTagElement*>(item);
}

}  // namespace

void cHTMLParseTree::DeleteNode(cHTMLTagElement* node) {
    if (!node) return;
    node->DeleteChildren();
    node->Unlink();
    delete node;
}

// ---- chains ---------------------------------------------------------------------

void cHTMLParseTree::cChain::Append(cHTMLTagElement* node) {
    if (!node) return;
    if (!first) {
        first = last = node;
    } else {
        last->InsertAfter(node);
        last = node;
    }
}

void cHTMLParseTree::cChain::Append(const cChain& chain) {
    if (!chain.first) return;
    if (!first) {
        first = chain.first;
        last = chain.last;
    } else {
        last->InsertAfter(chain.first);
        last = chain.last;
    }
}

void cHTMLParseTree::cChain::Delete() {
    cHTMLTagElement* node = first;
    while (node) {
        cHTMLTagElement* next = AsElement(node->GetNextSibling());
        DeleteNode(node);
        if (node == last) break;
        node = next;
    }
    first = last = nullptr;
}

// ---- lifecycle ------------------------------------------------------------------

cHTMLParseTree::cHTMLParseTree() : arena_(new cHTMLNodeArena) {}

cHTMLParseTree::~cHTMLParseTree() {
    ResetTree(true);
    arena_->Release();
}

void cHTMLParseTree::ResetTree(bool releaseRoots) {
    for (cHTMLTagElement** root : {&bodyRoot_, &headRoot_}) {
        if (!*root) continue;
        (*root)->DeleteChildren();
        if (releaseRoots) {
            delete *root;
            *root = nullptr;
        }
    }
}

void cHTMLParseTree::ClearTokenState() {
    curText_ = "";
    curLength_ = 0;
    curStart_ = curEnd_ = 0;
    curKind_ = 0;
    curAttributes_.RemoveAll();
    expectedNextStart_ = recoveredTo_ = -1;
}

bool cHTMLParseTree::SetTokenProvider(cHTMLTokenProvider* provider) {
    StartOver(0, provider, nullptr, !provider);
    return true;
}

bool cHTMLParseTree::SetTokenSource(HTMLTokenCallback callback, void* userData) {
    const bool none = !callback && !userData;
    auto adapter = none ? nullptr : std::make_unique<cHTMLTokenCallbackAdapter>(callback, userData);
    StartOver(0, adapter.get(), nullptr, none);
    tokenAdapter_ = std::move(adapter);
    return true;
}

bool cHTMLParseTree::SetNodeStore(cHTMLNodeStore* store) {
    StartOver(1, nullptr, store, !store);
    return true;
}

bool cHTMLParseTree::SetNodeStoreSource(HTMLNodeStoreCallback callback, void* userData) {
    const bool none = !callback && !userData;
    auto adapter =
        none ? nullptr : std::make_unique<cHTMLNodeStoreCallbackAdapter>(callback, userData);
    StartOver(1, nullptr, adapter.get(), none);
    storeAdapter_ = std::move(adapter);
    return true;
}

// After a new source: no token, an empty tree, and the roots made (or, for a
// source of nothing at all, released).
void cHTMLParseTree::StartOver(uint8_t mode, cHTMLTokenProvider* tokens, cHTMLNodeStore* store,
                               bool releaseRoots) {
    mode_ = mode;
    tokens_ = tokens;
    store_ = store;
    tokenAdapter_.reset();
    storeAdapter_.reset();
    ClearTokenState();
    ResetTree(releaseRoots);
    if (!releaseRoots) {
        if (!bodyRoot_) bodyRoot_ = new cHTMLTagElement;
        if (!headRoot_) headRoot_ = new cHTMLTagElement;
    }
}

// ---- token operations -----------------------------------------------------------

// The token is read where its provider keeps it. A tag the provider has cut
// and named already is not cut and named again.
void cHTMLParseTree::ReadTokenAt(int command, int32_t position, int32_t count) {
    cHTMLTokenView token;
    token.start = curStart_;
    token.end = curEnd_;
    const bool found = tokens_ && (command == 0 ? tokens_->ReadTokenAt(position, count, token)
                                                : tokens_->ReadBlock(command, token));
    curText_ = found ? token.text : "";
    curLength_ = found ? token.length : 0;
    curStart_ = token.start;
    curEnd_ = token.end;
    if (found && token.tagId != cHTMLTokenView::kUnknownTagId && curText_[0] == '<') {
        curKind_ = token.tagId;
        ParseCutTag(curText_, curLength_, curKind_, curAttributes_, true);
    } else {
        ParseTag(curText_, curLength_, curKind_, curAttributes_, true);
    }
}

void cHTMLParseTree::AdvanceToken() {
    ReadTokenAt(0, curStart_, 1);
}

// Token identity is its start offset, so a restore re-reads only when the
// grammar moved on.
void cHTMLParseTree::Restore(const cTokenMark& mark) {
    if (curStart_ == mark.start && curEnd_ == mark.end) return;
    ReadTokenAt(0, mark.start, 0);
    if (AtEnd()) {
        curStart_ = mark.start;
        curEnd_ = mark.end;
    }
}

bool cHTMLParseTree::IsBlankText() const {
    return curKind_ == kTag_untagged_text &&
           curAttributes_.GetValueId(kAttr_is_whitespace) == kValue_yes;
}

void cHTMLParseTree::SkipBlankText() {
    while (IsBlankText()) AdvanceToken();
}

// A node for the current token, in the arena, with a copy of the token's
// attributes in a block of exactly their size; the token's own set keeps its
// storage for the next token.
cHTMLTagElement* cHTMLParseTree::TakeNode() {
    if (curKind_ == 0) return nullptr;
    cHTMLTagElement* node = arena_->NewElement();
    node->SetTagId(curKind_);
    node->GetAttributes().CopyInto(*arena_, curAttributes_);
    node->SetSourcePositions(curStart_, curEnd_, 0);
    return node;
}

cHTMLTagElement* cHTMLParseTree::MakeNodeFromToken(cHTMLTagElement* node, bool advance) {
    if (!node) {
        if (advance) AdvanceToken();
        if (curKind_ == 0) return nullptr;
        node = TakeNode();
        return node;
    }
    node->SetSourcePositions(curStart_, curEnd_, 0);
    return node;
}

cHTMLTagElement* cHTMLParseTree::NextSignificantNode(cHTMLTagElement* node) {
    if (node) DeleteNode(node);
    SkipBlankText();
    return MakeNodeFromToken(nullptr, false);
}

// ---- errors ---------------------------------------------------------------------

void cHTMLParseTree::ClearError() {
    errorMessage_.MakeEmpty();
    errorStart_ = errorEnd_ = 0;
    errorContext_.MakeEmpty();
}

void cHTMLParseTree::ReportError(const char* message, uint32_t start, uint32_t end) {
    if (!errorMessage_.IsEmpty()) return;
    errorMessage_ = message;
    errorStart_ = start;
    errorEnd_ = end;
    errorContext_.MakeEmpty();
    if (mode_ == 0 && tokens_) {
        const int32_t length = end == start ? 75 : static_cast<int32_t>(end - start);
        if (!tokens_->ReadExcerpt(static_cast<int32_t>(start), length, errorContext_))
            errorContext_.MakeEmpty();
    }
}

// ---- block driver ---------------------------------------------------------------

bool cHTMLParseTree::ParseFirstBlock() {
    ClearError();
    expectedNextStart_ = recoveredTo_ = -1;
    if (!bodyRoot_ || !headRoot_) return false;
    if (mode_ == 1) {
        headRoot_->DeleteChildren();
        bodyRoot_->DeleteChildren();
        cHTMLTagElement* tree = nullptr;
        if (!store_ || !store_->LoadHead(tree)) return false;
        if (tree) headRoot_->AppendChild(tree);
        tree = nullptr;
        if (!store_->LoadBlock(0, tree)) return false;
        if (tree) bodyRoot_->AppendChild(tree);
        return true;
    }
    ReadTokenAt(0, 0, 0);
    return ParseWindowStart(0, true);
}

// A new window from the current token: the head and the body tag (block 0
// only), then the block itself and what follows it.
bool cHTMLParseTree::ParseWindowStart(int32_t blockNumber, bool withHead) {
    headRoot_->DeleteChildren();
    bodyRoot_->DeleteChildren();
    depth_ = 0;
    SkipBlankText();
    if (curKind_ == 0) {
        // An unknown first tag would otherwise end the parse with an empty book.
        if (!AtEnd()) ReportAtToken(kUnknownTag);
        return false;
    }
    if (withHead) {
        if (curKind_ == kTag_html) AdvanceToken();
        cChain head;
        if (ParseKnownElement(kTag_head, head) && head.first) headRoot_->AppendChild(head.first);
        // Without a head, the blank text after html still stands before body.
        SkipBlankText();
        if (curKind_ == kTag_body) AdvanceToken();
        SkipBlankText();
        if (curKind_ == 0) {
            if (!AtEnd()) ReportAtToken(kUnknownTag);
            return false;
        }
    }
    return ParseBlockRun(blockNumber, nullptr);
}

// Parses the block at the current token and appends it to the body root. A
// block that makes no node (a lone closing basefont) is passed over and the
// next block of the index is parsed in its place.
bool cHTMLParseTree::ParseBlockRun(int32_t blockNumber, cHTMLTagElement** outNode) {
    for (;;) {
        cChain block;
        if (!ParseFlowItem(true, true, block)) {
            const bool ok = Recover(blockNumber);
            if (ok && outNode) *outNode = AsElement(bodyRoot_->GetLastChild());
            return ok;
        }
        if (block.first) {
            bodyRoot_->AppendChild(block.first);
            block.first->SetBlockNumber(static_cast<uint32_t>(blockNumber), true);
            const bool ok = AfterBlock(blockNumber);
            if (ok && outNode) *outNode = block.first;
            return ok;
        }
        cHTMLTagElement* before = AsElement(bodyRoot_->GetLastChild());
        const bool ok = AfterBlock(blockNumber);
        if (!ok || AtEnd()) return false;
        if (AsElement(bodyRoot_->GetLastChild()) != before) {
            if (outNode) *outNode = AsElement(bodyRoot_->GetLastChild());
            return true;  // what followed became a recovery block
        }
        if (!FetchBlock(++blockNumber)) return false;
    }
}

// Reads the first token of block n from the block index. When the previous
// block ended normally the grammar knows where the next one must start (or
// that the input has ended); if the index says otherwise, going on would skip
// or repeat source text. After a recovery the grammar stopped inside the
// index's block: the blocks that begin before that point hold text already
// read and are passed over (n moves on with them).
bool cHTMLParseTree::FetchBlock(int32_t& blockNumber) {
    const int32_t expected = expectedNextStart_;
    const int32_t recoveredTo = recoveredTo_;
    ReadTokenAt(blockNumber, 0, 0);
    // The source could not index its blocks: the parse ends without a message
    // of its own, and without a further request that would clear the source's.
    if (AtEnd() && curStart_ < 0) return false;
    while (recoveredTo >= 0 && !AtEnd() && curStart_ < recoveredTo)
        ReadTokenAt(++blockNumber, 0, 0);
    const bool misaligned = expected == kInputEnded ? !AtEnd()
                            : expected >= 0         ? AtEnd() || curStart_ != expected
                                                    : false;
    if (misaligned) {
        // Shown where the grammar stopped; after the end of the input, at the
        // block that would be read twice.
        if (expected >= 0) ReadTokenAt(0, expected, 0);
        ReportAtToken(kBlockMisalignedMessage);
        return false;
    }
    return !AtEnd() && curKind_ != 0;
}

// What follows a parsed block: the end, the start of the next block, or a tag
// that cannot stand there.
bool cHTMLParseTree::AfterBlock(int32_t blockNumber) {
    expectedNextStart_ = recoveredTo_ = -1;
    if (curKind_ == 0) {
        if (AtEnd()) {
            expectedNextStart_ = kInputEnded;
            return true;
        }
        ReportAtToken(kUnknownTag);
        return false;
    }
    if (curKind_ == -kTag_body || curKind_ == -kTag_html) {
        AdvanceToken();
        return Recover(blockNumber);
    }
    if (curKind_ < 0) {
        ReportAtToken(kClosingWithoutOpening);
        return false;
    }
    expectedNextStart_ = curStart_;
    return errorMessage_.IsEmpty();
}

// A token that cannot begin a block becomes a text block of its own holding
// the token's text, so the parse goes on and the error is still reported.
bool cHTMLParseTree::Recover(int32_t blockNumber) {
    expectedNextStart_ = -1;
    while (!AtEnd() && (curKind_ == -kTag_body || curKind_ == -kTag_html || IsBlankText()))
        AdvanceToken();
    if (AtEnd()) {
        recoveredTo_ = INT32_MAX;
        return false;
    }
    ReportAtToken(kBlockMisalignedMessage);
    const char* text = curText_;
    const int length = curLength_;
    int brackets = 0;
    for (int i = 0; i < length; ++i) brackets += text[i] == '<';
    cQString escaped;
    escaped.Reserve(length + 3 * brackets + 1);
    for (int i = 0; i < length; ++i) {
        if (text[i] == '<') {
            escaped.Append("&lt;", 4);
        } else {
            escaped += text[i];
        }
    }
    cHTMLTagElement* node = arena_->NewElement();
    int32_t kind = 0;
    ParseTag(escaped, kind, node->GetAttributes(), true);
    node->SetTagId(kind);
    node->SetSourcePositions(curStart_, curEnd_, 0);
    bodyRoot_->AppendChild(node);
    node->SetBlockNumber(static_cast<uint32_t>(blockNumber), false);
    AdvanceToken();
    node->SetElementEnd(curStart_);
    recoveredTo_ = AtEnd() ? INT32_MAX : curStart_;
    return true;
}

bool cHTMLParseTree::ParseNextBlock(cHTMLTagElement** outNode) {
    if (outNode) *outNode = nullptr;
    ClearError();
    if (!bodyRoot_) return false;
    cHTMLTagElement* anchor = AsElement(bodyRoot_->GetLastChild());
    if (!anchor) return false;
    if (mode_ == 1) {
        int32_t start = 0, end = 0, elementEnd = 0;
        anchor->GetSourcePositions(start, end, elementEnd);
        cHTMLTagElement* tree = nullptr;
        if (!store_ || !store_->LoadBlock(start + 1, tree)) return false;
        if (tree) {
            anchor->InsertAfter(tree);
            if (outNode) *outNode = AsElement(anchor->GetNextSibling());
        }
        return true;
    }
    depth_ = 0;
    int32_t blockNumber = static_cast<int32_t>(anchor->GetBlockNumber()) + 1;
    if (!FetchBlock(blockNumber)) return false;
    return ParseBlockRun(blockNumber, outNode);
}

bool cHTMLParseTree::SeekBlock(int32_t blockNumber) {
    ClearError();
    expectedNextStart_ = recoveredTo_ = -1;
    if (!bodyRoot_ || !headRoot_ || blockNumber < 0) return false;
    if (mode_ == 1) {
        cHTMLTagElement* tree = nullptr;
        if (!store_ || !store_->LoadBlock(blockNumber, tree) || !tree) return false;
        bodyRoot_->DeleteChildren();
        bodyRoot_->AppendChild(tree);
        return true;
    }
    if (blockNumber == 0) {
        ReadTokenAt(0, 0, 0);
    } else {
        ReadTokenAt(blockNumber, 0, 0);
    }
    if (curKind_ == 0) return false;
    return ParseWindowStart(blockNumber, blockNumber == 0);
}

// ---- folding text runs ----------------------------------------------------------

namespace {

bool IsTextNode(const cHTMLTagElement* node) {
    return node && node->GetTagId() == kTag_untagged_text;
}

// The text a folded sibling contributes to the text node before it, appended
// from the attribute texts in place.
void AppendContribution(cHTMLTagElement* node, std::string& text) {
    const cHTMLTagAttributes& a = node->GetAttributes();
    const auto span = [&a](int index, const char*& part, int& length) {
        if (!a.GetValueSpan(index, part, length)) {
            part = "";
            length = 0;
        }
    };
    const char* part = nullptr;
    int length = 0;
    if (node->GetTagId() == kTag_untagged_text) {
        span(a.FindId(kAttr_untagged_text), part, length);
        text.append(part, static_cast<size_t>(length));
        return;
    }
    text += '\x01';
    span(a.FindId(kAttr_name), part, length);
    text.append(part, static_cast<size_t>(length));
    text += '\x02';
    span(a.FindId(kAttr_value), part, length);
    text.append(part, static_cast<size_t>(length));
    const char *prefix = nullptr, *suffix = nullptr;
    int prefixLength = 0, suffixLength = 0;
    span(a.Find("prefix"), prefix, prefixLength);
    span(a.Find("suffix"), suffix, suffixLength);
    if (prefixLength > 0 || suffixLength > 0) {
        text += '\x02';
        text.append(prefix, static_cast<size_t>(prefixLength));
        text += '\x02';
        text.append(suffix, static_cast<size_t>(suffixLength));
    }
    text += '\x01';
}

bool Folds(const cHTMLTagElement* node) {
    return node && (IsTextNode(node) || node->GetTagId() == kTag_ls_attr);
}

}  // namespace

// Folds every run of text nodes and ls_attr elements that follows a text node
// into that node. Each merged text is built once in a growing buffer; the walk
// keeps its own stack so deep trees cannot exhaust the call stack.
void cHTMLParseTree::MergeTextNodes(cHTMLTagElement* node) {
    if (!node) node = bodyRoot_;
    if (!node) return;
    std::vector<cHTMLTagElement*> chains;
    chains.push_back(node == bodyRoot_ || node == headRoot_ ? AsElement(node->GetFirstChild())
                                                            : node);
    std::string text;
    while (!chains.empty()) {
        cHTMLTagElement* first = chains.back();
        chains.pop_back();
        for (cHTMLTagElement* n = first; n; n = AsElement(n->GetNextSibling())) {
            cHTMLTagElement* next = AsElement(n->GetNextSibling());
            if (IsTextNode(n) && Folds(next)) {
                text.clear();
                AppendContribution(n, text);
                while (Folds(next)) {
                    AppendContribution(next, text);
                    cHTMLTagElement* after = AsElement(next->GetNextSibling());
                    DeleteNode(next);
                    next = after;
                }
                n->GetAttributes().AddText(kAttr_untagged_text, text.data(),
                                           static_cast<int>(text.size()));
            }
            if (n->GetFirstChild()) chains.push_back(AsElement(n->GetFirstChild()));
        }
    }
}

// ---- stored-tree queries --------------------------------------------------------

namespace {

bool OwnTextAt(cHTMLTagElement* node, int32_t* out) {
    const cQString value(node->GetAttributes().GetValue(kAttr_Dollar_textat));
    if (value.IsEmpty()) return false;
    *out = value.ToInt(10);
    return true;
}

// Document-order search of the subtrees of a chain starting at node, without
// climbing.
bool SearchChain(cHTMLTagElement* node, int32_t* out) {
    std::vector<cHTMLTagElement*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        cHTMLTagElement* n = pending.back();
        pending.pop_back();
        if (OwnTextAt(n, out)) return true;
        if (cHTMLTagElement* next = AsElement(n->GetNextSibling())) pending.push_back(next);
        if (cHTMLTagElement* child = AsElement(n->GetFirstChild())) pending.push_back(child);
    }
    return false;
}

}  // namespace

bool cHTMLParseTree::FindTextAtForward(cHTMLTagElement* node, int32_t* outNumber, bool climb) {
    int32_t dummy = -1;
    if (!outNumber) outNumber = &dummy;
    *outNumber = -1;
    if (mode_ == 0) return true;
    if (!node) return false;
    if (OwnTextAt(node, outNumber)) return true;
    if (SearchChain(AsElement(node->GetFirstChild()), outNumber)) return true;
    if (SearchChain(AsElement(node->GetNextSibling()), outNumber)) return true;
    if (!climb) return false;
    cHTMLTagElement* level = node;
    while (level->GetParent() && level->GetParent() != bodyRoot_ &&
           level->GetParent() != headRoot_) {
        level = AsElement(level->GetParent());
        if (SearchChain(AsElement(level->GetNextSibling()), outNumber)) return true;
    }
    // Parse further blocks until one holds a text position; then drop them
    // again so the window is as before.
    cHTMLTagElement* lastBefore = bodyRoot_ ? AsElement(bodyRoot_->GetLastChild()) : nullptr;
    bool found = false;
    for (;;) {
        cHTMLTagElement* block = nullptr;
        if (!ParseNextBlock(&block) || !block) break;
        if (SearchChain(block, outNumber)) {
            found = true;
            break;
        }
    }
    while (bodyRoot_ && bodyRoot_->GetLastChild() &&
           AsElement(bodyRoot_->GetLastChild()) != lastBefore)
        DeleteNode(AsElement(bodyRoot_->GetLastChild()));
    return found;
}

bool cHTMLParseTree::QueryTextAt(cHTMLTagElement* element, int32_t first, int32_t second,
                                 void* data) {
    if (mode_ != 1 || !store_ || !element) return false;
    const int32_t textAt = element->GetAttributes().GetValue(kAttr_Dollar_textat).ToInt(10);
    return store_->QueryTextAt(textAt, {element, first, second, data});
}

bool cHTMLParseTree::QuerySourceText(const char* name, void* record) {
    if (mode_ == 1) return store_ && store_->QuerySourceText(name, record);
    return tokens_ && tokens_->QuerySourceText(name, record);
}
