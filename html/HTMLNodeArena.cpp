#include "html/HTMLNodeArena.h"

#include <cassert>
#include <new>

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

// At the start of every chunk: whose it is, and the arena's next chunk.
struct cChunkHeader {
    cHTMLNodeArena* arena;
    void* next;
};
constexpr size_t kHeaderSize = (sizeof(cChunkHeader) + 7) & ~size_t{7};

size_t Rounded(size_t size) {
    return (size + 7) & ~size_t{7};
}

}  // namespace

cHTMLNodeArena::cHTMLNodeArena() = default;

cHTMLNodeArena::~cHTMLNodeArena() {
    void* chunk = m_chunks;
    while (chunk) {
        VF_UNPOISON(chunk, kChunkSize);
        void* next = static_cast<cChunkHeader*>(chunk)->next;
        ::operator delete (chunk, std::align_val_t{kChunkSize});
        chunk = next;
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
        void* chunk = ::operator new (kChunkSize, std::align_val_t{kChunkSize});
        auto* header = static_cast<cChunkHeader*>(chunk);
        header->arena = this;
        header->next = m_chunks;
        m_chunks = chunk;
        m_cursor = static_cast<char*>(chunk) + kHeaderSize;
        m_end = static_cast<char*>(chunk) + kChunkSize;
        VF_POISON(m_cursor, m_end - m_cursor);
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
