#include "html/HTMLTagElement.h"

#include "html/HTMLTagTable.h"

cHTMLTagElement::cHTMLTagElement(const cHTMLTagElement& other)
    : cHTMLParseTreeItem(),
      m_blockNumber(other.m_blockNumber),
      m_tagId(other.m_tagId),
      m_tagStart(other.m_tagStart),
      m_tagEnd(other.m_tagEnd),
      m_elementEnd(other.m_elementEnd),
      m_attributes(other.m_attributes) {}

void cHTMLTagElement::SetBlockNumber(uint32_t n, bool includeFollowingSiblings) {
    // Pre-order walk of each subtree through the links, climbing back by the
    // parent links but never above the subtree's root.
    for (cHTMLParseTreeItem* root = this; root;
         root = includeFollowingSiblings ? root->GetNextSibling() : nullptr) {
        cHTMLParseTreeItem* node = root;
        while (node) {
            static_cast<cHTMLTagElement*>(node)->m_blockNumber = n;
            if (node->GetFirstChild()) {
                node = node->GetFirstChild();
                continue;
            }
            while (node && node != root && !node->GetNextSibling()) node = node->GetParent();
            node = node == root || !node ? nullptr : node->GetNextSibling();
        }
    }
}

void cHTMLTagElement::SetFirstChild(cHTMLParseTreeItem* chain, bool alsoSetLast) {
    m_firstChild = chain;
    if (alsoSetLast) m_lastChild = chain ? LastOfChain(chain) : nullptr;
}

void cHTMLTagElement::SetParentOfSiblings(cHTMLParseTreeItem* parent) {
    cHTMLTagElement* first = this;
    while (first->m_prevSibling) first = static_cast<cHTMLTagElement*>(first->m_prevSibling);
    for (cHTMLTagElement* n = first; n; n = static_cast<cHTMLTagElement*>(n->m_nextSibling))
        n->m_parent = parent;
}

void cHTMLTagElement::DeleteChildren() {
    // Read as a binary tree (first child, next sibling), the subtree is taken
    // apart by rotation: a node with children hands its first child the front
    // of the pending list and keeps the rest; a node without children is
    // destroyed. Each node is visited a bounded number of times, without
    // recursion, a stack or a walk to the end of a child list, and only the
    // first-child and next-sibling links are trusted.
    cHTMLParseTreeItem* pending = m_firstChild;
    m_firstChild = m_lastChild = nullptr;
    while (pending) {
        auto* node = static_cast<cHTMLTagElement*>(pending);
        if (node->m_firstChild) {
            auto* child = static_cast<cHTMLTagElement*>(node->m_firstChild);
            node->m_firstChild = child->m_nextSibling;
            child->m_nextSibling = node;
            pending = child;
            continue;
        }
        pending = node->m_nextSibling;
        delete node;
    }
}

bool cHTMLTagElement::IsVoidElement(const cHTMLTagElement* element) {
    return element && ::IsVoidElement(element->m_tagId);
}
