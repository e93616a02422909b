/*
 * Holds the strings in fixed slots and keeps the order of use apart from them: m_keys and m_slotOf
 * run in parallel from oldest to newest, so a change of rank moves two integers and no string. An
 * empty slot counts as free, which is why Put turns empty text away.
 */
#include "bookformat/RecentStringCache.h"

#include <new>

cRecentStringCache::cRecentStringCache() {
    m_keys.SetSize(kCapacity);
    m_slotOf.SetSize(kCapacity);
}

void cRecentStringCache::Put(int32_t key, const cQString& text) {
    if (text.IsEmpty()) return;
    if (!m_slots) {
        m_slots.reset(new (std::nothrow) cQString[kCapacity]);
        if (!m_slots) return;
    }
    int slot = -1;
    if (m_count == kCapacity) {
        slot = m_slotOf.GetAt(0);
        m_slots[slot].MakeEmpty();
        m_keys.RemoveAt(0);
        m_slotOf.RemoveAt(0);
        --m_count;
    } else {
        for (int i = 0; i < kCapacity; ++i) {
            if (m_slots[i].IsEmpty()) {
                slot = i;
                break;
            }
        }
        if (slot < 0) return;
    }
    m_slots[slot].Assign(text);
    m_keys.Add(key);
    m_slotOf.Add(slot);
    ++m_count;
}

// Scans from the newest end, so when a key was put twice the later text is found. A hit on 5 in
// keys 5, 7, 9 leaves 7, 9, 5.
bool cRecentStringCache::Lookup(int32_t key, cQString& text) {
    text.MakeEmpty();
    for (int i = m_count - 1; i >= 0; --i) {
        if (m_keys.GetAt(i) != key) continue;
        int slot = m_slotOf.GetAt(i);
        text.Assign(m_slots[slot]);
        if (i != m_count - 1) {
            m_keys.RemoveAt(i);
            m_slotOf.RemoveAt(i);
            m_keys.Add(key);
            m_slotOf.Add(slot);
        }
        return true;
    }
    return false;
}

void cRecentStringCache::Clear() {
    m_count = 0;
    m_keys.RemoveAll();
    m_slotOf.RemoveAll();
    m_keys.SetSize(kCapacity);
    m_slotOf.SetSize(kCapacity);
    m_slots.reset();
}
