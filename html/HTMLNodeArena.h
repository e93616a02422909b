// cHTMLNodeArena: the storage a parse tree keeps its nodes and their
// attribute blocks in. Memory comes in 64 KB chunks and is handed out in
// 8-byte size classes, each with its own free list, so a tree of a whole book
// costs a few thousand allocations instead of several per token, and a node
// deleted during the parse (a failed alternative) gives its slot to the next.
//
// Chunks come one at a time for a small tree and in 2 MB regions for a large
// one; the regions of an arena that is gone are kept, up to 128 MB, for the
// next arena of the process, whose tree then reuses memory already mapped.
// Every chunk starts with a pointer to its arena, so a slot finds its way
// home from its address alone: `delete` on a node and the growth of an
// attribute set need no arena argument. The arena lives as long as its owner
// holds it or any slot is in use, whichever is longer; a node that outlives
// its tree is therefore safe, and the last one out frees the chunks.
//
// An arena, like the tree that owns it, belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class cHTMLTagElement;

class cHTMLNodeArena {
public:
    // Slots above this many bytes come from the heap instead.
    static constexpr size_t kLargestSlot = 1024;

    cHTMLNodeArena();
    cHTMLNodeArena(const cHTMLNodeArena&) = delete;
    cHTMLNodeArena& operator=(const cHTMLNodeArena&) = delete;

    // The owner lets go; the arena frees itself once no slot is in use.
    void Release();

    // A new element in a slot of this arena; `delete` gives the slot back.
    cHTMLTagElement* NewElement();

    // A slot of at least `size` bytes (at most kLargestSlot), 8-aligned.
    void* Allocate(size_t size);
    // Gives back a slot made by Allocate of the same size, in whatever arena
    // it came from.
    static void Free(void* slot, size_t size);
    // The arena a slot belongs to.
    static cHTMLNodeArena* Of(const void* slot);

    // Slots handed out and not yet given back (for tests).
    size_t GetLiveSlots() const { return m_live; }

private:
    ~cHTMLNodeArena();
    void* Carve(size_t size);
    void FreeSlot(void* slot, size_t size);

    struct cFreeSlot {
        cFreeSlot* next;
    };
    static constexpr size_t kClasses = kLargestSlot / 8 + 1;

    struct cBlock {
        void* start;
        size_t size;
    };

    cFreeSlot* m_free[kClasses] = {};
    char* m_cursor = nullptr;  // the unused rest of the newest chunk
    char* m_end = nullptr;
    char* m_nextChunk = nullptr;  // the chunks of the newest block not used yet
    char* m_blockEnd = nullptr;
    std::vector<cBlock> m_blocks;  // the memory taken from the heap
    size_t m_live = 0;
    bool m_released = false;
};
