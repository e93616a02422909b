/*
 * Keeps the links of parse tree nodes consistent while chains of siblings move in and out.
 * InsertAfter and InsertBefore do the splicing; the sibling and child forms find the right
 * neighbour and hand over to them, and AdoptChain covers a parent that has no children yet. The
 * chain's former parent and neighbours are not updated, so it must be unlinked from them before it
 * is inserted elsewhere.
 */
#include "html/HTMLParseTreeItem.h"

#include "html/HTMLNodeArena.h"
#include "html/HTMLTagElement.h"

void cHTMLParseTreeItem::operator delete(cHTMLParseTreeItem* item, std::destroying_delete_t) {
    // Read before the destructor runs, because the flag is part of the node and is gone
    // afterwards.
    const bool inArena = item->m_inArena;
    item->~cHTMLParseTreeItem();
    if (inArena) {
        cHTMLNodeArena::Free(item, sizeof(cHTMLTagElement));
    } else {
        ::operator delete(item);
    }
}

cHTMLParseTreeItem* cHTMLParseTreeItem::LastOfChain(cHTMLParseTreeItem* chain) {
    while (chain->m_nextSibling) chain = chain->m_nextSibling;
    return chain;
}

cHTMLParseTreeItem* cHTMLParseTreeItem::GetTopLevelItem() {
    if (!m_parent) return nullptr;
    // Stops one level below the root: for a p inside a block under the root, it climbs once and
    // answers the block.
    cHTMLParseTreeItem* node = this;
    while (node->m_parent->m_parent) node = node->m_parent;
    return node;
}

void cHTMLParseTreeItem::InsertAfter(cHTMLParseTreeItem* chain) {
    if (!chain || chain == this) return;
    cHTMLParseTreeItem* last = chain;
    for (cHTMLParseTreeItem* n = chain;; n = n->m_nextSibling) {
        n->m_parent = m_parent;
        last = n;
        if (!n->m_nextSibling) break;
    }
    // Inserting the chain B1, B2 after A in A, C gives A, B1, B2, C. Without a next node the
    // chain's end becomes the parent's last child.
    cHTMLParseTreeItem* next = m_nextSibling;
    chain->m_prevSibling = this;
    last->m_nextSibling = next;
    if (next)
        next->m_prevSibling = last;
    else if (m_parent)
        m_parent->m_lastChild = last;
    m_nextSibling = chain;
}

cHTMLParseTreeItem* cHTMLParseTreeItem::InsertBefore(cHTMLParseTreeItem* chain) {
    // A null answer means that nothing was inserted.
    if (!chain || chain == this) return nullptr;
    cHTMLParseTreeItem* last = chain;
    for (cHTMLParseTreeItem* n = chain;; n = n->m_nextSibling) {
        n->m_parent = m_parent;
        last = n;
        if (!n->m_nextSibling) break;
    }
    cHTMLParseTreeItem* prev = m_prevSibling;
    chain->m_prevSibling = prev;
    if (prev)
        prev->m_nextSibling = chain;
    else if (m_parent)
        m_parent->m_firstChild = chain;
    last->m_nextSibling = this;
    m_prevSibling = last;
    return last;
}

void cHTMLParseTreeItem::AppendSibling(cHTMLParseTreeItem* chain) {
    if (!chain) return;
    LastOfChain(this)->InsertAfter(chain);
}

void cHTMLParseTreeItem::PrependSibling(cHTMLParseTreeItem* chain) {
    if (!chain) return;
    cHTMLParseTreeItem* first = this;
    while (first->m_prevSibling) first = first->m_prevSibling;
    first->InsertBefore(chain);
}

void cHTMLParseTreeItem::AdoptChain(cHTMLParseTreeItem* chain) {
    chain->m_prevSibling = nullptr;
    cHTMLParseTreeItem* last = chain;
    for (cHTMLParseTreeItem* n = chain; n; n = n->m_nextSibling) {
        n->m_parent = this;
        last = n;
    }
    m_firstChild = chain;
    m_lastChild = last;
}

void cHTMLParseTreeItem::AppendChild(cHTMLParseTreeItem* chain) {
    if (!chain) return;
    if (m_lastChild)
        m_lastChild->InsertAfter(chain);
    else
        AdoptChain(chain);
}

cHTMLParseTreeItem* cHTMLParseTreeItem::PrependChild(cHTMLParseTreeItem* chain) {
    if (!chain) return nullptr;
    if (m_firstChild) return m_firstChild->InsertBefore(chain);
    AdoptChain(chain);
    return m_lastChild;
}

void cHTMLParseTreeItem::Unlink() {
    if (m_prevSibling)
        m_prevSibling->m_nextSibling = m_nextSibling;
    else if (m_parent && m_parent->m_firstChild == this)
        m_parent->m_firstChild = m_nextSibling;
    if (m_nextSibling)
        m_nextSibling->m_prevSibling = m_prevSibling;
    else if (m_parent && m_parent->m_lastChild == this)
        m_parent->m_lastChild = m_prevSibling;
    // Cleared last, since the steps above still reach the neighbours and the parent through these
    // links.
    m_parent = m_prevSibling = m_nextSibling = nullptr;
}

void cHTMLParseTreeItem::DetachChildren() {
    // The sibling links stay, so the former children remain one chain; a caller who still needs
    // them must fetch the first child beforehand.
    for (cHTMLParseTreeItem* n = m_firstChild; n; n = n->m_nextSibling) n->m_parent = nullptr;
    m_firstChild = m_lastChild = nullptr;
}
