// cRecentStringCache: the 150 strings most recently stored or looked up, by an
// integer key, least recently used out first. A word list being read keeps
// its decoded words here, so that the neighbouring probes of a search and the
// words of a passage are decoded once.
#pragma once

#include <cstdint>
#include <memory>

#include "classlib/QIntArray.h"
#include "classlib/QString.h"

class cRecentStringCache {
public:
    static constexpr int kCapacity = 150;

    cRecentStringCache();
    cRecentStringCache(const cRecentStringCache&) = delete;
    cRecentStringCache& operator=(const cRecentStringCache&) = delete;

    // An empty string is not stored. When full, the least recently used entry
    // makes room.
    void Put(int32_t key, const cQString& text);
    // The out string is emptied; on a hit it gets a copy and the entry becomes
    // the most recently used.
    bool Lookup(int32_t key, cQString& text);
    void Clear();
    int GetCount() const { return m_count; }

private:
    std::unique_ptr<cQString[]> m_slots;  // allocated on the first Put
    cQInt32Array m_keys;                  // oldest first
    cQInt32Array m_slotOf;                // slot of each key, same order
    int m_count = 0;
};
