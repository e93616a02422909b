// A whole source parsed into one tree, as the builder holds it before storing
// its nodes: every text node of the body carries `$textat`, the running byte
// offset of its text from the text substorage's first byte (4), and
// textLength ends as that substorage's length would.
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
    int64_t textLength = 4;

    explicit ParsedSource(const std::string& doc) {
        source.GetSourceText() = doc.c_str();
        source.SetReportLevel(10);
        tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &source);
        bool more = tree.ParseFirstBlock();
        cHTMLTagElement* block = nullptr;
        while (more) more = tree.ParseNextBlock(&block);
        cHTMLTagElement* root = tree.GetBodyRoot();
        for (cHTMLParseTreeItem* item = root->GetFirstChild(); item;) {
            auto* n = static_cast<cHTMLTagElement*>(item);
            if (n->GetTagId() == kTag_untagged_text) {
                n->GetAttributes().Add(kAttr_Dollar_textat, std::to_string(textLength).c_str());
                textLength += n->GetAttributes().GetValue(kAttr_untagged_text).GetLength();
            }
            if (item->GetFirstChild()) {
                item = item->GetFirstChild();
                continue;
            }
            while (item != root && !item->GetNextSibling()) item = item->GetParent();
            item = item == root ? nullptr : item->GetNextSibling();
        }
    }
};

}  // namespace vftest
