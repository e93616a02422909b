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
    // The child list is taken off and consumed from its front: a node with
    // children has its child list spliced in ahead of its next sibling, then
    // the node is destroyed. Each node is visited once, through the sibling
    // and first-child links only, without recursion.
    cHTMLParseTreeItem* pending = m_firstChild;
    m_firstChild = m_lastChild = nullptr;
    while (pending) {
        auto* node = static_cast<cHTMLTagElement*>(pending);
        cHTMLParseTreeItem* next = node->m_nextSibling;
        if (node->m_firstChild) {
            cHTMLParseTreeItem* last = LastOfChain(node->m_firstChild);
            static_cast<cHTMLTagElement*>(last)->m_nextSibling = next;
            next = node->m_firstChild;
        }
        delete node;
        pending = next;
    }
}

bool cHTMLTagElement::IsVoidElement(const cHTMLTagElement* element) {
    return element && ::IsVoidElement(element->m_tagId);
}
