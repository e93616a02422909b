#include "html/HTMLNodeArena.h"

#include <cassert>
#include <mutex>
#include <new>
#include <vector>

#include "html/HTMLTagElement.h"

#if defined(__SANITIZE_ADDRESS__)
#define VF_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VF_ARENA_ASAN 1
#endif
#endif
#ifdef VF_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define VF_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VF_POISON(p, n) ((void)(p), (void)(n))
#define VF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kChunkSize = 64 * 1024;
// A small tree takes its chunks one at a time; past this many the arena
// takes them in regions of kRegionSize, which the heap maps on their own and
// gives back whole.
constexpr size_t kSingleChunks = 8;
constexpr size_t kRegionSize = 2 * 1024 * 1024;

// At the start of every chunk: whose it is.
struct cChunkHeader {
    cHTMLNodeArena* arena;
};
constexpr size_t kHeaderSize = (sizeof(cChunkHeader) + 7) & ~size_t{7};

size_t Rounded(size_t size) {
    return (size + 7) & ~size_t{7};
}

// Regions a tree gives back are kept for the next tree, up to a bound, so a
// process that parses again reuses memory it has mapped and touched already
// instead of mapping and zeroing it anew, as the heap does for small blocks.
// Shared by every thread; taking and keeping a region are rare (one per 2 MB
// of tree), so a lock costs nothing to speak of.
class cRegionCache {
public:
    static constexpr size_t kMaxRegions = 64;

    void* Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_regions.empty()) return nullptr;
        void* region = m_regions.back();
        m_regions.pop_back();
        return region;
    }
    bool Keep(void* region) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_regions.size() >= kMaxRegions) return false;
        m_regions.push_back(region);
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<void*> m_regions;
};

// Never destroyed: an arena may be freed by a static object after the ends of
// the others; the regions it holds stay reachable from here until the exit.
cRegionCache& Regions() {
    static cRegionCache* cache = new cRegionCache;
    return *cache;
}

}  // namespace

cHTMLNodeArena::cHTMLNodeArena() = default;

cHTMLNodeArena::~cHTMLNodeArena() {
    for (const cBlock& block : m_blocks) {
        VF_POISON(block.start, block.size);
        if (block.size == kRegionSize && Regions().Keep(block.start)) continue;
        VF_UNPOISON(block.start, block.size);
        ::operator delete (block.start, std::align_val_t{block.size});
    }
}

void cHTMLNodeArena::Release() {
    m_released = true;
    if (m_live == 0) delete this;
}

cHTMLNodeArena* cHTMLNodeArena::Of(const void* slot) {
    const auto chunk = reinterpret_cast<uintptr_t>(slot) & ~(uintptr_t{kChunkSize} - 1);
    return reinterpret_cast<const cChunkHeader*>(chunk)->arena;
}

void* cHTMLNodeArena::Carve(size_t size) {
    if (static_cast<size_t>(m_end - m_cursor) < size) {
        // The rest of the old chunk is too small for this class; it stays
        // unused (at most kLargestSlot bytes of a chunk).
        if (m_nextChunk == m_blockEnd) {
            const size_t blockSize = m_blocks.size() < kSingleChunks ? kChunkSize : kRegionSize;
            void* block = blockSize == kRegionSize ? Regions().Take() : nullptr;
            if (!block) block = ::operator new (blockSize, std::align_val_t{blockSize});
            m_blocks.push_back({block, blockSize});
            m_nextChunk = static_cast<char*>(block);
            m_blockEnd = m_nextChunk + blockSize;
            VF_POISON(block, blockSize);
        }
        char* chunk = m_nextChunk;
        m_nextChunk += kChunkSize;
        VF_UNPOISON(chunk, kHeaderSize);
        reinterpret_cast<cChunkHeader*>(chunk)->arena = this;
        m_cursor = chunk + kHeaderSize;
        m_end = chunk + kChunkSize;
    }
    void* slot = m_cursor;
    m_cursor += size;
    return slot;
}

void* cHTMLNodeArena::Allocate(size_t size) {
    assert(size > 0 && size <= kLargestSlot);
    size = Rounded(size);
    cFreeSlot*& head = m_free[size / 8];
    void* slot;
    if (head) {
        slot = head;
        VF_UNPOISON(slot, size);
        head = head->next;
    } else {
        slot = Carve(size);
        VF_UNPOISON(slot, size);
    }
    ++m_live;
    return slot;
}

void cHTMLNodeArena::FreeSlot(void* slot, size_t size) {
    size = Rounded(size);
    auto* free = static_cast<cFreeSlot*>(slot);
    free->next = m_free[size / 8];
    m_free[size / 8] = free;
    VF_POISON(slot, size);
    assert(m_live > 0);
    if (--m_live == 0 && m_released) delete this;
}

void cHTMLNodeArena::Free(void* slot, size_t size) {
    if (slot) Of(slot)->FreeSlot(slot, size);
}

cHTMLTagElement* cHTMLNodeArena::NewElement() {
    void* slot = Allocate(sizeof(cHTMLTagElement));
    auto* element = new (slot) cHTMLTagElement;
    element->m_inArena = true;
    return element;
}
