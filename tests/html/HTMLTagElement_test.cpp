/*
 * Builds element trees and checks the links between parents, children and siblings after each
 * edit. Insert calls accept a whole chain of siblings; Chain makes such chains, and Children lists
 * the result while verifying the parent and back links. The nodes live on the heap and the test
 * owns them: attached ones go with DeleteChildren, unlinked or detached ones need their own
 * delete. Where a live count is taken first, it must be back at its old value at the end.
 */
#include "html/HTMLTagElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/generated/HTMLIds.h"

namespace {

// Counts live elements so the deletion tests can see every node go.
int gLive = 0;
struct cCountedElement : cHTMLTagElement {
    cCountedElement() { ++gLive; }
    explicit cCountedElement(int32_t id) {
        ++gLive;
        SetTagId(id);
    }
    // The base destructor is virtual, so a node deleted through a base pointer is counted as well.
    ~cCountedElement() override { --gLive; }
};

cCountedElement* Make(int32_t id) {
    return new cCountedElement(id);
}

// A chain of new elements with the given ids.
cHTMLTagElement* Chain(std::vector<int32_t> ids) {
    cHTMLTagElement* first = nullptr;
    cHTMLTagElement* last = nullptr;
    // Each new element goes behind the previous one, which keeps the order of the ids. An empty
    // list gives null.
    for (int32_t id : ids) {
        cHTMLTagElement* e = Make(id);
        if (last)
            last->InsertAfter(e);
        else
            first = e;
        last = e;
    }
    return first;
}

// Child ids in order, with each child's parent and back links checked.
std::string Children(cHTMLTagElement* parent) {
    std::string out;
    cHTMLParseTreeItem* prev = nullptr;
    for (cHTMLParseTreeItem* n = parent->GetFirstChild(); n; n = n->GetNextSibling()) {
        EXPECT_EQ(n->GetParent(), parent);
        EXPECT_EQ(n->GetPrevSibling(), prev);
        prev = n;
        if (!out.empty()) out += ',';
        out += std::to_string(static_cast<cHTMLTagElement*>(n)->GetTagId());
    }
    // After the loop prev is the last node reached, or null for a childless parent, so the
    // last-child link is checked in both cases.
    EXPECT_EQ(parent->GetLastChild(), prev);
    return out;
}

void FreeTree(cHTMLTagElement* root) {
    // DeleteChildren leaves the root itself alive, and it has to run first, while the root can
    // still reach its children.
    root->DeleteChildren();
    delete root;
}

}  // namespace

TEST(HTMLTagElement, NewAndCopiedElements) {
    cHTMLTagElement e;
    EXPECT_EQ(e.GetTagId(), 0);
    EXPECT_EQ(e.GetBlockNumber(), 0u);
    EXPECT_EQ(e.GetAttributes().GetCount(), 0);
    EXPECT_EQ(e.GetParent(), nullptr);
    // The -1 start values show that the call really writes its outputs.
    int32_t s = -1, t = -1, u = -1;
    e.GetSourcePositions(s, t, u);
    EXPECT_EQ(s + t + u, 0);

    cHTMLTagElement* root = Make(0);
    cHTMLTagElement* p = Make(kTag_p);
    root->AppendChild(p);
    p->AppendChild(Chain({kTag_b, kTag_untagged_text}));
    p->GetAttributes().Add("class", "x");
    p->SetSourcePositions(10, 20, 99);
    p->SetBlockNumber(4, false);
    // The copy takes the id, block number, attributes and positions but no links, so it can live
    // on the stack while p keeps its place and children.
    cHTMLTagElement copy(*p);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetFirstChild(), nullptr);
    EXPECT_EQ(copy.GetNextSibling(), nullptr);
    EXPECT_EQ(copy.GetTagId(), kTag_p);
    EXPECT_EQ(copy.GetBlockNumber(), 4u);
    EXPECT_EQ(std::string(copy.GetAttributes().GetValue("class").GetData()), "x");
    copy.GetSourcePositions(s, t, u);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(t, 20);
    EXPECT_EQ(u, 99);
    copy.GetStartPosition(s);
    copy.GetElementEnd(u);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(u, 99);
    cHTMLTagElement br;
    br.SetTagId(kTag_br);
    EXPECT_TRUE(cHTMLTagElement::IsVoidElement(&br));
    EXPECT_FALSE(cHTMLTagElement::IsVoidElement(p));
    EXPECT_FALSE(cHTMLTagElement::IsVoidElement(nullptr));
    FreeTree(root);
}

TEST(HTMLTagElement, InsertingChains) {
    int before = gLive;
    cHTMLTagElement* root = Make(0);
    root->AppendChild(Chain({1, 2, 3}));  // into an empty node: the whole child list
    EXPECT_EQ(Children(root), "1,2,3");
    // These stay bound to nodes 1 and 3, which stop being the ends of the list as more chains come
    // in.
    auto* first = static_cast<cHTMLTagElement*>(root->GetFirstChild());
    auto* last = static_cast<cHTMLTagElement*>(root->GetLastChild());

    // The result is the last node of the inserted chain, here 11, not the first.
    cHTMLParseTreeItem* end = first->InsertBefore(Chain({10, 11}));
    EXPECT_EQ(static_cast<cHTMLTagElement*>(end)->GetTagId(), 11);
    EXPECT_EQ(Children(root), "10,11,1,2,3");

    last->InsertAfter(Chain({20}));
    EXPECT_EQ(Children(root), "10,11,1,2,3,20");
    first->InsertAfter(Chain({30, 31}));
    EXPECT_EQ(Children(root), "10,11,1,30,31,2,3,20");

    // The next two calls work on the ends of the whole sibling list, wherever the node they are
    // called on stands: node 1 is in the middle, yet 40 ends up last and 41 first.
    first->AppendSibling(Chain({40}));
    first->PrependSibling(Chain({41, 42}));
    EXPECT_EQ(Children(root), "41,42,10,11,1,30,31,2,3,20,40");

    end = root->PrependChild(Chain({50, 51}));
    EXPECT_EQ(static_cast<cHTMLTagElement*>(end)->GetTagId(), 51);
    root->AppendChild(Chain({60}));
    EXPECT_EQ(Children(root), "50,51,41,42,10,11,1,30,31,2,3,20,40,60");

    cHTMLTagElement* leaf = Make(70);
    end = leaf->PrependChild(Chain({71, 72}));
    EXPECT_EQ(static_cast<cHTMLTagElement*>(end)->GetTagId(), 72);
    EXPECT_EQ(Children(leaf), "71,72");
    first->AppendChild(leaf);
    EXPECT_EQ(Children(first), "70");
    FreeTree(root);
    EXPECT_EQ(gLive, before);
}

TEST(HTMLTagElement, UnlinkAndDetach) {
    int before = gLive;
    cHTMLTagElement* root = Make(0);
    cHTMLTagElement* only = Make(5);
    root->AppendChild(only);
    only->AppendChild(Chain({6, 7}));
    // An only child is both first and last, so both links of the parent have to become null.
    only->Unlink();
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    EXPECT_EQ(root->GetLastChild(), nullptr);
    EXPECT_EQ(only->GetParent(), nullptr);
    EXPECT_EQ(Children(only), "6,7");  // its children stay

    root->AppendChild(Chain({1, 2, 3}));
    auto* middle = static_cast<cHTMLTagElement*>(root->GetFirstChild()->GetNextSibling());
    middle->Unlink();
    delete middle;
    EXPECT_EQ(Children(root), "1,3");
    auto* one = static_cast<cHTMLTagElement*>(root->GetFirstChild());
    auto* three = static_cast<cHTMLTagElement*>(root->GetLastChild());
    one->Unlink();
    EXPECT_EQ(Children(root), "3");
    three->Unlink();
    EXPECT_EQ(Children(root), "");
    delete one;
    delete three;

    // The first child is fetched beforehand, since the parent no longer reaches it after
    // DetachChildren. The children lose their parent link but stay linked to each other.
    cHTMLParseTreeItem* kids = only->GetFirstChild();
    only->DetachChildren();
    EXPECT_EQ(only->GetFirstChild(), nullptr);
    EXPECT_EQ(kids->GetParent(), nullptr);
    EXPECT_EQ(kids->GetNextSibling()->GetParent(), nullptr);
    // The second child goes first because it is reached through the first.
    delete kids->GetNextSibling();
    delete kids;
    delete only;
    FreeTree(root);
    EXPECT_EQ(gLive, before);
}

TEST(HTMLTagElement, TopLevelItemAndBlockNumbers) {
    cHTMLTagElement* root = Make(0);
    root->AppendChild(Chain({kTag_p, kTag_ul, kTag_p}));
    auto* p = static_cast<cHTMLTagElement*>(root->GetFirstChild());
    auto* ul = static_cast<cHTMLTagElement*>(p->GetNextSibling());
    auto* p2 = static_cast<cHTMLTagElement*>(ul->GetNextSibling());
    p->AppendChild(Chain({kTag_b}));
    auto* b = static_cast<cHTMLTagElement*>(p->GetFirstChild());
    b->AppendChild(Chain({kTag_untagged_text, kTag_i}));
    auto* deep = static_cast<cHTMLTagElement*>(b->GetLastChild());
    ul->AppendChild(Chain({kTag_li, kTag_li}));

    // The top-level item is the ancestor directly below the root, or the element itself if it
    // already sits there. The root has none.
    EXPECT_EQ(deep->GetTopLevelItem(), p);
    EXPECT_EQ(p->GetTopLevelItem(), p);
    EXPECT_EQ(root->GetTopLevelItem(), nullptr);

    // With false the number goes to p and everything below it, but not to its siblings.
    p->SetBlockNumber(7, false);
    for (cHTMLTagElement* e : {p, b, deep}) EXPECT_EQ(e->GetBlockNumber(), 7u);
    EXPECT_EQ(ul->GetBlockNumber(), 0u);
    EXPECT_EQ(static_cast<cHTMLTagElement*>(ul->GetFirstChild())->GetBlockNumber(), 0u);

    // With true the siblings that follow p and their subtrees get the number as well; the root
    // above them keeps 0.
    p->SetBlockNumber(9, true);
    for (cHTMLTagElement* e : {p, b, deep, ul, p2}) EXPECT_EQ(e->GetBlockNumber(), 9u);
    EXPECT_EQ(static_cast<cHTMLTagElement*>(ul->GetLastChild())->GetBlockNumber(), 9u);
    EXPECT_EQ(root->GetBlockNumber(), 0u);
    FreeTree(root);
}

TEST(HTMLTagElement, SetFirstChildAndParentOfSiblings) {
    cHTMLTagElement* root = Make(0);
    cHTMLTagElement* chain = Chain({1, 2, 3});
    // With false only the first-child link is set. With true, further down, the last-child link is
    // also found, at the end of the chain.
    root->SetFirstChild(chain, false);
    EXPECT_EQ(root->GetFirstChild(), chain);
    EXPECT_EQ(root->GetLastChild(), nullptr);
    EXPECT_EQ(chain->GetParent(), nullptr);  // parent links untouched
    root->SetFirstChild(chain, true);
    EXPECT_EQ(static_cast<cHTMLTagElement*>(root->GetLastChild())->GetTagId(), 3);
    // Called on node 3, the last of the chain; Children then expects the right parent on all
    // three.
    static_cast<cHTMLTagElement*>(root->GetLastChild())->SetParentOfSiblings(root);
    EXPECT_EQ(Children(root), "1,2,3");
    FreeTree(root);
}

// Deleting and stamping walk the tree without recursion: a million levels of
// nesting, and a wide and deep mix, are handled and every node is freed.
TEST(HTMLTagElement, DeepTreesNeedNoRecursion) {
    int before = gLive;
    cHTMLTagElement* root = Make(0);
    cHTMLTagElement* node = root;
    for (int i = 0; i < 1000000; ++i) {
        cHTMLTagElement* child = Make(kTag_b);
        node->AppendChild(child);
        // Every thousandth level gets two more children behind the nested one, so the walk also
        // has to come back up and continue with siblings after a deep descent.
        if (i % 1000 == 0) node->AppendChild(Chain({kTag_i, kTag_u}));
        node = child;
    }
    cHTMLTagElement* top = static_cast<cHTMLTagElement*>(root->GetFirstChild());
    top->SetBlockNumber(3, true);
    EXPECT_EQ(node->GetBlockNumber(), 3u);
    EXPECT_EQ(node->GetTopLevelItem(), top);
    root->DeleteChildren();
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    EXPECT_EQ(root->GetLastChild(), nullptr);
    delete root;
    EXPECT_EQ(gLive, before);
}
