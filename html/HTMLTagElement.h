// cHTMLTagElement: the node every parse tree holds. An element or a run of
// text (tag id 75, its text the value of `untagged_text`) with its attributes,
// the number of the top-level block it belongs to and where its tokens lie in
// the source text. A tree's roots are elements with tag id 0.
//
// Every node of a tree is a cHTMLTagElement; the tree walks below rely on it.
// Deleting a subtree and stamping block numbers never recurse, so a deeply
// nested or damaged tree cannot overflow the stack.
#pragma once

#include <cstdint>

#include "html/HTMLParseTreeItem.h"
#include "html/HTMLTagAttributes.h"

class cHTMLTagElement : public cHTMLParseTreeItem {
public:
    cHTMLTagElement() = default;
    // A detached copy: attributes and numbers, no links (and so no children).
    cHTMLTagElement(const cHTMLTagElement& other);
    cHTMLTagElement& operator=(const cHTMLTagElement&) = delete;
    ~cHTMLTagElement() override = default;

    cHTMLTagAttributes& GetAttributes() { return m_attributes; }
    const cHTMLTagAttributes& GetAttributes() const { return m_attributes; }

    int32_t GetTagId() const { return m_tagId; }
    void SetTagId(int32_t id) { m_tagId = id; }

    uint32_t GetBlockNumber() const { return m_blockNumber; }
    // Stamps n on this node and its whole subtree and, with the flag, on every
    // following sibling with its subtree.
    void SetBlockNumber(uint32_t n, bool includeFollowingSiblings);

    void GetSourcePositions(int32_t& start, int32_t& end, int32_t& elementEnd) const {
        start = m_tagStart;
        end = m_tagEnd;
        elementEnd = m_elementEnd;
    }
    void SetSourcePositions(int32_t start, int32_t end, int32_t elementEnd) {
        m_tagStart = start;
        m_tagEnd = end;
        m_elementEnd = elementEnd;
    }
    void GetStartPosition(int32_t& start) const { start = m_tagStart; }
    void GetElementEnd(int32_t& elementEnd) const { elementEnd = m_elementEnd; }
    void SetElementEnd(int32_t position) { m_elementEnd = position; }

    // Makes the chain the node's children without touching the chain's parent
    // links; with the flag the last child is found by walking the chain
    // (otherwise it is left as it is).
    void SetFirstChild(cHTMLParseTreeItem* chain, bool alsoSetLast);
    // Sets the parent link of every node of this node's sibling chain.
    void SetParentOfSiblings(cHTMLParseTreeItem* parent);
    // Deletes the whole subtree below this node; the node itself stays.
    void DeleteChildren();

    static bool IsVoidElement(const cHTMLTagElement* element);

private:
    // The numbers first: they fill the base's tail, so a node takes 80 bytes.
    uint32_t m_blockNumber = 0;
    int32_t m_tagId = 0;
    int32_t m_tagStart = 0;
    int32_t m_tagEnd = 0;
    int32_t m_elementEnd = 0;
    cHTMLTagAttributes m_attributes;
};
