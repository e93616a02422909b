#include "html/HTMLNodeArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "html/HTMLParseTree.h"
#include "html/HTMLTagElement.h"
#include "html/HTMLTokenSource.h"
#include "html/generated/HTMLIds.h"

namespace {

// An arena released by its owner while slots are still in use; frees itself
// with the last one (the sanitizer build checks that nothing leaks and that
// nothing is touched after).
struct cOwnedArena {
    cHTMLNodeArena* arena = new cHTMLNodeArena;
    ~cOwnedArena() {
        if (arena) arena->Release();
    }
};

}  // namespace

TEST(HTMLNodeArena, SlotsAreReusedWithinTheirSizeClass) {
    cOwnedArena owned;
    cHTMLNodeArena& arena = *owned.arena;
    void* a = arena.Allocate(24);
    void* b = arena.Allocate(20);  // rounds up to the same class
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(arena.GetLiveSlots(), 2u);
    cHTMLNodeArena::Free(a, 24);
    EXPECT_EQ(arena.Allocate(17), a);  // the freed slot of the class comes back first
    void* big = arena.Allocate(cHTMLNodeArena::kLargestSlot);
    cHTMLNodeArena::Free(big, cHTMLNodeArena::kLargestSlot);
    void* small = arena.Allocate(8);
    EXPECT_NE(small, big);  // another class does not take it
    EXPECT_EQ(cHTMLNodeArena::Of(a), &arena);
    cHTMLNodeArena::Free(a, 24);
    cHTMLNodeArena::Free(b, 24);
    EXPECT_EQ(arena.GetLiveSlots(), 1u);
    cHTMLNodeArena::Free(small, 8);
}

// Past its first chunks an arena takes 2 MB regions; the regions of an arena
// that is gone serve the next one (run under the sanitizers, a stale pointer
// into a kept region is a finding).
TEST(HTMLNodeArena, ManySlotsSpanChunksAndRegionsThatTheNextArenaReuses) {
    for (int round = 0; round < 3; ++round) {
        cOwnedArena owned;
        std::vector<void*> slots;
        for (int i = 0; i < 100000; ++i) {
            void* p = owned.arena->Allocate(80);
            std::memset(p, round, 80);
            slots.push_back(p);
        }
        for (void* p : slots) {
            EXPECT_EQ(cHTMLNodeArena::Of(p), owned.arena);
            EXPECT_EQ(static_cast<unsigned char*>(p)[79], round);
        }
        for (void* p : slots) cHTMLNodeArena::Free(p, 80);
        EXPECT_EQ(owned.arena->GetLiveSlots(), 0u);
    }
}

TEST(HTMLNodeArena, ElementsGoBackWithDeleteAndOutliveTheirOwner) {
    auto* arena = new cHTMLNodeArena;
    cHTMLTagElement* parent = arena->NewElement();
    cHTMLTagElement* child = arena->NewElement();
    parent->AppendChild(child);
    child->GetAttributes().Add(kAttr_untagged_text, "a text that outlives the arena's owner");
    auto* fromHeap = new cHTMLTagElement;  // a node made elsewhere joins the tree
    parent->AppendChild(fromHeap);
    EXPECT_EQ(arena->GetLiveSlots(), 2u);
    arena->Release();  // the owner goes; the nodes stay usable
    EXPECT_EQ(std::string(child->GetAttributes().GetValue(kAttr_untagged_text).GetData()),
              "a text that outlives the arena's owner");
    parent->DeleteChildren();
    delete parent;  // the last slot frees the arena
}

// Attribute blocks of a node stay in its arena as they grow, while they fit
// a slot; beyond, the heap takes them.
TEST(HTMLNodeArena, AttributeBlocksGrowInTheirArena) {
    cOwnedArena owned;
    cHTMLTagAttributes token;
    token.Add("class", "verse");
    cHTMLTagElement* node = owned.arena->NewElement();
    node->GetAttributes().CopyInto(*owned.arena, token);
    EXPECT_EQ(node->GetAttributes().GetCount(), 1);
    const size_t live = owned.arena->GetLiveSlots();
    EXPECT_EQ(live, 2u);  // the node and its block
    node->GetAttributes().Add("data-n", std::string(200, 'x').c_str());
    EXPECT_EQ(owned.arena->GetLiveSlots(), live);  // moved to a larger slot
    node->GetAttributes().Add("data-m", std::string(2000, 'y').c_str());
    EXPECT_EQ(owned.arena->GetLiveSlots(), live - 1);  // now on the heap
    EXPECT_EQ(node->GetAttributes().GetValue("data-m").GetLength(), 2000);
    EXPECT_EQ(std::string(node->GetAttributes().GetValue("class").GetData()), "verse");
    delete node;
    EXPECT_EQ(owned.arena->GetLiveSlots(), 0u);
}

// A node the parser made, taken out of its tree and kept after the tree is
// gone, is still a node: readable, editable, deletable.
TEST(HTMLNodeArena, AParsedNodeOutlivesItsTree) {
    cHTMLTagElement* kept = nullptr;
    {
        cHTMLTokenSource source;
        source.GetSourceText() = "<p>one <b>two</b></p><p>three</p>";
        cHTMLParseTree tree;
        tree.SetTokenProvider(&source);
        ASSERT_TRUE(tree.ParseFirstBlock());
        cHTMLTagElement* next = nullptr;
        tree.ParseNextBlock(&next);
        kept = static_cast<cHTMLTagElement*>(tree.GetBodyRoot()->GetFirstChild());
        kept->Unlink();
    }
    ASSERT_EQ(kept->GetTagId(), kTag_p);
    auto* text = static_cast<cHTMLTagElement*>(kept->GetFirstChild());
    EXPECT_EQ(std::string(text->GetAttributes().GetValue(kAttr_untagged_text).GetData()), "one ");
    text->GetAttributes().Add(kAttr_untagged_text, "edited after the tree");
    EXPECT_EQ(std::string(text->GetAttributes().GetValue(kAttr_untagged_text).GetData()),
              "edited after the tree");
    kept->DeleteChildren();
    delete kept;
}
