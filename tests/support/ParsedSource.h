// A whole document parsed the way the builder parses a source: first block,
// then the next until the parser answers false, every block kept in the tree.
#pragma once

#include <cstdint>
#include <string>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"

namespace vftest {

struct ParsedSource {
    cHTMLTokenSource source;
    cHTMLParseTree tree;
    std::string error;  // the parser's first message, empty when none

    explicit ParsedSource(const std::string& doc) {
        source.GetSourceText() = doc.c_str();
        source.SetReportLevel(10);
        tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
        bool more = tree.ParseFirstBlock();
        cHTMLTagElement* block = nullptr;
        while (more) more = tree.ParseNextBlock(&block);
        error = tree.GetErrorMessage().GetData();
    }

    cHTMLTagElement* First() const {
        return static_cast<cHTMLTagElement*>(tree.GetBodyRoot()->GetFirstChild());
    }

    // Numbers the text as the builder does before storing the nodes: each
    // text node of the body gets `$textat`, the running byte offset of its
    // text from the text substorage's first byte (4). Answers the length that
    // substorage would have.
    int64_t NumberTexts() {
        int64_t length = 4;
        cHTMLTagElement* root = tree.GetBodyRoot();
        for (cHTMLParseTreeItem* item = root->GetFirstChild(); item;) {
            auto* n = static_cast<cHTMLTagElement*>(item);
            if (n->GetTagId() == kTag_untagged_text) {
                n->GetAttributes().Add(kAttr_Dollar_textat, std::to_string(length).c_str());
                length += n->GetAttributes().GetValue(kAttr_untagged_text).GetLength();
            }
            if (item->GetFirstChild()) {
                item = item->GetFirstChild();
                continue;
            }
            while (item != root && !item->GetNextSibling()) item = item->GetParent();
            item = item == root ? nullptr : item->GetNextSibling();
        }
        return length;
    }
};

}  // namespace vftest
