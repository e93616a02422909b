// cHTMLParseTree: the validating recursive-descent parser of the tagged HTML
// source and the owner of the tree it builds. It parses one top-level block at
// a time and keeps a window of parsed blocks under its body root, with the
// parsed head under the head root.
//
// Two sources feed it, each behind a typed interface: a token provider
// (token mode; in a build the conditional token source over the assembled
// source text) or a node store that hands over whole trees read back from a
// book (stored-node mode). The system's callback forms of both are accepted
// too and put behind adapters (HTMLTokenProvider.h, HTMLNodeStore.h). The
// grammar (which element may contain what) lives in HTMLGrammar.cpp; the
// block driver, token operations, text folding and the stored-tree queries in
// HTMLParseTree.cpp.
//
// The nodes the parser makes live in the tree's arena (cHTMLNodeArena).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classlib/QString.h"
#include "html/HTMLNodeArena.h"
#include "html/HTMLNodeStore.h"
#include "html/HTMLTagAttributes.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTokenProvider.h"

using HTMLTokenCallback = tHTMLTokenCallback;

class cHTMLParseTree {
public:
    // Deepest element nesting the grammar accepts; deeper input fails its block
    // with kNestingTooDeepMessage instead of exhausting the stack.
    static constexpr int kMaxNestingDepth = 2000;
    static const char* const kNestingTooDeepMessage;
    // The recovery's message, also reported where the block index and the
    // grammar disagree on where a block starts.
    static const char* const kBlockMisalignedMessage;

    cHTMLParseTree();
    ~cHTMLParseTree();
    cHTMLParseTree(const cHTMLParseTree&) = delete;
    cHTMLParseTree& operator=(const cHTMLParseTree&) = delete;

    // Token mode over a provider the caller keeps alive, or over a callback
    // with its user data. Stored-node mode likewise. Each empties the tree; a
    // null provider or store, or a null callback with null user data,
    // releases the roots. All answer true.
    bool SetTokenProvider(cHTMLTokenProvider* provider);
    bool SetTokenSource(HTMLTokenCallback callback, void* userData);
    bool SetNodeStore(cHTMLNodeStore* store);
    bool SetNodeStoreSource(HTMLNodeStoreCallback callback, void* userData);

    bool ParseFirstBlock();
    bool ParseNextBlock(cHTMLTagElement** outNode);
    bool SeekBlock(int32_t blockNumber);

    cHTMLTagElement* GetBodyRoot() const { return bodyRoot_; }
    cHTMLTagElement* GetHeadRoot() const { return headRoot_; }

    void MergeTextNodes(cHTMLTagElement* node);
    bool FindTextAtForward(cHTMLTagElement* node, int32_t* outNumber, bool climb);
    bool QueryTextAt(cHTMLTagElement* element, int32_t first, int32_t second, void* data);
    bool QuerySourceText(const char* name, void* record);
    // The display renderer's image queries, answered by a node store only.
    bool QueryImageInfo(const char* source, cPlatformImageInfo& info) {
        return mode_ == 1 && store_ && store_->QueryImageInfo(source, info);
    }
    bool ExportImage(const char* request) {
        return mode_ == 1 && store_ && store_->ExportImage(request);
    }
    // The node store of stored-node mode (null in token mode), so that a
    // second tree can read the same book.
    cHTMLNodeStore* GetNodeStore() const { return mode_ == 1 ? store_ : nullptr; }

    // The first error of the last parse request: message, source range and the
    // excerpt shown with it.
    const cQString& GetErrorMessage() const { return errorMessage_; }
    uint32_t GetErrorStart() const { return errorStart_; }
    uint32_t GetErrorEnd() const { return errorEnd_; }
    const cQString& GetErrorContext() const { return errorContext_; }
    bool IsStoredNodeMode() const { return mode_ == 1; }

    // ---- token operations of the grammar ------------------------------------
    void AdvanceToken();
    cHTMLTagElement* MakeNodeFromToken(cHTMLTagElement* node, bool advance);
    cHTMLTagElement* NextSignificantNode(cHTMLTagElement* node);

    // ---- grammar (HTMLGrammar.cpp) ------------------------------------------
    // The content models: what one item of an element's contents is.
    enum eContentModel : int {
        kModelHeadingOrInline = 0,  // a heading, else an inline sequence
        kModelNothing = 1,
        kModelFlow = 2,               // ParseFlow without wrapping
        kModelColumn = 3,             // one col
        kModelTermAndDefinition = 4,  // a dt followed by a dd, as one item
        kModelFlowSequence = 5,       // block elements and inline sequences, chained
        kModelFormItem = 6,           // fieldset, input, keygen, label, select, textarea, or flow
        kModelHeadItem = 7,           // basefont, meta, style or title
        kModelLabelItem = 8,          // textarea, select, input, or flow
        kModelFlowListItem = 9,       // an li holding a flow sequence
        kModelInlineListItem = 10,    // an li holding inline sequences
        kModelUnusedTextRun = 11,     // a text run; no element uses it
        kModelAreas = 12,             // a run of area elements
        kModelOption = 13,            // an option
        kModelTextRun = 14,           // one text token and the text tokens right after it
        kModelPreformattedItem = 15,  // a, br, hr, ls_link, or text and phrase elements
        kModelSelectItem = 16,        // option or optgroup
        kModelPhraseRun = 17,         // text runs and phrase elements, adjacent runs joined
        kModelTableCell = 18,         // th or td
        kModelInlineSequence = 19,    // text-level items, chained
        kModelTableRow = 20,          // a tr
    };
    // How an element is parsed (ParseElement).
    struct cElementParams {
        int32_t tag = 0;                      // the tag id the current token must have
        eContentModel model = kModelNothing;  // what each item of the contents is
        bool repeat = false;                  // apply the model until it yields nothing
        int minimum = 0;                      // the least number of items
        bool closingRequired = false;         // else a missing closing tag ends the element
        bool skipBlanks = false;              // pass over blank text before and after
        bool contents = false;                // else the element is its own tag alone
    };
    // A sibling chain made by one grammar step; an item may be matched but
    // empty (a consumed closing basefont).
    struct cChain {
        cHTMLTagElement* first = nullptr;
        cHTMLTagElement* last = nullptr;
        void Append(cHTMLTagElement* node);
        void Append(const cChain& chain);
        void Delete();
    };

    cHTMLTagElement* ParseElement(cHTMLTagElement* node, const cElementParams& params);
    cHTMLTagElement* ParseFlow(cHTMLTagElement* node, bool oneBlockElement, bool wrapInline);

private:
    // Saved token state: the token is re-read from the source on restore, so
    // saving costs nothing and only abandoned alternatives pay.
    struct cTokenMark {
        int32_t start;
        int32_t end;
    };

    cTokenMark Mark() const { return {curStart_, curEnd_}; }
    void Restore(const cTokenMark& mark);
    bool AtEnd() const { return curLength_ == 0; }
    bool IsBlankText() const;
    void SkipBlankText();
    cHTMLTagElement* TakeNode();
    void ReadTokenAt(int command, int32_t position, int32_t count);
    void ClearTokenState();
    void ClearError();
    void ReportError(const char* message, uint32_t start, uint32_t end);
    void ReportAtToken(const char* message) { ReportError(message, curStart_, curEnd_); }
    void ResetTree(bool releaseRoots);
    void StartOver(uint8_t mode, cHTMLTokenProvider* tokens, cHTMLNodeStore* store,
                   bool releaseRoots);
    // Deletes a node with its subtree after taking it out of its tree.
    static void DeleteNode(cHTMLTagElement* node);

    // Block driver.
    bool ParseWindowStart(int32_t blockNumber, bool withHead);
    bool ParseBlockRun(int32_t blockNumber, cHTMLTagElement** outNode);
    bool FetchBlock(int32_t& blockNumber);
    bool AfterBlock(int32_t blockNumber);
    bool Recover(int32_t blockNumber);

    // Grammar.
    bool ApplyModel(eContentModel model, cChain& item);
    bool ParseVoid(bool skipBlanks, cChain& item);
    bool ParseTextRun(cChain& item);
    bool ParseHeading(cChain& item);
    bool ParseBlockElement(cChain& item);
    bool ParseTable(cChain& item);
    bool ParseFieldset(cChain& item);
    bool ParseHeadItem(cChain& item);
    bool ParseFormItem(cChain& item);
    bool ParseLabelItem(cChain& item);
    bool ParsePreItem(cChain& item);
    bool ParseSelectItem(cChain& item);
    bool ParseTableCell(cChain& item);
    bool ParseTablePart(cChain& item);
    bool ParseInlineItem(cChain& item);
    bool ParsePhrase(cChain& item);
    bool ParseAreas(cChain& item);
    bool ParseFlowItem(bool oneBlockElement, bool wrapInline, cChain& item);
    bool ParseInlineSequence(cChain& item);
    bool ParseFlowSequence(cChain& item);
    bool ParsePhraseRun(cChain& item);
    bool ParseKnownElement(int32_t tag, cChain& item);
    bool ParseOneOf(bool (*accepts)(int32_t tag), cChain& item);
    bool TooDeep(const cTokenMark& saved);
    cHTMLTagElement* OpenElement(int32_t tag, const cTokenMark& saved);
    bool FailElement(cHTMLTagElement* node, const char* message, int32_t open,
                     const cTokenMark& saved);
    bool CloseElement(cHTMLTagElement* node, cChain& item);
    bool ParseWith(const cElementParams& params, cChain& item);

    cHTMLTagElement* bodyRoot_ = nullptr;
    cHTMLTagElement* headRoot_ = nullptr;
    uint8_t mode_ = 0;
    cHTMLTokenProvider* tokens_ = nullptr;
    cHTMLNodeStore* store_ = nullptr;
    // The adapters of the callback forms, when those were given.
    std::unique_ptr<cHTMLTokenCallbackAdapter> tokenAdapter_;
    std::unique_ptr<cHTMLNodeStoreCallbackAdapter> storeAdapter_;

    // The current token's text, as its provider holds it.
    const char* curText_ = "";
    int32_t curLength_ = 0;
    int32_t curStart_ = 0;
    int32_t curEnd_ = 0;
    int32_t curKind_ = 0;
    cHTMLTagAttributes curAttributes_;
    // The nodes the parser makes and their attribute blocks live here; the
    // arena outlives the tree while any of them does.
    cHTMLNodeArena* arena_;
    std::string joinBuffer_;  // text runs joined across tokens

    cQString errorMessage_;
    uint32_t errorStart_ = 0;
    uint32_t errorEnd_ = 0;
    cQString errorContext_;

    int depth_ = 0;
    // Where the grammar stopped after the last block that ended normally; the
    // next block taken from the block index must start there (-1: unknown;
    // kInputEnded: the block ran to the end of the input, so none may follow).
    static constexpr int32_t kInputEnded = -2;
    int32_t expectedNextStart_ = -1;
    // Where a recovery left the grammar (-1: no recovery since the last block).
    int32_t recoveredTo_ = -1;
};
