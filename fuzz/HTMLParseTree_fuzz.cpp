// Feeds arbitrary bytes as a source text to the token source and to the whole
// grammar: every token read forward, every block of the index, the tree of the
// whole text parsed block by block (through the typed provider or the
// callback), its text runs folded, and windows moved by SeekBlock. Any crash,
// leak, hang or undefined behaviour is a finding; parse errors are expected.
// The last byte of the input chooses the condition words, the report level
// and the way the tree reads its tokens, so a plain source file is a seed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "classlib/QMap.h"
#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "html/ParseTag.h"
#include "html/generated/HTMLIds.h"

namespace {

// Loops over what the input decides stop here: enough to reach every code
// path without letting one input run for long.
constexpr int kMaxTokens = 1 << 16;
constexpr int kMaxBlocks = 4096;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every token forward, as the parser reads them, and the blocks of the index.
void WalkTokens(cHTMLTokenSource& source, int32_t length) {
    cHTMLTokenView token;
    int32_t last = 0;
    bool found = source.ReadTokenAt(0, 0, token);
    cHTMLTagAttributes attributes;
    for (int n = 0; found && n < kMaxTokens; ++n) {
        Check(token.start >= last && token.start < token.end && token.end <= length);
        Check(token.length == token.end - token.start);
        int32_t id = 0;
        ParseTag(token.text, token.length, id, attributes, false);
        Check(ParseTagId(token.text, token.length) == token.tagId);
        if (token.text[0] == '<') {
            // The cut form gives ParseTag's id, a refused tag's 0 included.
            int32_t cutId = token.tagId;
            ParseCutTag(token.text, token.length, cutId, attributes);
            Check(cutId == id);
        }
        last = token.end;
        found = source.ReadTokenAt(token.start, 1, token);
    }
    const int blocks = source.IsIndexBuilt() ? source.GetBlockStarts().GetSize() : 0;
    for (int32_t n = 1; n <= blocks + 1 && n < kMaxBlocks; ++n) {
        if (source.ReadBlock(n, token)) Check(token.start >= 0 && token.end <= length);
        if (!source.IsIndexBuilt()) break;
    }
    cQString excerpt;
    source.ReadExcerpt(length / 2, 100, excerpt);
}

void CheckTree(const cHTMLTagElement* root, int32_t length) {
    std::vector<const cHTMLParseTreeItem*> pending{root};
    while (!pending.empty()) {
        const cHTMLParseTreeItem* item = pending.back();
        pending.pop_back();
        for (const cHTMLParseTreeItem* c = item->GetFirstChild(); c; c = c->GetNextSibling()) {
            Check(c->GetParent() == item);
            Check(c->GetNextSibling() || item->GetLastChild() == c);
            const auto* node = static_cast<const cHTMLTagElement*>(c);
            Check(node->GetTagId() > 0 && node->GetTagId() < kHTMLTagCount);
            int32_t start, end, elementEnd;
            node->GetSourcePositions(start, end, elementEnd);
            Check(start >= 0 && start <= end && end <= length && elementEnd <= length);
            const cHTMLTagAttributes& a = node->GetAttributes();
            for (int i = 0; i < a.GetCount(); ++i) {
                const char* text;
                int n;
                Check(a.GetNameSpan(i, text, n) && n >= 0);
                Check(a.GetValueSpan(i, text, n) && n >= 0);
            }
            pending.push_back(c);
        }
    }
}

void ParseWhole(cHTMLTokenSource& source, bool throughCallback, int32_t length) {
    cHTMLParseTree tree;
    if (throughCallback) {
        tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
    } else {
        tree.SetTokenProvider(&source);
    }
    bool more = tree.ParseFirstBlock();
    for (int n = 0; more && n < kMaxBlocks; ++n) {
        cHTMLTagElement* block = nullptr;
        const cHTMLParseTreeItem* anchor = tree.GetBodyRoot()->GetLastChild();
        more = tree.ParseNextBlock(&block);
        // The block handed back is the one after the last before the call.
        Check(!more || (anchor && block == anchor->GetNextSibling()));
        if (!tree.GetErrorMessage().IsEmpty()) {
            Check(tree.GetErrorStart() <= tree.GetErrorEnd());
            Check(tree.GetErrorEnd() <= static_cast<uint32_t>(length));
        }
    }
    CheckTree(tree.GetHeadRoot(), length);
    CheckTree(tree.GetBodyRoot(), length);
    int32_t number = 0;
    tree.FindTextAtForward(static_cast<cHTMLTagElement*>(tree.GetBodyRoot()->GetFirstChild()),
                           &number, true);
    tree.MergeTextNodes(nullptr);
    CheckTree(tree.GetBodyRoot(), length);
    const uint32_t lastBlock =
        tree.GetBodyRoot()->GetLastChild()
            ? static_cast<const cHTMLTagElement*>(tree.GetBodyRoot()->GetLastChild())
                  ->GetBlockNumber()
            : 0;
    for (int32_t n : {1, 0, static_cast<int32_t>(lastBlock), static_cast<int32_t>(lastBlock) + 1}) {
        tree.SeekBlock(n);
        CheckTree(tree.GetBodyRoot(), length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 24)) return 0;
    const uint8_t options = data[size - 1];
    const auto length = static_cast<int32_t>(size);

    cQMapStringToString words;
    words.SetValue("X", "");
    words.SetValue("Print", "");
    cHTMLTokenSource source;
    source.GetSourceText().Append(reinterpret_cast<const char*>(data), length);
    if (options & 1) source.SetConditionWords(&words);
    static const uint32_t kLevels[] = {0, 1, 10, 1000};
    source.SetReportLevel(kLevels[(options >> 1) & 3]);

    WalkTokens(source, length);
    source.Reset();
    source.GetSourceText().Append(reinterpret_cast<const char*>(data), length);
    source.SetReportLevel(kLevels[(options >> 1) & 3]);
    ParseWhole(source, (options & 8) != 0, length);
    return 0;
}
