// cHTMLParseTreeItem: the bare node of a parse tree, with its five links
// (parent, first and last child, previous and next sibling).
//
// A sibling chain is a run of nodes joined by their previous / next links; the
// insertion operations take a chain by its first node and move all of it. No
// operation here allocates or frees, and destroying a node never touches its
// children or siblings: unlink it and delete its subtree first
// (cHTMLTagElement::DeleteChildren, Unlink).
//
// A node lives on the heap or in a parse tree's arena (cHTMLNodeArena); a
// plain `delete` frees it either way.
#pragma once

#include <new>

class cHTMLParseTreeItem {
public:
    cHTMLParseTreeItem() = default;
    // A copy is detached: links are never copied.
    cHTMLParseTreeItem(const cHTMLParseTreeItem&) {}
    cHTMLParseTreeItem& operator=(const cHTMLParseTreeItem&) = delete;
    virtual ~cHTMLParseTreeItem() = default;
    // Destroys the node and gives its memory back to the heap or to its arena.
    static void operator delete(cHTMLParseTreeItem* item, std::destroying_delete_t);

    cHTMLParseTreeItem* GetParent() const { return m_parent; }
    cHTMLParseTreeItem* GetFirstChild() const { return m_firstChild; }
    cHTMLParseTreeItem* GetLastChild() const { return m_lastChild; }
    cHTMLParseTreeItem* GetPrevSibling() const { return m_prevSibling; }
    cHTMLParseTreeItem* GetNextSibling() const { return m_nextSibling; }

    // The ancestor directly below the topmost one (a node's top-level block;
    // a top-level node itself); null for a node without parent.
    cHTMLParseTreeItem* GetTopLevelItem();

    // Put the chain directly after / before this node (InsertBefore answers
    // the chain's last node).
    void InsertAfter(cHTMLParseTreeItem* chain);
    cHTMLParseTreeItem* InsertBefore(cHTMLParseTreeItem* chain);
    // Put the chain after the last / before the first sibling of this node.
    void AppendSibling(cHTMLParseTreeItem* chain);
    void PrependSibling(cHTMLParseTreeItem* chain);
    // Put the chain after the last / before the first child; a node without
    // children gets the chain as its whole child list. PrependChild answers the
    // chain's last node.
    void AppendChild(cHTMLParseTreeItem* chain);
    cHTMLParseTreeItem* PrependChild(cHTMLParseTreeItem* chain);

    // Take the node out of its parent and siblings; its children stay with it.
    void Unlink();
    // Forget the children without deleting them (their parent links cleared).
    void DetachChildren();

protected:
    static cHTMLParseTreeItem* LastOfChain(cHTMLParseTreeItem* chain);
    // Makes the chain the whole child list, with this node as every parent.
    void AdoptChain(cHTMLParseTreeItem* chain);

    cHTMLParseTreeItem* m_parent = nullptr;
    cHTMLParseTreeItem* m_firstChild = nullptr;
    cHTMLParseTreeItem* m_lastChild = nullptr;
    cHTMLParseTreeItem* m_prevSibling = nullptr;
    cHTMLParseTreeItem* m_nextSibling = nullptr;

private:
    friend class cHTMLNodeArena;
    bool m_inArena = false;  // made by cHTMLNodeArena::NewElement
};
