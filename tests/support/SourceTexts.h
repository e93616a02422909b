// The running texts of a source as the build's passes hand them to the
// tokenizer: the source's lines joined by blanks (as the build assembles
// them), parsed into a whole tree, ls_attr elements merged into their texts,
// and every text node of the body in document order, less the one leading
// blank, tab, carriage return or line feed the passes turn into a blank token
// of their own.
#pragma once

#include <string>
#include <vector>

#include "html/HTMLParseTree.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"

namespace vftest {

// False when the source does not parse (error names the message).
inline bool CollectSourceTexts(std::string source, std::vector<std::string>& texts,
                               std::string* error = nullptr) {
    for (char& c : source)
        if (c == '\n' || c == '\r') c = ' ';
    cHTMLTokenSource tokens;
    tokens.GetSourceText() = source.c_str();
    tokens.SetReportLevel(10);
    cHTMLParseTree tree;
    tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &tokens);
    bool more = tree.ParseFirstBlock();
    while (more) {
        cHTMLTagElement* block = nullptr;
        more = tree.ParseNextBlock(&block);
    }
    if (!tree.GetErrorMessage().IsEmpty()) {
        if (error) *error = tree.GetErrorMessage().GetData();
        return false;
    }
    tree.MergeTextNodes(nullptr);
    std::vector<cHTMLParseTreeItem*> stack;
    for (cHTMLParseTreeItem* c = tree.GetBodyRoot()->GetLastChild(); c; c = c->GetPrevSibling())
        stack.push_back(c);
    while (!stack.empty()) {
        auto* node = static_cast<cHTMLTagElement*>(stack.back());
        stack.pop_back();
        if (node->GetTagId() == kTag_untagged_text) {
            const cQString& text = node->GetAttributes().GetValue(kAttr_untagged_text);
            std::string t(text.GetData(), static_cast<size_t>(text.GetLength()));
            if (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\r' || t[0] == '\n'))
                t.erase(0, 1);
            if (!t.empty()) texts.push_back(std::move(t));
        }
        for (cHTMLParseTreeItem* c = node->GetLastChild(); c; c = c->GetPrevSibling())
            stack.push_back(c);
    }
    return true;
}

}  // namespace vftest
